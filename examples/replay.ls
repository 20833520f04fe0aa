-- replay.ls: a recorded session played back by the simulated device.
-- The simulator streams the frames of data/session.txt at the device's
-- pace instead of generated ones, starting over at the end, so the plug-in
-- records them exactly as it recorded the original session.
--   nyx-stage --sim COM1 --sim-opt replay=data/session.txt --sim-opt replay-end=loop replay.ls
--   (or nyx-sim --replay data/session.txt --replay-end loop, and the port it prints)
-- An EDF recording replays the same way: --replay-edf FILE --map EEG=Fp1,EKG=ECG

x = new(xtra "NyxScript2")
put OpenNyxConnection(x, "COM1", 8192)
put SetupNyxConnection(x, 9600, 8, 0, 0)
put SetNyxTmpFile(x, "replayed.txt")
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

-- Three seconds of the replayed session into replayed.txt.
put RecordNyxSample(x, 1, 1)
put RecordNyxSample(x, 1, 0)
put RecordNyxSample(x, 1, 0)
eeg = GetNyxEvaluation(x, 1)
put "EEG samples and their mean, minimum, maximum"
put [count(eeg), DoAM(x, eeg), GetMin(x, eeg), GetMax(x, eeg)]
put CloseNyxConnection(x)

-- The replayed recording as CSV, to set beside the original.
put "frames written to replayed.csv"
put exportCSV("replayed.txt", "replayed.csv")
