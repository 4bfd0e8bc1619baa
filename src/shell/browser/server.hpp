// The browser shell: the interface and the command bridge over HTTP on 127.0.0.1, for automated
// tests and machines without a display. Every call must carry the random token printed at start.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace tavio {
class App;
}

namespace tavio::shell {
struct AppContext;
}

namespace tavio::shell::browser {

struct Options {
    std::uint16_t port = 0;  // 0: a random free port
};

// What the server grants any local client, token or not.
struct Limits {
    std::chrono::milliseconds idle_timeout{5000};  // a connection waiting for its next request
    std::chrono::milliseconds head_timeout{2000};  // a request's head, from its first byte
    std::chrono::milliseconds io_timeout{5000};    // each wait while reading a body or writing
    std::size_t max_head_bytes = 32 * 1024;
    std::size_t max_connections = 256;
    std::size_t max_requests_per_connection = 1000;
    std::size_t max_event_streams = 16;
    // The largest command argument is a pasted 20 MiB screenshot as Base64 (27,962,028
    // characters) inside its JSON object.
    std::size_t max_body_bytes = 28 * 1024 * 1024;
};

// Builds the app, runs `setup` on the main thread, then serves until SIGINT/SIGTERM.
// Returns the process exit status.
int run(const AppContext& ctx, const Options& opts, const std::function<void(App&)>& setup);

// Open event streams; events are broadcast to every one of them.
class EventHub {
public:
    EventHub();
    ~EventHub();
    void broadcast(const std::string& event, const std::string& payload_json);
    void close_all();  // ends every stream promptly (shutdown)

    struct Impl;
    std::shared_ptr<Impl> impl;
};

// The server part, usable on its own by tests and benchmarks.
class Server {
public:
    Server(App& app, const AppContext& ctx, EventHub& hub, std::string token, const Limits& limits = {});
    ~Server();
    // Binds 127.0.0.1 (port 0 = random); answers the bound port or -1.
    int bind(std::uint16_t port);
    void serve();  // blocks until stop()
    void stop();
    bool is_running() const;
    // Sync commands are handed to this executor (the main thread); defaults to the calling thread.
    void set_main_executor(std::function<void(std::function<void()>)> exec);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

std::string random_token();

}  // namespace tavio::shell::browser
