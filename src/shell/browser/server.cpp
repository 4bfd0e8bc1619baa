#include "shell/browser/server.hpp"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <future>
#include <list>
#include <mutex>
#include <thread>

#include <httplib.h>
#include <openssl/rand.h>
#include <nlohmann/json.hpp>

#include "app.hpp"
#include "commands/registry.hpp"
#include "json_text.hpp"
#include "log.hpp"
#include "shell/addons.hpp"
#include "shell/assets.hpp"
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
    };
    std::mutex mu;
    std::condition_variable cv;
    std::list<Stream> streams;
    bool closed = false;
};

EventHub::EventHub() : impl(std::make_shared<Impl>()) {}
EventHub::~EventHub() { close_all(); }

void EventHub::broadcast(const std::string& event, const std::string& payload_json) {
    std::string frame = "event: " + event + "\ndata: " + payload_json + "\n\n";
    {
        std::lock_guard lock(impl->mu);
        for (auto& s : impl->streams) s.pending.push_back(frame);
    }
    impl->cv.notify_all();
}

void EventHub::close_all() {
    {
        std::lock_guard lock(impl->mu);
        impl->closed = true;
    }
    impl->cv.notify_all();
}

// ---- server ----

struct Server::Impl {
    App& app;
    const AppContext& ctx;
    EventHub& hub;
    std::string token;
    std::string host;  // "127.0.0.1:PORT"
    httplib::Server http;
    std::function<void(std::function<void()>)> main_exec = [](std::function<void()> f) { f(); };

    Impl(App& a, const AppContext& c, EventHub& h, std::string t) : app(a), ctx(c), hub(h), token(std::move(t)) {}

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

    void invoke(const httplib::Request& req, httplib::Response& res) {
        if (!host_ok(req)) return send_json(res, 403, json_text("forbidden host"));
        if (!bearer_ok(req)) return send_json(res, 401, json_text("missing or wrong token"));
        std::string name = httplib::detail::decode_url(req.matches[1].str(), false);

        auto args = nlohmann::json::parse(req.body.empty() ? std::string("{}") : req.body, nullptr, false);
        if (args.is_discarded()) return send_json(res, 400, json_text("malformed JSON body"));
        if (!args.is_object()) return send_json(res, 400, json_text("the arguments must be a JSON object"));

        std::promise<std::pair<bool, std::string>> answered;
        auto future = answered.get_future();
        auto reply = std::make_shared<Reply>([p = std::make_shared<decltype(answered)>(std::move(answered))](
                                                 bool ok, std::string text) { p->set_value({ok, std::move(text)}); });
        Invocation inv{name, std::make_shared<const nlohmann::json>(std::move(args)), reply};

        if (auto refusal = gate(name, /*local_page=*/true)) {
            reply->reject_text(*refusal);
        } else if (is_addon_command(name)) {
            handle_addon(app, ctx, inv);
        } else {
            // The dispatcher runs on the main thread: synchronous commands one at a time, in order.
            main_exec([this, inv] {
                if (!commands::registry().dispatch(app, inv)) inv.reply->reject_text("Command " + inv.name + " not found");
            });
        }
        auto [ok, text] = future.get();
        send_json(res, ok ? 200 : 400, text);
    }

