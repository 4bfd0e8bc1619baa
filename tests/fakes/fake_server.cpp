/*
 * Answers HTTP requests from a table of scripts keyed by method and decoded path, on an httplib
 * server with its own thread. Each request is recorded and its answer picked under one mutex, then
 * the answer is made and sent without it, so a delayed or gated answer doesn't hold up other
 * requests or the test's calls. The same mutex guards the stopping flag. The destructor sets that
 * flag and wakes the waits before it stops the server, because the join lasts until the running
 * handlers have returned.
 */
#include "fakes/fake_server.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <deque>
#include <map>
#include <cctype>
#include <stdexcept>
#include <thread>

#include <httplib.h>

namespace tavio::test {

namespace {

// The sizes are compared first because std::equal reads b for as long as a lasts. The casts are
// needed since tolower on a negative char is undefined.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

}  // namespace

std::optional<std::string> Recorded::header(std::string_view name) const {
    for (const auto& [k, v] : headers)
        if (iequals(k, name)) return v;
    return std::nullopt;
}

struct FakeServer::Impl {
    struct Script {
        std::deque<Scripted> queued;
        std::optional<Scripted> standing;
        std::function<Scripted(const Recorded&)> dynamic;
    };

    httplib::Server server;
    int port = 0;
    std::thread thread;

    mutable std::mutex mu;
    std::condition_variable stop_cv;
    bool stopping = false;
    std::map<std::pair<std::string, std::string>, Script> scripts;
    std::vector<Recorded> recorded;

    // False when the server began to stop before `d` passed.
    bool pause(std::chrono::milliseconds d) {
        // The predicate also covers a stop that came before the wait, which then ends at once.
        // wait_for answers true for stopping, hence the negation.
        std::unique_lock lock(mu);
        return !stop_cv.wait_for(lock, d, [&] { return stopping; });
    }
    bool stopped() const {
        std::lock_guard lock(mu);
        return stopping;
    }

    // A dynamic answer comes back as its maker, to be run without the lock.
    std::optional<Scripted> take(const std::string& method, const std::string& path,
                                 std::function<Scripted(const Recorded&)>& maker) {
        // Expects the caller to hold mu. The order is queued, dynamic, standing. An empty result
        // with maker set means the answer is still to be made; with maker empty too, there is
        // none.
        auto it = scripts.find({method, path});
        if (it == scripts.end()) return std::nullopt;
        if (!it->second.queued.empty()) {
            Scripted s = std::move(it->second.queued.front());
            it->second.queued.pop_front();
            return s;
        }
        if (it->second.dynamic) {
            maker = it->second.dynamic;
            return std::nullopt;
        }
        // Copied, not moved, so the next request finds it again.
        return it->second.standing;
    }

