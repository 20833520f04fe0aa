#include "http_server.h"

#include <boost/asio.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <optional>
#include <utility>
#include <vector>

#include "assets.h"

namespace nyxview {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using boost::system::error_code;

constexpr size_t kHeaderLimit = 8 * 1024;
constexpr auto kIoTimeout = std::chrono::seconds(15);
constexpr auto kLongPoll = std::chrono::seconds(20);
constexpr int kMaxConnections = 256;

int64_t NowMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool IsLoopback(const asio::ip::address& a) { return a.is_loopback(); }

class Session;

}  // namespace

struct HttpServer::Impl {
    ViewFeed* feed;
    ServerOptions options;
    int connections = 0;  // declared before io: sessions destroyed with io count down
    asio::io_context io{1};
    tcp::acceptor acceptor{io};
    asio::steady_timer pollTimer{io};
    asio::signal_set signals{io};
    uint16_t port = 0;
    bool loopback = true;
    std::vector<std::weak_ptr<Session>> waiters;  // long polls waiting for the next generation

    void Accept();
    void SchedulePoll();
    void WakeWaiters();
    // Whether a request's Host names this server on loopback (a page of
    // another site that a rebound name points here must not read the data).
    bool HostAllowed(beast::string_view host) const;
};

namespace {

class Session : public std::enable_shared_from_this<Session> {
public:
    Session(tcp::socket socket, HttpServer::Impl* server)
        : stream_(std::move(socket)), wait_(stream_.get_executor()), server_(server) {
        ++server_->connections;
    }
    ~Session() { --server_->connections; }

    void Start() { Read(); }

    // The generation moved on: answer the held long poll now.
    void Wake() { wait_.cancel(); }

private:
    void Read() {
        parser_.emplace();
        parser_->header_limit(kHeaderLimit);
        parser_->body_limit(1024);
        stream_.expires_after(kIoTimeout);
        http::async_read(stream_, buffer_, *parser_,
                         [self = shared_from_this()](error_code ec, size_t) { self->OnRead(ec); });
    }

    void OnRead(error_code ec) {
        if (ec == http::error::end_of_stream || ec == beast::error::timeout || ec == asio::error::operation_aborted) {
            return Close();
        }
        if (ec == http::error::header_limit) return Answer(http::status::request_header_fields_too_large, "request too long\n", false);
        if (ec) return Answer(http::status::bad_request, "bad request\n", false);
        Handle(parser_->get());
    }

    void Handle(const http::request<http::empty_body>& req) {
        version_ = req.version();
        keepAlive_ = req.keep_alive();
        head_ = req.method() == http::verb::head;
        if (req.method() != http::verb::get && !head_) {
            return Answer(http::status::method_not_allowed, "only GET and HEAD\n", keepAlive_);
        }
        if (!server_->HostAllowed(req[http::field::host])) {
            return Answer(http::status::forbidden, "this server answers to 127.0.0.1 and localhost only\n", false);
        }
        const beast::string_view target = req.target();
        const size_t q = target.find('?');
        const beast::string_view path = target.substr(0, q);
        const std::string query = q == beast::string_view::npos ? std::string() : std::string(target.substr(q + 1));
        if (path == "/api/state") {
            uint64_t gen = 0;
            request_ = ParseStateQuery(query, &gen);
            if (gen != 0 && gen == server_->feed->Generation()) return Hold();
            return SendState();
        }
        if (const Asset* a = FindAsset(path.data(), path.size())) return SendAsset(*a);
        return Answer(http::status::not_found, "not found\n", keepAlive_);
    }

    // A long poll: answered when the generation moves on or after kLongPoll.
    void Hold() {
        std::vector<std::weak_ptr<Session>>& w = server_->waiters;
        // Polls answered by their timeout leave their entries behind.
        w.erase(std::remove_if(w.begin(), w.end(),
                               [](const std::weak_ptr<Session>& e) {
                                   const std::shared_ptr<Session> s = e.lock();
                                   return !s || !s->waiting_;
                               }),
                w.end());
        w.push_back(weak_from_this());
        waiting_ = true;
        stream_.expires_never();
        wait_.expires_after(kLongPoll);
        wait_.async_wait([self = shared_from_this()](error_code) {
            self->waiting_ = false;
            self->SendState();
        });
    }

    template <class Response>
    void Common(Response& res, const char* type, const char* cache) {
        res.set(http::field::server, "nyx-view");
        res.set(http::field::content_type, type);
        res.set(http::field::cache_control, cache);
        res.set("X-Content-Type-Options", "nosniff");
        res.set("Referrer-Policy", "no-referrer");
        res.set("Content-Security-Policy",
                "default-src 'self'; style-src 'self' 'unsafe-inline'; img-src 'self' data:; connect-src 'self'");
        res.keep_alive(keepAlive_);
    }

    void SendState() {
        auto res = std::make_shared<http::response<http::string_body>>(http::status::ok, version_);
        Common(*res, "application/json", "no-store");
        res->body() = server_->feed->State(request_, NowMs());
        res->prepare_payload();
        Write(std::move(res));
    }

    void SendAsset(const Asset& a) {
        using Body = http::span_body<const char>;
        auto res = std::make_shared<http::response<Body>>(http::status::ok, version_);
        Common(*res, a.contentType, "no-cache");
        res->body() = Body::value_type(reinterpret_cast<const char*>(a.data), a.size);
        res->prepare_payload();
        Write(std::move(res));
    }

