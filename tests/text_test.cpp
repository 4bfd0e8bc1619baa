/*
 * Checks the text helpers on UTF-8 input: trimming, white-space classification and lower-casing.
 * The classification is compared with ICU across the whole code point range, while trimming and
 * lower-casing use chosen strings, including malformed bytes and mappings that change length.
 */
#include <gtest/gtest.h>

#include <unicode/uchar.h>

#include "text.hpp"

using tavio::text::trim_white_space;

TEST(Text, TrimRemovesUnicodeWhiteSpaceAtBothEndsOnly) {
    struct Case {
        std::string in;
        std::string out;
    };
    // The cut sequence e2 80 is how U+2003 (e2 80 83) begins, so a trim that matched on leading
    // bytes alone would wrongly drop it.
    const Case cases[] = {
        {"  Cottage  ", "Cottage"},
        {"\t\n\r\v\f x \x0b", "x"},
        {"\u00a0\u1680\u2000\u200a\u2028\u2029\u202f\u205f\u3000\u0085a b\u2003", "a b"},
        {"\u200bzero-width\u200b", "\u200bzero-width\u200b"},  // not White_Space
        {" \xff ", "\xff"},                                     // stray bytes are kept
        {" \xe2\x80 ", "\xe2\x80"},                             // a cut sequence too
        {"\u00e9t\u00e9 ", "\u00e9t\u00e9"},
        {" \u3000 ", ""},
        {"", ""},
    };
    for (const auto& tc : cases) EXPECT_EQ(trim_white_space(tc.in), tc.out) << tc.in;
}

TEST(Text, WhiteSpaceIsExactlyIcusWhiteSpaceProperty) {
    // Surrogates are included, and ASSERT stops at the first mismatch rather than printing a
    // flood.
    for (char32_t c = 0; c <= 0x10FFFF; ++c)
        ASSERT_EQ(tavio::text::is_white_space(c), u_isUWhiteSpace(static_cast<UChar32>(c)) != 0) << std::hex << static_cast<std::uint32_t>(c);
}

TEST(Text, ToLowerUsesTheFullUnicodeMapping) {
    using tavio::text::to_lower;
    EXPECT_EQ(to_lower("\u00c9PICERIE"), "\u00e9picerie");
    EXPECT_EQ(to_lower("Groceries 2025"), "groceries 2025");
    EXPECT_EQ(to_lower("\u039f\u0394\u039f\u03a3"), "\u03bf\u03b4\u03bf\u03c2");  // final sigma
    // One code point becomes two, growing from 2 to 3 bytes of UTF-8, so lower-casing cannot work
    // in place.
    EXPECT_EQ(to_lower("\u0130"), "i\u0307");                                  // not the Turkish rule
    EXPECT_EQ(to_lower(""), "");
}
