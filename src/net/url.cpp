/*
 * Percent-encodes and decodes byte strings without regard to their character set. Both decoders
 * run the same loop and differ only in what a malformed escape does.
 */
#include "net/url.hpp"

namespace tavio::net {
namespace {

// Decodes `s`; a malformed escape is kept as it stands, or ends the decoding when `strict`.
std::optional<std::string> decode(std::string_view s, bool strict) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%') {
            // Both digits must lie inside the text, so a "%" among the last two bytes counts as
            // malformed.
            const int hi = i + 2 < s.size() ? hex_digit_value(s[i + 1]) : -1;
            const int lo = i + 2 < s.size() ? hex_digit_value(s[i + 2]) : -1;
            if (hi >= 0 && lo >= 0) {
                out += static_cast<char>(hi * 16 + lo);
                // Skips the two digits, so decoded output is not scanned again: "%2541" gives
                // "%41", not "A".
                i += 2;
                continue;
            }
            if (strict) return std::nullopt;
        }
        // A malformed "%" is copied alone and reading goes on right after it, so "%%41" gives
        // "%A".
        out += s[i];
    }
    return out;
}

}  // namespace

std::string percent_encode(std::string_view s) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string out;
    out.reserve(s.size());
    for (const char ch : s) {
        // Unsigned, so that the shift yields an index from 0 to 15: byte 0xC3 gives 12 and 3,
        // written "%C3".
        const auto c = static_cast<unsigned char>(ch);
        const bool unreserved = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                                c == '-' || c == '.' || c == '_' || c == '~';
        if (unreserved) {
            out += ch;
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 0x0F];
        }
    }
    return out;
}

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The dereference holds because decode returns nullopt only when strict.
std::string percent_decode(std::string_view s) { return *decode(s, false); }

std::optional<std::string> percent_decode_strict(std::string_view s) { return decode(s, true); }

}  // namespace tavio::net