    void Answer(http::status status, const char* text, bool keepAlive) {
        keepAlive_ = keepAlive;
        auto res = std::make_shared<http::response<http::string_body>>(status, version_);
        Common(*res, "text/plain; charset=utf-8", "no-store");
        if (status == http::status::method_not_allowed) res->set(http::field::allow, "GET, HEAD");
        res->body() = text;
        res->prepare_payload();
        Write(std::move(res));
    }

    template <class Response>
    void Write(std::shared_ptr<Response> res) {
        if (head_) {
            // The head alone, with the length the body would have.
            auto sr = std::make_shared<http::response_serializer<typename Response::body_type>>(*res);
            stream_.expires_after(kIoTimeout);
            http::async_write_header(stream_, *sr, [self = shared_from_this(), res, sr](error_code ec, size_t) {
                self->AfterWrite(ec, !res->keep_alive());
            });
            return;
        }
        stream_.expires_after(kIoTimeout);
        http::async_write(stream_, *res, [self = shared_from_this(), res](error_code ec, size_t) {
            self->AfterWrite(ec, res->need_eof());
        });
    }

    void AfterWrite(error_code ec, bool close) {
        if (ec || close) return Close();
        Read();
    }

    void Close() {
        error_code ignored;
        stream_.socket().shutdown(tcp::socket::shutdown_both, ignored);
        stream_.close();
    }

    beast::tcp_stream stream_;
    asio::steady_timer wait_;
    HttpServer::Impl* server_;
    beast::flat_buffer buffer_{kHeaderLimit + 2048};
    std::optional<http::request_parser<http::empty_body>> parser_;
    StateRequest request_;
    unsigned version_ = 11;
    bool keepAlive_ = false;
    bool head_ = false;
    bool waiting_ = false;  // a long poll is held
};

}  // namespace

void HttpServer::Impl::Accept() {
    acceptor.async_accept([this](error_code ec, tcp::socket socket) {
        if (ec == asio::error::operation_aborted) return;
        if (!ec) {
            if (connections >= kMaxConnections) {
                error_code ignored;
                socket.close(ignored);
            } else {
                std::make_shared<Session>(std::move(socket), this)->Start();
            }
        }
        Accept();
    });
}

void HttpServer::Impl::SchedulePoll() {
    pollTimer.expires_after(std::chrono::milliseconds(options.pollMs));
    pollTimer.async_wait([this](error_code ec) {
        if (ec) return;
        if (feed->Poll(NowMs())) WakeWaiters();
        SchedulePoll();
    });
}

void HttpServer::Impl::WakeWaiters() {
    std::vector<std::weak_ptr<Session>> woken;
    woken.swap(waiters);
    for (const std::weak_ptr<Session>& w : woken)
        if (std::shared_ptr<Session> s = w.lock()) s->Wake();
}

bool HttpServer::Impl::HostAllowed(beast::string_view host) const {
    if (!loopback) return true;
    const std::string p = ":" + std::to_string(port);
    for (const char* name : {"127.0.0.1", "localhost", "[::1]"}) {
        const std::string n(name);
        if (host == n + p || (port == 80 && host == n)) return true;
    }
    return false;
}

HttpServer::HttpServer(ViewFeed* feed, ServerOptions options) : impl_(std::make_unique<Impl>()) {
    impl_->feed = feed;
    impl_->options = std::move(options);
}

HttpServer::~HttpServer() = default;

bool HttpServer::Listen(std::string* error) {
    Impl& s = *impl_;
    error_code ec;
    const asio::ip::address address = asio::ip::make_address(s.options.bind == "localhost" ? "127.0.0.1" : s.options.bind, ec);
    if (ec) {
        *error = "not an IP address: " + s.options.bind;
        return false;
    }
    const tcp::endpoint endpoint(address, s.options.port);
    s.acceptor.open(endpoint.protocol(), ec);
#if !defined(_WIN32)
    // Lets a restarted view take its port back at once from connections in
    // TIME_WAIT. Not on Windows, where the same option lets a second program
    // take a port that is in use.
    if (!ec) s.acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
#endif
    if (!ec) s.acceptor.bind(endpoint, ec);
    if (!ec) s.acceptor.listen(asio::socket_base::max_listen_connections, ec);
    if (ec) {
        *error = "cannot listen on " + s.options.bind + " port " + std::to_string(s.options.port) + ": " + ec.message();
        return false;
    }
    s.port = s.acceptor.local_endpoint(ec).port();
    s.loopback = IsLoopback(address);
    return true;
}

std::string HttpServer::Url() const {
    const Impl& s = *impl_;
    std::string host = s.options.bind == "0.0.0.0" || s.options.bind == "::" ? "127.0.0.1" : s.options.bind;
    if (host.find(':') != std::string::npos) host = "[" + host + "]";
    return "http://" + host + ":" + std::to_string(s.port) + "/";
}

void HttpServer::Run() {
    Impl& s = *impl_;
    s.feed->Poll(NowMs());
    s.signals.add(SIGINT);
    s.signals.add(SIGTERM);
    s.signals.async_wait([this](error_code ec, int) {
        if (!ec) Stop();
    });
    s.Accept();
    s.SchedulePoll();
    s.io.run();
}

void HttpServer::Stop() { impl_->io.stop(); }

}  // namespace nyxview
