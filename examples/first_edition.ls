-- first_edition.ls: the measurement with the first edition, NyxScript,
-- and a device of the first kind (13-byte frames, 10-bit samples). The
-- first edition has no dominant-frequency histogram: the peak of each
-- block's spectrum is found with GetMaxFreq instead.
--   nyx-stage --sim COM1 --sim-opt first-edition first_edition.ls

set the floatPrecision = 2
x = new(xtra "NyxScript")
put OpenNyxConnection(x, "COM1", 8192)
put SetupNyxConnection(x, 9600, 8, 0, 0)
-- Four frames first (5 s at most).
waited = the milliseconds
repeat while GetBufferCount(x) < 52
  if the milliseconds - waited > 5000 then
    put "gave up: fewer than 52 bytes (four frames) came from COM1 within 5 s"
    CloseNyxConnection(x)              -- the calls below then answer 0
    exit repeat
  end if
end repeat
put NyxSynchronize(x)

-- Ten blocks of one second; the first restarts the capture file
-- (NyxTemp.txt in this edition).
blocks = 10
repeat with b = 1 to blocks
  if b = 1 then
    recorded = RecordNyxSample(x, 1, 1)
  else
    recorded = RecordNyxSample(x, 1, 0)
  end if
  spectrum = DoFFT(x, 1, 1)            -- 64 EEG magnitudes, 1 Hz apart
  put "block " & b & "/" & blocks & " recorded: " & recorded & ", EEG peak at " & GetMaxFreq(x, spectrum) & " Hz"
end repeat

-- Every channel of the recording, from the capture file, and the EEG
-- statistics (10-bit counts, 0 .. 1023).
eeg = GetNyxEvaluation(x, 1)
put "samples of EEG, EMG, EKG, RESP, 50, 51"
put [count(eeg), count(GetNyxEvaluation(x, 2)), count(GetNyxEvaluation(x, 3)), count(GetNyxEvaluation(x, 4)), count(GetNyxEvaluation(x, 50)), count(GetNyxEvaluation(x, 51))]
put "EEG mean, standard deviation, minimum, maximum"
put [DoAM(x, eeg), DoSDev(x, eeg), GetMin(x, eeg), GetMax(x, eeg)]
put CloseNyxConnection(x)
