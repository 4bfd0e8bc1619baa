/*
 * Cuts a byte stream that arrives in arbitrary pieces into checksummed messages, and builds such
 * messages. Decoder::feed gathers bytes in its buffer, checks the prelude, waits for the rest of
 * the message, checks the whole and then has parse_headers turn the header block into typed
 * values. encode writes the same layout in the other direction. The decoder keeps its unread bytes
 * and its first failure between calls, so one stream needs one decoder, fed in order.
 */
#include "net/eventstream.hpp"

#include <fmt/format.h>

#include "net/codec.hpp"

namespace tavio::net::eventstream {
namespace {

// The caller must have checked that n bytes follow `at`, and n may be at most 8. The bytes 0x01
// 0x02 give 1 * 256 + 2 = 258.
std::uint64_t read_be(std::string_view s, std::size_t at, int n) {
    std::uint64_t v = 0;
    for (int i = 0; i < n; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

// Appends the low n bytes of v, highest first, and drops anything above them: 258 in two bytes is
// 0x01 0x02.
void write_be(std::string& out, std::uint64_t v, int n) {
    for (int i = n - 1; i >= 0; --i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
}

std::expected<std::vector<Header>, std::string> parse_headers(std::string_view h) {
    std::vector<Header> out;
    std::size_t at = 0;
    auto need = [&](std::size_t n) { return at + n <= h.size(); };
    while (at < h.size()) {
        const std::size_t name_len = static_cast<unsigned char>(h[at++]);
        // The extra byte is the type code behind the name, so the read of `type` below needs no
        // check of its own.
        if (name_len == 0 || !need(name_len + 1)) return std::unexpected("a header name is cut short");
        Header header;
        header.name = std::string(h.substr(at, name_len));
        at += name_len;
        const int type = static_cast<unsigned char>(h[at++]);
        switch (type) {
            // A bool has no value bytes: the type code itself is the value, 0 for true and 1 for
            // false.
            case 0: header.value = true; break;
            case 1: header.value = false; break;
            case 2:
                if (!need(1)) return std::unexpected("a header value is cut short");
                // The narrowing cast brings the sign back: the byte 0xFF is read as 255 and
                // becomes -1.
                header.value = static_cast<std::int8_t>(read_be(h, at, 1));
                at += 1;
                break;
            case 3:
                if (!need(2)) return std::unexpected("a header value is cut short");
                header.value = static_cast<std::int16_t>(read_be(h, at, 2));
                at += 2;
                break;
            case 4:
                if (!need(4)) return std::unexpected("a header value is cut short");
                header.value = static_cast<std::int32_t>(read_be(h, at, 4));
                at += 4;
                break;
            case 5:
            // Both are eight bytes on the wire; the separate Timestamp type keeps them apart in
            // the variant, so encode can write the right code again.
            case 8: {
                if (!need(8)) return std::unexpected("a header value is cut short");
                const auto v = static_cast<std::int64_t>(read_be(h, at, 8));
                at += 8;
                if (type == 5) header.value = v;
                else header.value = Timestamp{v};
                break;
            }
            case 6:
            case 7: {
                if (!need(2)) return std::unexpected("a header value is cut short");
                const std::size_t len = read_be(h, at, 2);
                at += 2;
                // A second check is needed because the first covered only the two length bytes,
                // and the length they state may run past the block.
                if (!need(len)) return std::unexpected("a header value is cut short");
                std::string v(h.substr(at, len));
                at += len;
                if (type == 6) header.value = Bytes{std::move(v)};
                else header.value = std::move(v);
                break;
            }
            case 9:
                if (!need(16)) return std::unexpected("a header value is cut short");
                header.value = Uuid{std::string(h.substr(at, 16))};
                at += 16;
                break;
            default: return std::unexpected(fmt::format("unknown header value type {}", type));
        }
        out.push_back(std::move(header));
    }
    return out;
}

}  // namespace

std::optional<std::string_view> Message::text(std::string_view name) const {
    // A header with the right name but another value type is passed over and the search goes on.
    // The view points into this message and lasts only while that header is unchanged.
    for (const auto& h : headers)
        if (h.name == name)
            if (const auto* s = std::get_if<std::string>(&h.value)) return std::string_view(*s);
    return std::nullopt;
}

std::expected<void, std::string> Decoder::feed(std::string_view bytes,
                                               const std::function<bool(Message&&)>& on_message) {
    // The first failure is repeated for good: once a length or checksum is wrong, nothing tells
    // where the next message starts.
    if (failed_) return std::unexpected(*failed_);
    buffer_.append(bytes);
    auto fail = [&](std::string why) -> std::expected<void, std::string> {
        failed_ = why;
        buffer_.clear();
        return std::unexpected(std::move(why));
    };
    // Finished messages are only counted in the loop and erased together after it, which spares
    // moving the remaining bytes once per message.
    std::size_t consumed = 0;
    while (buffer_.size() - consumed >= 12) {
        const std::string_view rest = std::string_view(buffer_).substr(consumed);
        const std::size_t total = read_be(rest, 0, 4);
        const std::size_t headers_len = read_be(rest, 4, 4);
        const std::uint32_t prelude_crc = static_cast<std::uint32_t>(read_be(rest, 8, 4));
        // The lengths are trusted only once their own checksum matches.
        if (crc32(rest.substr(0, 8)) != prelude_crc) return fail("the prelude checksum does not match");
        // This has to come before the headers check: with a total under 16, the unsigned total -
        // kMinMessageBytes would wrap around to a huge number and let any headers length through.
        if (total < kMinMessageBytes || total > kMaxMessageBytes)
            return fail(fmt::format("a message of {} bytes is outside the accepted sizes", total));
        if (headers_len > kMaxHeadersBytes || headers_len > total - kMinMessageBytes)
            return fail("the headers do not fit in their message");
        // Not an error: the incomplete message stays in the buffer, and the next feed starts again
        // at its prelude.
        if (rest.size() < total) break;
        const std::uint32_t message_crc = static_cast<std::uint32_t>(read_be(rest, total - 4, 4));
        if (crc32(rest.substr(0, total - 4)) != message_crc) return fail("the message checksum does not match");
        auto headers = parse_headers(rest.substr(12, headers_len));
        if (!headers) return fail(headers.error());
        // What is left after prelude, headers and final CRC is the payload: with total 50 and
        // headers_len 20 it starts at 32 and has 50 - 16 - 20 = 14 bytes, ending at 46, where the
        // CRC begins.
        Message m{std::move(*headers), std::string(rest.substr(12 + headers_len, total - kMinMessageBytes - headers_len))};
        // Counted before the handler runs, so a message at which it stops is not handed over
        // twice. Messages behind it stay buffered until the next feed.
        consumed += total;
        if (!on_message(std::move(m))) break;
    }
    buffer_.erase(0, consumed);
    return {};
}

std::string encode(const Message& message) {
    std::string headers;
    for (const auto& h : message.headers) {
        // The length has a single byte, so a name must have 1 to 255 bytes for parse_headers to
        // read it back.
        headers += static_cast<char>(h.name.size());
        headers += h.name;
        std::visit(
            [&](const auto& v) {
                using V = std::decay_t<decltype(v)>;
                if constexpr (std::is_same_v<V, bool>) {
                    headers += static_cast<char>(v ? 0 : 1);
                } else if constexpr (std::is_same_v<V, std::int8_t>) {
                    headers += static_cast<char>(2);
                    write_be(headers, static_cast<std::uint8_t>(v), 1);
                } else if constexpr (std::is_same_v<V, std::int16_t>) {
                    headers += static_cast<char>(3);
                    write_be(headers, static_cast<std::uint16_t>(v), 2);
                } else if constexpr (std::is_same_v<V, std::int32_t>) {
                    headers += static_cast<char>(4);
                    write_be(headers, static_cast<std::uint32_t>(v), 4);
                } else if constexpr (std::is_same_v<V, std::int64_t>) {
                    headers += static_cast<char>(5);
                    write_be(headers, static_cast<std::uint64_t>(v), 8);
                } else if constexpr (std::is_same_v<V, Bytes>) {
                    headers += static_cast<char>(6);
                    write_be(headers, v.value.size(), 2);
                    headers += v.value;
                } else if constexpr (std::is_same_v<V, std::string>) {
                    headers += static_cast<char>(7);
                    write_be(headers, v.size(), 2);
                    headers += v;
                } else if constexpr (std::is_same_v<V, Timestamp>) {
                    headers += static_cast<char>(8);
                    write_be(headers, static_cast<std::uint64_t>(v.millis), 8);
                } else {
                    // Only Uuid is left here. No length goes before it, because parse_headers
                    // takes exactly 16 bytes.
                    headers += static_cast<char>(9);
                    headers += v.value;
                }
            },
            h.value);
    }
    const std::size_t total = kMinMessageBytes + headers.size() + message.payload.size();
    std::string out;
    write_be(out, total, 4);
    write_be(out, headers.size(), 4);
    // `out` holds just the two lengths at this point, so this checksum covers those eight bytes.
    // The one at the end covers all that precedes it, this checksum included.
    write_be(out, crc32(out), 4);
    out += headers;
    out += message.payload;
    write_be(out, crc32(out), 4);
    return out;
}

}  // namespace tavio::net::eventstream
