// The sign-in from start to callback: the attempt and its address, callback reading, and the
// whole flow through the fake identity service and the loopback listener on its real port
// (suites named Loopback* run one at a time).
#include "services/sign_in.hpp"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

#include "db/sqlite.hpp"
#include "net/http.hpp"
#include "services/deep_link.hpp"
#include "support/cloud.hpp"
#include "support/log_capture.hpp"

using namespace tavio;
using namespace tavio::services;
using nlohmann::json;
namespace fs = std::filesystem;

namespace {

// The helpers below repeat this port as a plain number and the expected redirect_uri spells it out
// escaped, so a change of port has to be made in each of those places together.
const char* kCallback = "http://127.0.0.1:52847/callback";

// A socket holding 127.0.0.1:52847 (-1 when it could not be bound).
int occupy_port() {
    // A failed socket() needs no check of its own: bind() on -1 fails as well and leads to the
    // same -1.
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    // As the listener does: connections of an earlier test that linger in TIME_WAIT do not count.
    const int on = 1;
    (void)::setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(52847);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Binding alone would not hold the port: on Linux another socket with SO_REUSEADDR may bind an
    // address that is bound but not listened on. The listen() makes a later bind fail, which the
    // occupied-port test relies on.
    if (::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(fd, 1) != 0) {
        ::close(fd);
        return -1;
    }
    // The caller owns the descriptor. The port stays taken until it is closed, so the probes below
    // close it at once and a test that wants the port occupied keeps it.
    return fd;
}

// Waits (up to a minute) until no other process holds the listener's port.
void wait_for_free_port() {
    // 600 tries 100 ms apart make the minute. Running out of tries reports nothing here; the test
    // then goes on and meets the occupied port in its own start_login.
    for (int i = 0; i < 600; ++i) {
        const int fd = occupy_port();
        if (fd >= 0) {
            ::close(fd);
            return;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

// A connection to the listener's port with a 5 s receive limit, or -1 when nothing accepts it.
int connect_to_listener() {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return -1;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(52847);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Five seconds and no microseconds. Without the limit, a listener that takes the connection
    // but never answers would hang the test in recv(); with it, recv() fails and the callers
    // report no answer.
    timeval limit{5, 0};
    (void)::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
    // The kernel completes a connection as soon as a listening socket has room in its queue, even
    // if no thread calls accept(). Success therefore shows that the port is listened on, not that
    // an answer will come.
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0) return fd;
    ::close(fd);
    return -1;
}

// One request of `method` to the listener: the status, or nullopt when nothing answered.
std::optional<int> raw_request(const std::string& method, const std::string& target) {
    const int fd = connect_to_listener();
    if (fd < 0) return std::nullopt;
    std::optional<int> status;
    // The zero Content-Length tells the server that a POST or PUT has no body, so it has no reason
    // to wait for one.
    const std::string req = method + " " + target + " HTTP/1.1\r\nHost: 127.0.0.1:52847\r\nContent-Length: 0\r\n\r\n";
    char buf[64] = {};
    // MSG_WAITALL collects up to 63 bytes, so a status line arriving in pieces is still read
    // whole. "HTTP/1.1 " takes 9 characters and the status the next three, hence more than 12
    // bytes are asked for. For "HTTP/1.1 405 ..." atoi starts at offset 9 and stops at the space,
    // giving 405. The zeroed last byte of the buffer ends the text.
    if (::send(fd, req.data(), req.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(req.size()) &&
        ::recv(fd, buf, sizeof buf - 1, MSG_WAITALL) > 12 && std::string_view(buf).starts_with("HTTP/1.1 "))
        status = std::atoi(buf + 9);
    ::close(fd);
    return status;
}

// The head of the listener's answer to one GET of `target` (empty when nothing answered).
std::string answer_head(const std::string& target) {
    const int fd = connect_to_listener();
    if (fd < 0) return {};
    std::string got;
    const std::string req = "GET " + target + " HTTP/1.1\r\nHost: 127.0.0.1:52847\r\n\r\n";
    if (::send(fd, req.data(), req.size(), MSG_NOSIGNAL) == static_cast<ssize_t>(req.size())) {
        char buf[4096];
        ssize_t n = 0;
        // An answer may come in several pieces, so reading goes on until the blank line that ends
        // the head, the close of the connection or the receive limit. Part of the body may be read
        // along with it and is cut off below.
        while (got.find("\r\n\r\n") == std::string::npos && (n = ::recv(fd, buf, sizeof buf, 0)) > 0)
            got.append(buf, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // The 2 keeps the line end of the last header, so a search for "\r\nName: value\r\n" also
    // finds a header that stands last. If no blank line came, npos + 2 wraps round to 1 and at
    // most one character is left, which matches no header.
    return got.substr(0, got.find("\r\n\r\n") + 2);
}

// True when nothing listens on the listener's port right now.
bool port_is_free_now() {
    // A single probe with no grace period, for places where the listener must already have closed.
    // port_is_free() is the patient variant for a close that may still be under way.
    const int fd = occupy_port();
    if (fd < 0) return false;
    ::close(fd);
    return true;
}

// True when nothing listens on the listener's port (it can be bound) within a second.
bool port_is_free() {
    // 50 tries 20 ms apart add up to the one second.
    for (int i = 0; i < 50; ++i) {
        const int fd = occupy_port();
        if (fd >= 0) {
            ::close(fd);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Works for a full address and for a bare "?code=...&state=..." alike. Without a question mark,
// npos + 1 is 0 and the whole text is searched. A missing parameter and an empty one both give "".
std::string query_value(const std::string& url, const std::string& name) {
    return test::form_value(url.substr(url.find('?') + 1), name).value_or("");
}

// Runs the app's sign-in against the fake identity service with the listener on its fixed port.
// Because that port is shared by the whole machine, two of these tests at the same time would
// disturb each other.
class LoopbackSignIn : public test::CloudApp {
protected:
    // The port is waited for before the app is set up, so a listener left over from another
    // process does not make the first start_login of the test fail.
    void SetUp() override {
        wait_for_free_port();
        CloudApp::SetUp();
    }
    // start_login, then the browser's part; answers the listener's status.
    std::optional<int> sign_in(json args = {{"entry", "SignIn"}}) {
        // The checks here are EXPECT with an early return because ASSERT macros cannot be used in
        // a function that returns a value. The returned status is only that of the page the
        // browser sees: a token exchange that fails afterwards still gives 200, so callers wait
        // for an event before they look at the session or the profiles.
        auto started = call("start_login", std::move(args));
        EXPECT_TRUE(started.ok) << started.text;
        // Each start_login that opens the browser adds an address, so the last one belongs to the
        // attempt just started.
        if (!started.ok || opened().empty()) return std::nullopt;
        std::string why;
        auto status = test::follow_sign_in(opened().back(), &why);
        EXPECT_TRUE(status) << why;
        return status;
    }
    // GoogleTest builds a new fixture for each test and constructs this member before SetUp runs,
    // so counts of log lines in a test begin without those of earlier tests.
    test::LogCapture log;
};

}  // namespace

TEST(SignInAttempt, AttemptsAndTheAuthorizeAddress) {
    const auto a = sign_in::begin_attempt(std::nullopt);
    const auto b = sign_in::begin_attempt(auth::LoginIntent{auth::LoginIntent::Kind::Migrate, "default"});
    // 32 bytes in base64url without padding take 256 / 6 bits, rounded up to 43 characters. That
    // is the length of an S256 challenge, and also the shortest verifier PKCE allows. The alphabet
    // check rules out '+', '/' and '=', which would need escaping in an address.
    for (const auto* text : {&a.verifier, &a.challenge, &a.state, &b.verifier}) {
        EXPECT_EQ(text->size(), 43u);
        EXPECT_EQ(text->find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_"),
                  std::string::npos);
    }
    // Verifier and state must be new for each attempt: with a repeated state, the redirect of an
    // abandoned attempt would pass for that of the current one.
    EXPECT_NE(a.verifier, b.verifier);
    EXPECT_NE(a.state, b.state);
    EXPECT_EQ(a.challenge, identity::pkce_challenge(a.verifier));
    EXPECT_EQ(a.intent, auth::LoginIntent{});
    EXPECT_EQ(b.intent.source_dataset_id, "default");

    // Fixed settings, challenge and state let the whole address be compared as one string. It pins
    // the escaping: ':' and '/' become %3A and %2F, a space becomes %20 and not '+', while the '-'
    // and '_' of "CH-_" stay as they are.
    const identity::Settings s{"https://id.example.com", "abcdefghijklmnopqrstuvwxyz"};
    const std::string query =
        "?response_type=code&client_id=abcdefghijklmnopqrstuvwxyz&redirect_uri=http%3A%2F%2F127.0.0.1%3A52847%2Fcallback"
        "&scope=openid%20email%20profile%20tavio-api%2Fai.invoke&code_challenge=CH-_&code_challenge_method=S256&state=ST";
    // The entry changes only the path; both pages get the same query, so either one leads back to
    // the same callback.
    EXPECT_EQ(sign_in::build_authorize_url(s, sign_in::AuthorizeEntry::SignIn, "CH-_", "ST"),
              "https://id.example.com/oauth2/authorize" + query);
    EXPECT_EQ(sign_in::build_authorize_url(s, sign_in::AuthorizeEntry::SignUp, "CH-_", "ST"),
              "https://id.example.com/signup" + query);
}

// The cases fix these rules: an error wins over a code beside it, error_description alone is no
// error, and the last of two codes counts. "%2B" is decoded to '+', but a literal '+' stays and is
// not read as a space; "%FF", a byte that never occurs in UTF-8, is kept undecoded. A missing
// state is accepted here and refused later, when the callback is matched with the attempt.
TEST(SignInAttempt, CallbackAddressesAreReadStrictly) {
    struct Case {
        std::string url;
        std::string code;  // or the error message
        bool ok;
    } cases[] = {
        {"tavio://auth/callback", "The sign-in response was incomplete. Please sign in again.", false},
        {"tavio://auth/callback?", "The sign-in response was incomplete. Please sign in again.", false},
        {"tavio://auth/callback?state=s", "The sign-in response was missing its authorization code. Please sign in again.", false},
        {"tavio://auth/callback?code=&state=s", "The sign-in response was missing its authorization code. Please sign in again.", false},
        {"tavio://auth/callback?code&state=s", "The sign-in response was missing its authorization code. Please sign in again.", false},
        {"tavio://auth/callback?code=a&error=access_denied", "Sign-in could not be completed. Please try again.", false},
        {"tavio://auth/callback?error=invalid_grant", "Your sign-in link expired or was already used. Please sign in again.", false},
        {"tavio://auth/callback?code=a%2Bb&state=s", "a+b", true},
        {"tavio://auth/callback?code=a+b&state=s", "a+b", true},
        {"tavio://auth/callback?code=%FF&state=s", "%FF", true},
        {"tavio://auth/callback?code=1&code=2&error_description=x", "2", true},
    };
    for (const auto& c : cases) {
        auto r = sign_in::parse_callback(c.url);
        if (c.ok) {
            ASSERT_TRUE(r) << c.url;
            EXPECT_EQ(r->code, c.code);
        } else {
            ASSERT_FALSE(r) << c.url;
            EXPECT_EQ(r.error().message, c.code) << c.url;
        }
    }
}

TEST_F(LoopbackSignIn, SignInLandsOnTheAccountsCloudProfile) {
    ASSERT_EQ(sign_in(), 200);
    ASSERT_TRUE(wait_for_event("auth:callback-received"));
    settle();
    // The listener let the port go once it answered: a late request finds nothing listening
    // instead of waiting on a socket nobody accepts from.
    EXPECT_TRUE(port_is_free());
    EXPECT_EQ(test::browser_get(std::string(kCallback) + "?code=late&state=late"), std::nullopt);

    // The address carried the PKCE challenge the service checked against the verifier.
    const std::string url = opened().back();
    EXPECT_TRUE(url.starts_with(identity.url() + "/oauth2/authorize?response_type=code&client_id="));
    // Comparing with a list of one also shows that the service saw a single authorize request.
    EXPECT_EQ(identity.challenges(), std::vector<std::string>{query_value(url, "code_challenge")});
    // The token exchange has to be the last request the service got. If the app made another call
    // after it, this would have to search for the exchange instead.
    const auto token_request = identity.server().requests().back();
    // OAuth requires the exchange to repeat the redirect address of the authorize request, so the
    // two must change together.
    EXPECT_EQ(test::form_value(token_request.body, "redirect_uri"), kCallback);
    EXPECT_EQ(test::form_value(token_request.body, "grant_type"), "authorization_code");

    // A new cloud profile labelled with the e-mail address is open, the picker passed.
    const auto list = registry();
    // The local profile the app starts with comes first and the new one is appended, hence list[1]
    // below.
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].label, "ada@example.com");
    EXPECT_EQ(list[1].kind, records::DatasetKind::CloudLinked);
    EXPECT_EQ(list[1].cognito_sub, "0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ(list[1].linked_from, std::nullopt);
    EXPECT_EQ(open_id(), list[1].id);
    EXPECT_TRUE(app->picker_passed().load());
    EXPECT_TRUE(stored_session());
    EXPECT_FALSE(pending());
    EXPECT_EQ(call("get_auth_session").text, R"({"status":"LoggedIn","email":"ada@example.com","name":"Ada Lovelace"})");
    EXPECT_EQ(call("get_active_profile").json()["is_signed_in"], true);

    // wait_for_event leaves the event in place, so both events are still here. Taking them also
    // clears the queue; otherwise the wait after the second sign-in would be satisfied by the
    // first one's event.
    const auto evs = take_events();
    std::vector<std::string> names;
    for (const auto& [e, p] : evs) names.push_back(e);
    // The order matters: when the callback event arrives, the switch to the new profile has
    // already been announced. The exact comparison also fails on any extra event.
    EXPECT_EQ(names, (std::vector<std::string>{"dataset:switched", "auth:callback-received"}));
    EXPECT_EQ(evs.back().second, R"({"kind":"Login"})");

    // Neither the code, the state nor the callback's query reaches the log.
    for (const auto& line : log.lines()) {
        EXPECT_EQ(line.find("code-"), std::string::npos) << line;
        EXPECT_EQ(line.find(query_value(url, "state")), std::string::npos) << line;
    }
    const auto info = log.messages("INFO");
    EXPECT_NE(std::find(info.begin(), info.end(), "Cloud sign-in landed on dataset " + list[1].id), info.end());

    // Signing in again opens the same profile, with no switch announced.
    ASSERT_EQ(sign_in(), 200);
    ASSERT_TRUE(wait_for_event("auth:callback-received"));
    settle();
    // Still two: the account is recognised and its profile reused instead of a second one being
    // created.
    EXPECT_EQ(registry().size(), 2u);
    EXPECT_EQ(open_id(), list[1].id);
    for (const auto& [e, p] : take_events()) EXPECT_NE(e, "dataset:switched");
}

// The answers show the order of the listener's checks: an unknown path gives 404 whatever the
// method, then a wrong method gives 405 even with the genuine state, then a missing or wrong state
// gives 400. None of them uses up the attempt, so a stray or hostile request cannot cancel a
// sign-in under way.
TEST_F(LoopbackSignIn, ForgedStatelessAndStrayRequestsLeaveTheGenuineSignInAlone) {
    ASSERT_TRUE(call("start_login", {{"entry", "SignUp"}}).ok);
    const std::string url = opened().back();
    EXPECT_TRUE(url.starts_with(identity.url() + "/signup?"));

    // A browser's icon request, a forged callback and one without a state: refused, still waiting.
    EXPECT_EQ(test::browser_get("http://127.0.0.1:52847/favicon.ico"), 404);
    EXPECT_EQ(test::browser_get(std::string(kCallback) + "?code=stolen&state=forged"), 400);
    EXPECT_EQ(test::browser_get(std::string(kCallback) + "?code=stolen"), 400);
    EXPECT_EQ(test::browser_get(std::string(kCallback) + "?error=access_denied"), 400);
    EXPECT_EQ(test::browser_get(kCallback), 400);
    // Only GET is a callback, even with the genuine state.
    const std::string genuine = "/callback?code=x&state=" + query_value(url, "state");
    // These go through a raw socket because the method is written out as given. Methods are
    // case-sensitive in HTTP, so "get" is refused like the others.
    for (const char* method : {"POST", "PUT", "HEAD", "DELETE", "get"}) EXPECT_EQ(raw_request(method, genuine), 405) << method;
    EXPECT_EQ(raw_request("POST", "/favicon.ico"), 404);
    EXPECT_TRUE(pending());
    // The same forgeries through the URL scheme are refused without using up the attempt.
    auto forged = call("handle_auth_callback", {{"callback_url", "tavio://auth/callback?code=x&state=nope"}});
    EXPECT_EQ(forged.text,
              R"({"message":"This sign-in response could not be verified and was rejected for your security.","recoverable":false,"type":"auth"})");
    EXPECT_TRUE(pending());
    // No refused callback got as far as the identity service: the state is checked before a code
    // is exchanged.
    EXPECT_EQ(identity.token_requests("authorization_code"), 0);

    // The genuine redirect completes the sign-in.
    ASSERT_EQ(test::follow_sign_in(url), 200);
    ASSERT_TRUE(wait_for_event("auth:callback-received"));
    settle();
    EXPECT_TRUE(stored_session());

    // A second delivery of the same redirect finds no attempt any more.
    services::deep_link::dispatch_deep_link_url(*app, "tavio://auth/callback?code=code-1&state=" + query_value(url, "state"),
                                                "on_open_url");
    // The URL scheme has no caller to return an error to, so the refusal arrives as an event whose
    // payload is a JSON string. The message differs from the forged case above, where an attempt
    // was still pending and only its state did not match.
    EXPECT_EQ(wait_for_event("auth:cloud-link-failed"), R"("This sign-in link is no longer valid. Please sign in again.")");
}

TEST_F(LoopbackSignIn, ASecondSignInReplacesTheFirst) {
    ASSERT_TRUE(call("start_login", {{"entry", "SignIn"}}).ok);
    // Both attempts need the same port, so the first listener has to give it up before the second
    // can start.
    ASSERT_TRUE(call("start_login", {{"entry", "SignIn"}}).ok);
    const auto urls = opened();
    ASSERT_EQ(urls.size(), 2u);
    EXPECT_NE(query_value(urls[0], "state"), query_value(urls[1], "state"));
    const auto info = log.messages("INFO");
    EXPECT_NE(std::find(info.begin(), info.end(), "Local sign-in listener superseded by a newer attempt"), info.end());

    // The first page's redirect carries the old state: refused; the second one completes.
    EXPECT_EQ(test::follow_sign_in(urls[0]), 400);
    EXPECT_TRUE(pending());
    EXPECT_EQ(test::follow_sign_in(urls[1]), 200);
    ASSERT_TRUE(wait_for_event("auth:callback-received"));
    settle();
    EXPECT_TRUE(stored_session());
    EXPECT_EQ(identity.token_requests("authorization_code"), 1);
}

TEST_F(LoopbackSignIn, TokenEndpointFailuresStoreNothing) {
    // A well-formed answer whose tokens come from `iss` and carry these uses.
    auto foreign_answer = [&](const std::string& iss, const std::string& id_use, const std::string& access_use) {
        // Audience, expiry and subject are acceptable in each of these tokens, so a case that
        // changes just the issuer or one token_use is refused for that reason and not by another
        // check.
        const std::string common = R"("sub":"s","iss":")" + iss + R"(","exp":99999999999)";
        const auto id = test::FakeIdentity::token("{" + common + R"(,"email":"e","aud":")" +
                                                  services::identity::settings().client_id + R"(","token_use":")" +
                                                  id_use + "\"}");
        const auto access = test::FakeIdentity::token("{" + common + R"(,"token_use":")" + access_use + "\"}");
        return json{{"access_token", access}, {"id_token", id}, {"refresh_token", "r"}, {"expires_in", 60}}.dump();
    };
    // Each case pairs what the user is told with the more exact cause in the log. Several causes
    // share one message, so only the log line tells them apart. The body of (1 << 20) + 1 spaces
    // is one byte over 1 MiB and is logged with an unknown status, unlike the short "{", which is
    // logged with its 200.
    struct Case {
        test::Scripted answer;
        std::string event;
        std::string log;
    } cases[] = {
        {{.status = 400, .body = R"({"error":"invalid_grant"})"},
         "Your sign-in link expired or was already used. Please sign in again.",
         "Cognito token exchange returned status 400 (error=invalid_grant)"},
        {{.status = 500, .body = "<html>", .content_type = "text/html"},
         "Sign-in could not be completed. Please try again.",
         "Cognito token exchange returned status 500 (error=none)"},
        {{.status = 200, .body = "{"}, "The sign-in service returned an unexpected response. Please try again.",
         "Cognito token response could not be deserialized (status 200)"},
        {{.status = 200, .body = R"({"access_token":"a","refresh_token":"r","expires_in":60})"},
         "Sign-in completed but the session was incomplete. Please sign in again.",
         "Cognito token response omitted the id_token or the refresh_token"},
        {{.status = 200,
          .body = R"({"access_token":"a","id_token":")" + test::FakeIdentity::token(R"({"sub":"s","email":"e"})") +
                  R"(","refresh_token":null,"expires_in":60})"},
         "Sign-in completed but the session was incomplete. Please sign in again.",
         "Cognito token response omitted the id_token or the refresh_token"},
        {{.status = 200,
          .body = R"({"access_token":"","id_token":")" + test::FakeIdentity::token(R"({"sub":"s","email":"e"})") +
                  R"(","refresh_token":"r","expires_in":60})"},
         "Sign-in completed but the session was incomplete. Please sign in again.",
         "Cognito token response carried an empty access_token"},
        {{.status = 200,
          .body = R"({"access_token":"a","id_token":")" +
                  test::FakeIdentity::token(R"({"sub":"s","email":"e","aud":"someone-else","exp":99999999999})") +
                  R"(","refresh_token":"r","expires_in":60})"},
         "The sign-in service returned an unexpected response. Please try again.",
         "Cognito token response carried an unusable identity token: the identity token was issued for another client"},
        {{.status = 200, .body = std::string((1u << 20) + 1, ' ')},
         "The sign-in service returned an unexpected response. Please try again.",
         "Cognito token response could not be deserialized (status unknown)"},
        {{.status = 200, .body = foreign_answer("https://elsewhere.example", "id", "access")},
         "The sign-in service returned an unexpected response. Please try again.",
         "Cognito token response carried foreign tokens: the identity token was issued by another service"},
        {{.status = 200, .body = foreign_answer(identity.url(), "access", "access")},
         "The sign-in service returned an unexpected response. Please try again.",
         "Cognito token response carried foreign tokens: the identity token is not meant for use as one"},
        {{.status = 200, .body = foreign_answer(identity.url(), "id", "id")},
         "The sign-in service returned an unexpected response. Please try again.",
         "Cognito token response carried foreign tokens: the access token is not meant for use as one"},
    };
    for (const auto& c : cases) {
        // Clears the failure event of the previous case, which would otherwise end the wait below
        // before this case has run.
        take_events();
        // The scripted answer must be in place before the sign-in starts, since the exchange
        // follows the redirect without further help from the test.
        identity.server().once("POST", "/oauth2/token", c.answer);
        ASSERT_EQ(sign_in(), 200);
        // The payload is a JSON string, so dump() adds the quotes and escapes to the plain
        // message.
        EXPECT_EQ(wait_for_event("auth:cloud-link-failed"), json(c.event).dump()) << c.log;
        settle();
        EXPECT_FALSE(stored_session()) << c.log;
        EXPECT_FALSE(pending());
        // The cause is the last ERROR line but one, because one more ERROR line follows it for
        // each failed callback. With fewer than two lines the index wraps round and at() throws,
        // which fails the test.
        EXPECT_EQ(log.messages("ERROR").at(log.messages("ERROR").size() - 2), c.log);
    }
    EXPECT_EQ(registry().size(), 1u);
    EXPECT_EQ(open_id(), "default");
}

