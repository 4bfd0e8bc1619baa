#include "shell/browser/http.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <list>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "base/log.hpp"

TAVIO_LOG_TARGET("tavio_lib::shell::browser");

namespace tavio::shell::browser {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

namespace {

struct Connection {
    enum class State { waiting, head, busy };
    int fd;
    State state = State::waiting;
    Clock::time_point since = Clock::now();
    bool evicted = false;
    bool close_after = false;
};

thread_local Connection* tl_connection = nullptr;
// Set while a connection is handed over on the accepting thread because no thread could start.
thread_local bool tl_refuse = false;

int poll_one(int fd, short events, milliseconds limit) {
    const auto deadline = Clock::now() + limit;
    for (;;) {
        const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now()).count();
        pollfd p{fd, events, 0};
        const int n = ::poll(&p, 1, static_cast<int>(std::max<long long>(left, 0)));
        if (n < 0 && errno == EINTR) continue;
        if (n > 0 && (p.revents & (POLLERR | POLLNVAL))) return -1;
        return n;
    }
}

void send_canned(int fd, const char* status_line) {
    std::string text = std::string("HTTP/1.1 ") + status_line +
                       "\r\nConnection: close\r\nContent-Length: 0\r\nX-Content-Type-Options: nosniff\r\n\r\n";
    (void)!::send(fd, text.data(), text.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
}

void address_of(int fd, bool peer, std::string& ip, int& port) {
    sockaddr_storage addr{};
    socklen_t len = sizeof addr;
    const int rc = peer ? ::getpeername(fd, reinterpret_cast<sockaddr*>(&addr), &len)
                        : ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    if (rc != 0) return;
    char text[INET6_ADDRSTRLEN] = {};
    if (addr.ss_family == AF_INET) {
        auto* a = reinterpret_cast<sockaddr_in*>(&addr);
        ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
        port = ntohs(a->sin_port);
    } else if (addr.ss_family == AF_INET6) {
        auto* a = reinterpret_cast<sockaddr_in6*>(&addr);
        ::inet_ntop(AF_INET6, &a->sin6_addr, text, sizeof text);
        port = ntohs(a->sin6_port);
    }
    ip = text;
}

// A connection's bytes: what was read ahead while looking for the end of a head is handed out
// first. Every wait is bounded by poll, never by a blocking call.
class ConnectionStream final : public httplib::Stream {
public:
    ConnectionStream(int fd, const Limits& limits) : fd_(fd), io_timeout_(limits.io_timeout) {}

    bool is_readable() const override { return pos_ < buf_.size() || poll_one(fd_, POLLIN, io_timeout_) > 0; }
    bool is_writable() const override { return poll_one(fd_, POLLOUT, io_timeout_) > 0; }

    ssize_t read(char* ptr, size_t size) override {
        if (pos_ < buf_.size()) {
            const size_t n = std::min(size, buf_.size() - pos_);
            std::memcpy(ptr, buf_.data() + pos_, n);
            pos_ += n;
            return static_cast<ssize_t>(n);
        }
        // Large reads go straight to the caller; small ones (the library asks for 4 KiB at a
        // time) are served from one larger receive.
        buf_.clear();
        pos_ = 0;
        char chunk[65536];
        char* into = size >= sizeof chunk ? ptr : chunk;
        const size_t room = size >= sizeof chunk ? size : sizeof chunk;
        ssize_t n = receive(into, room, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            if (poll_one(fd_, POLLIN, io_timeout_) <= 0) return -1;
            n = receive(into, room, 0);
        }
        if (n <= 0 || into == ptr) return n;
        const size_t given = std::min(size, static_cast<size_t>(n));
        std::memcpy(ptr, chunk, given);
        buf_.assign(chunk + given, static_cast<size_t>(n) - given);
        return static_cast<ssize_t>(given);
    }

    ssize_t write(const char* ptr, size_t size) override {
        if (poll_one(fd_, POLLOUT, io_timeout_) <= 0) return -1;
        for (;;) {
            const ssize_t n = ::send(fd_, ptr, size, MSG_NOSIGNAL);
            if (n < 0 && errno == EINTR) continue;
            return n;
        }
    }

    void get_remote_ip_and_port(std::string& ip, int& port) const override { address_of(fd_, true, ip, port); }
    void get_local_ip_and_port(std::string& ip, int& port) const override { address_of(fd_, false, ip, port); }
    socket_t socket() const override { return fd_; }

    // Waits up to `limit` for the first byte of the next request; false when none came or the
    // peer closed.
    bool await_request(milliseconds limit) {
        buf_.erase(0, pos_);
        pos_ = 0;
        scanned_ = 0;
        if (!buf_.empty()) return true;
        return poll_one(fd_, POLLIN, limit) > 0 && fill() > 0;
    }

    enum class Head { complete, closed, timed_out, too_large };

    // Reads until the buffer holds a whole head (up to the empty line), within `limit` of now.
    Head read_head(milliseconds limit, size_t max_bytes) {
        const auto deadline = Clock::now() + limit;
        for (;;) {
            const auto end = buf_.find("\r\n\r\n", scanned_);
            if (end != std::string::npos) return end + 4 > max_bytes ? Head::too_large : Head::complete;
            if (buf_.size() > max_bytes) return Head::too_large;
            scanned_ = buf_.size() >= 3 ? buf_.size() - 3 : 0;
            const auto left = std::chrono::duration_cast<milliseconds>(deadline - Clock::now());
            if (left.count() <= 0) return Head::timed_out;
            const int ready = poll_one(fd_, POLLIN, left);
            if (ready == 0) return Head::timed_out;
            if (ready < 0 || fill() <= 0) return Head::closed;
        }
    }

    // Gives header fields named `from` (in any case) the name `to`, in the buffered head.
    void rename_field(std::string_view from, std::string_view to) {
        const auto same = [](char a, char b) { return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b)); };
        auto head_end = buf_.find("\r\n\r\n", pos_);
        auto line_end = buf_.find("\r\n", pos_);  // after the request line
        while (line_end != std::string::npos && line_end < head_end) {
            const size_t start = line_end + 2;
            if (buf_.size() > start + from.size() && buf_[start + from.size()] == ':' &&
                std::equal(from.begin(), from.end(), buf_.begin() + static_cast<std::ptrdiff_t>(start), same)) {
                buf_.replace(start, from.size(), to);
                head_end = head_end + to.size() - from.size();
            }
            line_end = buf_.find("\r\n", start);
        }
    }

private:
    ssize_t receive(char* ptr, size_t size, int flags = 0) {
        for (;;) {
            const ssize_t n = ::recv(fd_, ptr, size, flags);
            if (n < 0 && errno == EINTR) continue;
            return n;
        }
    }

