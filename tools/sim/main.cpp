// nyx-sim: the simulated device on a pseudo-terminal.
//
// Prints the device path on the first line of standard output, streams until
// SIGINT/SIGTERM or until the --frames/--seconds limit is reached, then waits
// (at most 3 s) for the host to read what was sent, and exits 0. Exit status
// 2 for a bad command line, 1 when the pseudo-terminal cannot be set up.
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <thread>

#include "sim/sim_link.h"

namespace {

volatile std::sig_atomic_t g_signal = 0;

void OnSignal(int sig) { g_signal = sig; }

void Usage(FILE* out) {
    std::fprintf(out,
                 "usage: nyx-sim [options]\n"
                 "Simulates the measuring device on a pseudo-terminal and prints its path.\n"
                 "Options take their value as --key VALUE or --key=VALUE:\n%s"
                 "  --help                 this text\n",
                 sim::SimOptionHelp());
}

bool IsFlag(const std::string& key) { return key == "first-edition" || key == "silent"; }

}  // namespace

int main(int argc, char** argv) {
    sim::LinkOptions options;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            Usage(stdout);
            return 0;
        }
        if (arg.compare(0, 2, "--") != 0) {
            std::fprintf(stderr, "nyx-sim: unexpected argument \"%s\"\n", arg.c_str());
            Usage(stderr);
            return 2;
        }
        std::string keyValue = arg.substr(2);
        if (keyValue.find('=') == std::string::npos && !IsFlag(keyValue)) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "nyx-sim: option \"%s\" needs a value\n", arg.c_str());
                return 2;
            }
            keyValue += "=";
            keyValue += argv[++i];
        }
        std::string error;
        if (!sim::ParseSimOption(keyValue, &options, &error)) {
            std::fprintf(stderr, "nyx-sim: %s\n", error.c_str());
            return 2;
        }
    }

    struct sigaction sa {};
    sa.sa_handler = OnSignal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);
    std::signal(SIGPIPE, SIG_IGN);

    sim::SimLink link;
    std::string path, error;
    if (!link.Start(options, &path, &error)) {
        std::fprintf(stderr, "nyx-sim: %s\n", error.c_str());
        return 1;
    }
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);

    while (g_signal == 0 && link.Running())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (g_signal == 0) link.Drain(3000);
    link.Stop();
    return 0;
}
