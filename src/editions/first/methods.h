// The first edition's Lingo methods in its own selector order:
// X(selector, name, subsystem). Each method line is the second edition's
// line of the same method (editions/second/methods.h); method_text.h joins
// them into the table text. The handler of a method is <subsystem>::<name>,
// declared in src/<subsystem>/handlers.h under the name of the file that
// defines it.
#pragma once

#define NYX_METHODS_1(X) \
    X(1, SetLimits, stats) \
    X(2, DoAM, stats) \
    X(3, DoGM, stats) \
    X(4, DoQM, stats) \
    X(5, DoHM, stats) \
    X(6, DoVar, stats) \
    X(7, DoRVar, stats) \
    X(8, DoADev, stats) \
    X(9, DoSDev, stats) \
    X(10, GetMax, stats) \
    X(11, GetMin, stats) \
    X(12, GetNyxInit, serial) \
    X(13, SetNyxFlowCtrl, serial) \
    X(14, SetNyxTimeOut, serial) \
    X(15, EscapeNyxComm, serial) \
    X(16, FlushNyxComm, serial) \
    X(17, PurgeNyxComm, serial) \
    X(18, DoFFT, dsp) \
    X(19, SaveNyxComm, acquisition) \
    X(20, GetCommError, serial) \
    X(21, OpenNyxConnection, serial) \
    X(22, SetupNyxConnection, serial) \
    X(23, GetBufferCount, serial) \
    X(24, NyxSynchronize, acquisition) \
    X(25, WriteNyxByte, serial) \
    X(26, ReadNyxByte, serial) \
    X(27, ReadNyxFrame, acquisition) \
    X(28, RecordNyxSample, acquisition) \
    X(29, GetNyxEvaluation, acquisition) \
    X(30, EvaluateNyxList, acquisition) \
    X(31, GetTimeValues, acquisition) \
    X(32, GetFreqValues, dsp) \
    X(33, GetNyxUnits, acquisition) \
    X(34, GetMaxValue, dsp) \
    X(35, GetMaxAmp, dsp) \
    X(36, GetMaxFreq, dsp) \
    X(37, GetNyxTmpFile, acquisition) \
    X(38, SetNyxTmpFile, acquisition) \
    X(39, CloseNyxConnection, serial)
