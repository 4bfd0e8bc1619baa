/*
 * Checks the text helpers that other code uses on names, notes and quoted values: trimming, lower
 * case, folding, UTF-8 decoding and repair, quoting, and the rules for stored text. Most tests run
 * a table of inputs against exact results, with ill-formed bytes mixed in, because the helpers
 * must agree on what counts as a character. The decoder accepts well-formed sequences and nothing
 * else. Trimming and control-character checks leave bad bytes alone, repair replaces them, and the
 * stored-text checks refuse them.
 */
#include <gtest/gtest.h>

#include <unicode/uchar.h>

#include "base/stored_values.hpp"
#include "base/text.hpp"

using tavio::text::trim_white_space;

TEST(Text, TrimRemovesUnicodeWhiteSpaceAtBothEndsOnly) {
    struct Case {
        std::string in;
        std::string out;
    };
    // The inner space of "a b" stays, and a text made of white space alone becomes empty. U+200B
    // has no width but lacks the White_Space property, so it counts as text.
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
    // Goes through all 1,114,112 code points, surrogates included, and stops at the first
    // difference from ICU, so a fault does not print a long run of failures.
    for (char32_t c = 0; c <= 0x10FFFF; ++c)
        ASSERT_EQ(tavio::text::is_white_space(c), u_isUWhiteSpace(static_cast<UChar32>(c)) != 0) << std::hex << static_cast<std::uint32_t>(c);
}

TEST(Text, ToLowerUsesTheFullUnicodeMapping) {
    using tavio::text::to_lower;
    EXPECT_EQ(to_lower("\u00c9PICERIE"), "\u00e9picerie");
    EXPECT_EQ(to_lower("Groceries 2025"), "groceries 2025");
    // The last letter is a capital sigma at the end of a word, which becomes U+03C2 and not the
    // usual U+03C3. The mapping depends on the neighbouring letters, so it cannot be done one
    // character at a time.
    EXPECT_EQ(to_lower("\u039f\u0394\u039f\u03a3"), "\u03bf\u03b4\u03bf\u03c2");  // final sigma
    // One character becomes two here, and two bytes become three, so the result can be longer than
    // the input.
    EXPECT_EQ(to_lower("\u0130"), "i\u0307");                                  // not the Turkish rule
    EXPECT_EQ(to_lower(""), "");
}

TEST(Text, FoldingDropsCaseAndAccentsButKeepsLetters) {
    struct Case {
        const char* text;
        const char* folded;
    };
    for (const auto& [text, folded] : {
             // This row and the next spell the same word in two ways, one code point for the
             // accented letter or two, and must fold to the same text. Without that, a search for
             // one form would miss the other.
             Case{"\u00c9PARGNE", "epargne"},                // precomposed capital É
             Case{"E\u0301pargne", "epargne"},               // E and a combining acute
             Case{"Sant\u00e9 et pharmacie", "sante et pharmacie"},
             Case{"Loyer / Hypoth\u00e8que", "loyer / hypotheque"},
             Case{"PR\u00caT AUTO", "pret auto"},
             Case{"\u00c9picerie \u00e7a", "epicerie ca"},
             Case{"\u0152uvre", "\u0153uvre"},              // a ligature is a letter, not an accent
             Case{"Fonds d\u2019urgence", "fonds d\u2019urgence"},
             Case{"Groceries 2025", "groceries 2025"},
             Case{"", ""},
         }) {
        EXPECT_EQ(tavio::text::fold_case_and_accents(text), folded) << text;
    }
}

TEST(Text, Utf8DecoderAcceptsWellFormedSequencesOnly) {
    using tavio::text::decode_utf8;
    struct Case {
        std::string bytes;
        char32_t value;  // 0 with size 0: refused
        std::size_t size;
    };
    // The refused overlong forms carry a value that fits a shorter sequence: the payload bits of
    // C0 A0 give 0x20, a plain space. The payload of F4 90 80 80 gives 0x110000, one past the last
    // code point.
    const Case cases[] = {
        {"A", U'A', 1},
        {"\xC3\xA9", U'\u00e9', 2},
        {"\xE2\x82\xAC", U'\u20ac', 3},
        {"\xF0\x9F\x92\xB0", U'\U0001F4B0', 4},
        {"\xF4\x8F\xBF\xBF", U'\U0010FFFF', 4},
        {"\xEF\xBF\xBD", U'\uFFFD', 3},
        {"\xC0\xA0", 0, 0},          // overlong space
        {"\xC1\xBF", 0, 0},          // overlong
        {"\xE0\x80\xA0", 0, 0},      // overlong
        {"\xF0\x80\x80\xA0", 0, 0},  // overlong
        {"\xED\xA0\x80", 0, 0},      // surrogate U+D800
        {"\xF4\x90\x80\x80", 0, 0},  // above U+10FFFF
        {"\xF5\x80\x80\x80", 0, 0},
        {"\x80", 0, 0},              // stray continuation
        {"\xE2\x82", 0, 0},          // cut
        {"\xC3(", 0, 0},
        {"\xFF", 0, 0},
    };
    for (const auto& c : cases) {
        const auto r = decode_utf8(c.bytes, 0);
        if (c.size == 0) {
            EXPECT_FALSE(r) << testing::PrintToString(c.bytes);
        } else {
            ASSERT_TRUE(r) << testing::PrintToString(c.bytes);
            EXPECT_EQ(r->value, c.value);
            // The size is the number of bytes used, which is how far a caller moves on to reach
            // the next character.
            EXPECT_EQ(r->size, c.size);
        }
        // Each case is a single sequence, so the check of the whole text must agree with the
        // decoder.
        EXPECT_EQ(tavio::text::is_valid_utf8(c.bytes), c.size != 0) << testing::PrintToString(c.bytes);
    }
    // A position at the end of the text gives no character, not a read past it.
    EXPECT_FALSE(decode_utf8("ab", 2));
    EXPECT_TRUE(tavio::text::is_valid_utf8(""));
    EXPECT_FALSE(tavio::text::is_valid_utf8("ok \xC3"));
}

