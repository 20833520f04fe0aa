// nyx-view: follows a capture file while a host records into it and shows
// the signals and their measures on a page in the browser.
//
//   nyx-view FILE [--port N] [--bind ADDR] [--first-edition]
//
// Prints the address to open on standard output, then serves until
// interrupted. Exit status: 0 stopped; 2 bad command line; 3 cannot listen.
#include <CLI/CLI.hpp>

#include <chrono>
#include <cstdio>
#include <random>
#include <string>

#include "http_server.h"
#include "view_feed.h"

namespace {

std::string ServerId() {
    std::random_device rd;
    const uint64_t v = (static_cast<uint64_t>(rd()) << 32) ^ rd() ^
                       static_cast<uint64_t>(std::chrono::steady_clock::now().time_since_epoch().count());
    char buf[17];
    std::snprintf(buf, sizeof buf, "%016llx", static_cast<unsigned long long>(v));
    return buf;
}

}  // namespace

int main(int argc, char** argv) {
    CLI::App app{"Shows a capture file on a page in the browser while it is recorded.", "nyx-view"};
    std::string file;
    nyxview::ServerOptions options;
    bool firstEdition = false;
    app.add_option("FILE", file, "the capture file (NyxData.txt; NyxTemp.txt with --first-edition)")->required();
    app.add_option("--port", options.port, "TCP port (default 8128; 0: any free port)");
    app.add_option("--bind", options.bind, "address to listen on (default 127.0.0.1: this computer only)");
    app.add_flag("--first-edition", firstEdition, "the file holds first-edition (13-byte) frames");
    app.add_option("--poll-ms", options.pollMs, "how often the file is read, in ms (default 200)")
        ->check(CLI::Range(5, 5000));
    app.footer(
        "The file need not exist yet: the page waits for it. Only the page and its data are served.\n"
        "Exit status: 0 stopped; 2 bad command line; 3 cannot listen.");
    // Windows-style "/x" options would take a Unix path under Wine for an option.
    app.allow_windows_style_options(false);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::fputs(app.help().c_str(), stdout);
        return 0;
    } catch (const CLI::ParseError& e) {
        std::fprintf(stderr, "nyx-view: %s (see --help)\n", e.what());
        return 2;
    }

    nyxview::ViewFeed feed(file, firstEdition ? measures::Edition::kFirst : measures::Edition::kSecond, ServerId());
    nyxview::HttpServer server(&feed, options);
    std::string error;
    if (!server.Listen(&error)) {
        std::fprintf(stderr, "nyx-view: %s\n", error.c_str());
        return 3;
    }
    std::printf("nyx-view: following %s; open %s\n", file.c_str(), server.Url().c_str());
    std::fflush(stdout);
    server.Run();
    return 0;
}
