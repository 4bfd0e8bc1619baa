/*
 * Runs a one-purpose HTTP server that waits for the browser to bring back a sign-in callback.
 * start() ends the previous wait, binds the port and hands the socket to a new thread. That thread
 * polls the socket together with an eventfd, answers connections one at a time, and leaves with
 * the callback address, at the deadline or when told to stop. The order to stop is an atomic flag
 * followed by a write to the eventfd. start(), end_attempt() and stop() hold LoopbackListener::mu
 * while they join the thread, so code running on that thread must not call them.
 */
#include "services/auth_listener.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <thread>

#include <fmt/format.h>

#include "app.hpp"
#include "base/log.hpp"
#include "services/auth.hpp"
#include "services/deep_link.hpp"
#include "services/sign_in.hpp"

// Log lines keep the module name they have always had.
TAVIO_LOG_TARGET("tavio_lib::commands::auth");

namespace tavio::services::auth {

using Clock = std::chrono::steady_clock;

// Why a wait was told to end before its callback came.
enum StopReason : int { kWaiting = 0, kSuperseded = 1, kAttemptEnded = 2 };

// The wait of the latest attempt. Each attempt binds the port for itself, and its thread closes it
// as soon as the attempt ends, so nothing listens between sign-ins.
struct ListenerState {
    // Created by the first start() and reused by later waits; closed only with this state.
    int wake = -1;  // eventfd: wakes the waiting thread
    std::shared_ptr<std::atomic<int>> stop;  // a StopReason, shared with the thread
    std::string attempt;  // the anti-forgery state of the attempt the thread waits for
    // May have finished on its own and still be joinable. It must be joined before a new thread is
    // assigned, since assigning over a joinable std::thread terminates the process.
    std::thread worker;

    // Ends the current wait and joins its thread (which closes its socket).
    void end_wait(StopReason reason) {
        // The flag is set before the wake-up is written: the thread checks the flag again after
        // poll() returns, and would spin on the readable eventfd if it still saw kWaiting. The
        // exchange replaces only kWaiting, so a reason already given stays.
        if (stop) {
            int waiting = kWaiting;
            stop->compare_exchange_strong(waiting, reason);
        }
        if (wake >= 0) {
            const std::uint64_t one = 1;
            (void)!::write(wake, &one, sizeof one);
        }
        // Also collects a thread that has already returned after a callback, a timeout or an
        // error.
        if (worker.joinable()) worker.join();
        stop.reset();
        attempt.clear();
        // A wake-up the ended wait did not read must not end the next one.
        if (wake >= 0) {
            // One read takes the eventfd's whole count and resets it to zero, however many writes
            // were added up.
            std::uint64_t n = 0;
            (void)!::read(wake, &n, sizeof n);
        }
    }
    ~ListenerState() {
        // The thread polls the eventfd, so it has to be joined before the descriptor is closed.
        end_wait(kAttemptEnded);
        if (wake >= 0) ::close(wake);
    }
};

// Defined here, where ListenerState is complete: the unique_ptr to it cannot be destroyed where
// the type is only declared.
LoopbackListener::LoopbackListener() = default;
LoopbackListener::~LoopbackListener() = default;

}  // namespace tavio::services::auth

