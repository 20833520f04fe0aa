-- raw_bytes.ls: talking raw bytes to a device with NyxScript2, without the
-- frame layer: how many bytes wait, send two bytes, read fourteen.
--   nyx-stage --sim COM1 raw_bytes.ls

x = new(xtra "NyxScript2")
put OpenNyxConnection(x, "COM1", 0)    -- 0: the default 4096-byte queue
put SetupNyxConnection(x, 9600, 8, 0, 0)

-- Send the two characters "AB" (bytes 65 and 66); the Xtra reports the
-- block and the count in the message window and answers the count.
put WriteNyxByte(x, "AB")

-- Wait until two frames (14 bytes) have arrived, then read them: the
-- bytes come as sent on the wire (bit-reversed, 0 ends each frame). The
-- wait gives up after 5 s (a silent port, a device switched off, a port
-- mapped elsewhere) and says so.
waited = the milliseconds
repeat while GetBufferCount(x) < 14
  if the milliseconds - waited > 5000 then
    put "gave up: fewer than 14 bytes (two frames) came from COM1 within 5 s"
    CloseNyxConnection(x)              -- the calls below then answer 0
    exit repeat
  end if
end repeat
put "bytes waiting before the read"
put GetBufferCount(x)
put "fourteen bytes as received"
put ReadNyxByte(x, 14)

put CloseNyxConnection(x)
