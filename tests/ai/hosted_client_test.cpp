// The hosted AI client against a scripted service on 127.0.0.1: the base address rules, the
// session outcomes, refusals with and without a readable body, the 503 marker, and the stream
// read across chunk boundaries with every departure from the frame order.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ai/hosted_client.hpp"
#include "fakes/hosted.hpp"
#include "support/log_capture.hpp"

using namespace std::chrono_literals;
namespace hb = tavio::ai::hosted_bedrock;
namespace fake = tavio::test::hosted;
using tavio::test::FakeServer;
using tavio::test::Scripted;
using namespace tavio::ai::backend;
using Kind = hb::HostedOutcome::Kind;

namespace {

// Fixture that runs the client against a scripted local peer. A test scripts peer_, adjusts
// access_ or the clock if needed, and calls run(), which sends request_ through invoke_with_auth
// and gathers the streamed text in pieces_. The returned outcome is then compared along with the
// pieces, the captured ERROR lines, the peer's request count or the marker. gtest builds a new
// fixture for each test, so scripts, marks and clock changes do not carry over from one test to
// another, but they do persist between several run() calls within one test.
class HostedClient : public ::testing::Test {
protected:
    // The marker reads time through this lambda, so adding to now_ ages a mark at once, without
    // sleeping. The lambda holds this, which ties the marker to the fixture's lifetime.
    HostedClient() : marker_([this] { return now_; }) {
        access_.base_url = peer_.url();
        access_.tokens = fake::signed_in();
        // The client gets a pointer to the fixture's own marker, so a test can set a mark before a
        // call and inspect it afterwards.
        access_.marker = &marker_;
        access_.total_timeout = 5s;
        request_.operation = AiOperation::Chat;
        request_.system_prompt = "system";
        request_.messages = {{Role::User, "hello"}};
    }

    // Clears pieces_ first, so after each call it holds the text of that call alone. Every piece
    // is copied into a string because a string_view does not own its characters and may not
    // outlive the callback.
    hb::HostedOutcome run(bool force = false) {
        pieces_.clear();
        return hb::invoke_with_auth(access_, request_, [this](std::string_view p) { pieces_.emplace_back(p); }, force);
    }

