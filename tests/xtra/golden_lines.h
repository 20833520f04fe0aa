// The method lines as published, written out here independently of the
// plug-in's own table: {name, line} in the second edition's selector order
// (selector = index + 1), each without its line feed.
#pragma once

#include <string>

namespace golden {

struct MethodLine {
    const char* name;
    const char* line;
};

constexpr MethodLine kLines2[52] = {
    {"SetLimits", "SetLimits object me, integer n, integer start, integer endpos -- set limits for local calcs "},
    {"DoAM", "DoAM object me, any field -- arithmetisches Mittel (average mean)"},
    {"DoGM", "DoGM object me, any field -- geometrisches  Mittel"},
    {"DoQM", "DoQM object me, any field -- quadratisches  Mittel"},
    {"DoHM", "DoHM object me, any field -- harmonisches   Mittel"},
    {"DoVar", "DoVar object me, any field -- empirische streuung (variance)"},
    {"DoRVar", "DoRVar object me, any field -- relatives Streuungsma\xDF"" (Variationskoeffizient) in prozent"},
    {"DoADev", "DoADev object me, any field -- lineare streuung, durchschnittliche Abweichung (aver. deviation)"},
    {"DoSDev", "DoSDev object me, any field -- std. Abweichung (std. deviation)"},
    {"GetMax", "GetMax object me, any field -- abs. maximum"},
    {"GetMin", "GetMin object me, any field -- abs. minimum"},
    {"GetNyxInit", "GetNyxInit object me -- "},
    {"SetNyxFlowCtrl", "SetNyxFlowCtrl object me, integer bFlow, integer xChar --"},
    {"SetNyxTimeOut", "SetNyxTimeOut object me, integer Time, integer Factor --"},
    {"EscapeNyxComm", "EscapeNyxComm object me, integer func --"},
    {"FlushNyxComm", "FlushNyxComm object me -- "},
    {"PurgeNyxComm", "PurgeNyxComm object me, integer flag -- "},
    {"SetSigGen", "SetSigGen object me, integer flag, float Freq, float Amp, integer N --"},
    {"GetSignal", "GetSignal object me --"},
    {"SetWindow", "SetWindow object me, integer winid --"},
    {"GetWindow", "GetWindow object me --"},
    {"SetBandbreite", "SetBandbreite object me, integer b --"},
    {"GetBandbreite", "GetBandbreite object me --"},
    {"ActivateEQ", "ActivateEQ object me, integer flag -- "},
    {"SetEQ", "SetEQ object me, integer freq, integer MdB --"},
    {"ResetEQ", "ResetEQ object me --"},
    {"LoadBioData", "LoadBioData object me, string bioFile, integer maxFrame, integer fReset --"},
    {"DoFFT", "DoFFT object me, any ch, integer flag --"},
    {"GetFreqVert", "GetFreqVert object me --"},
    {"GetDomFreq", "GetDomFreq object me --"},
    {"EnableDomFreq", "EnableDomFreq object me, integer flag --"},
    {"SaveNyxComm", "SaveNyxComm object me, string file --"},
    {"GetCommError", "GetCommError object me --"},
    {"OpenNyxConnection", "OpenNyxConnection object me, string sPort, integer InQueue --"},
    {"SetupNyxConnection", "SetupNyxConnection object me, integer Baud, integer Size, integer Par, integer Stop --"},
    {"GetBufferCount", "GetBufferCount object me -- "},
    {"NyxSynchronize", "NyxSynchronize object me --"},
    {"WriteNyxByte", "WriteNyxByte object me, string sByte --"},
    {"ReadNyxByte", "ReadNyxByte object me, integer nByte --"},
    {"ReadNyxFrame", "ReadNyxFrame object me, integer MaxFrame -- "},
    {"RecordNyxSample", "RecordNyxSample object me, integer MaxSample, integer flag -- "},
    {"GetNyxEvaluation", "GetNyxEvaluation object me, integer ch --"},
    {"EvaluateNyxList", "EvaluateNyxList object me, any list, integer ch --"},
    {"GetTimeValues", "GetTimeValues object me --"},
    {"GetFreqValues", "GetFreqValues object me --"},
    {"GetNyxUnits", "GetNyxUnits object me, integer num --"},
    {"GetMaxValue", "GetMaxValue object me, any lFft, float Freq--"},
    {"GetMaxAmp", "GetMaxAmp object me, any lFft --"},
    {"GetMaxFreq", "GetMaxFreq object me, any lFft --"},
    {"GetNyxTmpFile", "GetNyxTmpFile object me --"},
    {"SetNyxTmpFile", "SetNyxTmpFile object me, string sFile --"},
    {"CloseNyxConnection", "CloseNyxConnection object me -- "},
};

inline const char* LineOf(const std::string& name) {
    for (const MethodLine& m : kLines2)
        if (name == m.name) return m.line;
    return nullptr;
}

}  // namespace golden