    ssize_t fill() {
        char chunk[16384];
        const ssize_t n = receive(chunk, sizeof chunk);
        if (n > 0) buf_.append(chunk, static_cast<size_t>(n));
        return n;
    }

    int fd_;
    milliseconds io_timeout_;
    std::string buf_;
    size_t pos_ = 0;
    size_t scanned_ = 0;
};

// One thread per connection, started on demand; shutdown() waits for all of them.
class ThreadPerConnection final : public httplib::TaskQueue {
public:
    void enqueue(std::function<void()> fn) override {
        auto job = std::make_shared<std::function<void()>>(std::move(fn));
        {
            std::lock_guard lock(state_->mu);
            ++state_->running;
        }
        try {
            std::thread([state = state_, job]() mutable {
                // The handlers' exceptions are answered by the server and a connection's own are
                // caught where it is served; nothing else may end the process from its thread.
                log::run_catching(kTavioLogTarget, "A connection's thread", [&] { (*job)(); });
                job.reset();
                std::lock_guard lock(state->mu);
                --state->running;
                state->cv.notify_all();
            }).detach();
        } catch (const std::system_error&) {
            // No thread to spare: the connection is closed here, unserved.
            tl_refuse = true;
            (*job)();
            tl_refuse = false;
            std::lock_guard lock(state_->mu);
            --state_->running;
        }
    }

    void shutdown() override {
        std::unique_lock lock(state_->mu);
        state_->cv.wait(lock, [&] { return state_->running == 0; });
    }

private:
    struct State {
        std::mutex mu;
        std::condition_variable cv;
        size_t running = 0;
    };
    std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace

// The open connections, for the connection cap and for the stop.
struct HttpServer::Registry {
    std::mutex mu;
    std::list<Connection*> open;
    size_t evicted = 0;
    bool stopping = false;