namespace tavio::services::auth_listener {

namespace {

using auth::kAttemptEnded;
using auth::kSuperseded;
using auth::kWaiting;
using auth::ListenerState;
using Clock = std::chrono::steady_clock;

// Checked before each read, not after: a head of exactly 16384 bytes still gets one more read of
// up to 2048, so at most 18432 bytes are held.
constexpr std::size_t kMaxHead = 16 * 1024;
constexpr auto kHeadTimeout = std::chrono::seconds(2);

std::string os_error(int e) { return std::strerror(e); }

// A socket on 127.0.0.1:52847, listening; or the error text.
std::expected<int, std::string> bind_server() {
    // Non-blocking, so that accept4() returns EAGAIN instead of hanging when a connection vanishes
    // between poll() and accept; a hung thread could not notice a stop.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0) return std::unexpected(os_error(errno));
    // Lets a restarted application bind while the previous connection lingers in TIME_WAIT; it
    // never lets a second listener share the port (that would need SO_REUSEPORT).
    const int on = 1;
    (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(kPort);
    // Loopback only: other machines cannot connect.
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 16) != 0) {
        // Saved first, because close() may overwrite errno.
        const int e = errno;
        ::close(fd);
        return std::unexpected(os_error(e));
    }
    // The caller now owns the descriptor.
    return fd;
}

// The request head of a fresh connection (up to the blank line), or nullopt when the peer sent
// none in time or too much.
std::optional<std::string> read_head(int client) {
    std::string head;
    // One deadline for the whole head rather than one per read, so a peer sending a byte at a time
    // cannot hold up the listener's only thread.
    const auto until = Clock::now() + kHeadTimeout;
    char buf[2048];
    // Bare line feeds are accepted as a blank line too. Searching the whole buffer again finds a
    // terminator split across two reads.
    while (head.find("\r\n\r\n") == std::string::npos && head.find("\n\n") == std::string::npos) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now()).count();
        if (left <= 0 || head.size() > kMaxHead) return std::nullopt;
        pollfd p{client, POLLIN, 0};
        const int r = ::poll(&p, 1, static_cast<int>(left));
        if (r < 0 && errno == EINTR) continue;
        if (r <= 0) return std::nullopt;
        const ssize_t n = ::recv(client, buf, sizeof buf, 0);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        // Zero means the peer closed before finishing its head; what did arrive is dropped.
        if (n <= 0) return std::nullopt;
        head.append(buf, static_cast<std::size_t>(n));
    }
    return head;
}

// The target of the request line ("GET /callback?code=... HTTP/1.1"), or nullopt.
std::optional<std::string> request_target(std::string_view head) {
    const auto line_end = head.find_first_of("\r\n");
    const std::string_view line = head.substr(0, line_end);
    const auto sp1 = line.find(' ');
    if (sp1 == std::string_view::npos) return std::nullopt;
    const auto sp2 = line.find(' ', sp1 + 1);
    if (sp2 == std::string_view::npos) return std::nullopt;
    std::string_view target = line.substr(sp1 + 1, sp2 - sp1 - 1);
    if (target.empty() || target.front() != '/') return std::nullopt;
    return std::string(target);
}

// Compares only the part before "?", without trailing slashes and with ASCII letters lowered:
// "/Callback/?code=x" becomes "/Callback" and matches, while "/callbacks" fails on length. A lone
// "/" is kept, so the path never becomes empty here.
bool is_callback_path(std::string_view target) {
    std::string_view path = target.substr(0, target.find('?'));
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    constexpr std::string_view kPath = "/callback";
    if (path.size() != kPath.size()) return false;
    for (std::size_t i = 0; i < path.size(); ++i) {
        char c = path[i];
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        if (c != kPath[i]) return false;
    }
    return true;
}

