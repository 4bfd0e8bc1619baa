#include "shell/browser/server.hpp"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <list>
#include <mutex>
#include <optional>
#include <thread>

#include <httplib.h>
#include <openssl/rand.h>
#include <nlohmann/json.hpp>

#include "app.hpp"
#include "commands/registry.hpp"
#include "base/json_text.hpp"
#include "base/log.hpp"
#include "shell/addons.hpp"
#include "shell/assets.hpp"
#include "shell/browser/http.hpp"
#include "shell/browser/ranges.hpp"
#include "shell/call_json.hpp"
#include "shell/config.hpp"
#include "shell/dialogs.hpp"
#include "shell/main_loop.hpp"

TAVIO_LOG_TARGET("tavio_lib::shell::browser");

namespace tavio::shell::browser {
namespace {

std::string json_text(const std::string& s) { return tavio::json_text::dump(nlohmann::json(s)); }

bool token_equal(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    unsigned char diff = 0;
    for (size_t i = 0; i < a.size(); ++i) diff |= static_cast<unsigned char>(a[i] ^ b[i]);
    return diff == 0;
}

}  // namespace

std::string random_token() {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) std::abort();  // no randomness: refuse to serve
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (unsigned char b : bytes) {
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

// ---- event hub ----

struct EventHub::Impl {
    struct Stream {
        std::deque<std::string> pending;
        int wake = -1;  // an eventfd, signalled when frames are pending or the hub closes
    };
    std::mutex mu;
    std::list<Stream> streams;
    bool closed = false;

    static void signal(const Stream& s) {
        const std::uint64_t one = 1;
        (void)!::write(s.wake, &one, sizeof one);
    }
};

EventHub::EventHub() : impl(std::make_shared<Impl>()) {}
EventHub::~EventHub() { close_all(); }

void EventHub::broadcast(const std::string& event, const std::string& payload_json) {
    std::string frame = "event: " + event + "\ndata: " + payload_json + "\n\n";
    std::lock_guard lock(impl->mu);
    for (auto& s : impl->streams) {
        s.pending.push_back(frame);
        Impl::signal(s);
    }
}

void EventHub::close_all() {
    std::lock_guard lock(impl->mu);
    impl->closed = true;
    for (auto& s : impl->streams) Impl::signal(s);
}

// ---- server ----

namespace {

// Answers that a waiting request must give up on: the server is stopping.
struct Waits {
    std::mutex mu;
    std::condition_variable cv;
    bool stopping = false;
};

// The declared body length: one Content-Length of digits only.
std::optional<std::uint64_t> content_length(const httplib::Request& req) {
    if (req.get_header_value_count("Content-Length") != 1) return std::nullopt;
    const std::string v = req.get_header_value("Content-Length");
    if (v.empty() || v.size() > 19) return std::nullopt;
    std::uint64_t n = 0;
    for (char c : v) {
        if (c < '0' || c > '9') return std::nullopt;
        n = n * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return n;
}

bool is_invoke(const httplib::Request& req) { return req.method == "POST" && req.path.starts_with("/api/invoke/"); }

}  // namespace

struct Server::Impl {
    App& app;
    const AppContext& ctx;
    EventHub& hub;
    std::string token;
    Limits limits;
    std::string host;  // "127.0.0.1:PORT"
    HttpServer http;
    std::shared_ptr<Waits> waits = std::make_shared<Waits>();
    std::function<void(std::function<void()>)> main_exec = [](std::function<void()> f) { f(); };

    Impl(App& a, const AppContext& c, EventHub& h, std::string t, const Limits& l)
        : app(a), ctx(c), hub(h), token(std::move(t)), limits(l), http(l) {}

    bool host_ok(const httplib::Request& req) const { return req.get_header_value("Host") == host; }

    bool bearer_ok(const httplib::Request& req) const {
        auto auth = req.get_header_value("Authorization");
        constexpr std::string_view prefix = "Bearer ";
        return auth.starts_with(prefix) && token_equal(auth.substr(prefix.size()), token);
    }

    static void send_json(httplib::Response& res, int status, const std::string& body) {
        res.status = status;
        res.set_content(body, "application/json");
    }

    // Runs on the head alone, before any body is read: Host, Origin, token, method and declared size.
    // Answers true when the request was refused; a refused request that brought a body has the
    // connection closed after the answer, its body unread.
    bool refused(const httplib::Request& req, httplib::Response& res) {
        const bool brings_body = req.has_header("Transfer-Encoding") || req.has_header("Content-Length") ||
                                 (req.method != "GET" && req.method != "HEAD");
        auto refuse = [&](int status, const std::string& text) {
            if (brings_body) HttpServer::close_after_answer();
            send_json(res, status, json_text(text));
            return true;
        };
        // Two Host fields leave the request's target in doubt (a proxy and this server may each
        // read another one).
        if (req.get_header_value_count("Host") > 1) return refuse(400, "more than one Host header");
        if (!host_ok(req)) return refuse(403, "forbidden host");
        // A page of another origin may know the token by some leak; what a browser says of the
        // page it sends from is checked as well. Clients that state no origin (curl) still pass.
        if ((is_invoke(req) || req.path == "/api/events") && req.has_header("Origin") &&
            (req.get_header_value_count("Origin") != 1 || req.get_header_value("Origin") != "http://" + host))
            return refuse(403, "forbidden origin");
        if (is_invoke(req)) {
            if (!bearer_ok(req)) return refuse(401, "missing or wrong token");
            if (req.has_header("Transfer-Encoding") || !req.has_header("Content-Length"))
                return refuse(411, "the request must state its length");
            const auto length = content_length(req);
            if (!length) return refuse(400, "malformed Content-Length");
            if (*length > limits.max_body_bytes)
                return refuse(413, "the request body is larger than " + std::to_string(limits.max_body_bytes) + " bytes");
            if (req.has_header("Content-Encoding")) return refuse(415, "encoded request bodies are not accepted");
            return false;
        }
        if (req.method != "GET" && req.method != "HEAD") return refuse(404, "not found");
        if (brings_body && content_length(req) != std::uint64_t{0}) return refuse(400, "unexpected request body");
        return false;
    }

    void invoke(const httplib::Request& req, httplib::Response& res) {
        std::string name = httplib::detail::decode_url(req.matches[1].str(), false);

        auto args = read_request_body(req.body);
        if (!args) return send_json(res, 400, json_text(args.error()));

        auto answer = std::make_shared<std::optional<std::pair<bool, std::string>>>();
        auto reply = std::make_shared<Reply>([w = waits, answer](bool ok, std::string text) {
            {
                std::lock_guard lock(w->mu);
                answer->emplace(ok, std::move(text));
            }
            w->cv.notify_all();
        });
        Invocation inv{name, std::make_shared<const nlohmann::json>(std::move(*args)), reply};

        if (auto refusal = gate(name, /*local_page=*/true)) {
            reply->reject_text(*refusal);
        } else if (is_addon_command(name)) {
            handle_addon(app, ctx, inv);
        } else {
            // The dispatcher runs on the main thread: synchronous commands one at a time, in order.
            main_exec([this, inv] {
                run_command(inv.name, *inv.reply, [&] {
                    if (!commands::registry().dispatch(app, inv)) inv.reply->reject_text(unknown_command_text(inv.name));
                });
            });
        }
        std::unique_lock lock(waits->mu);
        waits->cv.wait(lock, [&] { return answer->has_value() || waits->stopping; });
        if (!answer->has_value()) return send_json(res, 503, json_text("shutting down"));
        send_json(res, (*answer)->first ? 200 : 400, (*answer)->second);
    }

    void events(const httplib::Request& req, httplib::Response& res) {
        if (!req.has_param("token") || !token_equal(req.get_param_value("token"), token))
            return send_json(res, 401, json_text("missing or wrong token"));
        auto hub_impl = hub.impl;
        std::list<EventHub::Impl::Stream>::iterator me;
        int wake = -1;
        {
            std::lock_guard lock(hub_impl->mu);
            if (hub_impl->closed) return send_json(res, 503, json_text("shutting down"));
            if (hub_impl->streams.size() >= limits.max_event_streams)
                return send_json(res, 503, json_text("too many event streams"));
            wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
            if (wake < 0) return send_json(res, 503, json_text("cannot open an event stream"));
            hub_impl->streams.emplace_back();
            me = std::prev(hub_impl->streams.end());
            me->wake = wake;
        }
        const int sock = HttpServer::current_socket();
        res.set_header("Cache-Control", "no-store");
        res.set_chunked_content_provider(
            "text/event-stream",
            [hub_impl, me, wake, sock, first = true](size_t, httplib::DataSink& sink) mutable {
                if (first) {
                    first = false;
                    const std::string hello = ": connected\n\n";
                    return sink.write(hello.data(), hello.size());
                }
                for (;;) {
                    std::deque<std::string> frames;
                    bool closed = false;
                    {
                        std::lock_guard lock(hub_impl->mu);
                        closed = hub_impl->closed;
                        frames.swap(me->pending);
                    }
                    if (closed) {
                        sink.done();
                        return true;
                    }
                    if (!frames.empty()) {
                        for (const auto& f : frames)
                            if (!sink.write(f.data(), f.size())) return false;
                        return true;
                    }
                    // Sleep until frames arrive, the client goes away (a client never sends
                    // anything on this connection), or it is time for a ping.
                    pollfd fds[2] = {{sock, POLLIN | POLLRDHUP, 0}, {wake, POLLIN, 0}};
                    const int n = ::poll(fds, 2, 15000);  // a socket of -1 is skipped
                    if (n < 0 && errno == EINTR) continue;
                    if (n < 0) return false;
                    if (n == 0) {
                        const std::string ping = ": ping\n\n";
                        return sink.write(ping.data(), ping.size());
                    }
                    if (fds[0].revents != 0) return false;
                    std::uint64_t count = 0;
                    (void)!::read(wake, &count, sizeof count);
                }
            },
            [hub_impl, me](bool) {
                std::lock_guard lock(hub_impl->mu);
                ::close(me->wake);
                hub_impl->streams.erase(me);
            });
    }

    void asset(const httplib::Request& req, httplib::Response& res) {
        auto a = find_asset(req.path);
        if (!a) {
            res.status = 404;
            return;
        }
        res.set_header("Content-Security-Policy", std::string(kContentSecurityPolicy));
        res.set_header("Referrer-Policy", "no-referrer");
        res.set_header("Accept-Ranges", "bytes");
        auto body = std::make_shared<std::string>(std::move(a->bytes));
        // A range is honoured only when it cannot be stale: without an If-Range condition.
        const auto pick = choose_range(req.has_header("If-Range") ? "" : req.get_header_value(std::string(kRangeField)), body->size());
        if (pick.kind == RangeChoice::Kind::unsatisfiable) {
            res.status = 416;
            res.set_header("Content-Range", "bytes */" + std::to_string(body->size()));
            return;
        }
        if (pick.kind == RangeChoice::Kind::part) {
            res.status = 206;
            res.set_header("Content-Range", "bytes " + std::to_string(pick.offset) + "-" +
                                                std::to_string(pick.offset + pick.length - 1) + "/" +
                                                std::to_string(body->size()));
        }
        if (pick.length == 0) return res.set_content(std::string(), a->content_type);
        // A sized provider keeps the HTTP library from compressing the ~2 MB script again on every
        // request, which cost seconds per page load. It never hands out bytes outside its part.
        res.set_content_provider(pick.length, a->content_type,
                                 [body, base = pick.offset, size = pick.length](size_t offset, size_t length,
                                                                                httplib::DataSink& sink) {
                                     if (offset >= size) return false;
                                     return sink.write(body->data() + base + offset, std::min(length, size - offset));
                                 });
    }

    // Every answer: no type sniffing; command and event answers are never stored.
    static void finish(const httplib::Request& req, httplib::Response& res) {
        if (!res.has_header("X-Content-Type-Options")) res.set_header("X-Content-Type-Options", "nosniff");
        // A refusal sent in place of "100 Continue" is written without its length otherwise.
        if (!res.body.empty() && !res.has_header("Content-Length"))
            res.set_header("Content-Length", std::to_string(res.body.size()));
        if (req.path.starts_with("/api/") && !res.has_header("Cache-Control")) res.set_header("Cache-Control", "no-store");
        if (HttpServer::closing_after_answer()) {
            res.headers.erase("Keep-Alive");
            if (!res.has_header("Connection")) res.set_header("Connection", "close");
        }
    }
};

Server::Server(App& app, const AppContext& ctx, EventHub& hub, std::string token, const Limits& limits)
    : impl_(std::make_unique<Impl>(app, ctx, hub, std::move(token), limits)) {
    auto& http = impl_->http;
    http.set_tcp_nodelay(true);
    http.set_payload_max_length(limits.max_body_bytes);
    using Handled = httplib::Server::HandlerResponse;
    http.set_pre_routing_handler([this](const httplib::Request& q, httplib::Response& r) {
        return impl_->refused(q, r) ? Handled::Handled : Handled::Unhandled;
    });
    // A client that waits for "100 Continue" before its body gets the refusal instead.
    http.set_expect_100_continue_handler([this](const httplib::Request& q, httplib::Response& r) {
        return impl_->refused(q, r) ? r.status : 100;
    });
    http.set_post_routing_handler([](const httplib::Request& q, httplib::Response& r) { Impl::finish(q, r); });
    // A handler that throws is answered here: logged, never its text in the answer, and the
    // connection goes on being served.
    http.set_exception_handler([](const httplib::Request& q, httplib::Response& r, std::exception_ptr ep) {
        std::string what = "an exception of an unknown type";
        try {
            if (ep) std::rethrow_exception(ep);
        } catch (const std::exception& e) {
            what = e.what();
        } catch (...) {
        }
        LOG_ERROR("A request for {} ended by an unexpected exception: {}", q.path, what);
        Impl::send_json(r, 500, std::string(kInternalErrorObject));
    });
    http.Post(R"(/api/invoke/(.+))", [this](const httplib::Request& q, httplib::Response& r) { impl_->invoke(q, r); });
    http.Get("/api/events", [this](const httplib::Request& q, httplib::Response& r) { impl_->events(q, r); });
    http.Get(R"(/.*)", [this](const httplib::Request& q, httplib::Response& r) { impl_->asset(q, r); });
}

Server::~Server() { stop(); }

int Server::bind(std::uint16_t port) {
    int bound = port == 0 ? impl_->http.bind_to_any_port("127.0.0.1") : (impl_->http.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound > 0) {
        impl_->host = "127.0.0.1:" + std::to_string(bound);
        impl_->http.widen_backlog();
    }
    return bound;
}

void Server::serve() { impl_->http.listen_after_bind(); }

bool Server::is_running() const { return impl_->http.is_running(); }

void Server::stop() {
    {
        std::lock_guard lock(impl_->waits->mu);
        impl_->waits->stopping = true;
    }
    impl_->waits->cv.notify_all();
    impl_->hub.close_all();
    impl_->http.shut_down();
}

void Server::set_main_executor(std::function<void(std::function<void()>)> exec) { impl_->main_exec = std::move(exec); }

// ---- the shell ----

namespace {
int g_signal_pipe[2] = {-1, -1};
void on_stop_signal(int) {
    char c = 1;
    (void)!::write(g_signal_pipe[1], &c, 1);
}
}  // namespace

int run(const AppContext& ctx, const Options& opts, const std::function<void(App&)>& setup) {
    // SIGINT/SIGTERM go through a handler and a pipe to a dedicated thread, which stops the server
    // cleanly. Blocking the signals is not enough: libraries start threads of their own before
    // main, and a signal delivered to one of them would end the process on the spot.
    if (::pipe2(g_signal_pipe, O_CLOEXEC) != 0) {
        std::perror("tavio: pipe");
        return 101;
    }
    struct sigaction sa {};
    sa.sa_handler = on_stop_signal;
    sigemptyset(&sa.sa_mask);
    sigaction(SIGINT, &sa, nullptr);
    sigaction(SIGTERM, &sa, nullptr);

    MainLoop loop;
    EventHub hub;
    std::optional<std::filesystem::path> answers;
    if (const char* f = std::getenv("TAVIO_DIALOG_ANSWERS"); f && *f) answers = std::filesystem::path(f);
    App app(App::Hooks{
        [&hub](std::string_view event, std::string payload) { hub.broadcast(std::string(event), payload); },
        [&loop](std::function<void()> task) { loop.post(std::move(task)); },
        std::make_shared<QueuedDialogs>(answers),
    });

    setup(app);

    const std::string token = random_token();
    Server server(app, ctx, hub, token);
    server.set_main_executor([&loop](std::function<void()> task) { loop.post(std::move(task)); });
    int port = server.bind(opts.port);
    if (port < 0) {
        std::fprintf(stderr, "error while running tavio application: cannot bind 127.0.0.1:%u\n", opts.port);
        return 101;
    }
    // A server loop ended by an exception is logged and stops the shell as a signal would: a
    // process that no longer serves must not stay behind.
    std::atomic<bool> serving_failed = false;
    std::thread http_thread([&] {
        bool returned = false;
        log::run_catching(kTavioLogTarget, "The browser shell's server", [&] {
            server.serve();
            returned = true;
        });
        if (returned) return;
        serving_failed = true;
        on_stop_signal(0);
    });

    std::thread signal_thread([&] {
        log::run_catching(kTavioLogTarget, "The browser shell's stop", [&] {
            char c = 0;
            while (::read(g_signal_pipe[0], &c, 1) < 0 && errno == EINTR) {
            }
            // A stop that arrives before the server loop runs would be lost: wait for it briefly.
            for (int i = 0; i < 500 && !server.is_running() && !serving_failed; ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            server.stop();
        });
        loop.quit();
    });

    // The address line is the contract with scripts and tests; flush it at once.
    std::printf("Tavio is listening on http://127.0.0.1:%d/#token=%s\n", port, token.c_str());
    std::fflush(stdout);
    LOG_INFO("Browser shell listening on 127.0.0.1:{}", port);
    loop.run();
    http_thread.join();
    signal_thread.join();
    return serving_failed ? 101 : 0;
}

}  // namespace tavio::shell::browser
