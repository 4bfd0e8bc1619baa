// The browser shell as another local process meets it: the real binary on 127.0.0.1, spoken to
// over raw sockets where a polite client would hide what is sent or received; and its connection
// layer alone, in this process, where a fault has to be provoked.
#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <httplib.h>

#include "shell/assets.hpp"
#include "shell/browser/http.hpp"
#include "shell/browser/server.hpp"
#include "support/binary.hpp"
#include "support/log_capture.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using tavio::test::Process;
using tavio::test::TempDir;

namespace {

const tavio::shell::browser::Limits kLimits;  // what the shell runs with

std::map<std::string, std::optional<std::string>> shell_env(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir / "run");
    std::filesystem::permissions(dir / "run", std::filesystem::perms::owner_all);
    return {{"XDG_DATA_HOME", (dir / "data").string()},
            {"HOME", (dir / "home").string()},
            {"XDG_RUNTIME_DIR", (dir / "run").string()},
            {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
            {"DISPLAY", std::nullopt},
            {"WAYLAND_DISPLAY", std::nullopt}};
}

// A running `tavio --browser`: its port and token.
struct Shell {
    TempDir tmp;
    Process proc{tavio::test::tavio_binary(), {"--browser"}, shell_env(tmp.path())};
    int port = 0;
    std::string token;

    Shell() {
        if (!proc.wait_until_serving()) return;
        const std::string prefix = "Tavio is listening on http://127.0.0.1:";
        const auto at = proc.out().find(prefix) + prefix.size();
        port = std::atoi(proc.out().c_str() + at);
        const auto t = proc.out().find("#token=", at) + 7;
        token = proc.out().substr(t, proc.out().find('\n', t) - t);
    }
    std::string host() const { return "127.0.0.1:" + std::to_string(port); }
    httplib::Client client() const {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(5);
        return c;
    }
    httplib::Headers auth() const { return {{"Authorization", "Bearer " + token}}; }
};

struct Answer {
    int status = 0;
    std::string head;
    std::string body;
    bool closed = false;  // the server closed the connection after the answer

    std::string header(const std::string& name) const {
        const std::string key = "\r\n" + name + ": ";
        const auto at = head.find(key);
        if (at == std::string::npos) return {};
        const auto from = at + key.size();
        return head.substr(from, head.find("\r\n", from) - from);
    }
};

// One TCP connection, written and read byte for byte.
class Raw {
public:
    explicit Raw(int port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<std::uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) close();
    }
    ~Raw() { close(); }
    Raw(const Raw&) = delete;
    Raw& operator=(const Raw&) = delete;

    bool ok() const { return fd_ >= 0; }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    bool send(const std::string& s) {
        return fd_ >= 0 && ::send(fd_, s.data(), s.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(s.size());
    }

    // Reads until `want` bytes are buffered, the peer closes, or `limit` passes. False on a time-out.
    bool read_until(const std::function<bool()>& done, std::chrono::milliseconds limit) {
        const auto deadline = Clock::now() + limit;
        while (!done()) {
            if (eof_) return true;
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
            if (left <= 0) return false;
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, static_cast<int>(left)) <= 0) continue;
            char buf[65536];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) eof_ = true;
            else got_.append(buf, static_cast<std::size_t>(n));
        }
        return true;
    }

    // The next answer's head and, by its Content-Length, its body; `closed` when the server then
    // ends the connection within a moment.
    std::optional<Answer> answer(std::chrono::milliseconds limit = 3s, bool head_only = false) {
        if (!read_until([&] { return got_.find("\r\n\r\n") != std::string::npos; }, limit)) return std::nullopt;
        const auto end = got_.find("\r\n\r\n");
        if (end == std::string::npos) return std::nullopt;
        Answer a;
        a.head = got_.substr(0, end + 2);
        got_.erase(0, end + 4);
        a.status = std::atoi(a.head.c_str() + 9);
        if (head_only) return a;
        const std::size_t length = std::strtoull(a.header("Content-Length").c_str(), nullptr, 10);
        read_until([&] { return got_.size() >= length; }, limit);
        a.body = got_.substr(0, std::min(length, got_.size()));
        got_.erase(0, a.body.size());
        if (a.header("Connection") == "close") a.closed = closes_within(1s) && got_.empty();
        return a;
    }

    // True when the server ends the connection within `limit`; whatever arrives meanwhile is kept.
    bool closes_within(std::chrono::milliseconds limit) {
        read_until([] { return false; }, limit);
        return eof_;
    }
    const std::string& received() const { return got_; }

    // True once the server has ended the connection; never waits.
    bool peer_closed() {
        pollfd p{fd_, POLLIN, 0};
        while (!eof_ && ::poll(&p, 1, 0) > 0) {
            char buf[4096];
            const ssize_t n = ::recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) eof_ = true;
            else got_.append(buf, static_cast<std::size_t>(n));
        }
        return eof_;
    }

