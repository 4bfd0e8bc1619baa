// The event-stream framing: messages across every chunk boundary, every header type, and the
// refusals (bad prelude or message checksum, impossible lengths, malformed headers).
#include <gtest/gtest.h>

#include <vector>

#include "net/codec.hpp"
#include "net/eventstream.hpp"

namespace es = tavio::net::eventstream;

namespace {

// Covers the header value types with values that show a lost sign or a cut width: -300 does not
// fit in 8 bits, 70000 not in 16, and -5000000000 not in 32. The bytes value starts with a zero
// byte, so its length has to be given explicitly.
es::Message sample(std::string payload) {
    es::Message m;
    m.headers = {{":message-type", std::string("event")},
                 {":event-type", std::string("contentBlockDelta")},
                 {"flag-true", true},
                 {"flag-false", false},
                 {"byte", std::int8_t{-3}},
                 {"short", std::int16_t{-300}},
                 {"int", std::int32_t{70000}},
                 {"long", std::int64_t{-5000000000}},
                 {"bytes", es::Bytes{std::string("\0\1\2", 3)}},
                 {"time", es::Timestamp{1700000000123}},
                 {"id", es::Uuid{std::string(16, '\x7f')}}};
    m.payload = std::move(payload);
    return m;
}

// Feeds the bytes in pieces of step, the last one shorter if they do not divide evenly, and
// returns the messages in the order delivered. The callback returns true to let decoding go on.
// step must not be zero, or the loop would not advance.
std::vector<es::Message> feed_all(es::Decoder& d, std::string_view bytes, std::size_t step) {
    std::vector<es::Message> out;
    for (std::size_t i = 0; i < bytes.size(); i += step) {
        auto r = d.feed(bytes.substr(i, step), [&](es::Message&& m) {
            out.push_back(std::move(m));
            return true;
        });
        EXPECT_TRUE(r) << r.error();
    }
    return out;
}

// Overwrites four bytes in place, most significant first: 8 becomes 00 00 00 08. The string must
// already reach at + 4.
void put_be32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 0; i < 4; ++i) s[at + i] = static_cast<char>((v >> (24 - 8 * i)) & 0xFF);
}

}  // namespace

TEST(EventStream, MessagesSurviveEveryChunkBoundary) {
    const std::string wire = es::encode(sample(R"({"delta":{"text":"Hel"}})")) + es::encode(sample("")) +
                             es::encode(es::Message{{}, "no headers"});
    // The prelude with its checksum is 12 bytes, so 12 ends a piece right after it and 13 one byte
    // into the headers. The last step hands over all three messages in one call.
    for (std::size_t step : {std::size_t{1}, std::size_t{5}, std::size_t{12}, std::size_t{13}, wire.size()}) {
        es::Decoder d;
        const auto got = feed_all(d, wire, step);
        ASSERT_EQ(got.size(), 3u) << step;
        EXPECT_EQ(got[0], sample(R"({"delta":{"text":"Hel"}})"));
        EXPECT_EQ(got[0].text(":event-type"), "contentBlockDelta");
        EXPECT_EQ(got[0].text("int"), std::nullopt);  // not a string header
        EXPECT_EQ(got[1].payload, "");
        EXPECT_EQ(got[2].payload, "no headers");
        EXPECT_TRUE(d.at_boundary());
    }
    // Half a message leaves the decoder waiting.
    es::Decoder d;
    // Twenty bytes hold the whole prelude and eight bytes of headers: the length is known, but
    // nothing can be delivered yet.
    EXPECT_TRUE(feed_all(d, wire.substr(0, 20), 20).empty());
    EXPECT_FALSE(d.at_boundary());
}

TEST(EventStream, DamagedFramesAreRefused) {
    const std::string good = es::encode(sample("payload"));
    struct Case {
        const char* name;
        std::string bytes;
    };
    // Each case spoils a valid frame in one respect. Where a checksum would refuse the frame
    // first, it is recomputed so that the intended check is reached.
    std::vector<Case> cases;
    {
        std::string s = good;
        s[9] ^= 1;  // the prelude checksum
        cases.push_back({"prelude checksum", s});
    }
    {
        std::string s = good;
        s[s.size() - 10] ^= 1;  // a payload byte: the message checksum no longer holds
        cases.push_back({"message checksum", s});
    }
    {
        std::string s = good;
        put_be32(s, 0, 8);  // shorter than the smallest message, with a matching prelude checksum
        // The prelude checksum sits at offset 8 and covers the two length fields before it.
        put_be32(s, 8, tavio::net::crc32(std::string_view(s).substr(0, 8)));
        cases.push_back({"too short", s});
    }
    {
        std::string s = good;
        // Claims a frame of 64 MiB (67108864 bytes), which must be refused from the prelude,
        // without waiting for the rest.
        put_be32(s, 0, 64u << 20);
        put_be32(s, 8, tavio::net::crc32(std::string_view(s).substr(0, 8)));
        cases.push_back({"too long", s});
    }
    {
        es::Message m{{{"n", std::string("v")}}, ""};
        std::string s = es::encode(m);
        // The headers begin at offset 12 with the name's length byte, then the one-byte name, so
        // the value type is at offset 14.
        s[12 + 2] = 42;  // an unknown value type; both checksums recomputed
        put_be32(s, s.size() - 4, tavio::net::crc32(std::string_view(s).substr(0, s.size() - 4)));
        cases.push_back({"header type", s});
    }
    for (const auto& c : cases) {
        es::Decoder d;
        int delivered = 0;
        auto r = d.feed(c.bytes, [&](es::Message&&) {
            ++delivered;
            return true;
        });
        EXPECT_FALSE(r) << c.name;
        EXPECT_EQ(delivered, 0) << c.name;
        // Nothing more is taken after a failure.
        EXPECT_FALSE(d.feed(good, [&](es::Message&&) { return true; })) << c.name;
    }
}
