// nyx-view's HTTP server: Boost.Beast over Asio, one thread, every socket
// asynchronous, so slow or stalled clients cost a socket and a little memory
// each but never a thread nor the feed's timer. It answers GET and HEAD of
// the embedded page's files (assets.h) and /api/state (the feed's JSON,
// held as a long poll until the data moves on), and nothing else: no path
// is ever looked up on disk.
//
// Limits (each one closes or answers the offending connection only):
//   request head      8 KiB       longer: 431 and close
//   idle / read time  15 s        a request not complete by then: closed
//   write time        15 s        a client that does not read: closed
//   long poll         20 s        then answered unchanged; the page asks again
//   connections       256         more: accepted and closed at once
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "view_feed.h"

namespace nyxview {

struct ServerOptions {
    std::string bind = "127.0.0.1";  // the address to listen on
    uint16_t port = 8128;            // 0: any free port
    int pollMs = 200;                // how often the file is read
};

class HttpServer {
public:
    HttpServer(ViewFeed* feed, ServerOptions options);
    ~HttpServer();
    HttpServer(const HttpServer&) = delete;
    HttpServer& operator=(const HttpServer&) = delete;

    // Binds and listens; false with a one-line message when it cannot.
    bool Listen(std::string* error);
    // The address to open, e.g. "http://127.0.0.1:8128/".
    std::string Url() const;
    // Serves until SIGINT or SIGTERM (or Stop from a handler).
    void Run();
    void Stop();

    struct Impl;

private:
    std::unique_ptr<Impl> impl_;
};

}  // namespace nyxview
