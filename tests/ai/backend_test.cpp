// The request path with the three fakes: the attachment rule, routing between the hosted
// service and the own providers with its log line, the one retry with a forced refresh, the
// own-provider errors and the Bedrock message shape.
#include <gtest/gtest.h>

#include <variant>

#include <nlohmann/json.hpp>

#include "ai/backend.hpp"
#include "ai/provider.hpp"
#include "fakes/bedrock.hpp"
#include "fakes/hosted.hpp"
#include "fakes/openai.hpp"
#include "support/log_capture.hpp"

using namespace std::chrono_literals;
namespace hb = tavio::ai::hosted_bedrock;
namespace fake = tavio::test::hosted;
using tavio::AppError;
using tavio::test::FakeServer;
using tavio::test::Scripted;
using namespace tavio::ai::backend;
using tavio::ai::AiProvider;

namespace {

// Fixture that runs invoke() against fakes for the hosted service, OpenAI and Bedrock. Tests steer
// it through signed_in_, the scripted replies and the provider passed to run(), then read the
// result, pieces_, routes(), refreshes_ and the request counts.
class RequestPath : public ::testing::Test {
protected:
    RequestPath() {
        access_.base_url = hosted_.url();
        // Runs when invoke() asks for a session, not when the fixture is built, so a test may set
        // signed_in_ afterwards. A forced call is counted and yields token-2 instead of token-1,
        // so the Authorization header shows which session a request used.
        access_.tokens = [this](bool force) {
            refreshes_ += force ? 1 : 0;
            if (!signed_in_) return hb::HostedAuth{};
            return hb::HostedAuth{hb::HostedAuth::Kind::Authorized, force ? "token-2" : "token-1", "sub-1", false};
        };
        access_.marker = &marker_;
        access_.total_timeout = 5s;
        tavio::test::openai::serve(openai_peer_, "sk-test", "From OpenAI");
        // The whole answer and the streamed pieces carry different texts, so a result shows which
        // Bedrock call was made: "From Bedrock" for the plain one, "Streamed" for the joined
        // pieces.
        tavio::test::bedrock::serve(bedrock_peer_, "From Bedrock", {"Str", "eamed"});
    }

    std::shared_ptr<const AiProvider> openai() {
        return std::make_shared<const AiProvider>(
            AiProvider{tavio::ai::OpenAiProvider{tavio::test::openai::client_for(openai_peer_, "sk-test")}});
    }
    std::shared_ptr<const AiProvider> bedrock() {
        return std::make_shared<const AiProvider>(
            AiProvider{tavio::ai::BedrockProvider{tavio::test::bedrock::client_for(bedrock_peer_)}});
    }

    static AiRequest request(AiOperation op, std::optional<AiAttachment> attachment = std::nullopt) {
        AiRequest r;
        r.operation = op;
        r.system_prompt = "You are helpful.";
        r.messages = {{Role::User, "Hello"}};
        r.attachment = std::move(attachment);
        return r;
    }

    // Clears pieces_ first, so afterwards it holds the output of this run alone. A null provider
    // stands for a user with no provider of their own.
    tavio::Result<std::string> run(AiRequest r, std::shared_ptr<const AiProvider> provider) {
        pieces_.clear();
        return invoke(access_, std::move(r), std::move(provider), [this](std::string_view p) { pieces_.emplace_back(p); });
    }

    // Returns the backend's INFO messages in log order, for all runs so far in the test. The
    // prefix "INFO tavio_lib::ai::backend: " is 29 characters long, hence the substr; the two must
    // change together.
    std::vector<std::string> routes() const {
        std::vector<std::string> out;
        for (const auto& l : logs_.lines())
            if (l.starts_with("INFO tavio_lib::ai::backend: ")) out.push_back(l.substr(29));
        return out;
    }

    tavio::test::LogCapture logs_;
    FakeServer hosted_, openai_peer_, bedrock_peer_;
    // access_ keeps the address of marker_, so marker_ is declared first and destroyed after it.
    tavio::ai::hosted_state::Marker marker_;
    hb::HostedAccess access_;
    bool signed_in_ = false;
    int refreshes_ = 0;
    std::vector<std::string> pieces_;
};

AiAttachment png() { return {AttachmentKind::of_image(ImageFormat::Png), "\x89PNG"}; }
AiAttachment doc(DocumentFormat f) { return {AttachmentKind::of_document(f), "bytes"}; }

}  // namespace

