// A scripted HTTP peer on 127.0.0.1 for tests: answers by method and path, with delays, any
// status, bodies cut short or sent in pieces, and a record of every request it received.
//
//   tavio::test::FakeServer peer;
//   peer.on("GET", "/api/items", {.body = R"({"items":[]})"});
//   peer.once("GET", "/api/items", {.status = 503});   // the next request only
//   ... point the caller at peer.url() ...
//   EXPECT_EQ(peer.requests().at(0).target, "/api/items?format=json");
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavio::test {

// Holds a scripted body back until the test opens it (or the server stops).
class Gate {
public:
    void open() {
        {
            std::lock_guard lock(mu_);
            open_ = true;
        }
        cv_.notify_all();
    }
    // True once open; false when `limit` passed first.
    bool wait_for(std::chrono::milliseconds limit) {
        std::unique_lock lock(mu_);
        return cv_.wait_for(lock, limit, [&] { return open_; });
    }

private:
    std::mutex mu_;
    std::condition_variable cv_;
    bool open_ = false;
};

struct Scripted {
    int status = 200;
    // Waited before anything of the answer is sent (cut short when the server stops).
    std::chrono::milliseconds delay{0};
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;
    std::string content_type = "application/json";
    // Declares the whole body's length but sends only this many bytes, then drops the connection.
    std::optional<std::size_t> truncate_after;
    // When not empty, the body goes out chunked, piece by piece (`body` is then not used).
    std::vector<std::string> chunks;
    std::chrono::milliseconds chunk_gap{0};
    // The head goes out at once; the body waits until this gate opens.
    std::shared_ptr<Gate> body_gate;
};

struct Recorded {
    std::string method;
    std::string target;  // path and query exactly as sent (still percent-encoded)
    std::string path;    // the decoded path, without the query
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;

    // The first header of that name (ASCII case ignored).
    std::optional<std::string> header(std::string_view name) const;
};

class FakeServer {
public:
    // Binds a free port on 127.0.0.1 and starts serving.
    FakeServer();
    // Ends every delay and gate wait, then stops the server.
    ~FakeServer();
    FakeServer(const FakeServer&) = delete;
    FakeServer& operator=(const FakeServer&) = delete;

    int port() const;
    // "http://127.0.0.1:<port>"
    std::string url() const;

    // Every later request of `method` for `path` (decoded, without the query) gets `answer`.
    void on(std::string method, std::string path, Scripted answer);
    // The next such request gets `answer`, once; queued answers go before the standing one.
    // A request with no answer gets 404 and the body "no scripted answer".
    void once(std::string method, std::string path, Scripted answer);

    // Every later such request gets what `answer` makes of it (a peer with logic of its own);
    // answers queued with once() still go first.
    void on(std::string method, std::string path, std::function<Scripted(const Recorded&)> answer);

    std::vector<Recorded> requests() const;
    std::size_t request_count() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A free 127.0.0.1 port with nothing listening on it (bound once, then released).
int closed_loopback_port();

}  // namespace tavio::test