TEST_F(LoopbackSignIn, MigrateCopiesTheOpenLocalProfileIntoTheAccount) {
    auto account = call("create_account", {{"name", "Chequing"}, {"institution", "Bank"}, {"account_type", "chequing"},
                                           {"currency", "CAD"}, {"balance_cents", 12345}});
    ASSERT_TRUE(account.ok) << account.text;
    // Secrets must follow the data: the key is stored under "tavio" for the local profile and
    // looked for below under "tavio-" plus the new profile's id.
    store->put("tavio", "openai_api_key", "sk-local");
    ASSERT_EQ(sign_in({{"entry", "SignIn"}, {"intent", {{"kind", "Migrate"}, {"source_dataset_id", "default"}}}}), 200);
    EXPECT_EQ(wait_for_event("auth:callback-received"), R"({"kind":"Migrate","source_dataset_id":"default"})");
    settle();
    const auto list = registry();
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[1].linked_from, "default");
    EXPECT_EQ(open_id(), list[1].id);
    EXPECT_EQ(store->peek("tavio-" + list[1].id, "openai_api_key"), "sk-local");
    // The copy is read from its own database file and not through the app, so the count cannot
    // come from the local profile by mistake.
    auto copied = db::Connection::open(tmp.path() / "datasets" / list[1].id / "tavio.db", db::OpenFlags{true, false});
    ASSERT_TRUE(copied);
    EXPECT_EQ(copied->query_value<std::int64_t>("SELECT COUNT(*) FROM accounts WHERE name = 'Chequing'").value(), 1);
    // The local profile keeps its data.
    auto local = db::Connection::open(tmp.path() / "tavio.db", db::OpenFlags{true, false});
    EXPECT_EQ(local->query_value<std::int64_t>("SELECT COUNT(*) FROM accounts").value(), 1);
}