// A refused pair is checked twice: accepts() must say no, and invoke() must refuse the attachment
// itself. Accepted pairs go through accepts() only, which is why the request counts below can be
// zero.
TEST_F(RequestPath, AttachmentsEachOperationTakes) {
    struct Case {
        AiOperation op;
        AiAttachment attachment;
        bool accepted;
    } cases[] = {
        {AiOperation::Chat, doc(DocumentFormat::Xlsx), true},
        {AiOperation::Chat, png(), true},
        {AiOperation::StatementImport, doc(DocumentFormat::Pdf), true},
        {AiOperation::StatementImport, png(), true},
        {AiOperation::StatementImport, doc(DocumentFormat::Csv), false},
        {AiOperation::ProjectAdvice, png(), false},
        {AiOperation::TrendsInsight, doc(DocumentFormat::Txt), false},
    };
    signed_in_ = true;
    for (const auto& c : cases) {
        EXPECT_EQ(accepts(c.op, c.attachment.kind), c.accepted);
        if (c.accepted) continue;
        auto r = run(request(c.op, c.attachment), bedrock());
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), AppError::ai_service(fmt::format("That attachment is not accepted for {}.",
                                                              operation_name(c.op)),
                                                  false));
    }
    // Nothing was sent anywhere.
    EXPECT_EQ(hosted_.request_count() + bedrock_peer_.request_count(), 0u);
    EXPECT_TRUE(routes().empty());
}

// Signed out, the hosted service is skipped and the operation decides whether the given provider
// will do. OpenAI is turned down for chat and statement import but serves trends insight. A
// provider that does not serve the operation gives the same error as having none.
TEST_F(RequestPath, NotSignedInUsesTheOwnProviderItServes) {
    EXPECT_EQ(run(request(AiOperation::Chat), nullptr).error(), AppError::not_configured());
    EXPECT_EQ(run(request(AiOperation::Chat), openai()).error(), AppError::not_configured());
    EXPECT_EQ(run(request(AiOperation::StatementImport), openai()).error(), AppError::not_configured());
    EXPECT_TRUE(routes().empty());
    EXPECT_EQ(openai_peer_.request_count(), 0u);

    EXPECT_EQ(run(request(AiOperation::TrendsInsight), openai()), "From OpenAI");
    EXPECT_TRUE(pieces_.empty());  // OpenAI answers whole
    // Chat over Bedrock streams and the result is the pieces joined; project advice below takes
    // the whole answer instead.
    EXPECT_EQ(run(request(AiOperation::Chat), bedrock()), "Streamed");
    EXPECT_EQ(pieces_, (std::vector<std::string>{"Str", "eamed"}));
    EXPECT_EQ(run(request(AiOperation::ProjectAdvice), bedrock()), "From Bedrock");
    EXPECT_EQ(routes(), (std::vector<std::string>{"AI invocation routed (operation=trends_insight, provider=byo_openai)",
                                                  "AI invocation routed (operation=chat, provider=byo_bedrock)",
                                                  "AI invocation routed (operation=project_advice, provider=byo_bedrock)"}));
    EXPECT_EQ(hosted_.request_count(), 0u);
}

TEST_F(RequestPath, HostedAnswersFirstWhenSignedIn) {
    signed_in_ = true;
    hosted_.on("POST", fake::kPath, fake::stream({fake::meta() + fake::delta("From "), fake::delta("cloud") + fake::end()}));
    EXPECT_EQ(run(request(AiOperation::Chat), bedrock()), "From cloud");
    EXPECT_EQ(pieces_, (std::vector<std::string>{"From ", "cloud"}));
    EXPECT_EQ(routes(), std::vector<std::string>{"AI invocation routed (operation=chat, provider=hosted)"});
    EXPECT_EQ(bedrock_peer_.request_count(), 0u);
}

// Before text has reached the caller, the error code decides. quota_exhausted and
// hosted_unavailable move on to Bedrock when there is one; validation and payload_too_large go
// back to the caller even though Bedrock could answer. With no own provider the hosted error
// itself is the result.
TEST_F(RequestPath, HostedFailuresBeforeOutputRouteByCode) {
    signed_in_ = true;
    // A string in result means success with that text, an AppError means failure with that error.
    struct Case {
        const char* name;
        Scripted hosted;
        bool with_bedrock;
        std::variant<std::string, AppError> result;
    } cases[] = {
        {"quota, Bedrock present", fake::refused(429, "quota_exhausted", "No credits"), true, "From Bedrock"},
        {"quota, no own provider", fake::refused(429, "quota_exhausted", "No credits"), false,
         AppError::hosted_ai("quota_exhausted", "No credits", true)},
        {"validation is reported", fake::refused(400, "validation", "Bad"), true,
         AppError::hosted_ai("validation", "Bad", false)},
        {"payload too large is reported", Scripted{.status = 413}, true,
         AppError::hosted_ai("payload_too_large", "Hosted AI rejected the request.", false)},
        {"error frame before meta falls back", fake::stream({fake::error("hosted_unavailable", "busy")}), true,
         "From Bedrock"},
    };
    for (const auto& c : cases) {
        hosted_.once("POST", fake::kPath, c.hosted);
        const auto r = run(request(AiOperation::ProjectAdvice), c.with_bedrock ? bedrock() : nullptr);
        if (const auto* text = std::get_if<std::string>(&c.result)) {
            ASSERT_TRUE(r) << c.name << ": " << r.error().to_string();
            EXPECT_EQ(*r, *text) << c.name;
        } else {
            ASSERT_FALSE(r) << c.name;
            EXPECT_EQ(r.error(), std::get<AppError>(c.result)) << c.name;
        }
    }
}

