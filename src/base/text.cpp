/*
 * Decodes UTF-8 and builds the text helpers on top of it. scan alone judges what is well formed:
 * it classes the lead byte with lead_of, then walks the bytes after it, and decode_utf8 turns a
 * complete sequence into a value. Readers advance by the size they get back, or by one byte where
 * nothing decodes, so they also get through bad input. The case functions work on ICU's UTF-16
 * strings instead. No state is kept between calls.
 */
#include "base/text.hpp"

#include <climits>
#include <cstddef>
#include <cstdint>

#include <unicode/locid.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>

namespace tavio::text {

namespace {

// Three bytes long, so text grows when a single bad byte is replaced by it.
constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

// What a lead byte allows: the sequence's length (0: not a lead byte) and the range of the byte
// after it, which rules out overlong forms, surrogates and values above U+10FFFF (Unicode's table
// of well-formed byte sequences).
struct Lead {
    std::size_t size;
    // The defaults are the plain continuation range; lead_of narrows them only after E0, ED, F0
    // and F4.
    unsigned char lo = 0x80, hi = 0xBF;
};

Lead lead_of(unsigned char c) {
    if (c < 0x80) return {1};
    // C0 and C1 fall through to size 0, because they could only begin overlong forms of ASCII.
    if (c >= 0xC2 && c <= 0xDF) return {2};
    if (c == 0xE0) return {3, 0xA0, 0xBF};
    if ((c >= 0xE1 && c <= 0xEC) || c == 0xEE || c == 0xEF) return {3};
    if (c == 0xED) return {3, 0x80, 0x9F};
    if (c == 0xF0) return {4, 0x90, 0xBF};
    if (c >= 0xF1 && c <= 0xF3) return {4};
    if (c == 0xF4) return {4, 0x80, 0x8F};
    return {0};
}

// The bytes at s[i] that begin a well-formed sequence (at least 1), and whether they complete it.
std::pair<std::size_t, bool> scan(std::string_view s, std::size_t i) {
    const Lead lead = lead_of(static_cast<unsigned char>(s[i]));
    if (lead.size == 0) return {1, false};
    std::size_t j = 1;
    for (; j < lead.size && i + j < s.size(); ++j) {
        const auto b = static_cast<unsigned char>(s[i + j]);
        // Only the second byte has a narrowed range. For E0 80 the loop stops at j = 1, so E0 is
        // reported alone and 80 is judged next as a stray byte.
        if (j == 1 ? (b < lead.lo || b > lead.hi) : (b < 0x80 || b > 0xBF)) break;
    }
    // E2 82 at the end of the text gives {2, false}: both bytes are consumed as one cut sequence.
    return {j, j == lead.size};
}

bool is_continuation(char c) { return (static_cast<std::uint8_t>(c) & 0xC0) == 0x80; }

}  // namespace

std::optional<Scalar> decode_utf8(std::string_view s, std::size_t i) {
    if (i >= s.size()) return std::nullopt;
    const auto [size, complete] = scan(s, i);
    if (!complete) return std::nullopt;
    static constexpr unsigned char kLeadMask[] = {0, 0x7F, 0x1F, 0x0F, 0x07};
    // The mask, indexed by length, strips the lead byte's marker bits. For C3 A9 the value starts
    // as 3, then (3 << 6) | 0x29 gives 0xE9, "é".
    char32_t value = static_cast<unsigned char>(s[i]) & kLeadMask[size];
    for (std::size_t k = 1; k < size; ++k) value = (value << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return Scalar{value, size};
}

bool is_valid_utf8(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto [size, complete] = scan(s, i);
        if (!complete) return false;
        i += size;
    }
    return true;
}

std::string to_valid_utf8(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto [size, complete] = scan(s, i);
        if (complete) out.append(s.substr(i, size));
        else out += kReplacement;
        i += size;
    }
    return out;
}

std::size_t count_scalars(std::string_view s) {
    std::size_t n = 0;
    for (std::size_t i = 0; i < s.size(); ++n) {
        const auto c = decode_utf8(s, i);
        // Failed bytes are stepped over singly, so a cut E2 82 counts as two here, although
        // to_valid_utf8 writes one replacement for it.
        i += c ? c->size : 1;
    }
    return n;
}

namespace {
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }
}  // namespace

bool has_control_character(std::string_view s) {
    for (std::size_t i = 0; i < s.size();) {
        const auto c = decode_utf8(s, i);
        // The test needs the decoded value: byte 85 inside E2 80 85 (U+2005) is no control
        // character, while C2 85 is U+0085.
        if (c && is_control(c->value)) return true;
        i += c ? c->size : 1;
    }
    return false;
}

