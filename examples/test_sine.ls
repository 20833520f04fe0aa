-- test_sine.ls: the spectrum display tested with NyxScript2's own sine,
-- no device needed: a 12 Hz test sine, its spectrum plain, through a
-- Hanning window, and with the equaliser lowering 12 Hz by 6 dB.
--   nyx-stage test_sine.ls

x = new(xtra "NyxScript2")

-- The generator: on, 12 Hz, amplitude 1.0, 128 samples over one second.
-- While it is on, DoFFT transforms the sine instead of its input.
put SetSigGen(x, 1, 12.0, 1.0, 128)
sine = GetSignal(x)
put "samples of the sine"
put count(sine)

-- Plain spectrum: 64 magnitudes, 1 Hz apart; the peak is at 12 Hz.
plain = DoFFT(x, sine, 1)
put "plain spectrum: peak frequency (Hz) and magnitude"
put [GetMaxFreq(x, plain), GetMaxAmp(x, plain)]

-- Window 1 (Hanning) for the 128-point transforms: the peak is half as
-- high and spreads into the neighbouring bins.
put SetWindow(x, 1)
windowed = DoFFT(x, sine, 1)
put "Hanning: magnitudes at 11, 12, 13 Hz"
put [getAt(windowed, 11), getAt(windowed, 12), getAt(windowed, 13)]
put SetWindow(x, 0)                    -- no window again

-- The equaliser: SetEQ(12 Hz, -6 dB) sets the gain of bin 12 to 0.50 and
-- switches the equaliser on; ActivateEQ(0) switches it off, gains kept.
put SetEQ(x, 12, -6)
equalised = DoFFT(x, sine, 1)
put "equalised: magnitude at 12 Hz"
put getAt(equalised, 12)
put ActivateEQ(x, 0)
put "equaliser off: magnitude at 12 Hz"
put getAt(DoFFT(x, sine, 1), 12)

put SetSigGen(x, 0, 12.0, 1.0, 128)    -- generator off
put "picture: sine_spectrum.png"
-- The three spectra in dB: the sine's amplitude 1.0 gives a magnitude of
-- 64 in a 128-point DoFFT, so reference 64 puts the plain peak at 0 dB and
-- the window's and the equaliser's halving at -6 dB. Bins are 1 Hz apart,
-- so the position in the list is the frequency.
hz = []
repeat with i = 1 to count(plain)
  append(hz, i)
end repeat
plotSpectrum(hz, [plain, windowed, equalised], "sine_spectrum.png", "Spectrum of the 12 Hz test sine", "magnitude (dB re amplitude 1.0)", ["plain", "Hanning window", "equaliser -6 dB at 12 Hz"], 64)
