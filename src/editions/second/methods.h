// The second edition's Lingo methods in selector order: X(selector, name,
// method line, subsystem). The method lines are registered exactly as written
// (trailing and double blanks included; "\xDF" is the one Windows-1252 byte of
// the table, the German sharp s). The handler of a method is <subsystem>::<name>,
// declared in src/<subsystem>/handlers.h under the name of the file that
// defines it.
#pragma once

#define NYX_METHODS_2(X) \
    X(1, SetLimits, "SetLimits object me, integer n, integer start, integer endpos -- set limits for local calcs ", stats) \
    X(2, DoAM, "DoAM object me, any field -- arithmetisches Mittel (average mean)", stats) \
    X(3, DoGM, "DoGM object me, any field -- geometrisches  Mittel", stats) \
    X(4, DoQM, "DoQM object me, any field -- quadratisches  Mittel", stats) \
    X(5, DoHM, "DoHM object me, any field -- harmonisches   Mittel", stats) \
    X(6, DoVar, "DoVar object me, any field -- empirische streuung (variance)", stats) \
    X(7, DoRVar, "DoRVar object me, any field -- relatives Streuungsma\xDF"" (Variationskoeffizient) in prozent", stats) \
    X(8, DoADev, "DoADev object me, any field -- lineare streuung, durchschnittliche Abweichung (aver. deviation)", stats) \
    X(9, DoSDev, "DoSDev object me, any field -- std. Abweichung (std. deviation)", stats) \
    X(10, GetMax, "GetMax object me, any field -- abs. maximum", stats) \
    X(11, GetMin, "GetMin object me, any field -- abs. minimum", stats) \
    X(12, GetNyxInit, "GetNyxInit object me -- ", serial) \
    X(13, SetNyxFlowCtrl, "SetNyxFlowCtrl object me, integer bFlow, integer xChar --", serial) \
    X(14, SetNyxTimeOut, "SetNyxTimeOut object me, integer Time, integer Factor --", serial) \
    X(15, EscapeNyxComm, "EscapeNyxComm object me, integer func --", serial) \
    X(16, FlushNyxComm, "FlushNyxComm object me -- ", serial) \
    X(17, PurgeNyxComm, "PurgeNyxComm object me, integer flag -- ", serial) \
    X(18, SetSigGen, "SetSigGen object me, integer flag, float Freq, float Amp, integer N --", dsp) \
    X(19, GetSignal, "GetSignal object me --", dsp) \
    X(20, SetWindow, "SetWindow object me, integer winid --", dsp) \
    X(21, GetWindow, "GetWindow object me --", dsp) \
    X(22, SetBandbreite, "SetBandbreite object me, integer b --", dsp) \
    X(23, GetBandbreite, "GetBandbreite object me --", dsp) \
    X(24, ActivateEQ, "ActivateEQ object me, integer flag -- ", dsp) \
    X(25, SetEQ, "SetEQ object me, integer freq, integer MdB --", dsp) \
    X(26, ResetEQ, "ResetEQ object me --", dsp) \
    X(27, LoadBioData, "LoadBioData object me, string bioFile, integer maxFrame, integer fReset --", dsp) \
    X(28, DoFFT, "DoFFT object me, any ch, integer flag --", dsp) \
    X(29, GetFreqVert, "GetFreqVert object me --", dsp) \
    X(30, GetDomFreq, "GetDomFreq object me --", dsp) \
    X(31, EnableDomFreq, "EnableDomFreq object me, integer flag --", dsp) \
    X(32, SaveNyxComm, "SaveNyxComm object me, string file --", acquisition) \
    X(33, GetCommError, "GetCommError object me --", serial) \
    X(34, OpenNyxConnection, "OpenNyxConnection object me, string sPort, integer InQueue --", serial) \
    X(35, SetupNyxConnection, "SetupNyxConnection object me, integer Baud, integer Size, integer Par, integer Stop --", serial) \
    X(36, GetBufferCount, "GetBufferCount object me -- ", serial) \
    X(37, NyxSynchronize, "NyxSynchronize object me --", acquisition) \
    X(38, WriteNyxByte, "WriteNyxByte object me, string sByte --", serial) \
    X(39, ReadNyxByte, "ReadNyxByte object me, integer nByte --", serial) \
    X(40, ReadNyxFrame, "ReadNyxFrame object me, integer MaxFrame -- ", acquisition) \
    X(41, RecordNyxSample, "RecordNyxSample object me, integer MaxSample, integer flag -- ", acquisition) \
    X(42, GetNyxEvaluation, "GetNyxEvaluation object me, integer ch --", acquisition) \
    X(43, EvaluateNyxList, "EvaluateNyxList object me, any list, integer ch --", acquisition) \
    X(44, GetTimeValues, "GetTimeValues object me --", acquisition) \
    X(45, GetFreqValues, "GetFreqValues object me --", dsp) \
    X(46, GetNyxUnits, "GetNyxUnits object me, integer num --", acquisition) \
    X(47, GetMaxValue, "GetMaxValue object me, any lFft, float Freq--", dsp) \
    X(48, GetMaxAmp, "GetMaxAmp object me, any lFft --", dsp) \
    X(49, GetMaxFreq, "GetMaxFreq object me, any lFft --", dsp) \
    X(50, GetNyxTmpFile, "GetNyxTmpFile object me --", acquisition) \
    X(51, SetNyxTmpFile, "SetNyxTmpFile object me, string sFile --", acquisition) \
    X(52, CloseNyxConnection, "CloseNyxConnection object me -- ", serial)