TEST_F(LoopbackSignIn, MigrateOfAProfileThatIsNoLongerOpenSignsOutAgain) {
    const std::string other = call("create_dataset").json()["id"];
    ASSERT_TRUE(call("start_login", {{"entry", "SignIn"}, {"intent", {{"kind", "Migrate"}, {"source_dataset_id", "default"}}}}).ok);
    // The switch has to fall between start_login and the redirect: the intent still names
    // "default" while another profile is open when the callback lands.
    ASSERT_TRUE(call("select_dataset", {{"dataset_id", other}}).ok);
    ASSERT_EQ(test::follow_sign_in(opened().back()), 200);
    EXPECT_EQ(wait_for_event("auth:cloud-link-failed"),
              R"("The profile you started migrating is no longer open. Please try again.")");
    settle();
    // The tokens were already obtained when the migration was refused, so the session has to be
    // removed again. The two profiles left are the local ones; no cloud profile stays behind.
    EXPECT_FALSE(stored_session());
    EXPECT_EQ(registry().size(), 2u);
    EXPECT_EQ(open_id(), other);
    const auto errors = log.messages("ERROR");
    EXPECT_NE(std::find(errors.begin(), errors.end(), "Auth callback rolled back: the cloud profile could not be activated"),
              errors.end());

    // Through the URL scheme a Migrate intent signs in as Login.
    take_events();
    // The source is now the profile that is open, so the check that failed above would pass. That
    // it still ends as Login comes from the route alone.
    ASSERT_TRUE(call("start_login", {{"entry", "SignIn"}, {"intent", {{"kind", "Migrate"}, {"source_dataset_id", other}}}}).ok);
    // Fetches the redirect without delivering it to the listener, so its genuine code and state
    // can be moved to the app's own URL scheme.
    const auto redirect = test::authorize_redirect(opened().back());
    ASSERT_TRUE(redirect);
    services::deep_link::dispatch_deep_link_url(*app, "tavio://auth/callback" + redirect->substr(redirect->find('?')),
                                                "on_open_url");
    EXPECT_EQ(wait_for_event("auth:callback-received"), R"({"kind":"Login"})");
    settle();
    const auto list = registry();
    ASSERT_EQ(list.size(), 3u);
    EXPECT_EQ(list[2].linked_from, std::nullopt);
    EXPECT_EQ(open_id(), list[2].id);
}