private:
    int fd_ = -1;
    std::string got_;
    bool eof_ = false;
};

std::string get(const Shell& s, const std::string& target, const std::string& extra = {}) {
    return "GET " + target + " HTTP/1.1\r\nHost: " + s.host() + "\r\n" + extra + "\r\n";
}

std::string events_request(const Shell& s) { return get(s, "/api/events?token=" + s.token); }

const std::string kVersion = "/api/invoke/plugin%3Aapp%7Cversion";

// The largest embedded file whose name ends in `suffix` (the interface's scripts are split, and a
// range test needs a big one).
std::string asset_named(std::string_view suffix) {
    std::string_view best;
    std::size_t best_size = 0;
    for (const auto& e : tavio::shell::embedded_assets())
        if (e.key.ends_with(suffix) && e.size > best_size) {
            best = e.key;
            best_size = e.size;
        }
    return std::string(best);
}

}  // namespace

TEST(BrowserShell, RangesNeverReachPastTheEndOfAFile) {
    Shell s;
    ASSERT_GT(s.port, 0) << s.proc.err();
    const std::string page = *tavio::shell::read_asset("/index.html");
    const std::string script_key = asset_named(".js");
    const std::string script = *tavio::shell::read_asset(script_key);
    const auto n = std::to_string(page.size()), last = std::to_string(page.size() - 1);
    struct Case {
        std::string path, range;
        int status;
        std::string body, content_range;
    };
    const Case cases[] = {
        {"/", "bytes=0-1000000", 206, page, "bytes 0-" + last + "/" + n},
        {"/", "bytes=5-9", 206, page.substr(5, 5), "bytes 5-9/" + n},
        {"/", "bytes=10-", 206, page.substr(10), "bytes 10-" + last + "/" + n},
        {"/", "bytes=-20", 206, page.substr(page.size() - 20), "bytes " + std::to_string(page.size() - 20) + "-" + last + "/" + n},
        {"/", "bytes=-1000000", 206, page, "bytes 0-" + last + "/" + n},
        {"/", "bytes=" + n + "-", 416, "", "bytes */" + n},
        {"/", "bytes=1000000-2000000", 416, "", "bytes */" + n},
        {"/", "bytes=-0", 416, "", "bytes */" + n},
        {"/", "bytes=0-1,5-1000000", 200, page, ""},
        {"/", "bytes=1000000-,2000000-3000000", 416, "", "bytes */" + n},
        {"/", "items=0-5", 200, page, ""},
        {script_key, "bytes=100000-", 206, script.substr(100000),
         "bytes 100000-" + std::to_string(script.size() - 1) + "/" + std::to_string(script.size())},
    };
    for (const auto& c : cases) {
        Raw r(s.port);
        ASSERT_TRUE(r.send(get(s, c.path, "Range: " + c.range + "\r\n")));
        auto a = r.answer();
        ASSERT_TRUE(a) << c.range;
        EXPECT_EQ(a->status, c.status) << c.range;
        EXPECT_EQ(a->header("Content-Range"), c.content_range) << c.range;
        EXPECT_LE(a->body.size(), c.path == "/" ? page.size() : script.size()) << c.range;
        EXPECT_TRUE(a->body == c.body) << c.range << ": " << a->body.size() << " bytes";
        // Nothing follows the answer on the connection.
        r.closes_within(50ms);
        EXPECT_EQ(r.received(), "") << c.range;
    }
    // A long list of ranges is still a list of ranges, and the server is still there after it.
    std::string many = "bytes=";
    for (int i = 0; i < 1500; ++i) many += "0-0,";
    many += "0-0";
    Raw r(s.port);
    ASSERT_TRUE(r.send(get(s, "/", "Range: " + many + "\r\n")));
    auto a = r.answer();
    ASSERT_TRUE(a);
    EXPECT_LE(a->body.size(), page.size());
    EXPECT_EQ(s.client().Get("/")->status, 200);
}

