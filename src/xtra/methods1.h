// The first edition's Lingo methods in its own selector order:
// X(selector, name). Each method line is the second edition's line of the
// same method (methods2.h); method_text1.h joins them into the table text.
#pragma once

#define NYX_METHODS_1(X) \
    X(1, SetLimits) \
    X(2, DoAM) \
    X(3, DoGM) \
    X(4, DoQM) \
    X(5, DoHM) \
    X(6, DoVar) \
    X(7, DoRVar) \
    X(8, DoADev) \
    X(9, DoSDev) \
    X(10, GetMax) \
    X(11, GetMin) \
    X(12, GetNyxInit) \
    X(13, SetNyxFlowCtrl) \
    X(14, SetNyxTimeOut) \
    X(15, EscapeNyxComm) \
    X(16, FlushNyxComm) \
    X(17, PurgeNyxComm) \
    X(18, DoFFT) \
    X(19, SaveNyxComm) \
    X(20, GetCommError) \
    X(21, OpenNyxConnection) \
    X(22, SetupNyxConnection) \
    X(23, GetBufferCount) \
    X(24, NyxSynchronize) \
    X(25, WriteNyxByte) \
    X(26, ReadNyxByte) \
    X(27, ReadNyxFrame) \
    X(28, RecordNyxSample) \
    X(29, GetNyxEvaluation) \
    X(30, EvaluateNyxList) \
    X(31, GetTimeValues) \
    X(32, GetFreqValues) \
    X(33, GetNyxUnits) \
    X(34, GetMaxValue) \
    X(35, GetMaxAmp) \
    X(36, GetMaxFreq) \
    X(37, GetNyxTmpFile) \
    X(38, SetNyxTmpFile) \
    X(39, CloseNyxConnection)