    // Takes a new connection in; when full, ends the connection that has waited longest without
    // a request under way. False when the server is stopping or every connection is busy.
    bool admit(Connection& c, size_t max_connections) {
        std::lock_guard lock(mu);
        if (stopping) return false;
        if (open.size() - evicted >= max_connections) {
            Connection* victim = nullptr;
            for (auto* o : open)
                if (!o->evicted && o->state != Connection::State::busy && (!victim || o->since < victim->since)) victim = o;
            if (!victim) return false;
            victim->evicted = true;
            ++evicted;
            ::shutdown(victim->fd, SHUT_RDWR);  // its own thread sees the end and closes it
        }
        open.push_back(&c);
        return true;
    }

    void set_state(Connection& c, Connection::State s) {
        std::lock_guard lock(mu);
        c.state = s;
        c.since = Clock::now();
    }

    void withdraw(Connection& c) {
        std::lock_guard lock(mu);
        open.remove(&c);
        if (c.evicted) --evicted;
    }

    bool is_stopping() {
        std::lock_guard lock(mu);
        return stopping;
    }

    void stop_all() {
        std::lock_guard lock(mu);
        stopping = true;
        for (auto* c : open) ::shutdown(c->fd, SHUT_RDWR);
    }
};

HttpServer::HttpServer(const Limits& limits) : limits_(limits), registry_(std::make_shared<Registry>()) {
    new_task_queue = [] { return new ThreadPerConnection; };
    const auto secs = [](milliseconds m) { return static_cast<time_t>(std::max<long long>(1, m.count() / 1000)); };
    // Only the Keep-Alive answer header reads these; the waits themselves are enforced here.
    set_keep_alive_timeout(secs(limits.idle_timeout));
    set_keep_alive_max_count(limits.max_requests_per_connection);
    set_read_timeout(secs(limits.io_timeout));
    set_write_timeout(secs(limits.io_timeout));
}

HttpServer::~HttpServer() = default;

void HttpServer::widen_backlog() {
    if (svr_sock_ != INVALID_SOCKET) ::listen(svr_sock_, 1024);
}

void HttpServer::shut_down() {
    registry_->stop_all();
    stop();
}

int HttpServer::current_socket() { return tl_connection ? tl_connection->fd : -1; }
void HttpServer::close_after_answer() {
    if (tl_connection) tl_connection->close_after = true;
}
bool HttpServer::closing_after_answer() { return tl_connection && tl_connection->close_after; }

bool HttpServer::process_and_close_socket(socket_t sock) {
    Connection c{sock};
    bool ok = false;
    if (tl_refuse || !registry_->admit(c, limits_.max_connections)) {
        if (!tl_refuse && !registry_->is_stopping()) send_canned(sock, "503 Service Unavailable");
    } else {
        tl_connection = &c;
        // What escapes the library's request handling (an exception handler that throws, memory
        // that runs out) ends this connection only, and the connection still leaves the registry.
        log::run_catching(kTavioLogTarget, "A connection", [&] {
            ConnectionStream strm(sock, limits_);
            for (size_t served = 0; served < limits_.max_requests_per_connection; ++served) {
                registry_->set_state(c, Connection::State::waiting);
                if (!strm.await_request(limits_.idle_timeout)) break;
                registry_->set_state(c, Connection::State::head);
                const auto head = strm.read_head(limits_.head_timeout, limits_.max_head_bytes);
                if (head == ConnectionStream::Head::timed_out) send_canned(sock, "408 Request Timeout");
                if (head == ConnectionStream::Head::too_large) send_canned(sock, "431 Request Header Fields Too Large");
                if (head != ConnectionStream::Head::complete) break;
                registry_->set_state(c, Connection::State::busy);
                // Ranges are answered by the handlers themselves, inside the file: the library's own
                // range handling slices past the end, so it never sees the field.
                strm.rename_field("Range", kRangeField);
                c.close_after = false;
                bool closed = false;
                const bool last = served + 1 == limits_.max_requests_per_connection;
                ok = process_request(strm, last, closed, [](httplib::Request& req) { req.ranges.clear(); });
                if (!ok || closed || c.close_after || registry_->is_stopping()) break;
            }
        });
        tl_connection = nullptr;
        registry_->withdraw(c);
    }
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return ok;
}

}  // namespace tavio::shell::browser