TEST(BrowserShell, SlowAndIdleClientsCannotStarveCommands) {
    // Every wait below is for a condition, with bounds far above what a loaded machine needs; the
    // timings that matter are the server's own time-outs, checked by what they cut.
    Shell s;
    ASSERT_GT(s.port, 0) << s.proc.err();

    auto command = [&] {
        auto c = s.client();
        auto res = c.Post(kVersion.c_str(), s.auth(), "{}", "application/json");
        return res && res->status == 200;
    };

    // Clients that trickle their request head, one line at a time.
    std::vector<std::unique_ptr<Raw>> slow;
    for (int i = 0; i < 64; ++i) {
        slow.push_back(std::make_unique<Raw>(s.port));
        ASSERT_TRUE(slow.back()->send("GET / HTTP/1.1\r\n"));
    }
    const auto slow_started = Clock::now();
    // A command is answered while every one of their heads is still pending: a server that gave
    // them its threads would answer only once the head time-out had cut them.
    EXPECT_TRUE(command());
    std::size_t cut_before_answer = 0;
    for (auto& c : slow) cut_before_answer += c->peer_closed();
    EXPECT_EQ(cut_before_answer, 0u);

    // The trickle goes on until every slow client is cut, noting when each cut was first seen.
    std::vector<std::optional<Clock::time_point>> cut_at(slow.size());
    std::atomic<std::size_t> cut{0};
    std::atomic<bool> trickling{true};
    std::thread trickle([&] {
        while (trickling) {
            for (std::size_t i = 0; i < slow.size(); ++i) {
                if (cut_at[i]) continue;
                if (slow[i]->peer_closed()) {
                    cut_at[i] = Clock::now();
                    ++cut;
                } else {
                    slow[i]->send("X-Slow: 1\r\n");
                }
            }
            std::this_thread::sleep_for(200ms);
        }
    });

    // Event streams: up to the cap they are served, beyond it refused at once.
    std::vector<std::unique_ptr<Raw>> streams;
    int served = 0, refused = 0;
    for (int i = 0; i < 64; ++i) {
        auto c = std::make_unique<Raw>(s.port);
        ASSERT_TRUE(c->send(events_request(s)));
        auto a = c->answer(10s, true);
        ASSERT_TRUE(a) << "stream " << i;
        if (a->status == 200) {
            ++served;
            streams.push_back(std::move(c));
        } else {
            EXPECT_EQ(a->status, 503);
            ++refused;
        }
    }
    EXPECT_EQ(served, static_cast<int>(kLimits.max_event_streams));
    EXPECT_EQ(refused, 64 - served);
    // Streams hold their connections for good: a command still gets through (the client gives
    // up after 5 s).
    EXPECT_TRUE(command());

    // A stream the client closed is released when it closes, not at the stream's next keep-alive
    // write (15 s): new ones are served in its place.
    for (auto& c : streams) c->close();
    const auto released_by = Clock::now() + 8s;
    for (int i = 0; i < 4; ++i) {
        int status = 0;
        while (status != 200 && Clock::now() < released_by) {
            Raw c(s.port);
            ASSERT_TRUE(c.send(events_request(s)));
            auto a = c.answer(10s, true);
            ASSERT_TRUE(a);
            status = a->status;
            if (status != 200) std::this_thread::sleep_for(50ms);
        }
        EXPECT_EQ(status, 200) << "stream " << i;
    }

    // The trickling heads are cut at the head time-out, which the trickle does not extend: each
    // is seen cut sooner after its first byte than even the idle time-out would allow.
    for (const auto until = Clock::now() + kLimits.head_timeout + 15s; cut < slow.size() && Clock::now() < until;)
        std::this_thread::sleep_for(50ms);
    trickling = false;
    trickle.join();
    ASSERT_EQ(cut, slow.size());
    for (std::size_t i = 0; i < slow.size(); ++i)
        EXPECT_LT(*cut_at[i] - slow_started, kLimits.idle_timeout) << "slow client " << i;
    EXPECT_EQ(slow.front()->received().rfind("HTTP/1.1 408", 0), 0u) << slow.front()->received();

    // More silent connections than the server keeps: the longest-waiting ones make room.
    std::vector<std::unique_ptr<Raw>> silent;
    for (std::size_t i = 0; i < kLimits.max_connections + 40; ++i) silent.push_back(std::make_unique<Raw>(s.port));
    auto ended = [&] {
        std::size_t n = 0;
        for (auto& c : silent) n += c->peer_closed();
        return n;
    };
    for (const auto until = Clock::now() + 15s; ended() < 40 && Clock::now() < until;)
        std::this_thread::sleep_for(20ms);
    EXPECT_GE(ended(), 40u);
    // A command gets a place too, by ending one more of them, not by waiting for their idle
    // time-out (which would end them all).
    EXPECT_TRUE(command());
    EXPECT_LT(ended(), kLimits.max_connections / 2);
}

