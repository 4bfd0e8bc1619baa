// The browser shell: the interface and the command bridge over HTTP on 127.0.0.1, for automated
// tests and machines without a display. Every call must carry the random token printed at start.
#pragma once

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
    Server(App& app, const AppContext& ctx, EventHub& hub, std::string token);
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
