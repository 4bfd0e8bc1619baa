// The binary event-stream framing (application/vnd.amazon.eventstream) in which AWS streams
// answers: each message is a 12-byte prelude (total length, headers length, CRC-32 of those eight
// bytes), typed headers, a payload and a CRC-32 of everything before it, all big-endian.
//
// The decoder takes the body piece by piece as it arrives and hands each complete message on;
// a bad CRC, a length outside the limits or malformed headers ends the stream with an error.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

namespace tavio::net::eventstream {

// The smallest message (prelude, no headers, no payload, message CRC) and the largest accepted.
inline constexpr std::size_t kMinMessageBytes = 16;
inline constexpr std::size_t kMaxMessageBytes = 16u << 20;
inline constexpr std::size_t kMaxHeadersBytes = 128u << 10;

struct Timestamp {
    std::int64_t millis = 0;
    bool operator==(const Timestamp&) const = default;
};
struct Bytes {
    std::string value;
    bool operator==(const Bytes&) const = default;
};
struct Uuid {
    std::string value;  // 16 bytes
    bool operator==(const Uuid&) const = default;
};

// Header value types, by their wire type codes: 0/1 bool, 2 byte, 3 short, 4 int, 5 long,
// 6 bytes, 7 string, 8 timestamp, 9 uuid.
using Value = std::variant<bool, std::int8_t, std::int16_t, std::int32_t, std::int64_t, Bytes, std::string, Timestamp,
                           Uuid>;

struct Header {
    std::string name;
    Value value;
    bool operator==(const Header&) const = default;
};

struct Message {
    std::vector<Header> headers;
    std::string payload;

    // The value of the first string header of that name, or nullopt.
    std::optional<std::string_view> text(std::string_view name) const;
    bool operator==(const Message&) const = default;
};

class Decoder {
public:
    // Appends `bytes` and hands every message now complete to `on_message`, in order; the
    // handler answers false to stop (the call then answers without an error). After an error
    // the decoder takes nothing more.
    std::expected<void, std::string> feed(std::string_view bytes, const std::function<bool(Message&&)>& on_message);
    // True when no part of a message waits for more bytes.
    bool at_boundary() const { return buffer_.empty(); }

private:
    std::string buffer_;
    std::optional<std::string> failed_;
};

// One message, as a peer would send it (tests and fake peers).
std::string encode(const Message& message);

}  // namespace tavio::net::eventstream