// Sends the whole answer; false with errno set when it could not.
bool send_all(int client, std::string_view data) {
    // send() may take only part of the data; the loop drops what was taken and waits for room
    // again.
    while (!data.empty()) {
        pollfd p{client, POLLOUT, 0};
        if (::poll(&p, 1, 2000) <= 0) {
            // poll() does not set errno on a timeout, and the caller reads errno to decide what to
            // log.
            errno = ETIMEDOUT;
            return false;
        }
        // MSG_NOSIGNAL turns a write to a closed connection into EPIPE; otherwise SIGPIPE would by
        // default end the whole process.
        const ssize_t n = ::send(client, data.data(), data.size(), MSG_NOSIGNAL);
        if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
        if (n <= 0) return false;
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Content-Length counts the bytes of the body. extra_headers is spliced in as it stands, so every
// header in it must end with its own "\r\n", as in "Allow: GET\r\n"; without that it would run
// into the Connection line.
std::string response(int status, const char* reason, std::string_view body, std::string_view extra_headers = {}) {
    return fmt::format(
        "HTTP/1.1 {} {}\r\nContent-Type: text/html; charset=utf-8\r\nContent-Length: {}\r\nCache-Control: no-store\r\n"
        "X-Content-Type-Options: nosniff\r\nReferrer-Policy: no-referrer\r\n{}Connection: close\r\n\r\n{}",
        status, reason, body.size(), extra_headers, body);
}

constexpr std::string_view kNotFoundPage =
    "<!doctype html><html lang=\"en\"><meta charset=\"utf-8\"><title>Not found - Tavio</title><p>Not found.</p></html>";
constexpr std::string_view kMethodPage =
    "<!doctype html><html lang=\"en\"><meta charset=\"utf-8\"><title>Method not allowed - Tavio</title>"
    "<p>Method not allowed.</p></html>";
constexpr std::string_view kRefusedPage =
    "<!doctype html><html lang=\"en\"><meta charset=\"utf-8\"><title>Sign-in refused - Tavio</title>"
    "<p>This sign-in response could not be verified and was rejected for your security.</p></html>";
constexpr std::string_view kEndedPage =
    "<!doctype html><html lang=\"en\"><meta charset=\"utf-8\"><title>Sign-in ended - Tavio</title>"
    "<p>This sign-in link is no longer valid. Please sign in again.</p></html>";

struct Attempt {
    // Passes to the thread, whose wait closes it; until the thread exists, start() has to close it
    // on failure.
    int fd;  // the attempt's own listening socket, closed when its wait ends
    // Borrowed from ListenerState, which outlives the thread because it joins it before closing
    // this.
    int wake;
    std::shared_ptr<std::atomic<int>> stop;
    // On the steady clock, so changes to the system time neither shorten nor lengthen the wait.
    Clock::time_point deadline;
};

// The method of the request line ("GET").
std::string_view request_method(std::string_view head) { return head.substr(0, head.find(' ')); }

// One connection: the callback address when it was the attempt's callback (the wait ends).
std::optional<std::string> handle(App& app, int client) {
    // A connection without a readable request line gets no answer; the caller just closes it and
    // goes on waiting.
    const auto head = read_head(client);
    if (!head) return std::nullopt;
    const auto target = request_target(*head);
    if (!target) return std::nullopt;
    if (!is_callback_path(*target)) {
        (void)send_all(client, response(404, "Not Found", kNotFoundPage));
        return std::nullopt;
    }
    // The comparison is case-sensitive, as HTTP methods are: "get" is answered with 405.
    if (request_method(*head) != "GET") {
        (void)send_all(client, response(405, "Method Not Allowed", kMethodPage, "Allow: GET\r\n"));
        return std::nullopt;
    }
    // Built from the fixed host and port, not from the request's Host header, so the peer controls
    // only the path and query.
    const std::string url = fmt::format("http://127.0.0.1:{}{}", kPort, *target);
    // The state is checked before the success page is sent and before the address is returned, so
    // a refused callback leaves the wait running.
    const auto check = sign_in::check_callback_state(app, url);
    if (check == sign_in::CallbackCheck::Refused) {
        LOG_INFO("Refused a sign-in callback whose state is not the pending attempt's");
        (void)send_all(client, response(400, "Bad Request", kRefusedPage));
        return std::nullopt;
    }
    if (check == sign_in::CallbackCheck::NoAttempt) {
        // The attempt ended a moment ago (the port closes right after): nothing signs in.
        LOG_INFO("Refused a sign-in callback: no sign-in attempt is pending");
        (void)send_all(client, response(400, "Bad Request", kEndedPage));
        return std::nullopt;
    }
    // A page that could not be delivered does not undo the callback: the address is returned
    // either way.
    if (!send_all(client, response(200, "OK", success_page()))) {
        const int e = errno;
        // These mean that the browser closed the connection early, which is not worth a warning.
        // Other errors, including the ETIMEDOUT set by send_all, are logged.
        if (e != EPIPE && e != ECONNRESET && e != ECONNABORTED)
            LOG_WARN("Failed to respond to the local sign-in callback: {}", os_error(e));
    }
    return url;
}

// Owns a.fd from here on: the guard closes it on every way out, exceptions included. Connections
// are handled in turn, so one slow to send its head delays the next by up to about two seconds.
void wait_for_callback(App& app, Attempt a) {
    struct Closer {
        int fd;
        ~Closer() {
            if (fd >= 0) ::close(fd);
        }
    } closer{a.fd};
    while (a.stop->load() == kWaiting) {
        // Rounded up, so that a remainder of 0.4 ms waits 1 ms instead of counting as expired.
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(a.deadline - Clock::now()).count();
        if (left <= 0) {
            LOG_INFO("Local sign-in listener timed out");
            sign_in::discard_pending_attempt(app);
            return;
        }
        pollfd fds[2] = {{a.fd, POLLIN, 0}, {a.wake, POLLIN, 0}};
        // Capped at a minute per poll, which also keeps the value within int: with 300 s left it
        // polls for 60,000 ms, then works out the remainder afresh.
        const int r = ::poll(fds, 2, static_cast<int>(std::min<long long>(left, 60'000)));
        if (r < 0) {
            if (errno == EINTR) continue;
            LOG_WARN("The local sign-in listener failed: {}", os_error(errno));
            // Once a stop was asked for, the pending attempt may already belong to a newer
            // sign-in, so it is left alone.
            if (a.stop->load() == kWaiting) sign_in::discard_pending_attempt(app);
            return;
        }
        // Looked at before the socket, so a stop wins over a connection that arrives at the same
        // moment. The loop condition then sees the flag and ends the wait.
        if (fds[1].revents & POLLIN) continue;  // read by end_wait()
        // An error or hang-up goes on to accept4(), which reports it through errno; skipping it
        // would make poll() return at once again and again.
        if (!(fds[0].revents & (POLLIN | POLLERR | POLLHUP))) continue;
        const int client = ::accept4(a.fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0) {
            // These concern one connection or one call, not the listening socket, so the wait goes
            // on.
            if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR || errno == ECONNABORTED) continue;
            LOG_WARN("The local sign-in listener failed: {}", os_error(errno));
            if (a.stop->load() == kWaiting) sign_in::discard_pending_attempt(app);
            return;
        }
        const auto callback = handle(app, client);
        ::close(client);
        // The exchange leaves -1 in the guard. A second close of the same number could hit a
        // descriptor that another thread has opened since.
        if (callback) {
            // The port is given up before the sign-in goes on: a later request finds nothing
            // listening instead of a socket that no longer accepts.
            ::close(std::exchange(closer.fd, -1));
            deep_link::dispatch_deep_link_url(app, *callback, "loopback");
            return;
        }
    }
    // Reached only through the loop condition; the timeout, failure and callback paths have
    // returned already.
    if (a.stop->load() == kSuperseded) LOG_INFO("Local sign-in listener superseded by a newer attempt");
    else LOG_INFO("Local sign-in listener closed: its sign-in attempt ended");
}

// The thread's body: nothing may leave it by an exception, which would end the process.
void run_wait(App& app, Attempt a) {
    log::run_catching(kTavioLogTarget, "The local sign-in listener",
                      [&] { wait_for_callback(app, std::move(a)); });
}

}  // namespace

// The previous wait is over before the new bind is tried, so a failure after that point leaves
// nothing listening. The address of `app` goes to the thread, so `app` must live until the thread
// is joined.
Result<void> start(App& app, auth::LoopbackListener& listener, std::string_view attempt) {
    std::lock_guard lock(listener.mu);
    if (!listener.state) listener.state = std::make_unique<ListenerState>();
    ListenerState& s = *listener.state;
    if (s.wake < 0) {
        s.wake = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
        if (s.wake < 0)
            return fail(AppError::auth("Could not start the local sign-in listener. Please try again.", true));
    }
    // Must come before bind_server(): the old thread's socket still holds the port, and `worker`
    // must not be joinable when it is assigned below.
    s.end_wait(auth::kSuperseded);
    auto bound = bind_server();
    if (!bound) {
        LOG_WARN("Failed to bind the local sign-in listener: {}", bound.error());
        return fail(AppError::auth("Could not start the local sign-in listener. Please try again.", true));
    }
    s.stop = std::make_shared<std::atomic<int>>(auth::kWaiting);
    // The limit is read once here; changing wait_limit later affects only later attempts.
    Attempt a{*bound, s.wake, s.stop, Clock::now() + listener.wait_limit};
    try {
        s.worker = std::thread([&app, a] { run_wait(app, a); });
    } catch (const std::system_error&) {
        ::close(a.fd);
        // Without a flag, end_attempt() takes it that no wait exists.
        s.stop.reset();
        return fail(AppError::auth("Could not start the local sign-in listener. Please try again.", true));
    }
    // Set after the thread has started, but still under the lock, so end_attempt() cannot see the
    // wait without its name.
    s.attempt = std::string(attempt);
    return {};
}

void end_attempt(App& app, std::string_view attempt) {
    auto listener = app.try_state<auth::LoopbackListener>();
    if (!listener) return;
    std::lock_guard lock(listener->mu);
    // Comparing the state keeps the late end of an older attempt from stopping a newer one's wait.
    // If the thread has already returned, this merely joins it.
    if (listener->state && listener->state->stop && listener->state->attempt == attempt)
        listener->state->end_wait(auth::kAttemptEnded);
}

void stop(App& app) {
    auto listener = app.try_state<auth::LoopbackListener>();
    if (!listener) return;
    std::lock_guard lock(listener->mu);
    // The destructor of ListenerState ends the wait and joins the thread; a later start() builds a
    // new state.
    listener->state.reset();
}

// Self-contained, with inline style, icon and script, so the browser needs nothing more from a
// port that is about to close. Browsers commonly ignore window.close() for tabs a script did not
// open, in which case the text remains.
const char* success_page() {
    return R"PAGE(<!doctype html>
<html lang="en">
<head>
<meta charset="utf-8">
<meta name="viewport" content="width=device-width, initial-scale=1">
<title>Sign-in complete - Tavio</title>
<style>
:root{color-scheme:light dark;--bg:#F1F5F9;--card:#FFFFFF;--ink:#0F172A;--ink-dim:#576578;--line:#E2E8F0;--good:#047857;--good-bg:#E6F4EF}
@media (prefers-color-scheme:dark){:root{--bg:#080D18;--card:#172033;--ink:#E8EDF5;--ink-dim:#94A3B8;--line:#2A3547;--good:#34D399;--good-bg:#0F3328}}
*{box-sizing:border-box}
body{margin:0;min-height:100vh;display:grid;place-items:center;padding:24px;background:var(--bg);color:var(--ink);font:14px/1.5 -apple-system,BlinkMacSystemFont,"Segoe UI",Helvetica,Arial,sans-serif}
main{width:100%;max-width:384px;background:var(--card);border:1px solid var(--line);border-radius:7px;text-align:center;animation:rise 320ms cubic-bezier(0.22,0.61,0.36,1) backwards}
.panel{padding:32px 28px 28px}
.mark{display:block;margin:0 auto 20px}
.badge{width:36px;height:36px;border-radius:5px;margin:0 auto 16px;display:grid;place-items:center;background:var(--good-bg);color:var(--good);animation:pop 260ms cubic-bezier(0.34,1.4,0.64,1) 120ms backwards}
h1{margin:0;font-size:21px;font-weight:650;line-height:1.25;letter-spacing:-0.02em;text-wrap:balance}
p{margin:8px auto 0;max-width:28ch;color:var(--ink-dim);text-wrap:balance}
footer{border-top:1px solid var(--line);padding:14px 20px;font-size:13px;line-height:1.45;color:var(--ink-dim);text-wrap:balance}
@keyframes rise{from{opacity:0;transform:translateY(6px)}}
@keyframes pop{from{opacity:0;transform:scale(0.88)}}
@media (prefers-reduced-motion:reduce){main,.badge{animation:none}}
</style>
</head>
<body>
<main>
<div class="panel">
<svg class="mark" aria-hidden="true" width="44" height="44" viewBox="0 0 44 44"><rect x="2" y="2" width="40" height="40" rx="10" fill="var(--ink)"/><path d="M13 15h18M22 15v16" stroke="var(--card)" stroke-width="4" stroke-linecap="round"/></svg>
<div class="badge" aria-hidden="true"><svg width="18" height="18" viewBox="0 0 18 18" fill="none"><path d="M3.5 9.5l3.5 3.5 7.5-8" stroke="currentColor" stroke-width="2.5" stroke-linecap="round" stroke-linejoin="round"/></svg></div>
<h1>Sign-in complete</h1>
<p>You can close this tab and head back to the Tavio app.</p>
</div>
<footer>Tavio served this page from your own machine.</footer>
</main>
<script>window.close()</script>
</body>
</html>
)PAGE";
}

}  // namespace tavio::services::auth_listener
