/*
 * Tests percent-decoding and percent-encoding. The lenient decoder passes a malformed escape
 * through as text, while the strict one answers nullopt for the same input, so one table runs both
 * decoders over each case. A second table pins the digit lookup, and the last test hands the
 * encoder's output to the strict decoder, which must give back the original bytes.
 */
#include "net/url.hpp"

#include <optional>
#include <string>

#include <gtest/gtest.h>

namespace tavio {
namespace {

struct DecodeCase {
    std::string in;
    std::string lenient;                // percent_decode
    std::optional<std::string> strict;  // percent_decode_strict
};

TEST(UrlDecoding, DecodesEscapesAndTellsMalformedOnesApart) {
    const DecodeCase cases[] = {
        {"", "", ""},
        {"plain", "plain", "plain"},
        {"A%26B%20C%2FD", "A&B C/D", "A&B C/D"},
        {"%2f%2F%7e", "//~", "//~"},
        {"Citro%C3%ABn", "Citro\xC3\xABn", "Citro\xC3\xABn"},
        {"a+b", "a+b", "a+b"},              // not form decoding
        {"%2B", "+", "+"},
        {"%00x", std::string("\0x", 2), std::string("\0x", 2)},
        {"%41%", "A%", std::nullopt},        // a "%" at the end
        {"%4", "%4", std::nullopt},          // one digit short
        {"a%4g", "a%4g", std::nullopt},      // not a hexadecimal digit
        {"%%41", "%A", std::nullopt},
        {"100%", "100%", std::nullopt},
        {"%2541", "%41", "%41"},             // decoded once only
        {"%ff", "\xff", "\xff"},             // bytes as they are, UTF-8 or not
    };
    for (const auto& c : cases) {
        EXPECT_EQ(net::percent_decode(c.in), c.lenient) << c.in;
        EXPECT_EQ(net::percent_decode_strict(c.in), c.strict) << c.in;
    }
}

TEST(UrlDecoding, HexDigitValues) {
    // The refused characters include the direct neighbours of the digit ranges: '/' and ':' around
    // 0-9, '@' and 'G' around A-F, '`' and 'g' around a-f.
    const std::pair<char, int> cases[] = {{'0', 0}, {'9', 9}, {'a', 10}, {'f', 15}, {'A', 10}, {'F', 15},
                                          {'g', -1}, {'G', -1}, {'/', -1}, {':', -1}, {'@', -1}, {'`', -1},
                                          {'%', -1}, {'\0', -1}, {'\xC3', -1}};
    for (const auto& [c, v] : cases) EXPECT_EQ(net::hex_digit_value(c), v) << int(c);
}

TEST(UrlDecoding, DecodingUndoesEncoding) {
    // The explicit length 2 keeps the NUL byte from ending the last string early.
    const std::string cases[] = {"A&B C/D", "100%?#=+", "Citro\xC3\xABn", std::string("\0\xff", 2)};
    for (const auto& s : cases)
        EXPECT_EQ(net::percent_decode_strict(net::percent_encode(s)), s);
}

}  // namespace
}  // namespace tavio
