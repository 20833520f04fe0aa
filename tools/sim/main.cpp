// nyx-sim: the simulated device on a pseudo-terminal.
//
// Prints the device path on the first line of standard output, streams until
// SIGINT/SIGTERM or until the --frames/--seconds limit is reached, then waits
// (at most 3 s) for the host to read what was sent, and exits 0. Exit status
// 2 for a bad command line, 1 when the pseudo-terminal cannot be set up or
// the replay file cannot be used.
#include <CLI/CLI.hpp>

#include <csignal>
#include <cstdio>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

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

struct Key {
    std::string name;
    bool takesValue;
};

// The options are the keys SimOptionHelp lists, one "  --key METAVAR  text"
// line each (a flag has no METAVAR: two spaces follow its name), so the
// command line and ParseSimOption (shared with the stage's --sim-opt) never
// disagree about which keys exist.
std::vector<Key> KeysOfHelp() {
    std::vector<Key> keys;
    std::istringstream help(sim::SimOptionHelp());
    std::string line;
    while (std::getline(help, line)) {
        if (line.compare(0, 4, "  --") != 0) continue;
        size_t end = line.find(' ', 4);
        Key k{line.substr(4, end - 4), false};
        k.takesValue = end != std::string::npos && end + 1 < line.size() && line[end + 1] != ' ';
        keys.push_back(k);
    }
    return keys;
}

}  // namespace

int main(int argc, char** argv) {
    sim::LinkOptions options;
    CLI::App app{"nyx-sim"};
    app.set_help_flag();  // --help prints Usage
    bool help = false;
    app.add_flag("-h,--help", help);
    const std::vector<Key> keys = KeysOfHelp();
    std::vector<std::pair<const Key*, CLI::Option*>> given;
    std::vector<std::string> values(keys.size());
    std::vector<bool> flags(keys.size(), false);
    for (size_t i = 0; i < keys.size(); ++i) {
        const std::string name = "--" + keys[i].name;
        CLI::Option* o = nullptr;
        if (keys[i].takesValue) {
            o = app.add_option(name, values[i])->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        } else {
            o = app.add_flag(name)->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
        }
        given.emplace_back(&keys[i], o);
    }
    try {
        app.parse(argc, argv);
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "nyx-sim: %s (see --help)\n", e.what());
        return 2;
    }
    if (help) {
        Usage(stdout);
        return 0;
    }
    for (size_t i = 0; i < given.size(); ++i) {
        if (given[i].second->count() == 0) continue;
        const std::string keyValue = keys[i].takesValue ? keys[i].name + "=" + values[i] : keys[i].name;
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
    for (const std::string& w : link.Warnings()) std::fprintf(stderr, "nyx-sim: warning: %s\n", w.c_str());
    std::printf("%s\n", path.c_str());
    std::fflush(stdout);

    while (g_signal == 0 && link.Running())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    if (g_signal == 0) link.Drain(3000);
    link.Stop();
    return 0;
}