// The first attempt gets 401, the token source is called again with force, and the second attempt
// is sent with token-2. The later runs show that a second 401 ends the retrying and then falls
// back.
TEST_F(RequestPath, UnauthorizedRetriesOnceWithARefreshedSession) {
    signed_in_ = true;
    // Replies set with once() are handed out in the order they were queued, so these two lines
    // script the first and the second attempt.
    hosted_.once("POST", fake::kPath, fake::refused(401, "unauthorized", "Expired"));
    hosted_.once("POST", fake::kPath, fake::stream({fake::meta() + fake::delta("ok") + fake::end()}));
    EXPECT_EQ(run(request(AiOperation::Chat), nullptr), "ok");
    EXPECT_EQ(refreshes_, 1);
    const auto sent = hosted_.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[1].header("Authorization"), "Bearer token-2");
    // A fresh request identifier for the repeated attempt.
    EXPECT_NE(nlohmann::json::parse(sent[0].body)["client_request_id"],
              nlohmann::json::parse(sent[1].body)["client_request_id"]);

    // Unauthorized twice: the second falls back; with no own provider, the hosted error.
    hosted_.once("POST", fake::kPath, fake::refused(401, "unauthorized", "Expired"));
    // The two messages differ, so the result shows which error is kept: that of the second
    // attempt.
    hosted_.once("POST", fake::kPath, fake::refused(401, "unauthorized", "Still expired"));
    EXPECT_EQ(run(request(AiOperation::Chat), nullptr).error(), AppError::hosted_ai("unauthorized", "Still expired", true));
    hosted_.once("POST", fake::kPath, fake::refused(401, "unauthorized", "Expired"));
    hosted_.once("POST", fake::kPath, fake::refused(401, "unauthorized", "Still expired"));
    EXPECT_EQ(run(request(AiOperation::TrendsInsight), openai()), "From OpenAI");
    // Three runs of two attempts each make six requests; a third attempt in one of them would
    // raise the count.
    EXPECT_EQ(hosted_.request_count(), 6u);
}