TEST(BrowserShell, BodiesAreRefusedOnTheirHeadAlone) {
    Shell s;
    ASSERT_GT(s.port, 0) << s.proc.err();
    const std::string too_big = std::to_string(kLimits.max_body_bytes + 1);
    const std::string bearer = "Authorization: Bearer " + s.token + "\r\n";
    auto post = [&](const std::string& target, const std::string& host, const std::string& extra) {
        return "POST " + target + " HTTP/1.1\r\nHost: " + host + "\r\n" + extra + "\r\n";
    };
    struct Case {
        std::string name, request;
        int status;
        std::string answer;
    };
    const Case cases[] = {
        {"no token", post(kVersion, s.host(), "Content-Length: 60000000\r\n"), 401, R"("missing or wrong token")"},
        {"foreign host", post(kVersion, "evil.example", bearer + "Content-Length: 60000000\r\n"), 403,
         R"("forbidden host")"},
        {"two hosts", post(kVersion, s.host(), "Host: evil.example\r\n" + bearer + "Content-Length: 1000\r\n"), 400,
         R"("more than one Host header")"},
        {"the same host twice", post(kVersion, s.host(), "host: " + s.host() + "\r\n" + bearer + "Content-Length: 2\r\n"),
         400, R"("more than one Host header")"},
        {"over the limit", post(kVersion, s.host(), bearer + "Content-Length: " + too_big + "\r\n"), 413,
         "\"the request body is larger than " + std::to_string(kLimits.max_body_bytes) + " bytes\""},
        {"chunked", post(kVersion, s.host(), bearer + "Transfer-Encoding: chunked\r\n"), 411,
         R"("the request must state its length")"},
        {"no length", post(kVersion, s.host(), bearer), 411, R"("the request must state its length")"},
        {"two lengths", post(kVersion, s.host(), bearer + "Content-Length: 2\r\nContent-Length: 2\r\n"), 400,
         R"("malformed Content-Length")"},
        {"compressed", post(kVersion, s.host(), bearer + "Content-Length: 20\r\nContent-Encoding: gzip\r\n"), 415,
         R"("encoded request bodies are not accepted")"},
        {"continue, no token", post(kVersion, s.host(), "Content-Length: 1000\r\nExpect: 100-continue\r\n"), 401,
         R"("missing or wrong token")"},
        {"continue, too big",
         post(kVersion, s.host(), bearer + "Content-Length: " + too_big + "\r\nExpect: 100-continue\r\n"), 413,
         "\"the request body is larger than " + std::to_string(kLimits.max_body_bytes) + " bytes\""},
        {"post to a page", post("/", s.host(), "Content-Length: 60000000\r\n"), 404, R"("not found")"},
        {"put", "PUT " + kVersion + " HTTP/1.1\r\nHost: " + s.host() + "\r\n" + bearer + "Content-Length: 9\r\n\r\n",
         404, R"("not found")"},
        {"get with a body", get(s, "/", "Content-Length: 1000\r\n"), 400, R"("unexpected request body")"},
        {"foreign origin", post(kVersion, s.host(), bearer + "Origin: http://evil.example\r\nContent-Length: 60000000\r\n"),
         403, R"("forbidden origin")"},
        {"opaque origin", post(kVersion, s.host(), bearer + "Origin: null\r\nContent-Length: 1000\r\n"), 403,
         R"("forbidden origin")"},
        {"origin on another port",
         post(kVersion, s.host(), bearer + "Origin: http://127.0.0.1:1\r\nContent-Length: 1000\r\n"), 403,
         R"("forbidden origin")"},
        {"two origins",
         post(kVersion, s.host(),
              bearer + "Origin: http://" + s.host() + "\r\nOrigin: http://evil.example\r\nContent-Length: 1000\r\n"),
         403, R"("forbidden origin")"},
    };
    for (const auto& c : cases) {
        Raw r(s.port);
        ASSERT_TRUE(r.send(c.request)) << c.name;  // the head only: the body never comes
        auto a = r.answer(1s);
        ASSERT_TRUE(a) << c.name;
        EXPECT_EQ(a->status, c.status) << c.name;
        EXPECT_EQ(a->body, c.answer) << c.name;
        EXPECT_EQ(a->header("Cache-Control"), c.request.find(" /api/") != std::string::npos ? "no-store" : "") << c.name;
        EXPECT_EQ(a->header("X-Content-Type-Options"), "nosniff") << c.name;
        EXPECT_EQ(a->header("Connection"), "close") << c.name;
        EXPECT_TRUE(a->closed) << c.name;
    }

    // A body right at the limit is let in (a pasted 20 MiB screenshot in Base64 fits under it),
    // and a real body is read and answered.
    ASSERT_GT(kLimits.max_body_bytes, (20u * 1024 * 1024 + 2) / 3 * 4 + 64);
    Raw at_limit(s.port);
    ASSERT_TRUE(at_limit.send(post(kVersion, s.host(),
                                   bearer + "Content-Length: " + std::to_string(kLimits.max_body_bytes) +
                                       "\r\nExpect: 100-continue\r\n")));
    auto go_on = at_limit.answer(1s, true);
    ASSERT_TRUE(go_on);
    EXPECT_EQ(go_on->status, 100);
    const std::string body = R"({"pad":")" + std::string(1 << 20, 'A') + "\"}";
    auto res = s.client().Post(kVersion.c_str(), s.auth(), body, "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);

    // The served origin's own page is answered, and so is a client that states no origin.
    auto headers = s.auth();
    headers.emplace("Origin", "http://" + s.host());
    res = s.client().Post(kVersion.c_str(), headers, "{}", "application/json");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->status, 200);
    // The event stream is refused to another origin, token or not.
    Raw foreign_stream(s.port);
    ASSERT_TRUE(foreign_stream.send(get(s, "/api/events?token=" + s.token, "Origin: http://evil.example\r\n")));
    auto refused = foreign_stream.answer(1s);
    ASSERT_TRUE(refused);
    EXPECT_EQ(refused->status, 403);
    EXPECT_EQ(refused->body, R"("forbidden origin")");
    Raw own_stream(s.port);
    ASSERT_TRUE(own_stream.send(get(s, "/api/events?token=" + s.token, "Origin: http://" + s.host() + "\r\n")));
    auto streaming = own_stream.answer(1s, true);
    ASSERT_TRUE(streaming);
    EXPECT_EQ(streaming->status, 200);
}