TEST_F(LoopbackSignIn, ListenerTimesOutAndAnOccupiedPortIsReported) {
    // Must be set before start_login, which starts the wait.
    listener->wait_limit = std::chrono::milliseconds(200);
    ASSERT_TRUE(call("start_login", {{"entry", "SignIn"}}).ok);
    // Up to 100 × 20 ms = 2 s, ten times the limit, so a slow machine does not fail the test; the
    // loop ends as soon as the attempt is gone.
    for (int i = 0; i < 100 && pending(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(pending());
    const auto info = log.messages("INFO");
    EXPECT_NE(std::find(info.begin(), info.end(), "Local sign-in listener timed out"), info.end());
    EXPECT_TRUE(port_is_free());

    services::auth_listener::stop(*app);
    // The test itself now listens on the port, so the app's own listener cannot bind it. After the
    // close below the same call works, which bears out the "recoverable":true of the refusal.
    const int holder = occupy_port();
    ASSERT_GE(holder, 0);
    auto refused = call("start_login", {{"entry", "SignIn"}});
    EXPECT_EQ(refused.text,
              R"({"message":"Could not start the local sign-in listener. Please try again.","recoverable":true,"type":"auth"})");
    EXPECT_FALSE(pending());
    ::close(holder);
    EXPECT_TRUE(call("start_login", {{"entry", "SignIn"}}).ok);

    // A browser that cannot be opened: the attempt is dropped.
    opener_failure = "no browser";
    auto no_browser = call("start_login", {{"entry", "SignIn"}});
    EXPECT_EQ(no_browser.text,
              R"({"message":"Could not open your browser to sign in. Please try again.","recoverable":true,"type":"auth"})");
    EXPECT_FALSE(pending());
}

TEST_F(LoopbackSignIn, TheListenerClosesWhenTheAttemptEndsWhateverEndsIt) {
    struct Case {
        std::string name;
        // Ends the attempt, given its redirect's query ("?code=...&state=..."); the event that
        // tells the end, if any.
        std::function<std::optional<std::string>(const std::string& query)> end;
    };
    // A case returns an event name only where the end comes later, as with the URL scheme. The
    // commands have ended the attempt by the time they return, so there is nothing to wait for.
    const Case cases[] = {
        {"sign-out",
         [&](const std::string&) -> std::optional<std::string> {
             EXPECT_TRUE(call("sign_out").ok);
             return std::nullopt;
         }},
        {"completed through the URL scheme",
         [&](const std::string& query) -> std::optional<std::string> {
             services::deep_link::dispatch_deep_link_url(*app, "tavio://auth/callback" + query, "on_open_url");
             return "auth:callback-received";
         }},
        {"completed through the command",
         [&](const std::string& query) -> std::optional<std::string> {
             auto done = call("handle_auth_callback", {{"callback_url", "tavio://auth/callback" + query}});
             EXPECT_TRUE(done.ok) << done.text;
             return std::nullopt;
         }},
        {"refused by the identity service",
         [&](const std::string& query) -> std::optional<std::string> {
             const std::string state = query_value(query, "state");
             auto refused = call("handle_auth_callback",
                                 {{"callback_url", "tavio://auth/callback?error=access_denied&state=" + state}});
             EXPECT_FALSE(refused.ok);
             return std::nullopt;
         }},
    };
    // The log keeps growing during the test, so the total is compared with a running count: 1 to 4
    // for the cases and 5 for the browser that would not open. A listener that closed twice, or
    // for another logged reason, would break the sequence.
    auto closed_lines = [&] {
        const auto info = log.messages("INFO");
        return std::count(info.begin(), info.end(), std::string("Local sign-in listener closed: its sign-in attempt ended"));
    };
    std::ptrdiff_t closed = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        take_events();
        ASSERT_TRUE(call("start_login", {{"entry", "SignIn"}}).ok);
        // Shows that the port was really held first; without this, finding it free afterwards
        // would prove nothing.
        ASSERT_FALSE(port_is_free_now());
        const auto redirect = test::authorize_redirect(opened().back());
        ASSERT_TRUE(redirect);
        const std::string query = redirect->substr(redirect->find('?'));
        if (auto event = c.end(query)) {
            ASSERT_TRUE(wait_for_event(*event));
        }
        settle();
        EXPECT_FALSE(pending());
        EXPECT_TRUE(port_is_free_now());
        // A late callback finds nothing listening, so no page says that it signed in.
        EXPECT_EQ(test::browser_get(std::string(kCallback) + query), std::nullopt);
        EXPECT_EQ(closed_lines(), ++closed);
        // Puts the app back to signed out for the next case. No attempt is pending here, so it
        // must not add a closing line, or the next count would be one too high.
        EXPECT_TRUE(call("sign_out").ok);
    }

    // A browser that would not open ends the attempt too.
    opener_failure = "no browser";
    EXPECT_FALSE(call("start_login", {{"entry", "SignIn"}}).ok);
    EXPECT_FALSE(pending());
    EXPECT_TRUE(port_is_free_now());
    EXPECT_EQ(closed_lines(), ++closed);
}

TEST_F(LoopbackSignIn, ACallbackWithNoAttemptPendingSignsNothingInAndPagesSendNoReferrer) {
    ASSERT_TRUE(call("start_login", {{"entry", "SignIn"}}).ok);
    const std::string state = query_value(opened().back(), "state");
    // Every page the listener sends keeps its address (which holds the code) from the next site.
    for (const std::string target : {"/favicon.ico", "/callback?code=x&state=forged"}) {
        const auto head = answer_head(target);
        EXPECT_NE(head.find("\r\nReferrer-Policy: no-referrer\r\n"), std::string::npos) << head;
    }
    // The attempt is gone while its wait still runs (the moment before the port closes): the
    // callback is refused, not answered "Sign-in complete".
    sign_in::discard_pending_attempt(*app);
    const auto head = answer_head("/callback?code=x&state=" + state);
    EXPECT_TRUE(head.starts_with("HTTP/1.1 400 ")) << head;
    EXPECT_NE(head.find("\r\nReferrer-Policy: no-referrer\r\n"), std::string::npos) << head;
    settle();
    EXPECT_FALSE(stored_session());
    EXPECT_EQ(identity.token_requests("authorization_code"), 0);

    // The success page carries the policy too.
    ASSERT_TRUE(call("start_login", {{"entry", "SignIn"}}).ok);
    const auto redirect = test::authorize_redirect(opened().back());
    ASSERT_TRUE(redirect);
    // Cuts off scheme, host and port, leaving the path and query that a request line needs,
    // "/callback?code=...".
    const auto done = answer_head(redirect->substr(std::string("http://127.0.0.1:52847").size()));
    EXPECT_TRUE(done.starts_with("HTTP/1.1 200 ")) << done;
    EXPECT_NE(done.find("\r\nReferrer-Policy: no-referrer\r\n"), std::string::npos) << done;
    // Waits for the sign-in this redirect set off, so that it is not still running when the
    // fixture is torn down.
    ASSERT_TRUE(wait_for_event("auth:callback-received"));
    settle();
}
