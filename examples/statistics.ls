-- statistics.ls: the ten range statistics of NyxScript2 over a Lingo list,
-- first over the whole list, then over a range chosen with SetLimits.
-- No device is needed:  nyx-stage statistics.ls

x = new(xtra "NyxScript2")
pulse = [72, 75, 71, 78, 80, 76, 74, 79, 73, 77]   -- e.g. heart rate per minute

put "whole list: AM, GM, QM, HM, Var, RVar (%), ADev, SDev, Max, Min"
put [DoAM(x, pulse), DoGM(x, pulse), DoQM(x, pulse), DoHM(x, pulse), DoVar(x, pulse), DoRVar(x, pulse), DoADev(x, pulse), DoSDev(x, pulse), GetMax(x, pulse), GetMin(x, pulse)]

-- SetLimits(n, start, end): positions start .. end - 1, counted from 0 and
-- capped at n. The range stays in force for every later statistic.
put SetLimits(x, 10, 2, 6)                         -- the 3rd to the 6th value
put "positions 2 .. 5: AM, GM, QM, HM, Var, RVar (%), ADev, SDev, Max, Min"
put [DoAM(x, pulse), DoGM(x, pulse), DoQM(x, pulse), DoHM(x, pulse), DoVar(x, pulse), DoRVar(x, pulse), DoADev(x, pulse), DoSDev(x, pulse), GetMax(x, pulse), GetMin(x, pulse)]

-- An end not after the start clears the limits: the whole list again.
put SetLimits(x, 10, 5, 5)
put "limits cleared: AM"
put DoAM(x, pulse)