TEST(BrowserShell, CommandAndEventAnswersAreNeverStoredOrSniffed) {
    Shell s;
    ASSERT_GT(s.port, 0) << s.proc.err();
    auto c = s.client();
    struct Case {
        std::string name;
        httplib::Result res;
        int status;
    };
    Case cases[] = {
        {"answer", c.Post(kVersion.c_str(), s.auth(), "{}", "application/json"), 200},
        {"error", c.Post("/api/invoke/no_such_command", s.auth(), "{}", "application/json"), 400},
        {"bad json", c.Post(kVersion.c_str(), s.auth(), "{", "application/json"), 400},
        {"no token", c.Post(kVersion.c_str(), "{}", "application/json"), 401},
        {"events, no token", c.Get("/api/events?token=nope"), 401},
    };
    for (auto& cs : cases) {
        ASSERT_TRUE(cs.res) << cs.name;
        EXPECT_EQ(cs.res->status, cs.status) << cs.name;
        EXPECT_EQ(cs.res->get_header_value("Cache-Control"), "no-store") << cs.name;
        EXPECT_EQ(cs.res->get_header_value("X-Content-Type-Options"), "nosniff") << cs.name;
        EXPECT_EQ(cs.res->get_header_value_count("Cache-Control"), 1u) << cs.name;
    }
    Raw stream(s.port);
    ASSERT_TRUE(stream.send(events_request(s)));
    auto a = stream.answer(3s, true);
    ASSERT_TRUE(a);
    EXPECT_EQ(a->status, 200);
    EXPECT_EQ(a->header("Cache-Control"), "no-store");
    EXPECT_EQ(a->header("X-Content-Type-Options"), "nosniff");

    auto page = c.Get("/");
    ASSERT_TRUE(page);
    EXPECT_EQ(page->get_header_value("X-Content-Type-Options"), "nosniff");
    EXPECT_NE(page->get_header_value("Content-Security-Policy"), "");
}

