// The hosted service's wire format: the request body, the frames, the error body, the line
// framing and the request identifier.
#include <gtest/gtest.h>

#include <set>

#include <nlohmann/json.hpp>

#include "ai/hosted_wire.hpp"

namespace hb = tavio::ai::hosted_bedrock;
using namespace tavio::ai::backend;

TEST(HostedWire, BodyCarriesTurnsInOrderAndTheAttachmentOnTheLastUserTurn) {
    AiRequest r;
    r.operation = AiOperation::StatementImport;
    r.system_prompt = "Say \"hi\"\\\nà bientôt";
    // The list ends with an assistant turn on purpose: the attachment must go to index 2, the last
    // user turn, and not simply to the last turn. The empty assistant text must be kept as a turn
    // of its own.
    r.messages = {{Role::User, "first"}, {Role::Assistant, ""}, {Role::User, "third"}, {Role::Assistant, "last"}};
    // The single byte x becomes eA== in base64: its eight bits fill two characters and the rest is
    // padding.
    r.attachment = AiAttachment{AttachmentKind::of_image(ImageFormat::Png), "x"};
    const std::string body = hb::wire_body(r);
    // Compact, in the member order, non-ASCII written as UTF-8.
    EXPECT_TRUE(body.starts_with(R"({"operation":"statement_import","system":"Say \"hi\"\\\nà bientôt","messages":[)"))
        << body;
    // ordered_json keeps members in the order they were written. The plain json type sorts them by
    // name, which would make the order checks below meaningless.
    const auto j = nlohmann::ordered_json::parse(body);
    EXPECT_EQ(j["messages"][0].dump(), R"({"role":"user","content":[{"type":"text","text":"first"}]})");
    EXPECT_EQ(j["messages"][1].dump(), R"({"role":"assistant","content":[{"type":"text","text":""}]})");
    EXPECT_EQ(j["messages"][2].dump(),
              R"({"role":"user","content":[{"type":"text","text":"third"},{"type":"image","format":"png","data_base64":"eA=="}]})");
    EXPECT_EQ(j["messages"][3]["content"].size(), 1u);
    EXPECT_EQ(std::vector<std::string>({"operation", "system", "messages", "client_request_id"}),
              [&] {
                  std::vector<std::string> keys;
                  for (const auto& [k, v] : j.items()) keys.push_back(k);
                  return keys;
              }());

    // No user turn: the attachment is left out; no turns at all: an empty list.
    r.messages = {{Role::Assistant, "only"}};
    r.attachment = AiAttachment{AttachmentKind::of_document(DocumentFormat::Pdf), "%PDF"};
    // Neither the system prompt nor the remaining turn contains this word, so not finding it shows
    // that the attachment was left out.
    EXPECT_EQ(hb::wire_body(r).find("document"), std::string::npos);
    r.messages.clear();
    // Without turns the member must still be present as an empty array, not null.
    EXPECT_EQ(nlohmann::json::parse(hb::wire_body(r))["messages"], nlohmann::json::array());
}

TEST(HostedWire, RequestIdentifiersAreFreshVersion4Uuids) {
    // Accepts 36 characters: lower-case hex digits with dashes at 8, 13, 18 and 23. Position 14
    // holds the version, 4, and position 19 the variant, whose top bits 10 allow only 8, 9, a or
    // b.
    auto is_v4 = [](const std::string& id) {
        if (id.size() != 36) return false;
        for (std::size_t i = 0; i < id.size(); ++i) {
            const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
            // One comparison covers both mistakes: a missing dash at a fixed position and a stray
            // dash elsewhere.
            if (dash != (id[i] == '-')) return false;
            if (!dash && !((id[i] >= '0' && id[i] <= '9') || (id[i] >= 'a' && id[i] <= 'f'))) return false;
        }
        return id[14] == '4' && std::string_view("89ab").find(id[19]) != std::string_view::npos;
    };
    std::set<std::string> seen;
    for (int i = 0; i < 64; ++i) {
        const std::string id = hb::new_client_request_id();
        EXPECT_TRUE(is_v4(id)) << id;
        seen.insert(id);
    }
    // A set drops duplicates, so 64 entries mean that all 64 identifiers differ.
    EXPECT_EQ(seen.size(), 64u);
}

TEST(HostedWire, FramesReadOrRefuse) {
    using F = hb::WireFrame;
    // An empty frame means the line must be refused. Member order and unknown members do not
    // matter, and a trailing carriage return is accepted. A repeated member, a wrong type or null
    // is refused, as is an end without stop_reason. An error needs a non-empty code, while its
    // message may be absent and then reads as empty.
    struct Case {
        const char* line;
        std::optional<F> frame;
    } cases[] = {
        {R"({"text":"Hi","type":"delta"})", F{hb::DeltaFrame{"Hi"}}},
        {R"({"type":"delta","text":""})", F{hb::DeltaFrame{""}}},
        {R"({"type":"meta","model":"x","n":3})", F{hb::MetaFrame{}}},
        {"{\"type\":\"end\",\"stop_reason\":\"end_turn\"}\r", F{hb::EndFrame{}}},
        {R"({"type":"error","code":"quota_exhausted"})", F{hb::ErrorFrame{"quota_exhausted", ""}}},
        {R"({"type":"error","code":"x","message":"m"})", F{hb::ErrorFrame{"x", "m"}}},
        {R"({"type":"delta"})", std::nullopt},
        {R"({"type":"delta","text":null})", std::nullopt},
        {R"({"type":"delta","text":"a","text":"b"})", std::nullopt},
        {R"({"type":"ping"})", std::nullopt},
        {R"({"type":"end"})", std::nullopt},
        {R"({"type":"error","message":"no code"})", std::nullopt},
        {R"({"type":"error","code":"","message":"empty code"})", std::nullopt},
        {R"({"type":"error","code":"c","message":5})", std::nullopt},
        {R"({"type":1})", std::nullopt},
        {" ", std::nullopt},
        {"\r", std::nullopt},
        {R"({"type":"meta"} {})", std::nullopt},
        {R"(["meta"])", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto got = hb::parse_frame(c.line);
        // Stops on a mismatch, because the lines below dereference both optionals once got is
        // known to hold a frame.
        ASSERT_EQ(got.has_value(), c.frame.has_value()) << c.line;
        if (!got) continue;
        // Once the indexes match, the std::get calls below cannot throw. Meta and end frames need
        // no further comparison.
        ASSERT_EQ(got->index(), c.frame->index()) << c.line;
        if (auto* d = std::get_if<hb::DeltaFrame>(&*got)) {
            EXPECT_EQ(d->text, std::get<hb::DeltaFrame>(*c.frame).text);
        }
        if (auto* e = std::get_if<hb::ErrorFrame>(&*got)) {
            EXPECT_EQ(e->code, std::get<hb::ErrorFrame>(*c.frame).code);
            EXPECT_EQ(e->message, std::get<hb::ErrorFrame>(*c.frame).message);
        }
    }
}

TEST(HostedWire, ErrorBodiesAndStatusCodes) {
    auto e = hb::parse_error_body(R"({"error":{"code":"validation","message":"Too many turns","extra":1},"id":2})");
    ASSERT_TRUE(e);
    EXPECT_EQ(e->code, "validation");
    EXPECT_EQ(e->message, "Too many turns");
    EXPECT_EQ(hb::parse_error_body(R"({"error":{"code":"x"}})")->message, "");
    // A body is refused unless error is an object with exactly one code, a non-empty string. Two
    // code members are refused instead of one being picked.
    for (const char* bad : {"", "{}", R"({"error":{}})", "plain text", R"({"error":{"code":null}})", R"({"error":{"code":""}})",
                            R"({"error":"x"})", R"({"error":{"code":"a","code":"b"}})"})
        EXPECT_FALSE(hb::parse_error_body(bad)) << bad;
    EXPECT_EQ(hb::code_for_status(400), "validation");
    EXPECT_EQ(hb::code_for_status(401), "unauthorized");
    EXPECT_EQ(hb::code_for_status(413), "payload_too_large");
    EXPECT_EQ(hb::code_for_status(415), "unsupported_encoding");
    EXPECT_EQ(hb::code_for_status(429), "quota_exhausted");
    // Statuses without a code of their own share this one, including 204, which is a success
    // status in HTTP.
    for (int s : {204, 403, 500, 502, 503}) EXPECT_EQ(hb::code_for_status(s), "hosted_unavailable") << s;
}

TEST(HostedWire, LineFramingSkipsEmptyLinesAndBoundsTheBuffer) {
    hb::LineFramer f;
    // The leading line feed ends an empty line, which is skipped, and "ab" stays buffered until
    // its own line feed arrives.
    EXPECT_EQ(f.append("\nab"), hb::LineFramer::Fed::Ok);
    EXPECT_EQ(f.next_line(), std::nullopt);
    // Completes "ab" to "abc" across two appends. The empty line in between is dropped, but " d"
    // keeps its leading space, so lines are not trimmed.
    f.append("c\n\n d\nrest");
    EXPECT_EQ(f.next_line(), "abc");
    EXPECT_EQ(f.next_line(), " d");
    EXPECT_EQ(f.next_line(), std::nullopt);  // "rest" waits for its line feed
    EXPECT_EQ(f.buffered(), 4u);

    // The limit is inclusive: a buffer filled to exactly kMaxLineBuffer bytes is accepted, and one
    // more byte without a line feed is too much.
    hb::LineFramer exact;
    EXPECT_EQ(exact.append(std::string(hb::kMaxLineBuffer, 'x')), hb::LineFramer::Fed::Ok);
    EXPECT_EQ(exact.append("y"), hb::LineFramer::Fed::Oversized);
}
