/*
 * Drives the browser shell's HTTP server over a real loopback socket, with a client in the same
 * process. Each test builds a Fixture, which binds a free port, serves on its own thread and ends
 * both when it goes out of scope. Requests go through the token check and then to a command, an
 * asset or the event stream. Events take the other way: App::emit calls the hook, the hook hands
 * them to the hub, and the open streams receive them.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include <httplib.h>
#include <nlohmann/json.hpp>

#include "app.hpp"
#include "shell/browser/server.hpp"
#include "shell/config.hpp"

using namespace tavio;
using nlohmann::json;

namespace {

// Members are initialised in the order they are declared, and that order matters: the hub exists
// before the app whose hook broadcasts to it, and the port is bound before the thread starts to
// serve.
struct Fixture {
    shell::browser::EventHub hub;
    App app{App::Hooks{[this](std::string_view e, std::string p) { hub.broadcast(std::string(e), p); }, {}, {}}, 2};
    shell::AppContext ctx = shell::build_context();
    shell::browser::Server server{app, ctx, hub, "secret"};
    // Port 0 lets the system pick a free one, so tests can run side by side; clients read the
    // number from `port`.
    int port = server.bind(0);
    std::thread serving{[this] { server.serve(); }};
    // The server must stop first, since join waits for serve() to return. Without the join,
    // destroying a running std::thread would end the process.
    ~Fixture() {
        server.stop();
        serving.join();
    }
    // The 5 second read timeout turns a server that never answers into a failed request instead of
    // a hung test.
    httplib::Client client() {
        httplib::Client c("127.0.0.1", port);
        c.set_read_timeout(5);
        return c;
    }
};

}  // namespace

TEST(BrowserServer, InvokeContract) {
    Fixture f;
    // The client below needs a real port, so a failed bind ends the test here.
    ASSERT_GT(f.port, 0);
    auto c = f.client();
    httplib::Headers auth{{"Authorization", "Bearer secret"}};
    struct Case {
        std::string path;
        httplib::Headers headers;
        std::string body;
        int status;
        std::string answer;
    };
    // Command names are percent-encoded in the path: `plugin%3Aapp%7Cversion` stands for
    // `plugin:app|version`. Bodies with a NUL byte are built with an explicit length, because a
    // plain literal would be cut at the NUL: `{}`, the NUL and `garbage` make 2 + 1 + 7 = 10
    // bytes.
    const Case cases[] = {
        {"/api/invoke/plugin%3Aapp%7Cversion", auth, "{}", 200, R"("0.3.20")"},
        {"/api/invoke/plugin%3Aapp%7Cversion", {}, "{}", 401, R"("missing or wrong token")"},
        {"/api/invoke/plugin%3Aapp%7Cversion", {{"Authorization", "Bearer secreT"}}, "{}", 401,
         R"("missing or wrong token")"},
        {"/api/invoke/plugin%3Aapp%7Cversion", {{"Authorization", "Bearer secret"}, {"Host", "evil.example:80"}}, "{}",
         403, R"("forbidden host")"},
        {"/api/invoke/list_datasets", auth, "{not json", 400, R"("malformed JSON body")"},
        // Read whole and strictly: nothing may follow the object, not even after a NUL byte.
        {"/api/invoke/list_datasets", auth, "{} x", 400, R"("malformed JSON body")"},
        {"/api/invoke/list_datasets", auth, std::string("{}\0garbage", 10), 400, R"("malformed JSON body")"},
        {"/api/invoke/plugin%3Aapp%7Cversion", auth, std::string("{\"a\":1}\0", 8), 400, R"("malformed JSON body")"},
        {"/api/invoke/plugin%3Aapp%7Cversion", auth, std::string("\0{}", 3), 400, R"("malformed JSON body")"},
        {"/api/invoke/plugin%3Aapp%7Cversion", auth, "{\"a\":\"\\u0000\"} \r\n", 200, R"("0.3.20")"},
        {"/api/invoke/no_such_command", auth, "{}", 400, R"("Command no_such_command not found")"},
        {"/api/invoke/plugin%3Awindow%7Cset_title", auth, "{}", 400,
         R"("Command plugin:window|set_title not allowed by ACL")"},
        {"/api/invoke/plugin%3Anowhere%7Cthing", auth, "{}", 400, R"("Command plugin:nowhere|thing not allowed by ACL")"},
        {"/api/invoke/plugin%3Apath%7Cjoin", auth, "{}", 400, R"("Command plugin:path|join not allowed by ACL")"},
    };
    for (const auto& cs : cases) {
        auto res = c.Post(cs.path.c_str(), cs.headers, cs.body, "application/json");
        // A request that got no answer has no response to dereference, so the test stops here
        // rather than at the next line.
        ASSERT_TRUE(res) << cs.path;
        EXPECT_EQ(res->status, cs.status) << cs.path;
        EXPECT_EQ(res->body, cs.answer) << cs.path;
        // Without this header a browser keeps pages of other origins from reading the answer; it
        // must be absent on refusals as well as on successes.
        EXPECT_FALSE(res->has_header("Access-Control-Allow-Origin"));
    }
    // Still serving after the bad requests.
    EXPECT_EQ(c.Post("/api/invoke/plugin%3Aapp%7Cversion", auth, "{}", "application/json")->status, 200);
}

// Arguments nested past the bound are refused before anything is built from them, whichever
// command they are for, and the server goes on; at the bound they reach the command.
TEST(BrowserServer, ArgumentsNestedTooDeepAreRefusedAndServingGoesOn) {
    Fixture f;
    auto c = f.client();
    httplib::Headers auth{{"Authorization", "Bearer secret"}};
    // nest(2) is `[[]]`. The object around it adds one level, so nest(63) makes 64 levels and
    // passes, while nest(64) makes 65 and is refused.
    const auto nest = [](std::size_t levels) { return std::string(levels, '[') + std::string(levels, ']'); };
    struct Case {
        std::string path;
        std::string body;
        int status;
        std::string answer;
    } cases[] = {
        {"/api/invoke/execute_chat_action",
         R"({"conversation_id":1,"action_type":"batch_actions","params":)" + nest(100000) + "}", 400,
         R"("malformed JSON body")"},
        {"/api/invoke/execute_chat_action",
         R"({"conversation_id":1,"action_type":"batch_actions","params":)" + nest(1000000) + "}", 400,
         R"("malformed JSON body")"},
        {"/api/invoke/plugin%3Adialog%7Copen", R"({"options":)" + nest(100000) + "}", 400, R"("malformed JSON body")"},
        {"/api/invoke/plugin%3Adialog%7Copen", R"({"options":)" + nest(1000000) + "}", 400, R"("malformed JSON body")"},
        {"/api/invoke/plugin%3Aapp%7Cversion", R"({"a":)" + nest(64) + "}", 400, R"("malformed JSON body")"},
        {"/api/invoke/plugin%3Aapp%7Cversion", R"({"a":)" + nest(63) + "}", 200, R"("0.3.20")"},
    };
    for (const auto& cs : cases) {
        auto res = c.Post(cs.path.c_str(), auth, cs.body, "application/json");
        // Failures show the size of the body, not its text, which runs to two million characters
        // for the deepest case.
        ASSERT_TRUE(res) << cs.path << " " << cs.body.size();
        EXPECT_EQ(res->status, cs.status) << cs.path << " " << cs.body.size();
        EXPECT_EQ(res->body, cs.answer) << cs.path << " " << cs.body.size();
    }
    EXPECT_EQ(c.Post("/api/invoke/plugin%3Aapp%7Cversion", auth, "{}", "application/json")->status, 200);
}

TEST(BrowserServer, AssetsCarryTheContentSecurityPolicy) {
    Fixture f;
    auto c = f.client();
    // A path that names no asset still answers 200 with the HTML page, even one that ends in
    // `.js`, so the page can handle its own addresses.
    for (const char* path : {"/", "/spending/budget?period=2026-03", "/assets/missing.js"}) {
        auto res = c.Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 200) << path;
        EXPECT_EQ(res->get_header_value("Content-Type"), "text/html; charset=utf-8") << path;
        EXPECT_NE(res->get_header_value("Content-Security-Policy").find("default-src 'none'"), std::string::npos);
    }
}

TEST(BrowserServer, EventsReachEveryStreamAndEndPromptlyAtShutdown) {
    // Held by pointer so that the test can destroy it while the two streams are still open.
    auto f = std::make_unique<Fixture>();
    // The event stream takes its token from the query instead of the Authorization header.
    EXPECT_EQ(f->client().Get("/api/events?token=nope")->status, 401);

    // Both reader threads add to this while the test thread polls it.
    std::atomic<int> received{0};
    auto reader = [&] {
        httplib::Client c("127.0.0.1", f->port);
        c.set_read_timeout(30);
        std::string buf;
        c.Get("/api/events?token=secret", [&](const char* data, size_t n) {
            // One event may arrive split over several chunks, so the text is gathered before it is
            // searched. Clearing it after a match keeps the same event from being counted twice.
            buf.append(data, n);
            if (buf.find("event: dataset:switched\ndata: {\"dataset_id\":\"default\"}") != std::string::npos) {
                ++received;
                buf.clear();
            }
            // Returning true keeps the stream open, so Get ends when the server closes the
            // connection or the read times out.
            return true;
        });
    };
    std::thread a(reader), b(reader);
    // Gives both readers time to connect before the single event is sent.
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    f->app.emit("dataset:switched", json{{"dataset_id", "default"}});
    // Polls for at most 50 x 50 ms, 2.5 seconds, and leaves early once both streams have the
    // event.
    for (int i = 0; i < 50 && received < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ(received.load(), 2);

    auto start = std::chrono::steady_clock::now();
    f.reset();  // stops the server
    a.join();
    b.join();
    // The readers' own timeout is 30 seconds, so finishing within 5 shows that the server ended
    // the streams and that the readers did not just give up.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
}
