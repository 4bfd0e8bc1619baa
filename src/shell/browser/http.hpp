// The HTTP server under the browser shell: cpp-httplib parses requests and writes answers, but
// the connections are handled here so that no local client can hold the server:
// - one thread per connection, at most `max_connections` of them; when full, a new connection
//   ends the connection that has waited longest without a request under way;
// - a request's head must arrive whole within `head_timeout` of its first byte and fit in
//   `max_head_bytes`; an idle connection is closed after `idle_timeout`;
// - `shut_down()` ends every connection at once.
#pragma once

#include <memory>
#include <string_view>

#include <httplib.h>

#include "shell/browser/server.hpp"

namespace tavio::shell::browser {

// A request's Range field reaches the handlers under this name; the library never sees it.
inline constexpr std::string_view kRangeField = "Tavio-Range";

class HttpServer final : public httplib::Server {
public:
    explicit HttpServer(const Limits& limits);
    ~HttpServer() override;

    // After a bind: a listen queue that takes a burst of connections.
    void widen_backlog();
    // Ends every open connection and stops accepting; listen_after_bind() returns once the
    // connections' threads have finished.
    void shut_down();

    // For handlers, on the thread that serves the request: the connection's socket, and a way to
    // close it after the answer (a refused request whose body stays unread).
    static int current_socket();
    static void close_after_answer();
    static bool closing_after_answer();

    struct Registry;

private:
    bool process_and_close_socket(socket_t sock) override;

    Limits limits_;
    std::shared_ptr<Registry> registry_;
};

}  // namespace tavio::shell::browser
