// The HTTP client against a scripted peer on 127.0.0.1: the head before the body, statuses,
// what reaches the peer, no redirects, each failure form, the body cap and the address rule.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "fakes/fake_server.hpp"
#include "net/http.hpp"
#include "net/url.hpp"

using namespace std::chrono_literals;
using tavio::net::Error;
using tavio::test::FakeServer;
using tavio::test::Gate;
using tavio::test::Scripted;
namespace net = tavio::net;

namespace {

// The target is appended as it stands, query included, so it starts with a slash. The limits keep
// a peer that never answers from hanging the test: the call ends after five seconds at most.
net::Request get(const FakeServer& peer, const std::string& target) {
    net::Request r;
    r.url = peer.url() + target;
    r.connect_timeout = 2s;
    r.total_timeout = 5s;
    return r;
}

}  // namespace

TEST(HttpClient, TestBuildsReachLoopbackOnly) {
    // Every other test relies on this: a build with tests cannot reach a real host.
    ASSERT_TRUE(net::loopback_only());
    net::Request r;
    r.url = "https://example.com/api?key=secret";
    const auto started = std::chrono::steady_clock::now();
    auto res = net::fetch(r);
    ASSERT_FALSE(res);
    EXPECT_EQ(res.error().kind, Error::Kind::Refused);
    // A query can carry a key, so the error text must not repeat it.
    EXPECT_EQ(res.error().message.find("secret"), std::string::npos);
    // The address alone decides the refusal, so the answer comes at once and not after an attempt
    // to connect.
    EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
}

TEST(HttpClient, AddressRule) {
    struct Case {
        const char* url;
        bool loopback_only;
        bool allowed;
    };
    const Case cases[] = {
        {"https://vpic.example.org/api/", false, true},
        {"https://vpic.example.org/api/", true, false},
        {"http://vpic.example.org/api/", false, false},
        {"http://127.0.0.1:8080/x?y=1", false, true},
        {"http://127.0.0.1:8080/x?y=1", true, true},
        {"https://127.0.0.1/x", true, true},
        {"http://localhost:9/x", false, true},
        {"http://localhost:9/x", true, false},
        {"http://[::1]:9/x", false, true},
        {"http://127.0.0.1.example.org/x", false, false},
        {"http://127.0.0.1.example.org/x", true, false},
        {"ftp://127.0.0.1/x", false, false},
        {"file:///etc/passwd", false, false},
        {"no address at all", false, false},
        {"", true, false},
    };
    for (const auto& c : cases) {
        // address_refusal returns the reason for refusing, or nothing when the address is allowed,
        // hence the negation.
        const auto refusal = net::address_refusal(c.url, c.loopback_only);
        EXPECT_EQ(!refusal.has_value(), c.allowed) << c.url << " loopback_only=" << c.loopback_only
                                                   << (refusal ? " refused: " + *refusal : std::string(" allowed"));
    }
}

TEST(HttpClient, HeadArrivesBeforeTheBody) {
    FakeServer peer;
    // Shared between the scripted answer, which waits on it, and the head handler, which opens it.
    auto gate = std::make_shared<Gate>();
    peer.on("GET", "/stream", {.status = 200,
                               .headers = {{"X-Frame-Count", "3"}},
                               .content_type = "text/event-stream",
                               .chunks = {"one\n", "two\n", "three\n"},
                               .body_gate = gate});

    std::vector<std::string> events;
    net::Handlers h;
    h.on_head = [&](const net::ResponseHead& head) {
        // The peer sends this header as X-Frame-Count; asking in lower case checks that names are
        // matched without regard to case.
        events.push_back("head " + std::to_string(head.status) + " " + std::string(head.header("x-frame-count").value_or("")));
        // The peer holds the body back until the head has been seen here.
        gate->open();
        return true;
    };
    h.on_body = [&](std::string_view piece) {
        // The pieces need not match the peer's chunks, so they are joined into one entry: the
        // first piece finds only the head in the list and adds "body ", later ones append to it.
        if (events.size() < 2) events.emplace_back("body ");
        events.back() += piece;
        return true;
    };
    // If the head were reported only together with the body, the gate would stay shut and this
    // call would run into its five-second limit.
    auto head = net::send(get(peer, "/stream"), h);
    ASSERT_TRUE(head) << head.error().message;
    EXPECT_EQ(head->status, 200);
    EXPECT_EQ(head->header("Content-Type").value_or(""), "text/event-stream");
    EXPECT_EQ(events, (std::vector<std::string>{"head 200 3", "body one\ntwo\nthree\n"}));
}