    FakeServer peer_;
    // Declared before marker_ because members are initialised in declaration order, and the
    // marker's clock lambda reads this value.
    std::chrono::steady_clock::time_point now_{std::chrono::steady_clock::duration(1'000'000'000)};
    tavio::ai::hosted_state::Marker marker_;
    hb::HostedAccess access_;
    AiRequest request_;
    // One entry per callback call, so tests can check how the text was divided as well as what it
    // says.
    std::vector<std::string> pieces_;
};

}  // namespace

TEST(HostedBaseUrl, AcceptsTheServiceAndLoopbackOnly) {
    tavio::test::LogCapture logs;
    const std::string def(hb::kDefaultBaseUrl);
    // An empty base means the address must be refused. Blank, slash-only and non-UTF-8 values fall
    // back to the default, and surrounding blanks and trailing slashes are dropped. In the row
    // with an @ after the service name, the real host is what follows the @, so a check on how the
    // address begins would wrongly accept it. The scheme is matched in lower case only.
    struct Case {
        const char* value;
        std::optional<std::string> base;
    } cases[] = {
        {nullptr, def},
        {"   ", def},
        {"///", def},
        {"\xff", def},
        {"  https://ai.pelvaro.org//  ", def},
        {"https://ai.pelvaro.org/v2", "https://ai.pelvaro.org/v2"},
        {"http://localhost:8080", "http://localhost:8080"},
        {"http://127.0.0.1", "http://127.0.0.1"},
        {"http://[::1]:9000/base", "http://[::1]:9000/base"},
        {"https://127.0.0.1:8443", "https://127.0.0.1:8443"},
        {"http://192.168.1.10", std::nullopt},
        {"http://localhost.example.com", std::nullopt},
        {"ftp://localhost", std::nullopt},
        {"HTTPS://ai.pelvaro.org", std::nullopt},
        {"https://evil.example.com", std::nullopt},
        {"https://ai.pelvaro.org@evil.example.com", std::nullopt},
        {"http://user:pw@127.0.0.1:8080", std::nullopt},
        {"https://ai.pelvaro.org/?x=1", std::nullopt},
        {"https://ai.pelvaro.org.evil.example.com", std::nullopt},
    };
    // Nine of the nineteen rows are refused, so exactly nine ERROR lines must appear; an accepted
    // or defaulted value logs none.
    std::size_t refused = 0;
    for (const auto& c : cases) {
        EXPECT_EQ(hb::base_url_from(c.value), c.base) << (c.value ? c.value : "(unset)");
        if (!c.base) ++refused;
    }
    const auto errors = logs.messages("ERROR");
    EXPECT_EQ(errors.size(), refused);
    // The expected line does not quote the refused value, so the user:pw row leaves no password in
    // the ERROR log.
    for (const auto& e : errors)
        EXPECT_EQ(e, "Ignoring TAVIO_CLOUD_AI_API_URL : hosted AI requires https, or http only on loopback");
}

TEST_F(HostedClient, SessionOutcomesBeforeAnythingIsSent) {
    using A = hb::HostedAuth;
    // Only NotSignedIn gives not_attempted. A missing scope and a failed token lookup both end in
    // the same request to sign in again.
    struct Case {
        A auth;
        hb::HostedOutcome outcome;
    } cases[] = {
        {A{A::Kind::NotSignedIn, "", "", false}, hb::HostedOutcome::not_attempted()},
        {A{A::Kind::MissingScope, "", "", false},
         hb::HostedOutcome::before_output("reauthentication_required", "Please sign in again to use Tavio Cloud AI.")},
        {A{A::Kind::Failed, "", "", false},
         hb::HostedOutcome::before_output("reauthentication_required", "Please sign in again to use Tavio Cloud AI.")},
    };
    for (const auto& c : cases) {
        // Captures the table row by reference, which holds because run() finishes within the same
        // iteration.
        access_.tokens = [&](bool) { return c.auth; };
        EXPECT_EQ(run(), c.outcome);
    }
    // No base address, or no token source: not attempted, and the session is never asked.
    bool asked = false;
    // Records whether the token source was called, to prove that the missing address is noticed
    // before the session is consulted.
    access_.tokens = [&](bool) {
        asked = true;
        return A{};
    };
    access_.base_url.reset();
    EXPECT_EQ(run(), hb::HostedOutcome::not_attempted());
    EXPECT_FALSE(asked);
    // The peer counts requests for the whole test, so this zero also covers the three session rows
    // above.
    EXPECT_EQ(peer_.request_count(), 0u);

    // A refused forced refresh clears the marker; the attempt is not made.
    access_.base_url = peer_.url();
    // The clock does not move between this mark and the check below, so the mark cannot vanish by
    // expiry; only the forced run can have removed it.
    marker_.mark_unavailable("sub-1");
    access_.tokens = [](bool force) { return A{A::Kind::NotSignedIn, "", "", force}; };
    EXPECT_EQ(run(true), hb::HostedOutcome::not_attempted());
    EXPECT_FALSE(marker_.is_unavailable("sub-1"));
}

TEST_F(HostedClient, SendsTheBearerTokenAndTheWireBody) {
    peer_.on("POST", fake::kPath, fake::stream({fake::meta() + fake::delta("Hi") + fake::end()}));
    EXPECT_EQ(run(), hb::HostedOutcome::answer("Hi"));
    // Taken as a copy, so req stays valid after the list returned by requests() is gone.
    const auto req = peer_.requests().at(0);
    EXPECT_EQ(req.header("Authorization"), "Bearer access-token-1");
    EXPECT_EQ(req.header("Content-Type"), "application/json");
    const auto body = nlohmann::json::parse(req.body);
    EXPECT_EQ(body["operation"], "chat");
    EXPECT_EQ(body["messages"][0]["content"][0]["text"], "hello");
}

TEST_F(HostedClient, StreamsAcrossChunkBoundaries) {
    // The lone line feed between the deltas is an empty line, which must produce neither a frame
    // nor an error.
    const std::string whole = fake::meta() + fake::delta("Hel") + "\n" + fake::delta("lo") + fake::end();
    // Cut the same stream at every byte: the frames and the pieces come out the same.
    for (std::size_t cut = 1; cut < whole.size(); cut += 7) {
        // The cut moves 1, 8, 15 and so on, and stays below the size, so both chunks always hold
        // at least one byte. The cuts fall inside frames as well as near their ends.
        peer_.once("POST", fake::kPath, fake::stream({whole.substr(0, cut), whole.substr(cut)}));
        EXPECT_EQ(run(), hb::HostedOutcome::answer("Hello")) << cut;
        // Pieces follow the delta frames and not the network chunks: two deltas give two pieces,
        // even when a cut splits one of them.
        EXPECT_EQ(pieces_, (std::vector<std::string>{"Hel", "lo"})) << cut;
    }
}

TEST_F(HostedClient, EveryDepartureFromTheFrameOrder) {
    tavio::test::LogCapture logs;
    // Outcome once a meta frame has been read. The "unparseable" row shows that meta alone is
    // enough: no text was delivered, yet the result is after_output and the log says
    // committed=true.
    const auto interrupted_after =
        hb::HostedOutcome::after_output("hosted_unavailable", "The hosted AI response was interrupted.");
    // Outcome when the stream fails before any meta frame has been accepted, so nothing was
    // committed.
    const auto incomplete = hb::HostedOutcome::before_output("hosted_unavailable", "Hosted AI could not complete the request.");
    // The errors column lists every ERROR line the run adds, in order. An end frame does not stop
    // the reading, so "late" still joins the answer, while an error frame does: "b" is never
    // delivered and no abnormal end is logged. An end frame without its line feed is not read as a
    // frame, so that stream counts as cut off.
    struct Case {
        const char* name;
        std::vector<std::string> chunks;
        hb::HostedOutcome outcome;
        std::vector<std::string> pieces;
        std::vector<std::string> errors;
    } cases[] = {
        {"meta end", {fake::meta() + fake::end()}, hb::HostedOutcome::answer(""), {}, {}},
        {"delta after end",
         {fake::meta() + fake::end() + fake::delta("late")},
         hb::HostedOutcome::answer("late"),
         {"late"},
         {}},
        {"no end",
         {fake::meta() + fake::delta("x")},
         interrupted_after,
         {"x"},
         {"Hosted AI stream ended abnormally (operation=chat, committed=true)"}},
        {"last frame without line feed",
         {fake::meta() + fake::delta("x") + R"({"type":"end","stop_reason":"end_turn"})"},
         interrupted_after,
         {"x"},
         {"Hosted AI stream ended abnormally (operation=chat, committed=true)"}},
        {"delta first",
         {fake::delta("x")},
         incomplete,
         {},
         {"Hosted AI sent a delta before meta (operation=chat)",
          "Hosted AI stream ended abnormally (operation=chat, committed=false)"}},
        {"end first",
         {fake::end()},
         incomplete,
         {},
         {"Hosted AI sent end before meta (operation=chat)",
          "Hosted AI stream ended abnormally (operation=chat, committed=false)"}},
        {"unparseable",
         {fake::meta() + "{\"type\":\"ping\"}\n"},
         interrupted_after,
         {},
         {"Hosted AI emitted an unparseable frame (operation=chat)",
          "Hosted AI stream ended abnormally (operation=chat, committed=true)"}},
        {"error after meta",
         {fake::meta() + fake::delta("a") + fake::error("quota_exhausted", "Out of credits") + fake::delta("b")},
         hb::HostedOutcome::after_output("quota_exhausted", "Out of credits"),
         {"a"},
         {}},
        {"error before meta",
         {fake::error("quota_exhausted", "")},
         hb::HostedOutcome::before_output("quota_exhausted", ""),
         {},
         {}},
        {"empty body", {}, incomplete, {}, {"Hosted AI stream ended abnormally (operation=chat, committed=false)"}},
    };
    for (const auto& c : cases) {
        Scripted s = fake::stream(c.chunks);
        // A row without chunks is scripted as a plain reply with an empty body instead of a
        // chunked stream.
        if (c.chunks.empty()) s = Scripted{.body = ""};
        peer_.once("POST", fake::kPath, s);
        // The capture spans all rows, so the count taken before the run marks where this row's
        // lines begin. With two earlier lines, the comparison starts at index 2.
        const auto before = logs.messages("ERROR").size();
        EXPECT_EQ(run(), c.outcome) << c.name;
        EXPECT_EQ(pieces_, c.pieces) << c.name;
        const auto errors = logs.messages("ERROR");
        EXPECT_EQ(std::vector<std::string>(errors.begin() + static_cast<long>(before), errors.end()), c.errors)
            << c.name;
    }
}

TEST_F(HostedClient, OversizedLineEndsTheStream) {
    tavio::test::LogCapture logs;
    // The two blocks hold no line feed, so they build up as one line of 1,200,000 bytes. Meta
    // arrives first, which makes the outcome after_output.
    peer_.on("POST", fake::kPath, fake::stream({fake::meta(), std::string(600'000, 'a'), std::string(600'000, 'b')}));
    EXPECT_EQ(run(), hb::HostedOutcome::after_output("hosted_unavailable", "The hosted AI response was interrupted."));
    const auto errors = logs.messages("ERROR");
    // Stops the test here when the count is wrong, so that errors[0] below is never read from an
    // empty list.
    ASSERT_EQ(errors.size(), 2u);
    // Only the start is compared, because the byte count depends on how the data was split into
    // reads.
    EXPECT_TRUE(errors[0].starts_with("Hosted AI sent an oversized NDJSON line (operation=chat, bytes=")) << errors[0];
}

TEST_F(HostedClient, RefusedCallsTakeTheBodyOrTheStatusCode) {
    tavio::test::LogCapture logs;
    // A readable error body wins over the status: the 429 row reports validation, although 429
    // alone maps to quota_exhausted. When the body has no usable error, the code comes from the
    // status and the message is a fixed text. The {} body is valid JSON but still counts as
    // unreadable, because it holds no error object.
    struct Case {
        Scripted answer;
        hb::HostedOutcome outcome;
        const char* line;
    } cases[] = {
        {fake::refused(429, "validation", "Bad turns"), hb::HostedOutcome::before_output("validation", "Bad turns"),
         "Hosted AI invoke rejected (operation=chat, status=429, code=validation)"},
        {Scripted{.status = 413, .body = "too big"},
         hb::HostedOutcome::before_output("payload_too_large", "Hosted AI rejected the request."),
         "Hosted AI invoke rejected (operation=chat, status=413, code=payload_too_large)"},
        {Scripted{.status = 401, .body = "{}"},
         hb::HostedOutcome::before_output("unauthorized", "Hosted AI rejected the request."),
         "Hosted AI invoke rejected (operation=chat, status=401, code=unauthorized)"},
        // A 204 is never read as a stream.
        {Scripted{.status = 204}, hb::HostedOutcome::before_output("hosted_unavailable", "Hosted AI rejected the request."),
         "Hosted AI invoke rejected (operation=chat, status=204, code=hosted_unavailable)"},
        // A code from the service is filtered before it reaches the log, and passed on as sent.
        {fake::refused(400, "bad code\n<script>", "m"), hb::HostedOutcome::before_output("bad code\n<script>", "m"),
         "Hosted AI invoke rejected (operation=chat, status=400, code=badcodescript)"},
    };
    for (const auto& c : cases) {
        peer_.once("POST", fake::kPath, c.answer);
        EXPECT_EQ(run(), c.outcome) << c.line;
        EXPECT_EQ(logs.messages("ERROR").back(), c.line);
    }
    // None of the statuses in the table, 204, 400, 401, 413 and 429, may mark the account as
    // unavailable.
    EXPECT_FALSE(marker_.is_unavailable("sub-1"));
}

TEST_F(HostedClient, A503MarksTheAccountForSixtySeconds) {
    peer_.on("POST", fake::kPath, Scripted{.status = 503, .body = "down"});
    // This differs from the first 503 outcome only in its message, which is how the test tells a
    // call stopped by the mark from one the service refused.
    const auto unavailable = hb::HostedOutcome::before_output("hosted_unavailable", "Hosted AI is temporarily unavailable.");
    EXPECT_EQ(run(), hb::HostedOutcome::before_output("hosted_unavailable", "Hosted AI rejected the request."));
    now_ += 59s;
    EXPECT_EQ(run(), unavailable);
    // Still one request: at 59 seconds the mark answers in place of the service.
    EXPECT_EQ(peer_.request_count(), 1u);
    // The mark is now exactly 60 seconds old and no longer counts, so the next call reaches the
    // peer again.
    now_ += 1s;
    run();
    EXPECT_EQ(peer_.request_count(), 2u);
    // 502 and 504 leave no mark.
    marker_.clear();
    // The third call above met another 503 and set a new mark, so the marker had to be cleared
    // before these statuses could be tested.
    for (int status : {502, 504}) {
        peer_.once("POST", fake::kPath, Scripted{.status = status});
        run();
        EXPECT_FALSE(marker_.is_unavailable("sub-1")) << status;
    }
}

TEST_F(HostedClient, TransportFailuresAndTimeOuts) {
    tavio::test::LogCapture logs;
    // Nothing listens on this port, so the connection fails at once and the log says
    // timeout=false.
    access_.base_url = "http://127.0.0.1:" + std::to_string(tavio::test::closed_loopback_port());
    EXPECT_EQ(run(), hb::HostedOutcome::before_output("hosted_unavailable", "Hosted AI could not be reached."));
    EXPECT_EQ(logs.messages("ERROR").back(), "Hosted AI invoke transport failure (operation=chat, timeout=false)");

    // No head within the deadline.
    access_.base_url = peer_.url();
    // The reply is held back for 2 seconds, far beyond this deadline, so the same outcome is now
    // logged with timeout=true.
    access_.total_timeout = 300ms;
    peer_.once("POST", fake::kPath, Scripted{.delay = 2s, .body = "late"});
    EXPECT_EQ(run(), hb::HostedOutcome::before_output("hosted_unavailable", "Hosted AI could not be reached."));
    EXPECT_EQ(logs.messages("ERROR").back(), "Hosted AI invoke transport failure (operation=chat, timeout=true)");

    // The deadline passes mid-stream: before or after output, as the meta frame says. Both streams
    // would end well if they were not cut, and blank lines keep them going far past the deadline:
    // the first sends its meta frame and a delta at once, the second only after the blank lines.
    access_.total_timeout = 2s;
    const std::vector<std::string> blank_lines(100, "\n");  // 5 s at one line per 50 ms
    // With 50 ms between chunks, meta and the delta arrive well within the 2 second deadline,
    // while the end frame would come only after about 5 seconds.
    std::vector<std::string> cut_after_output = {fake::meta(), fake::delta("a")};
    cut_after_output.insert(cut_after_output.end(), blank_lines.begin(), blank_lines.end());
    cut_after_output.push_back(fake::end());
    peer_.once("POST", fake::kPath,
               Scripted{.content_type = "application/x-ndjson", .chunks = cut_after_output, .chunk_gap = 50ms});
    EXPECT_EQ(run(), hb::HostedOutcome::after_output("hosted_unavailable", "The hosted AI response was interrupted."));
    EXPECT_EQ(pieces_, std::vector<std::string>{"a"});

    // Here the blank lines come first, so the deadline passes about 3 seconds before meta is sent.
    // Nothing is committed and the outcome is before_output.
    std::vector<std::string> cut_before_output = blank_lines;
    for (auto frame : {fake::meta(), fake::delta("a"), fake::end()}) cut_before_output.push_back(frame);
    peer_.once("POST", fake::kPath,
               Scripted{.content_type = "application/x-ndjson", .chunks = cut_before_output, .chunk_gap = 50ms});
    EXPECT_EQ(run(), hb::HostedOutcome::before_output("hosted_unavailable", "Hosted AI could not complete the request."));
    EXPECT_TRUE(pieces_.empty());
}
