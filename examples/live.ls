-- live.ls: a long recording to watch as it happens, with NyxScript2.
-- One-second blocks into NyxData.txt for ten minutes (or until you stop
-- the stage with Ctrl-C); start it with the live view:
--   nyx-stage --sim COM1 --view live.ls       (then open the address it prints)
--   bash scripts/demo.sh --view               (the same from the repository)

x = new(xtra "NyxScript2")
put OpenNyxConnection(x, "COM1", 8192)
put SetupNyxConnection(x, 9600, 8, 0, 0)

-- Let a few frames arrive (5 s at most: a silent port, a device switched
-- off or a port mapped elsewhere ends the wait), then lock onto a frame
-- boundary.
blocks = 600
waited = the milliseconds
repeat while GetBufferCount(x) < 28
  if the milliseconds - waited > 5000 then
    put "gave up: fewer than 28 bytes (four frames) came from COM1 within 5 s"
    CloseNyxConnection(x)              -- the calls below then answer 0
    blocks = 0                         -- and nothing is recorded
    exit repeat
  end if
end repeat
put NyxSynchronize(x)

-- The first block restarts the capture file (flag 1), the others append:
-- the view starts its count with the first one.
recorded = 0
repeat with b = 1 to blocks
  if b = 1 then
    recorded = recorded + RecordNyxSample(x, 1, 1)
  else
    recorded = recorded + RecordNyxSample(x, 1, 0)
  end if
  if b mod 30 = 0 then put "recorded " & recorded & " of " & b & " s"
end repeat
put CloseNyxConnection(x)