TEST(HttpClient, EveryStatusIsAnAnswerAndFetchOkSetsTheOthersApart) {
    struct Case {
        int status;
        const char* text;
    };
    // 599 has no standard phrase, so its text is the number alone.
    const Case cases[] = {{200, "200 OK"}, {204, "204 No Content"}, {404, "404 Not Found"},
                          {500, "500 Internal Server Error"}, {503, "503 Service Unavailable"}, {599, "599"}};
    FakeServer peer;
    for (const auto& c : cases) {
        const std::string path = "/s" + std::to_string(c.status);
        // A 204 answer carries no body in HTTP, so it is scripted and expected empty.
        peer.on("GET", path, {.status = c.status, .body = c.status == 204 ? "" : "body of " + path});

        auto any = net::fetch(get(peer, path));
        ASSERT_TRUE(any) << c.status << ": " << any.error().message;
        EXPECT_EQ(any->head.status, c.status);
        EXPECT_EQ(any->head.status_text(), c.text);
        EXPECT_EQ(any->body, c.status == 204 ? "" : "body of " + path);

        // The same answer is fetched again: fetch_ok turns a status such as 404 into an error of
        // kind Status, with the status text as its message and the head still attached.
        auto ok = net::fetch_ok(get(peer, path));
        if (c.status < 300) {
            ASSERT_TRUE(ok) << c.status;
        } else {
            ASSERT_FALSE(ok) << c.status;
            EXPECT_EQ(ok.error().kind, Error::Kind::Status);
            EXPECT_EQ(ok.error().message, c.text);
            ASSERT_TRUE(ok.error().head);
            EXPECT_EQ(ok.error().head->status, c.status);
        }
    }
}

TEST(HttpClient, ThePeerReceivesTheRequestAsGiven) {
    FakeServer peer;
    peer.on("POST", "/v1/invoke", {.status = 201, .body = "{}"});
    // The escaped ampersand must arrive as %26. Decoding it would split the parameter, and
    // encoding it again would give %2526.
    net::Request r = get(peer, "/v1/invoke?mode=a%26b");
    r.method = "POST";
    r.headers = {{"Authorization", "Bearer t0ken"}, {"Content-Type", "application/json"}};
    r.body = std::string(70'000, 'x');  // large enough for the client to consider waiting for 100-continue
    auto res = net::fetch(r);
    ASSERT_TRUE(res) << res.error().message;
    EXPECT_EQ(res->head.status, 201);

    const auto seen = peer.requests();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(seen[0].method, "POST");
    EXPECT_EQ(seen[0].target, "/v1/invoke?mode=a%26b");
    EXPECT_EQ(seen[0].header("authorization").value_or(""), "Bearer t0ken");
    EXPECT_EQ(seen[0].body, r.body);
    // With an Expect header the client would hold the body back for an interim answer from the
    // peer.
    EXPECT_FALSE(seen[0].header("Expect"));

    // Written out as given, this value would end its line and add a header of its own. The
    // unchanged request count below shows that nothing was sent.
    r.headers.push_back({"X-Evil", "a\r\nInjected: yes"});
    auto refused = net::fetch(r);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().kind, Error::Kind::Refused);
    EXPECT_EQ(peer.request_count(), 1u);

    // Every control character but the tab HTTP allows in a value is refused, in names too.
    r.headers.pop_back();
    // The explicit length of 4 keeps the zero byte inside the value; built from the literal alone,
    // the string would stop at "sk" and be a valid header.
    for (const net::Header& h : {net::Header{"X-Key", "sk\x01"}, net::Header{"X-Key", std::string("sk\0x", 4)},
                                 net::Header{"X-Key", "sk\x7f"}, net::Header{"X-Key", "sk\x1b[0m"},
                                 net::Header{"X-K\tey", "sk"}, net::Header{"X-Key\x01", "sk"}}) {
        // Each header is added, tried and removed again, so every refusal is due to that one
        // header.
        r.headers.push_back(h);
        auto bad = net::fetch(r);
        ASSERT_FALSE(bad) << h.name;
        EXPECT_EQ(bad.error().kind, Error::Kind::Refused);
        r.headers.pop_back();
    }
    EXPECT_EQ(peer.request_count(), 1u);
    r.headers.push_back({"X-Note", "a\tb"});
    EXPECT_TRUE(net::fetch(r));
    EXPECT_EQ(peer.request_count(), 2u);
}

TEST(HttpClient, RedirectsAreNotFollowed) {
    FakeServer peer;
    peer.on("GET", "/old", {.status = 302, .headers = {{"Location", "/new"}}});
    peer.on("GET", "/new", {.body = "moved"});
    auto res = net::fetch(get(peer, "/old"));
    ASSERT_TRUE(res) << res.error().message;
    EXPECT_EQ(res->head.status, 302);
    EXPECT_EQ(res->head.header("location").value_or(""), "/new");
    // /new is scripted and would have answered, so a single request shows that the client stopped
    // at the 302.
    EXPECT_EQ(peer.request_count(), 1u);
}

