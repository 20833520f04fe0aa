// nyx-stage: loads the Xtras, then prints a method table or class records,
// or runs the -e statements and the script, or the message window.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>

#include "stage/console/console.h"
#include "stage/console/options.h"
#include "stage/console/sim_attach.h"
#include "stage/console/view_launch.h"
#include "stage/host/diagnostics.h"
#include "stage/lingo/lingo_interp.h"
#include "stage/lingo/lingo_parser.h"
#include "stage/loader/stage.h"
#include "stage/platform/platform.h"

namespace {

enum Exit { kExitOk = 0, kExitScript = 1, kExitUsage = 2, kExitLoad = 3, kExitChecks = 4 };

void Say(const std::string& line) { stage::SayLine(line); }

std::string InterfaceVersion(uint32_t v) {
    if (v < 0x10000) return std::to_string(v);
    return stage::HexCode(v);
}

int PrintClassInfo(const stage::Plugin& p) {
    for (const nyx::ClassInfo& ci : p.classInfo) {
        std::printf("%s %s %s %s\n", stage::GuidText(&ci.classId).c_str(), stage::HexCode(ci.classVersion).c_str(),
                    stage::GuidText(&ci.interfaceId).c_str(), InterfaceVersion(ci.interfaceVersion).c_str());
    }
    std::printf("end\n");
    return kExitOk;
}

void MessageWindow(stage::Interpreter* interp) {
    std::string pending;
    std::string line;
    int number = 0;
    while (stage::ReadConsoleLine(pending.empty() ? "> " : "... ", &line)) {
        ++number;
        pending += line;
        pending += '\n';
        stage::Program prog;
        std::string error;
        bool incomplete = false;
        if (!stage::ParseProgram(pending, "message", &prog, &error, &incomplete)) {
            if (incomplete) continue;
            Say(error);
            pending.clear();
            continue;
        }
        pending.clear();
        if (!interp->Run(prog, &error)) Say(error);
    }
}

int Run(const stage::Options& o, stage::Stage* st, stage::SimDevices* sims) {
    std::string error;
    if (!sims->Start(o.sims, o.simOptions, &error)) {
        Say(error);
        return kExitUsage;
    }
    st->SetJson(o.json);
    st->host.memory.SetFailAt(o.failAlloc);
    st->host.values.SetImmediateNumbers(!o.checkValues);
    if (!o.noFolder && !st->LoadFolder(&error)) {
        Say(error);
        return kExitLoad;
    }
    for (const std::string& x : o.xtras) {
        if (!st->Load(stage::CommandLinePath(x), &error)) {
            Say(error);
            return kExitLoad;
        }
    }
    if (!o.methodTable.empty() || !o.classInfo.empty()) {
        const std::string& name = o.methodTable.empty() ? o.classInfo : o.methodTable;
        stage::Plugin* p = st->FindXtra(name);
        if (!p) {
            Say("no Xtra named \"" + name + "\" is loaded");
            return kExitLoad;
        }
        if (!o.classInfo.empty()) return PrintClassInfo(*p);
        std::fwrite(p->methodTableText.data(), 1, p->methodTableText.size(), stdout);
        std::fflush(stdout);
        return kExitOk;
    }

    std::vector<stage::Program> programs(2);
    std::vector<bool> present(2, false);
    if (!o.statements.empty()) {
        std::string text;
        for (const std::string& s : o.statements) text += s + "\n";
        bool incomplete = false;
        if (!stage::ParseProgram(text, "-e", &programs[0], &error, &incomplete)) {
            Say(error);
            return kExitScript;
        }
        present[0] = true;
    }
    if (!o.script.empty()) {
        std::ifstream f(stage::CommandLinePath(o.script), std::ios::binary);
        if (!f) {
            Say("cannot read the script " + o.script);
            return kExitUsage;
        }
        std::ostringstream text;
        text << f.rdbuf();
        std::string name = o.script;
        size_t slash = name.find_last_of("/\\");
        if (slash != std::string::npos) name = name.substr(slash + 1);
        bool incomplete = false;
        if (!stage::ParseProgram(text.str(), name, &programs[1], &error, &incomplete)) {
            Say(error);
            return kExitScript;
        }
        present[1] = true;
    }
    stage::Interpreter interp(st);
    int status = kExitOk;
    if (!present[0] && !present[1]) {
        MessageWindow(&interp);
    } else {
        for (size_t k = 0; k < programs.size(); ++k) {
            if (present[k] && !interp.Run(programs[k], &error)) {
                Say(error);
                status = kExitScript;
                break;
            }
        }
    }
    interp.ClearVariables();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    stage::SetBinaryOutput();
    stage::Options o;
    std::string error;
    if (!stage::ParseOptions(argc, argv, &o, &error)) {
        Say(error + " (see --help)");
        return kExitUsage;
    }
    if (o.help) {
        std::fputs(stage::UsageText(), stdout);
        return kExitOk;
    }
    stage::ViewLauncher view;
    if (o.view && !view.Start(o.viewFile, o.viewPort, &error)) {
        Say(error);
        return kExitUsage;
    }
    stage::SimDevices sims;
    int status;
    {
        stage::Stage st;
        status = Run(o, &st, &sims);
        bool clean = st.Shutdown();
        if (!clean && status == kExitOk) status = kExitChecks;
    }
    sims.Stop();
    std::fflush(stdout);
    // A script run from a terminal has ended: the view stays until Enter, so
    // the recording can still be looked at.
    if (view.Running() && (!o.script.empty() || !o.statements.empty()) && stage::StandardInputIsTerminal()) {
        Say("the script has ended; the view stays open until you press Enter");
        std::string line;
        std::getline(std::cin, line);
    }
    view.Stop();
    return status;
}
