// The own-provider clients against fakes on 127.0.0.1: OpenAI's model list and chat completion
// with its key, Bedrock's signed Converse, ConverseStream and listing (the fake recomputes each
// signature), the streamed frames including bad checksums and exception frames, and time-outs.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include "ai/aws_credentials.hpp"
#include "ai/bedrock.hpp"
#include "ai/openai.hpp"
#include "fakes/bedrock.hpp"
#include "fakes/openai.hpp"
#include "support/temp_dir.hpp"

#include <fstream>
#include <map>

using namespace std::chrono_literals;
namespace br = tavio::ai::bedrock;
namespace oa = tavio::ai::openai;
namespace fake_br = tavio::test::bedrock;
namespace fake_oa = tavio::test::openai;
using tavio::test::FakeServer;
using tavio::test::Scripted;

// All calls in this test share one fake server, so its request log and count carry on from one
// expectation to the next.
TEST(OpenAiClient, ModelListChecksTheKey) {
    FakeServer peer;
    fake_oa::serve(peer, "sk-right");
    EXPECT_TRUE(oa::list_models(fake_oa::client_for(peer, "sk-right")));
    EXPECT_EQ(oa::list_models(fake_oa::client_for(peer, "sk-wrong")).error(), oa::Failure::Status);
    EXPECT_EQ(peer.requests().at(0).header("Authorization"), "Bearer sk-right");
    // A key with a line break is never sent.
    EXPECT_EQ(oa::list_models(fake_oa::client_for(peer, "sk\r\nX-Evil: 1")).error(), oa::Failure::Refused);
    // The two requests are those with sk-right and sk-wrong. A third would mean that the refused
    // key had gone out, where its CR LF would have ended the Authorization line and opened a
    // header of its own.
    EXPECT_EQ(peer.request_count(), 2u);
    // A 200 whose body is not a model list.
    peer.once("GET", fake_oa::kModelsPath, Scripted{.body = R"({"object":"list"})"});
    // The key is right and the body is valid JSON, so only the absent list can cause the failure.
    // Unreadable is thus kept apart from Status, which the wrong key gave above.
    EXPECT_EQ(oa::list_models(fake_oa::client_for(peer, "sk-right")).error(), oa::Failure::Unreadable);
}

TEST(OpenAiClient, ChatCompletionSendsModelAndMessages) {
    FakeServer peer;
    fake_oa::serve(peer, "k", "An answer");
    auto reply = oa::chat_completion(fake_oa::client_for(peer, "k"), oa::kModel,
                                      {{"system", "Be brief"}, {"user", "Hi"}, {"assistant", "Hello"}});
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, "An answer");
    // Both sides are parsed before comparing, so key order and spacing don't matter, but the order
    // of the messages does, and any extra field in the request would fail the test.
    EXPECT_EQ(nlohmann::json::parse(peer.requests().at(0).body),
              nlohmann::json::parse(R"({"model":"gpt-4o","messages":[{"role":"system","content":"Be brief"},
                  {"role":"user","content":"Hi"},{"role":"assistant","content":"Hello"}]})"));
    // No choice, or no text content: no text.
    peer.once("POST", fake_oa::kChatPath, Scripted{.body = R"({"choices":[]})"});
    // The result has two layers: the outer one tells whether the call worked, the inner optional
    // whether there was text. The star removes the outer layer, so nullopt here means a successful
    // call without text, not a failure.
    EXPECT_EQ(*oa::chat_completion(fake_oa::client_for(peer, "k"), oa::kModel, {}), std::nullopt);
    peer.once("POST", fake_oa::kChatPath, Scripted{.body = fake_oa::chat_body(nullptr)});
    EXPECT_EQ(*oa::chat_completion(fake_oa::client_for(peer, "k"), oa::kModel, {}), std::nullopt);
}