TEST(HttpClient, FailureForms) {
    FakeServer peer;
    peer.on("GET", "/slow-head", {.delay = 3s, .body = "late"});
    // The head and the first chunk go out before the three-second gap, so this time-out comes with
    // a head, unlike the one for /slow-head.
    peer.on("GET", "/slow-body", {.chunks = {"first", "never"}, .chunk_gap = 3s});
    // The connection ends after 100 of the 1000 bytes, which must count as a failed transfer and
    // not as a short body.
    peer.on("GET", "/cut", {.body = std::string(1000, 'a'), .truncate_after = 100});
    peer.on("GET", "/big", {.body = std::string(5000, 'b')});
    // Each chunk is below the 4096-byte cap set below; only their sum of 6000 exceeds it, so the
    // client has to keep a running total.
    peer.on("GET", "/big-chunked", {.chunks = {std::string(3000, 'c'), std::string(3000, 'c')}});

    struct Case {
        std::string url;
        std::chrono::milliseconds total;
        Error::Kind kind;
        bool head;
    };
    // Nothing listens on this port, so the connection itself fails.
    const std::string closed = "http://127.0.0.1:" + std::to_string(tavio::test::closed_loopback_port());
    const Case cases[] = {
        {peer.url() + "/slow-head", 300ms, Error::Kind::Timeout, false},
        {peer.url() + "/slow-body", 300ms, Error::Kind::Timeout, true},
        {closed + "/nothing", 2s, Error::Kind::Connect, false},
        {peer.url() + "/cut", 2s, Error::Kind::Transfer, true},
        {peer.url() + "/big", 2s, Error::Kind::TooLarge, false},
        {peer.url() + "/big-chunked", 2s, Error::Kind::TooLarge, true},
    };
    for (const auto& c : cases) {
        net::Request r;
        r.url = c.url;
        r.connect_timeout = 2s;
        r.total_timeout = c.total;
        r.max_body_bytes = 4096;
        // The scripted delays last three seconds, so the 2500 ms bound below holds only if the
        // client ends the call by its own limit.
        const auto started = std::chrono::steady_clock::now();
        auto res = net::fetch(r);
        ASSERT_FALSE(res) << c.url;
        EXPECT_EQ(res.error().kind, c.kind) << c.url << ": " << res.error().message;
        EXPECT_FALSE(res.error().message.empty()) << c.url;
        // For a body over the cap, the table's head value is not compared.
        if (c.kind != Error::Kind::TooLarge) {
            EXPECT_EQ(res.error().head.has_value(), c.head) << c.url;
        }
        // A time-out ends the call when it passes, not when the peer gives up.
        EXPECT_LT(std::chrono::steady_clock::now() - started, 2500ms) << c.url;
    }
}

TEST(HttpClient, HandlersMayStopTheCall) {
    FakeServer peer;
    peer.on("GET", "/s", {.chunks = {"a", "b", "c"}});
    net::Handlers stop_at_head;
    stop_at_head.on_head = [](const net::ResponseHead&) { return false; };
    auto a = net::send(get(peer, "/s"), stop_at_head);
    ASSERT_FALSE(a);
    EXPECT_EQ(a.error().kind, Error::Kind::Aborted);
    // The head had already arrived when the handler stopped the call, so the error carries it.
    ASSERT_TRUE(a.error().head);

    std::string got;
    net::Handlers stop_in_body;
    // The piece is added before the handler returns false, so got would also show any piece
    // delivered after the stop.
    stop_in_body.on_body = [&](std::string_view piece) {
        got += piece;
        return false;
    };
    auto b = net::send(get(peer, "/s"), stop_in_body);
    ASSERT_FALSE(b);
    EXPECT_EQ(b.error().kind, Error::Kind::Aborted);
    EXPECT_EQ(got, "a");
}

TEST(UrlEncoding, PercentEncodesAllButTheUnreservedCharacters) {
    // A space becomes %20 and not a plus sign, and a percent sign is itself encoded, so encoding
    // twice changes the text again. Characters outside ASCII are encoded byte by byte: the two
    // UTF-8 bytes C3 AB give %C3%AB.
    const std::pair<const char*, const char*> cases[] = {
        {"A&B", "A%26B"},
        {" A&B C/D", "%20A%26B%20C%2FD"},
        {"Mercedes-Benz", "Mercedes-Benz"},
        {"a_b.c~d-0", "a_b.c~d-0"},
        {"Citro\xC3\xABn", "Citro%C3%ABn"},
        {"100%?#=+", "100%25%3F%23%3D%2B"},
        {"", ""},
    };
    for (const auto& [in, out] : cases) EXPECT_EQ(net::percent_encode(in), out) << in;
}