    void handle(const httplib::Request& req, httplib::Response& res) {
        Recorded r{req.method, req.target, req.path, {}, req.body};
        for (const auto& [k, v] : req.headers) r.headers.emplace_back(k, v);
        std::optional<Scripted> found;
        std::function<Scripted(const Recorded&)> maker;
        {
            // Recorded before any delay or gate, so a test can see a request whose answer is still
            // held back.
            std::lock_guard lock(mu);
            recorded.push_back(r);
            found = take(req.method, req.path, maker);
        }
        // Run without the lock, so the callback may itself call requests() or once() on this
        // server; mu isn't recursive and would deadlock.
        if (maker) found = maker(r);
        if (!found) {
            res.status = 404;
            res.set_content("no scripted answer", "text/plain");
            return;
        }
        // Shared because httplib calls the content providers below after handle() has returned;
        // their lambdas keep the answer alive.
        auto s = std::make_shared<Scripted>(std::move(*found));
        if (s->delay.count() > 0 && !pause(s->delay)) return;
        res.status = s->status;
        for (const auto& [k, v] : s->headers) res.set_header(k.c_str(), v);

        // Waits in slices of 20 ms because the gate has its own condition variable, which the
        // destructor's notify doesn't reach. False makes the provider fail, which ends the
        // connection.
        auto hold = [this, s]() {
            if (!s->body_gate) return !stopped();
            while (!s->body_gate->wait_for(std::chrono::milliseconds(20)))
                if (stopped()) return false;
            return true;
        };
        if (!s->chunks.empty()) {
            res.set_chunked_content_provider(s->content_type, [this, s, hold](std::size_t, httplib::DataSink& sink) {
                if (!hold()) return false;
                for (const auto& piece : s->chunks) {
                    // The gap comes before the first piece as well: three pieces with a gap of 50
                    // ms take at least 150 ms.
                    if (s->chunk_gap.count() > 0 && !pause(s->chunk_gap)) return false;
                    if (!sink.write(piece.data(), piece.size())) return false;
                }
                sink.done();
                return true;
            });
        } else if (s->truncate_after || s->body_gate) {
            // The limit is clipped to the body's size. With a body of 10 bytes and truncate_after
            // 4, the head declares 10, the first call writes 4, and the next comes with offset 4
            // and returns false.
            const std::size_t limit = std::min(s->truncate_after.value_or(s->body.size()), s->body.size());
            res.set_content_provider(s->body.size(), s->content_type,
                                     [s, hold, limit](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                         // httplib may ask for the body in several calls; the gate
                                         // is waited for only at its start.
                                         if (offset == 0 && !hold()) return false;
                                         // Past the limit: drop the connection with the body unfinished.
                                         if (offset >= limit) return false;
                                         const std::size_t n = std::min(length, limit - offset);
                                         return sink.write(s->body.data() + offset, n);
                                     });
        } else {
            res.set_content(s->body, s->content_type.c_str());
        }
    }
};

FakeServer::FakeServer() : impl_(std::make_unique<Impl>()) {
    auto& srv = impl_->server;
    // Without this, small chunks could be held back and merged on their way out, and the scripted
    // timing would blur.
    srv.set_tcp_nodelay(true);
    auto handler = [impl = impl_.get()](const httplib::Request& req, httplib::Response& res) { impl->handle(req, res); };
    srv.Get(".*", handler);
    srv.Post(".*", handler);
    srv.Put(".*", handler);
    srv.Patch(".*", handler);
    srv.Delete(".*", handler);
    srv.Options(".*", handler);
    // Bound before the thread starts, so port() and url() are valid as soon as the constructor
    // returns.
    impl_->port = srv.bind_to_any_port("127.0.0.1");
    if (impl_->port <= 0) throw std::runtime_error("the fake server could not bind 127.0.0.1");
    impl_->thread = std::thread([impl = impl_.get()] { impl->server.listen_after_bind(); });
    // A stop that came before the accept loop runs would be lost, and the destructor would wait
    // for ever.
    while (!srv.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

FakeServer::~FakeServer() {
    {
        // Set under the lock: otherwise a pause() that had just tested the flag but not yet gone
        // to sleep would miss the notify and wait out its whole delay.
        std::lock_guard lock(impl_->mu);
        impl_->stopping = true;
    }
    impl_->stop_cv.notify_all();
    impl_->server.stop();
    if (impl_->thread.joinable()) impl_->thread.join();
}

int FakeServer::port() const { return impl_->port; }

std::string FakeServer::url() const { return "http://127.0.0.1:" + std::to_string(impl_->port); }

void FakeServer::on(std::string method, std::string path, Scripted answer) {
    std::lock_guard lock(impl_->mu);
    // Replaces an earlier standing answer for the same key; queued ones are left in place.
    impl_->scripts[{std::move(method), std::move(path)}].standing = std::move(answer);
}

void FakeServer::once(std::string method, std::string path, Scripted answer) {
    std::lock_guard lock(impl_->mu);
    impl_->scripts[{std::move(method), std::move(path)}].queued.push_back(std::move(answer));
}

void FakeServer::on(std::string method, std::string path, std::function<Scripted(const Recorded&)> answer) {
    std::lock_guard lock(impl_->mu);
    impl_->scripts[{std::move(method), std::move(path)}].dynamic = std::move(answer);
}

std::vector<Recorded> FakeServer::requests() const {
    std::lock_guard lock(impl_->mu);
    return impl_->recorded;
}

std::size_t FakeServer::request_count() const {
    std::lock_guard lock(impl_->mu);
    return impl_->recorded.size();
}

int closed_loopback_port() {
    // Bound without listening, then closed: a connection to the port is refused.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) throw std::runtime_error("no socket");
    // The zeroed port asks the kernel to choose a free one, and getsockname reads back which it
    // was. A failure of either leaves `port` at 0, and the descriptor is closed before the throw.
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    int port = 0;
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0 &&
        ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len) == 0)
        port = ntohs(addr.sin_port);
    ::close(fd);
    if (port == 0) throw std::runtime_error("no free loopback port");
    return port;
}

}  // namespace tavio::test