    void events(const httplib::Request& req, httplib::Response& res) {
        if (!host_ok(req)) return send_json(res, 403, json_text("forbidden host"));
        if (!req.has_param("token") || !token_equal(req.get_param_value("token"), token))
            return send_json(res, 401, json_text("missing or wrong token"));
        auto hub_impl = hub.impl;
        std::list<EventHub::Impl::Stream>::iterator me;
        {
            std::lock_guard lock(hub_impl->mu);
            if (hub_impl->closed) return send_json(res, 503, json_text("shutting down"));
            hub_impl->streams.emplace_back();
            me = std::prev(hub_impl->streams.end());
        }
        res.set_header("Cache-Control", "no-store");
        res.set_chunked_content_provider(
            "text/event-stream",
            [hub_impl, me, first = true](size_t, httplib::DataSink& sink) mutable {
                std::unique_lock lock(hub_impl->mu);
                if (first) {
                    first = false;
                    lock.unlock();
                    const std::string hello = ": connected\n\n";
                    return sink.write(hello.data(), hello.size());
                }
                hub_impl->cv.wait_for(lock, std::chrono::seconds(15),
                                      [&] { return hub_impl->closed || !me->pending.empty(); });
                if (hub_impl->closed) {
                    lock.unlock();
                    sink.done();
                    return true;
                }
                std::deque<std::string> frames;
                frames.swap(me->pending);
                lock.unlock();
                if (frames.empty()) {
                    const std::string ping = ": ping\n\n";
                    return sink.write(ping.data(), ping.size());
                }
                for (const auto& f : frames)
                    if (!sink.write(f.data(), f.size())) return false;
                return true;
            },
            [hub_impl, me](bool) {
                std::lock_guard lock(hub_impl->mu);
                hub_impl->streams.erase(me);
            });
    }

    void asset(const httplib::Request& req, httplib::Response& res) {
        if (!host_ok(req)) return send_json(res, 403, json_text("forbidden host"));
        auto a = find_asset(req.path);
        if (!a) {
            res.status = 404;
            return;
        }
        res.set_header("Content-Security-Policy", std::string(kContentSecurityPolicy));
        res.set_header("X-Content-Type-Options", "nosniff");
        res.set_header("Referrer-Policy", "no-referrer");
        // A sized provider keeps the HTTP library from compressing the ~2 MB script again on every
        // request, which cost seconds per page load.
        auto body = std::make_shared<std::string>(std::move(a->bytes));
        res.set_content_provider(body->size(), a->content_type,
                                 [body](size_t offset, size_t length, httplib::DataSink& sink) {
                                     return sink.write(body->data() + offset, length);
                                 });
    }
};

Server::Server(App& app, const AppContext& ctx, EventHub& hub, std::string token)
    : impl_(std::make_unique<Impl>(app, ctx, hub, std::move(token))) {
    auto& http = impl_->http;
    http.set_tcp_nodelay(true);
    // Event streams hold a worker each; keep room for calls beside them.
    http.new_task_queue = [] { return new httplib::ThreadPool(32); };
    http.set_payload_max_length(64u * 1024 * 1024);
    http.Post(R"(/api/invoke/(.+))", [this](const httplib::Request& q, httplib::Response& r) { impl_->invoke(q, r); });
    http.Get("/api/events", [this](const httplib::Request& q, httplib::Response& r) { impl_->events(q, r); });
    http.Get(R"(/.*)", [this](const httplib::Request& q, httplib::Response& r) { impl_->asset(q, r); });
}

Server::~Server() { stop(); }

int Server::bind(std::uint16_t port) {
    int bound = port == 0 ? impl_->http.bind_to_any_port("127.0.0.1") : (impl_->http.bind_to_port("127.0.0.1", port) ? port : -1);
    if (bound > 0) impl_->host = "127.0.0.1:" + std::to_string(bound);
    return bound;
}

void Server::serve() { impl_->http.listen_after_bind(); }

bool Server::is_running() const { return impl_->http.is_running(); }

void Server::stop() {
    impl_->hub.close_all();
    impl_->http.stop();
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
    std::thread http_thread([&] { server.serve(); });

    std::thread signal_thread([&] {
        char c = 0;
        while (::read(g_signal_pipe[0], &c, 1) < 0 && errno == EINTR) {
        }
        // A stop that arrives before the server loop runs would be lost: wait for it briefly.
        for (int i = 0; i < 500 && !server.is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        server.stop();
        loop.quit();
    });

    // The address line is the contract with scripts and tests; flush it at once.
    std::printf("Tavio is listening on http://127.0.0.1:%d/#token=%s\n", port, token.c_str());
    std::fflush(stdout);
    LOG_INFO("Browser shell listening on 127.0.0.1:{}", port);
    loop.run();
    http_thread.join();
    signal_thread.join();
    return 0;
}

}  // namespace tavio::shell::browser