TEST(OpenAiClient, CallsStopAtTheTotalLimit) {
    FakeServer peer;
    // The three times work together: the server waits 3 s, the client may take 200 ms, and the
    // test allows 2 s. Since 2 s is less than the delay, the test passes only if the client itself
    // gives up, with room left for a slow machine.
    peer.on("GET", fake_oa::kModelsPath, Scripted{.delay = 3s, .body = fake_oa::models_body()});
    auto client = fake_oa::client_for(peer, "k");
    client.limits.total_timeout = 200ms;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(oa::list_models(client).error(), oa::Failure::Transport);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST(BedrockClient, RegionsUsableInAHostName) {
    // The accepted names end in a number after at least two lower-case parts joined by hyphens,
    // and us-gov-west-1 shows that a further part may stand in the middle.
    for (const char* ok : {"us-east-1", "ca-central-1", "us-gov-west-1", "ap-southeast-2"})
        EXPECT_TRUE(br::is_valid_region(ok)) << ok;
    // Each text breaks the shape in one place: no number, a missing or doubled hyphen, upper case,
    // a letter after the number, a one-letter first part, a hyphen at either end, a blank. The
    // slash and the dots matter most, since they would change which host or path the address
    // names.
    for (const char* bad : {"", "us-east", "useast-1", "US-east-1", "us-east-1a", "us--1", "u-east-1", "us-east-1/x",
                            "us-east-1.evil.com", "us-ea st-1", "-us-east-1", "us-east-"})
        EXPECT_FALSE(br::is_valid_region(bad)) << bad;
    // An unusable region never becomes part of an address: the client refuses every call.
    auto c = br::make_client("evil.example.com/x", tavio::net::sigv4::Credentials{"a", "b", std::nullopt}, "t");
    // A bad region doesn't make the construction fail. The client exists with an empty endpoint,
    // and the caller learns of the problem at the first call, as Refused.
    EXPECT_EQ(c->endpoint, "");
    EXPECT_EQ(br::list_async_invokes(*c).error(), br::Failure::Refused);
}

namespace {

// The library turns a braced list of pairs that begin with a string into an object, so the
// additional brace level around the text pair is what makes content an array. For "Hi" the result
// is [{"role":"user","content":[{"text":"Hi"}]}]. Callers pass the address of the result, so it
// must sit in a variable that outlives the call.
nlohmann::ordered_json one_user_turn(const std::string& text) {
    return nlohmann::ordered_json::array({{{"role", "user"}, {"content", {{{"text", text}}}}}});
}

}  // namespace

TEST(BedrockClient, SignedRequestsPassTheFakesCheck) {
    FakeServer peer;
    fake_br::serve(peer, "Converse answer");
    auto client = fake_br::client_for(peer);
    EXPECT_TRUE(br::list_async_invokes(*client));
    const auto messages = one_user_turn("Hi");
    auto reply = br::converse(*client, br::kModelId, {&messages, "Be brief"});
    ASSERT_TRUE(reply);
    EXPECT_EQ(*reply, "Converse answer");
    const auto sent = peer.requests();
    // The checks below index into the log: entry 0 is the listing and entry 1 the converse call,
    // in the order they were made above.
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].target, "/async-invoke");
    EXPECT_EQ(sent[1].target, "/model/us.anthropic.claude-sonnet-4-6/converse");
    // The check answers with a text instead of a bool, so a mismatch shows its reason in the test
    // output. An empty text means that the signature agrees.
    for (const auto& r : sent) EXPECT_EQ(fake_br::signature_problem(r), "");
    // The model travels in the path checked above and not in the body, unlike the chat completion
    // request. The system text stands beside the messages, not among them as a turn.
    EXPECT_EQ(nlohmann::json::parse(sent[1].body),
              nlohmann::json::parse(R"({"messages":[{"role":"user","content":[{"text":"Hi"}]}],"system":[{"text":"Be brief"}]})"));
    EXPECT_TRUE(sent[1].header("Authorization")->starts_with("AWS4-HMAC-SHA256 Credential=AKIDEXAMPLE/"));
    // In a SigV4 credential scope the signing date stands between the key id and the region. It
    // changes from day to day, so the parts before and after it are checked separately.
    EXPECT_NE(sent[1].header("Authorization")->find("/ca-central-1/bedrock/aws4_request"), std::string::npos);

    // The wrong secret: the fake's signature differs, the service refuses.
    auto wrong = fake_br::client_for(peer, fake_br::kKeyId, "not-the-secret");
    // Status, not Refused, shows that the request did go out and that the server turned it down.
    EXPECT_EQ(br::list_async_invokes(*wrong).error(), br::Failure::Status);
    EXPECT_EQ(br::converse(*wrong, br::kModelId, {&messages, ""}).error(), br::Failure::Status);
}