std::string one_line(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        const auto c = decode_utf8(s, i);
        const std::size_t size = c ? c->size : 1;
        const bool breaks = c && ((c->value >= 0x09 && c->value <= 0x0D) || c->value == 0x85 || c->value == 0x2028 ||
                                  c->value == 0x2029);
        // Each break is replaced on its own, so CR LF leaves two spaces.
        if (breaks) out += ' ';
        else out.append(s.substr(i, size));
        i += size;
    }
    // The trimmed view points into the local string and must be copied before returning.
    return std::string(trim_white_space(out));
}

std::string echo(std::string_view given) {
    std::string out;
    std::size_t chars = 0, i = 0;
    for (; i < given.size() && chars < kEchoChars; ++chars) {
        const auto [size, complete] = scan(given, i);
        if (!complete) {
            // Testing completeness first matters: the next branch dereferences decode_utf8's
            // result, which holds a value only for a complete sequence.
            out += kReplacement;
        } else if (const char32_t c = decode_utf8(given, i)->value; is_control(c)) {
            switch (c) {
                case U'\n': out += "\\n"; break;
                case U'\r': out += "\\r"; break;
                case U'\t': out += "\\t"; break;
                default: {
                    static constexpr char kHex[] = "0123456789abcdef";
                    out += "\\u00";
                    // is_control accepts nothing above 0x9F, so two digits suffice: 0x1B gives 1
                    // and b.
                    out += kHex[c >> 4];
                    out += kHex[c & 0xF];
                }
            }
        } else {
            out.append(given.substr(i, size));
        }
        i += size;
    }
    // Bytes remain only when the limit stopped the loop; a text of exactly kEchoChars scalar
    // values gets no mark.
    if (i < given.size()) out += "\u2026";
    return out;
}

bool is_white_space(char32_t c) {
    switch (c) {
        case 0x09: case 0x0A: case 0x0B: case 0x0C: case 0x0D: case 0x20:
        case 0x85: case 0xA0: case 0x1680:
        case 0x2028: case 0x2029: case 0x202F: case 0x205F: case 0x3000:
            return true;
        default:
            return c >= 0x2000 && c <= 0x200A;
    }
}

std::string_view trim_white_space(std::string_view s) {
    std::size_t begin = 0;
    while (begin < s.size()) {
        const auto c = decode_utf8(s, begin);
        if (!c || !is_white_space(c->value)) break;
        begin += c->size;
    }
    std::size_t end = s.size();
    while (end > begin) {
        // Steps back over at most three continuation bytes to find where the last character may
        // begin.
        std::size_t start = end - 1;
        while (start > begin && is_continuation(s[start]) && end - start < 4) --start;
        const auto c = decode_utf8(s, start);
        // The sequence must reach exactly to end. A space followed by a stray 80 decodes with size
        // 1 while two bytes are spanned, so trimming stops there.
        if (!c || c->size != end - start || !is_white_space(c->value)) break;
        end = start;
    }
    // The result views the caller's bytes and is valid only as long as they are.
    return s.substr(begin, end - begin);
}

std::string to_lower(std::string_view s) {
    // ICU indexes with 32-bit integers; no text the application handles comes near that size.
    if (s.size() > static_cast<std::size_t>(INT32_MAX)) return std::string(s);
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
    // The root locale keeps "I" to "i" even on a Turkish system.
    u.toLower(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::string to_upper(std::string_view s) {
    if (s.size() > static_cast<std::size_t>(INT32_MAX)) return std::string(s);
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
    u.toUpper(icu::Locale::getRoot());
    std::string out;
    u.toUTF8String(out);
    return out;
}

std::string fold_case_and_accents(std::string_view s) {
    if (s.size() > static_cast<std::size_t>(INT32_MAX)) return std::string(s);
    auto u = icu::UnicodeString::fromUTF8(icu::StringPiece(s.data(), static_cast<std::int32_t>(s.size())));
    u.toLower(icu::Locale::getRoot());
    UErrorCode status = U_ZERO_ERROR;
    // ICU owns both normalizer instances; they must not be deleted.
    const icu::Normalizer2* nfd = icu::Normalizer2::getNFDInstance(status);
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    if (U_FAILURE(status)) {
        std::string out;
        u.toUTF8String(out);
        return out;
    }
    icu::UnicodeString decomposed = nfd->normalize(u, status);
    icu::UnicodeString bare;
    for (std::int32_t i = 0; i < decomposed.length();) {
        const UChar32 c = decomposed.char32At(i);
        // "é" arrives here as "e" plus U+0301; the mark is dropped and "e" stays.
        if (u_charType(c) != U_NON_SPACING_MARK) bare.append(c);
        // A character outside the BMP takes two UTF-16 units, so the step is 1 or 2.
        i += U16_LENGTH(c);
    }
    // Recomposing joins what decomposition split without marks, such as Hangul syllables.
    icu::UnicodeString folded = nfc->normalize(bare, status);
    std::string out;
    (U_FAILURE(status) ? bare : folded).toUTF8String(out);
    return out;
}

}  // namespace tavio::text
