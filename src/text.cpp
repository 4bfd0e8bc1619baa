/*
 * Trims and lower-cases UTF-8 text. The trim decodes code points from both ends and returns a view
 * into the caller's bytes, which must therefore outlive the result. The lower-casing converts
 * through an ICU string and returns a new one, or an unchanged copy when the input is too long for
 * ICU's index type.
 */
#include "text.hpp"

#include <climits>
#include <cstddef>
#include <cstdint>

#include <unicode/locid.h>
#include <unicode/unistr.h>

namespace tavio::text {

bool is_white_space(char32_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
        case 0x85: case 0xA0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            // U+200B, the zero-width space, lies just past this range and is not trimmed.
            return c >= 0x2000 && c <= 0x200A;
    }
}

namespace {

// The code point starting at s[i] and its length in bytes, or length 0 when the bytes there are
// not a well-formed UTF-8 sequence.
std::pair<char32_t, std::size_t> decode_at(std::string_view s, std::size_t i) {
    const auto b0 = static_cast<std::uint8_t>(s[i]);
    if (b0 < 0x80) return {b0, 1};
    std::size_t len;
    char32_t cp;
    // The lead byte gives the length and the first bits: C2 A0 starts with 0x02, then (0x02 << 6)
    // | 0x20 = 0xA0, the no-break space.
    if ((b0 & 0xE0) == 0xC0) len = 2, cp = b0 & 0x1F;
    else if ((b0 & 0xF0) == 0xE0) len = 3, cp = b0 & 0x0F;
    else if ((b0 & 0xF8) == 0xF0) len = 4, cp = b0 & 0x07;
    else return {0, 0};
    if (i + len > s.size()) return {0, 0};
    for (std::size_t k = 1; k < len; ++k) {
        const auto b = static_cast<std::uint8_t>(s[i + k]);
        if ((b & 0xC0) != 0x80) return {0, 0};
        cp = (cp << 6) | (b & 0x3F);
    }
    return {cp, len};
}

bool is_continuation(char c) { return (static_cast<std::uint8_t>(c) & 0xC0) == 0x80; }

}  // namespace

std::string_view trim_white_space(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        auto [cp, len] = decode_at(s, begin);
        if (len == 0 || !is_white_space(cp)) break;
        begin += len;
    }
    std::size_t end = s.size();
    while (end > begin) {
        // Steps back over at most three continuation bytes to find where the last code point
        // begins.
        std::size_t start = end - 1;
        while (start > begin && is_continuation(s[start]) && end - start < 4) --start;
        auto [cp, len] = decode_at(s, start);
        // The sequence must end exactly at `end`. In "a" C2 A0 80 the step back lands on C2, which
        // decodes to 2 bytes out of 3, so the stray 80 counts as text and the trim stops.
        if (len != end - start || !is_white_space(cp)) break;
        end = start;
    }
    return s.substr(begin, end - begin);
}

std::string to_lower(std::string_view s) {
    // ICU indexes with 32-bit integers; no text the application handles comes near that size.
    if (s.size() > static_cast<std::size_t>(INT32_MAX)) return std::string(s);
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

}  // namespace tavio::text