TEST(BrowserShell, AStopEndsOpenConnectionsAtOnce) {
    Shell s;
    ASSERT_GT(s.port, 0) << s.proc.err();
    // What an open tab holds: an event stream and a kept-alive connection; plus a half-sent head.
    Raw stream(s.port);
    ASSERT_TRUE(stream.send(events_request(s)));
    ASSERT_TRUE(stream.answer(3s, true));
    Raw kept(s.port);
    ASSERT_TRUE(kept.send(get(s, "/")));
    auto page = kept.answer();
    ASSERT_TRUE(page);
    EXPECT_EQ(page->header("Connection"), "");
    Raw half(s.port);
    ASSERT_TRUE(half.send("GET / HTTP/1.1\r\n"));
    std::this_thread::sleep_for(100ms);

    const auto t0 = Clock::now();
    EXPECT_EQ(s.proc.stop(), 0) << s.proc.err();
    EXPECT_LT(Clock::now() - t0, 1s);
    EXPECT_TRUE(stream.closes_within(100ms));
    EXPECT_TRUE(kept.closes_within(100ms));
    EXPECT_TRUE(half.closes_within(100ms));
}

// What escapes the library's own request handling (here an exception handler that throws) is
// logged and ends that connection alone: the server goes on serving, and stops as usual.
TEST(BrowserShellConnections, AnExceptionThatEscapesARequestIsLoggedAndServingGoesOn) {
    tavio::test::LogCapture log;
    tavio::shell::browser::HttpServer server(kLimits);
    server.Get("/fails", [](const httplib::Request&, httplib::Response&) { throw std::runtime_error("handler"); });
    server.Get("/works", [](const httplib::Request&, httplib::Response& r) { r.set_content("fine", "text/plain"); });
    server.set_exception_handler([](const httplib::Request&, httplib::Response&, std::exception_ptr) {
        throw std::runtime_error("the exception handler failed");
    });
    const int port = server.bind_to_any_port("127.0.0.1");
    ASSERT_GT(port, 0);
    std::thread serving([&] { server.listen_after_bind(); });

    Raw failing(port);
    ASSERT_TRUE(failing.send("GET /fails HTTP/1.1\r\nHost: x\r\n\r\n"));
    EXPECT_TRUE(failing.closes_within(3s));
    EXPECT_EQ(failing.received(), "");

    httplib::Client c("127.0.0.1", port);
    c.set_read_timeout(5);
    for (int i = 0; i < 3; ++i) {
        auto res = c.Get("/works");
        ASSERT_TRUE(res);
        EXPECT_EQ(res->body, "fine");
    }
    const auto start = Clock::now();
    server.shut_down();
    serving.join();
    EXPECT_LT(Clock::now() - start, 3s);
    EXPECT_EQ(log.messages("ERROR"),
              std::vector<std::string>{"A connection ended by an unexpected exception: the exception handler failed"});
}