TEST(Text, LossyTextReplacesEachMaximalIllFormedPartOnce) {
    using tavio::text::to_valid_utf8;
    const std::string r = "\uFFFD";
    EXPECT_EQ(to_valid_utf8("d\u00e9j\u00e0 \U0001F4B0"), "d\u00e9j\u00e0 \U0001F4B0");
    // E2 82 is a correct beginning of a three-byte sequence, so the two bytes share one mark, and
    // the z that broke the sequence is kept.
    EXPECT_EQ(to_valid_utf8("a\xE2\x82z"), "a" + r + "z");          // one cut sequence: one mark
    EXPECT_EQ(to_valid_utf8("\x80\x80"), r + r);                     // stray bytes: one each
    // After ED the next byte may be at most 9F, so A0 does not continue it. All three bytes stand
    // alone and get a mark each.
    EXPECT_EQ(to_valid_utf8("\xED\xA0\x80"), r + r + r);             // surrogate: no valid start
    EXPECT_EQ(to_valid_utf8("\xF0\x9F\x92"), r);
    EXPECT_EQ(to_valid_utf8(std::string("a\0b", 3)), std::string("a\0b", 3));
    // The stray byte counts as one character: three letters and FF make 4.
    EXPECT_EQ(tavio::text::count_scalars("\u00e9t\u00e9\xFF"), 4u);
}

// What a refusal quotes of a given value: at most 100 characters, cut between whole characters,
// no control character left raw.
TEST(Text, EchoCutsLongValuesAndEscapesControlCharacters) {
    using tavio::text::echo;
    const std::string e_acute = "\u00e9";
    struct Case {
        std::string given;
        std::string shown;
    };
    // The limit counts characters of the given value, before escaping and not in bytes. The
    // ellipsis comes on top of the 100. Literals such as "\xe2\x80\xae" "abc" are split because a
    // hex escape would otherwise take in the letters after it.
    const std::vector<Case> cases = {
        {"checking", "checking"},
        {"", ""},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {std::string("a\0b", 3), "a\\u0000b"},
        {"\x1b[31m", "\\u001b[31m"},
        {"x\x7f", "x\\u007f"},
        {"x\xc2\x85", "x\\u0085"},              // U+0085, a C1 control
        {"\xe2\x80\xae" "abc", "\xe2\x80\xae" "abc"},  // not a control character
        {"a\xff", "a\uFFFD"},
        {std::string(100, 'x'), std::string(100, 'x')},
        {std::string(101, 'x'), std::string(100, 'x') + "\u2026"},
        {std::string(1'000'000, 'x'), std::string(100, 'x') + "\u2026"},
        // 99 ASCII characters and then two-byte ones: the cut falls after the 100th character,
        // never inside it.
        {std::string(99, 'x') + e_acute + e_acute, std::string(99, 'x') + e_acute + "\u2026"},
        {std::string(100, '\n'), [] {
             std::string s;
             // The 100 line feeds are exactly at the limit, so all are shown, as 200 characters
             // and without an ellipsis.
             for (int i = 0; i < 100; ++i) s += "\\n";
             return s;
         }()},
    };
    for (const auto& c : cases) {
        const std::string shown = echo(c.given);
        EXPECT_EQ(shown, c.shown) << c.given.substr(0, 20);
        // These two hold for every row, whatever was given: the quoted text can go into a message
        // as it is.
        EXPECT_FALSE(tavio::text::has_control_character(shown));
        EXPECT_TRUE(tavio::text::is_valid_utf8(shown));
    }
}

TEST(Text, ControlCharactersAreFoundInWellFormedText) {
    using tavio::text::has_control_character;
    for (const std::string& s : {std::string("a\tb"), std::string("\n"), std::string("a\0", 2), std::string("\x7f"),
                                std::string("\xc2\x9f"), std::string("\x1f")})
        EXPECT_TRUE(has_control_character(s)) << s;
    // Bytes that are not valid UTF-8 are not reported as control characters. Code that must refuse
    // them needs is_valid_utf8 as well.
    for (const std::string s : {"sk-proj-abc_123", "", "caf\u00e9", "\xc2\xa0", "\xff\xfe"})
        EXPECT_FALSE(has_control_character(s)) << s;
}

