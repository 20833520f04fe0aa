-- measurement.ls: one whole measurement with NyxScript2.
-- Ten seconds of the device's signal in one-second blocks, then every
-- channel, the EEG spectrum, the dominant-frequency histogram and the EEG
-- statistics, with three pictures written beside the capture file, and
-- the recording exported as session.edf (EDF+) and session.csv.
--   nyx-stage --sim COM1 measurement.ls      (simulated device on COM1)

set the floatPrecision = 2
x = new(xtra "NyxScript2")

-- Open COM1 with an 8192-byte input queue, 9600 baud, 8 data bits,
-- no parity, one stop bit. Each call answers 1 when it worked.
put OpenNyxConnection(x, "COM1", 8192)
put SetupNyxConnection(x, 9600, 8, 0, 0)

-- Let a few frames arrive (5 s at most: a silent port, a device switched
-- off or a port mapped elsewhere ends the wait), then lock onto a frame
-- boundary.
waited = the milliseconds
repeat while GetBufferCount(x) < 28
  if the milliseconds - waited > 5000 then
    put "gave up: fewer than 28 bytes (four frames) came from COM1 within 5 s"
    CloseNyxConnection(x)              -- the calls below then answer 0
    exit repeat
  end if
end repeat
put NyxSynchronize(x)

-- Ten blocks of one second (128 frames each). The first block restarts the
-- capture file, the others are appended to it. After each block its EEG
-- spectrum; the frequency of its largest peak counts into the histogram.
put EnableDomFreq(x, 1)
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

-- The spectrum of the last block with its frequency axis, the dominant
-- frequency over the ten blocks and the histogram (blocks per Hz, 1 .. 32).
freqs = GetFreqValues(x)
put "EEG spectrum of the last block, magnitudes at 1 .. 64 Hz"
put spectrum
put "dominant EEG frequency (Hz)"
put GetDomFreq(x)
put "dominant-frequency histogram, blocks at 1 .. 32 Hz"
put GetFreqVert(x)

-- Every channel of the whole recording, read back from the capture file.
eeg = GetNyxEvaluation(x, 1)
emg = GetNyxEvaluation(x, 2)
ekg = GetNyxEvaluation(x, 3)
resp = GetNyxEvaluation(x, 4)
resist = GetNyxEvaluation(x, 50)       -- first half of the RESIST bytes
status = GetNyxEvaluation(x, 51)       -- first half of the status bytes
put "samples of EEG, EMG, EKG, RESP, 50, 51"
put [count(eeg), count(emg), count(ekg), count(resp), count(resist), count(status)]

-- Statistics of the EEG channel, in counts.
put "EEG mean, standard deviation, minimum, maximum"
put [DoAM(x, eeg), DoSDev(x, eeg), GetMin(x, eeg), GetMax(x, eeg)]

-- Pictures (PNG, drawn by gnuplot) in the folder of the capture file.
-- channels.png: the six channels in panels one above the other over the
-- ten seconds, each on the device's scale of 0 .. 255 counts.
-- The two resistance quantities alternate frame by frame (status bit 7
-- tells which): EvaluateNyxList sorts them out of all recorded bytes, and
-- each value is drawn for the two frames it stands for.
all = GetNyxEvaluation(x, 0)
r50 = EvaluateNyxList(x, all, 50)
r51 = EvaluateNyxList(x, all, 51)
seconds = []
held50 = []
held51 = []
repeat with i = 1 to count(eeg)
  append(seconds, (i - 1) / 128.0)     -- frames are 1/128 s apart
  k = (i + 1) / 2
  v50 = 0                              -- a device that lost frames may give fewer
  if k <= count(r50) then v50 = getAt(r50, k)
  v51 = 0
  if k <= count(r51) then v51 = getAt(r51, k)
  append(held50, v50)
  append(held51, v51)
end repeat
plotPanels(seconds, [eeg, emg, ekg, resp, held50, held51], "channels.png", "The six channels over the recording", "time (s)", ["EEG", "EMG", "EKG", "RESP", "RESIST 50", "RESIST 51"], "counts", [0, 255])
-- spectrum.png: the last block's EEG spectrum in dB, the EEG bands shaded,
-- its peak marked. A sine of amplitude A counts gives a magnitude of 64 A
-- in a 128-point DoFFT, so reference 64 makes 0 dB an amplitude of 1 count.
plotSpectrum(freqs, spectrum, "spectrum.png", "EEG spectrum of the last block", "amplitude (dB re 1 count)", VOID, 64)
-- histogram.png: GetFreqVert as bars, entry f = blocks whose peak was f .. f+1 Hz.
bars(GetFreqVert(x), "histogram.png", "Dominant EEG frequency of the " & blocks & " blocks", "dominant frequency (Hz)", "blocks", 1)
put "pictures beside " & GetNyxTmpFile(x) & ": channels.png, spectrum.png, histogram.png"

capture = GetNyxTmpFile(x)
put CloseNyxConnection(x)

-- The whole measurement as EDF+ (for EDFbrowser or MNE) and as CSV (time
-- in s, one column per channel), beside the capture file. Each answers the
-- number of frames written.
put "frames exported to session.edf and session.csv"
put [exportEDF(capture, "session.edf"), exportCSV(capture, "session.csv")]