// Once text has reached the caller, a switch to Bedrock would append a second answer to half of
// the first. So the failure is returned although a provider is available and the same code,
// hosted_unavailable, falls back when it comes before output.
TEST_F(RequestPath, FailureAfterOutputIsNeverFallenBackFrom) {
    signed_in_ = true;
    // The stream stops after two deltas with no end frame, which counts as interrupted. Both
    // deltas share a chunk and still arrive as two pieces.
    hosted_.on("POST", fake::kPath, fake::stream({fake::meta() + fake::delta("a") + fake::delta("b")}));
    EXPECT_EQ(run(request(AiOperation::Chat), bedrock()).error(),
              AppError::hosted_ai("hosted_unavailable", "The hosted AI response was interrupted.", true));
    EXPECT_EQ(pieces_, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(bedrock_peer_.request_count(), 0u);
    // No line for the hosted service either, so the routing line is not written just because
    // output has begun.
    EXPECT_TRUE(routes().empty());
}

// Both routes fail here: the hosted service with 503, which falls back, then Bedrock at a port
// where nothing listens. The caller gets the error of the last one tried.
TEST_F(RequestPath, OwnProviderErrorsWinOverTheHostedOne) {
    signed_in_ = true;
    hosted_.on("POST", fake::kPath, Scripted{.status = 503});
    auto gone = tavio::test::bedrock::client_for(bedrock_peer_);
    gone->endpoint = "http://127.0.0.1:" + std::to_string(tavio::test::closed_loopback_port());
    auto provider = std::make_shared<const AiProvider>(AiProvider{tavio::ai::BedrockProvider{gone}});
    EXPECT_EQ(run(request(AiOperation::ProjectAdvice), provider).error(),
              AppError::ai_service("The AI provider could not be reached.", true));
    EXPECT_EQ(logs_.messages("ERROR").back(), "BYO Bedrock converse failed (operation=project_advice)");
}

// signed_in_ stays false, so these runs go straight to the own provider.
TEST_F(RequestPath, OwnProviderOutcomes) {
    // A rejected OpenAI key: one ERROR line naming the operation, no provider text.
    auto bad_key = std::make_shared<const AiProvider>(
        AiProvider{tavio::ai::OpenAiProvider{tavio::test::openai::client_for(openai_peer_, "sk-revoked")}});
    EXPECT_EQ(run(request(AiOperation::ProjectAdvice), bad_key).error(),
              AppError::ai_service("The AI provider could not be reached.", true));
    EXPECT_EQ(logs_.messages("ERROR"), std::vector<std::string>{"BYO OpenAI request failed (operation=project_advice)"});

    // A well-formed reply with no choices has no text to return, which is an error here and not an
    // empty string.
    openai_peer_.once("POST", tavio::test::openai::kChatPath, Scripted{.body = R"({"choices":[]})"});
    EXPECT_EQ(run(request(AiOperation::ProjectAdvice), openai()).error(),
              AppError::ai_service("No text response from the AI provider.", true));

    bedrock_peer_.once("POST", tavio::test::bedrock::kConversePath,
                       Scripted{.body = tavio::test::bedrock::converse_body(nlohmann::json::parse(R"([{"image":{}}])"))});
    EXPECT_EQ(run(request(AiOperation::StatementImport), bedrock()).error(),
              AppError::ai_service("No text response from the AI provider.", true));

    // A stream that ends without any text is an empty answer; one that breaks is interrupted.
    bedrock_peer_.once("POST", tavio::test::bedrock::kStreamPath,
                       Scripted{.content_type = "application/vnd.amazon.eventstream",
                                .chunks = {tavio::test::bedrock::stream_of({})}});
    EXPECT_EQ(run(request(AiOperation::Chat), bedrock()), "");
    bedrock_peer_.once("POST", tavio::test::bedrock::kStreamPath,
                       Scripted{.content_type = "application/vnd.amazon.eventstream",
                                .chunks = {tavio::test::bedrock::delta("x") +
                                           tavio::test::bedrock::exception("modelStreamErrorException", "boom")}});
    // The exception frame comes after the delta, so the caller already has "x" when the run fails.
    // The provider's own word "boom" does not reach the error text.
    EXPECT_EQ(run(request(AiOperation::Chat), bedrock()).error(),
              AppError::ai_service("The AI response stream was interrupted.", true));
    EXPECT_EQ(pieces_, std::vector<std::string>{"x"});
    EXPECT_EQ(logs_.messages("ERROR").back(), "BYO Bedrock stream interrupted");
}

// Builds the messages without a server. Only the last user turn gets the attachment; the earlier
// turns keep a single text block.
TEST(BedrockMessages, AttachmentGoesBeforeTheTextOfTheLastUserTurn) {
    AiRequest r;
    r.operation = AiOperation::Chat;
    r.messages = {{Role::User, "one"}, {Role::Assistant, "two"}, {Role::User, "three"}};
    // One byte, 0x78, becomes two base64 characters and two of padding: eA==.
    r.attachment = AiAttachment{AttachmentKind::of_image(ImageFormat::Png), "x"};
    EXPECT_EQ(byo_bedrock_messages(r)->dump(),
              R"([{"role":"user","content":[{"text":"one"}]},{"role":"assistant","content":[{"text":"two"}]},)"
              R"({"role":"user","content":[{"image":{"format":"png","source":{"bytes":"eA=="}}},{"text":"three"}]}])");

    r.operation = AiOperation::StatementImport;
    r.messages = {{Role::User, "read it"}};
    r.attachment = AiAttachment{AttachmentKind::of_document(DocumentFormat::Pdf), "%PDF"};
    // Four bytes give two base64 groups, JVBE for %PD and Rg== for F. A document block also
    // carries a name, which the image block above does not.
    EXPECT_EQ((*byo_bedrock_messages(r))[0]["content"][0].dump(),
              R"({"document":{"format":"pdf","name":"statement","source":{"bytes":"JVBERg=="}}})");

    // The PDF attachment is still set on r. With no user turn to hold it, it is left out and the
    // call still succeeds.
    r.messages = {{Role::Assistant, "only"}};
    EXPECT_EQ(byo_bedrock_messages(r)->dump(), R"([{"role":"assistant","content":[{"text":"only"}]}])");
    r.messages.clear();
    EXPECT_EQ(byo_bedrock_messages(r)->dump(), "[]");
}