TEST(Text, OneLineTurnsTabsAndLineBreaksIntoSpacesAndTrims) {
    using tavio::text::one_line;
    struct Case {
        std::string given;
        std::string line;
    };
    // Each break becomes one space and runs are not joined, so \r\n leaves two spaces. Trimming
    // comes on top, which is why breaks at the ends vanish.
    const std::vector<Case> cases = {
        {"Cafe Rio", "Cafe Rio"},
        {"Cafe\tRio", "Cafe Rio"},
        {"  Cafe\r\nRio\n", "Cafe  Rio"},
        {"Cafe\vRio\fX", "Cafe Rio X"},
        {"Cafe\xc2\x85Rio", "Cafe Rio"},          // U+0085
        {"Cafe\u2028Rio\u2029", "Cafe Rio"},
        {"\t\n", ""},
        {"Caf\u00e9", "Caf\u00e9"},
        {"a\x01" "b", "a\x01" "b"},                      // not a break: the text rule refuses it later
        {"a\xff" "b", "a\xff" "b"},
    };
    for (const auto& c : cases) EXPECT_EQ(one_line(c.given), c.line) << c.given;
}

TEST(Text, OverlongWhiteSpaceIsNotTrimmed) {
    // C0 A0 would be a space to a decoder that allowed overlong forms. Here the bytes are
    // ill-formed, so they stay.
    EXPECT_EQ(trim_white_space("\xC0\xA0x\xC0\xA0"), "\xC0\xA0x\xC0\xA0");
}

// The rule for stored text: names refuse every control character (tab included), multi-line text
// allows tab and line feed only; lengths count characters, not bytes; ill-formed UTF-8 is refused.
TEST(StoredText, LinesAndMultiLineText) {
    namespace t = tavio::text;
    struct Case {
        std::string value;
        const char* line;       // the refusal of check_line, "" when accepted
        const char* multiline;  // the refusal of check_multiline
    };
    const std::string control = "Text must not contain control characters";
    const std::vector<Case> cases = {
        {"Groceries", "", ""},
        {"", "", ""},
        {std::string("a\0b", 3), "control", "control"},
        {"a\tb", "control", ""},
        {"a\nb", "control", ""},
        {"a\r\nb", "control", "control"},
        {"a\x01", "control", "control"},
        {"\x1b[31m", "control", "control"},
        {"a\x7f", "control", "control"},
        {"a\xc2\x80", "control", "control"},  // U+0080
        {"a\xc2\x9f", "control", "control"},  // U+009F
        {"a\xc2\xa0z", "", ""},               // U+00A0, no control
        {"\xe2\x80\xae" "abc", "", ""},       // a bidirectional override is text
        {"a\xff", "utf8", "utf8"},
        {"\xc0\xaf", "utf8", "utf8"},
        {std::string(200, 'x'), "", ""},
        {std::string(201, 'x'), "long", ""},
        {std::string(10'000, 'x'), "long", ""},
        {std::string(10'001, 'x'), "long", "long"},
    };
    // Turns a refusal into the short word used in the table and checks on the way that it names
    // the field. An unknown message is returned whole, so the mismatch shows it. The lambda
    // returns a value, so EXPECT is needed here: ASSERT works just in functions that return void.
    const auto outcome = [](const tavio::Result<void>& r) -> std::string {
        if (r) return "";
        EXPECT_EQ(r.error().field, std::optional<std::string>("name"));
        if (r.error().message == "Text must not contain control characters") return "control";
        if (r.error().message == "Text must be valid UTF-8") return "utf8";
        // Compares the beginning alone, because the number that follows differs: 200 for a line,
        // 10000 for multi-line text.
        if (r.error().message.starts_with("Text must be at most ")) return "long";
        return r.error().message;
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(t::check_line(c.value, "name")), c.line) << c.value.substr(0, 12);
        EXPECT_EQ(outcome(t::check_multiline(c.value, "name")), c.multiline) << c.value.substr(0, 12);
    }
    // 200 characters but 400 bytes, so a limit counted in bytes would refuse it.
    std::string accented;
    for (int i = 0; i < 200; ++i) accented += "\xc3\xa9";
    EXPECT_TRUE(t::check_line(accented, "name"));
    EXPECT_EQ(t::check_line(accented + "e", "name").error().message, "Text must be at most 200 characters");
    // A caller may set its own limit and its own refusal text, which then replaces the standard
    // one.
    EXPECT_EQ(t::check_line("abcd", "label", 3, "A label holds 3").error().message, "A label holds 3");
    EXPECT_EQ(t::check_multiline(std::string(10'001, 'n'), "notes").error().message,
              "Text must be at most 10000 characters");
}