TEST(BedrockClient, ConverseWithoutTextAnswersNoText) {
    FakeServer peer;
    auto client = fake_br::client_for(peer);
    const auto messages = one_user_turn("Hi");
    // A text block behind a toolUse block is not searched for, and an empty content list is no
    // error. Both end as a successful call with nullopt.
    for (const char* content : {R"([{"toolUse":{"name":"x"}},{"text":"later"}])", "[]"}) {
        peer.once("POST", fake_br::kConversePath, Scripted{.body = fake_br::converse_body(nlohmann::json::parse(content))});
        EXPECT_EQ(*br::converse(*client, br::kModelId, {&messages, ""}), std::nullopt) << content;
    }
    // A body that cannot be parsed is a failure, in contrast to the well-formed bodies without
    // text above.
    peer.once("POST", fake_br::kConversePath, Scripted{.body = "not json"});
    EXPECT_EQ(br::converse(*client, br::kModelId, {&messages, ""}).error(), br::Failure::Unreadable);
}

TEST(BedrockClient, StreamHandsOnTextDeltasAcrossChunks) {
    FakeServer peer;
    auto client = fake_br::client_for(peer);
    const auto messages = one_user_turn("Hi");
    // Three frames, the middle one with an empty text. The empty piece must reach the callback
    // too, so three pieces are expected and not two.
    const std::string wire = fake_br::stream_of({"Hel", "", "lo"});
    // The frames cut at awkward places: inside a prelude, inside a payload.
    peer.on("POST", fake_br::kStreamPath, fake_br::checked(Scripted{
        .content_type = "application/vnd.amazon.eventstream",
        .chunks = {wire.substr(0, 5), wire.substr(5, 60), wire.substr(65)}}));
    // The callback gets views, so each piece is copied into a string and does not depend on the
    // client's buffer after the callback returns.
    std::vector<std::string> pieces;
    auto r = br::converse_stream(*client, br::kModelId, {&messages, ""},
                                 [&](std::string_view p) { pieces.emplace_back(p); });
    ASSERT_TRUE(r);
    EXPECT_EQ(pieces, (std::vector<std::string>{"Hel", "", "lo"}));
}

TEST(BedrockClient, BrokenStreamsAreInterruptedAndRefusalsNotStarted) {
    FakeServer peer;
    auto client = fake_br::client_for(peer);
    const auto messages = one_user_turn("Hi");
    std::string bad_crc = fake_br::delta("second");
    // An event stream frame ends with its four-byte message checksum. XOR with a non-zero value
    // always changes the byte, so the payload stays intact and only the checksum disagrees.
    bad_crc[bad_crc.size() - 1] ^= 0x55;
    // This frame is later sent without its last 3 bytes. The payload has then arrived in full and
    // only part of the checksum is absent, yet no piece may be handed on: text counts only once
    // its frame is complete.
    std::string cut = fake_br::delta("whole");
    // An empty failure means that the stream should end well. The pieces are those the callback
    // must have seen by then: text from sound frames stays delivered even when a later frame
    // breaks the stream.
    struct Case {
        const char* name;
        Scripted answer;
        std::optional<br::StreamFailure> failure;
        std::vector<std::string> pieces;
    } cases[] = {
        {"bad checksum",
         {.content_type = "application/vnd.amazon.eventstream", .chunks = {fake_br::delta("first") + bad_crc}},
         br::StreamFailure::Interrupted,
         {"first"}},
        {"exception frame",
         {.content_type = "application/vnd.amazon.eventstream",
          .chunks = {fake_br::delta("a") + fake_br::exception("throttlingException", "Too many requests")}},
         br::StreamFailure::Interrupted,
         {"a"}},
        {"cut mid-frame",
         {.content_type = "application/vnd.amazon.eventstream", .chunks = {cut.substr(0, cut.size() - 3)}},
         br::StreamFailure::Interrupted,
         {}},
        {"empty stream", {.content_type = "application/vnd.amazon.eventstream", .chunks = {""}}, std::nullopt, {}},
        {"access denied", {.status = 403, .body = R"({"message":"denied"})"}, br::StreamFailure::NotStarted, {}},
    };
    // Each answer is registered for a single request, so every case gets its own and leaves
    // nothing behind for the next.
    for (const auto& c : cases) {
        peer.once("POST", fake_br::kStreamPath, c.answer);
        std::vector<std::string> pieces;
        auto r = br::converse_stream(*client, br::kModelId, {&messages, ""},
                                     [&](std::string_view p) { pieces.emplace_back(p); });
        // Interrupted does not promise that text was delivered, as the frame cut short shows.
        // NotStarted stands for an error status or no connection, and a stream that ends without
        // any frame is a success with no pieces.
        if (c.failure) {
            ASSERT_FALSE(r) << c.name;
            EXPECT_EQ(r.error(), *c.failure) << c.name;
        } else {
            EXPECT_TRUE(r) << c.name;
        }
        EXPECT_EQ(pieces, c.pieces) << c.name;
    }
    // No answer at all: not started.
    client->endpoint = "http://127.0.0.1:" + std::to_string(tavio::test::closed_loopback_port());
    EXPECT_EQ(br::converse_stream(*client, br::kModelId, {&messages, ""}, [](std::string_view) {}).error(),
              br::StreamFailure::NotStarted);
}

