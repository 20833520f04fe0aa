-- biodata_playback.ls: a recorded measurement played back through DoFFT
-- with NyxScript2. data/biodata.txt holds one frame per line (EEG, EMG,
-- EKG, RESP, RESIST as decimal numbers), three seconds at 128 frames/s.
-- Playback needs an open connection (it fills the connection's channel
-- arrays):  nyx-stage --sim COM1 biodata_playback.ls   (from examples/)

x = new(xtra "NyxScript2")
put OpenNyxConnection(x, "COM1", 0)

-- One second (128 frames) per LoadBioData call: the first call starts the
-- file (fReset 1), the next ones continue where the last one stopped. At
-- the end of the file the call reports the short chunk and answers 0.
frames = LoadBioData(x, "data/biodata.txt", 128, 1)
second = 0
repeat while frames > 0
  second = second + 1
  spectrum = DoFFT(x, 1, 1)            -- EEG of this second, 1 Hz apart
  put "second " & second & ": " & frames & " frames, EEG peak at " & GetMaxFreq(x, spectrum) & " Hz"
  frames = LoadBioData(x, "data/biodata.txt", 128, 0)
end repeat

-- Playback counts every spectrum's dominant frequency.
put "dominant EEG frequency (Hz)"
put GetDomFreq(x)
put "histogram, seconds at 1 .. 32 Hz"
put GetFreqVert(x)
put CloseNyxConnection(x)
