-- long_session.ls: one minute recorded into a capture file of its own
-- with NyxScript2, four seconds per call, then the whole file loaded back.
--   nyx-stage --sim COM1 long_session.ls

set the floatPrecision = 3
x = new(xtra "NyxScript2")
put OpenNyxConnection(x, "COM1", 8192) -- room for four blocks and more
put SetupNyxConnection(x, 9600, 8, 0, 0)
-- The capture file's name (set after opening: opening resets it).
put SetNyxTmpFile(x, "long_session.txt")
-- Four frames first (5 s at most).
waited = the milliseconds
repeat while GetBufferCount(x) < 28
  if the milliseconds - waited > 5000 then
    put "gave up: fewer than 28 bytes (four frames) came from COM1 within 5 s"
    CloseNyxConnection(x)              -- the calls below then answer 0
    exit repeat
  end if
end repeat
put NyxSynchronize(x)

-- 15 recordings of 4 blocks (4 s each). The first restarts the file, the
-- others append to it; each answers the number of blocks recorded.
total = 0
repeat with r = 1 to 15
  if r = 1 then
    blocks = RecordNyxSample(x, 4, 1)
  else
    blocks = RecordNyxSample(x, 4, 0)
  end if
  total = total + blocks
  put "recording " & r & "/15: " & blocks & " blocks, " & total & " s in " & GetNyxTmpFile(x)
end repeat

-- Load mode (no blocks): every value of the capture file, 7 per frame.
everything = RecordNyxSample(x, 0, 0)
put "values in the capture file"
put count(everything)

-- The EEG of the whole minute, its mean and the spectrum's peak: 7680
-- samples give a 4096-point transform, 1/32 Hz apart.
eeg = GetNyxEvaluation(x, 1)
put "EEG samples, mean (counts), peak frequency (Hz)"
put [count(eeg), DoAM(x, eeg), GetMaxFreq(x, DoFFT(x, 1, 1))]
put CloseNyxConnection(x)