TEST(BedrockClient, StreamStopsAtTheTotalLimit) {
    FakeServer peer;
    auto client = fake_br::client_for(peer);
    client->limits.total_timeout = 300ms;
    const auto messages = one_user_turn("Hi");
    peer.on("POST", fake_br::kStreamPath,
            Scripted{.content_type = "application/vnd.amazon.eventstream",
                     .chunks = {fake_br::delta("a"), fake_br::delta("b")},
                     .chunk_gap = 2s});
    const auto start = std::chrono::steady_clock::now();
    // The head came at once, the body never: the stream started and broke off.
    EXPECT_EQ(br::converse_stream(*client, br::kModelId, {&messages, ""}, [](std::string_view) {}).error(),
              br::StreamFailure::Interrupted);
    // The chunks are 2 s apart and the limit is 300 ms. A client that sat through even one gap
    // would exceed the 1500 ms allowed here.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 1500ms);
}

TEST(AwsCredentialChain, EnvironmentThenSharedFilesOnly) {
    tavio::test::TempDir home;
    std::filesystem::create_directories(home.path() / ".aws");
    {
        // The stream is a temporary that closes at the end of the statement, so the file is
        // complete on disk before the chain reads it.
        std::ofstream(home.path() / ".aws" / "credentials")
            << "[default]\naws_access_key_id = AKIAFILE\naws_secret_access_key = file-secret\n"
               "[work]\naws_access_key_id=AKIAWORK\n"
               "credential_process = /bin/steal-everything\n";
        // The same profile is headed [work] in the credentials file but [profile work] in the
        // config file, and the chain has to look for both spellings.
        std::ofstream(home.path() / ".aws" / "config")
            << "[profile work]\naws_access_key_id = AKIACONF\naws_secret_access_key = conf-secret\n"
               "aws_session_token = tok\n";
    }
    std::map<std::string, std::string> vars{{"HOME", home.path().string()}};
    // The map is captured by reference, so later changes to it are seen through the same env
    // without building a new one.
    tavio::ai::aws::Env env = [&](const char* n) -> std::optional<std::string> {
        auto it = vars.find(n);
        return it == vars.end() ? std::nullopt : std::optional<std::string>(it->second);
    };
    auto c = tavio::ai::aws::default_chain(env);
    ASSERT_TRUE(c);
    // No AWS_PROFILE is set yet, so the section named default is used.
    EXPECT_EQ(c->access_key_id, "AKIAFILE");
    EXPECT_EQ(c->secret_access_key, "file-secret");

    // The work profile has no secret in the credentials file: the config file's keys serve.
    vars["AWS_PROFILE"] = "work";
    c = tavio::ai::aws::default_chain(env);
    ASSERT_TRUE(c);
    // The key id is AKIACONF and not AKIAWORK: a source with only half a pair is passed over
    // whole, and its key id is not joined to a secret from another file.
    EXPECT_EQ(c->access_key_id, "AKIACONF");
    EXPECT_EQ(c->session_token, "tok");

    vars["AWS_ACCESS_KEY_ID"] = "AKIAENV";
    vars["AWS_SECRET_ACCESS_KEY"] = "env-secret";
    // AWS_PROFILE still says work, so this also shows that keys in the environment go before a
    // chosen profile.
    EXPECT_EQ(tavio::ai::aws::default_chain(env)->access_key_id, "AKIAENV");

    // A profile that exists nowhere: nothing (no other source is asked).
    vars.erase("AWS_ACCESS_KEY_ID");
    vars["AWS_PROFILE"] = "none";
    // The secret is still in the environment, but without its key id it does not count. The
    // default section is in the credentials file as well, yet it does not stand in for the unknown
    // profile.
    EXPECT_EQ(tavio::ai::aws::default_chain(env), std::nullopt);
}
