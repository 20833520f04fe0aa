-- export.ls: a recorded session as EDF+ and as CSV.
-- data/session.txt is a capture file (the plug-in's NyxData.txt layout) of
-- three seconds from the simulated device. exportEDF and exportCSV are the
-- stage's own handlers over the same exporter as the nyx-export program:
-- each answers the number of frames written (0 when nothing could be).
--   nyx-stage export.ls
--   nyx-export data/session.txt session.edf     (the same from a shell)
--
-- session.edf (EDF+, 1-second records) opens in EDFbrowser or with
-- mne.io.read_raw_edf; session.csv (time in s, one column per channel) in
-- any spreadsheet or pandas.read_csv. The channels: EEG, EMG, EKG, RESP and
-- STATUS at 128 Hz, RESIST 50 and RESIST 51 at 64 Hz each (the device
-- alternates them), all in the device's counts 0 .. 255. In EDF+ they are
-- labelled "TYPE name" (EEG EEG, EMG EMG, ECG EKG, RESP RESP, BIO RESIST 50,
-- BIO RESIST 51) and STATUS, so MNE's read_raw_edf(infer_types=True) types
-- them; STATUS holds status bits 0 .. 6, and their changes are annotated.

put "frames written to session.edf"
put exportEDF("data/session.txt", "session.edf")
put "frames written to session.csv"
put exportCSV("data/session.txt", "session.csv")
