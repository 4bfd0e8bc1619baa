// The strict JSON reader: what it accepts, what it refuses, and where it says the fault is.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "base/strict_json.hpp"

using namespace tavio;
using strict_json::Fault;

TEST(StrictJson, ReadsDocumentsAndKeepsIntegersApartFromFractions) {
    // The two long integers are the largest unsigned and the smallest signed 64-bit values, the
    // ends of what is read as an integer. 1.0 and 2e0 are whole numbers but are written as
    // fractions, so they must come back as floating point.
    auto doc = strict_json::parse(" \t\r\n{\"a\": [1, -2, 1.0, 2e0, -0, 18446744073709551615, -9223372036854775808],"
                                  " \"s\": \"\\u00e9t\\u00E9 \\ud83d\\ude00 \\\"q\\\" \\/ caf\xC3\xA9\","
                                  " \"n\": null, \"t\": true, \"f\": false, \"e\": {}, \"z\": [], \"tiny\": 1e-400} \n");
    ASSERT_TRUE(doc) << doc.error().text();
    const auto& a = (*doc)["a"];
    EXPECT_TRUE(a[0].is_number_unsigned());
    // In this library is_number_integer is also true for unsigned values, so the value itself is
    // compared to show that the sign survived.
    EXPECT_TRUE(a[1].is_number_integer() && a[1].get<std::int64_t>() == -2);
    EXPECT_TRUE(a[2].is_number_float());
    EXPECT_TRUE(a[3].is_number_float());
    // The minus sign of -0 does not turn it into a floating-point value.
    EXPECT_TRUE(a[4].is_number_integer() && !a[4].is_number_float());
    EXPECT_EQ(a[5].get<std::uint64_t>(), 18446744073709551615ull);
    EXPECT_EQ(a[6].get<std::int64_t>(), INT64_MIN);
    EXPECT_EQ((*doc)["s"], "\xC3\xA9t\xC3\xA9 \xF0\x9F\x98\x80 \"q\" / caf\xC3\xA9");
    EXPECT_TRUE((*doc)["n"].is_null());
    // A number too small for a double is read as zero, whereas one too large, such as 1e400 in the
    // next test, is refused.
    EXPECT_EQ((*doc)["tiny"].get<double>(), 0.0);
    // Any JSON value may be the document.
    EXPECT_EQ(strict_json::parse("\"x\"").value(), "x");
    EXPECT_EQ(strict_json::parse("7").value(), 7);
}

TEST(StrictJson, RefusesWithTheFaultAndItsPlace) {
    // Lines and columns start at 1. A repeated key is reported at the opening quote of its second
    // appearance, a number out of range at its first character, and input that ends too soon one
    // column past its end: the five characters of ["abc give column 6.
    struct Case {
        std::string text;
        Fault fault;
        // The whole text of the error, place included, so a change of wording or of column fails
        // the case.
        std::string message;
    } cases[] = {
        {"", Fault::Syntax, "unexpected end of input, expected a value at line 1 column 1"},
        {"{\"a\":1,\n \"a\":2}", Fault::DuplicateKey, "duplicate key `a` at line 2 column 2"},
        {"{\"g\":[{\"n\":1,\"n\":1}]}", Fault::DuplicateKey, "duplicate key `n` at line 1 column 14"},
        // A key is quoted up to its 100th character, its control characters escaped.
        {"{\"" + std::string(150, 'k') + "\":1,\"" + std::string(150, 'k') + "\":2}", Fault::DuplicateKey,
         "duplicate key `" + std::string(100, 'k') + "\u2026` at line 1 column 157"},
        {"{\"a\\nb\":1,\"a\\nb\":2}", Fault::DuplicateKey, "duplicate key `a\\nb` at line 1 column 11"},
        {"{\"a\":1} {\"b\":2}", Fault::TrailingText, "unexpected text after the JSON value at line 1 column 9"},
        {"{\"a\":1}\n\f", Fault::TrailingText, "unexpected text after the JSON value at line 2 column 1"},
        {"[1,]", Fault::Syntax, "unexpected character `]`, expected a value at line 1 column 4"},
        {"{\"a\" 1}", Fault::Syntax, "unexpected character `1`, expected `:` after an object key at line 1 column 6"},
        {"{'a':1}", Fault::Syntax, "unexpected character `'`, expected an object key at line 1 column 2"},
        {"[01]", Fault::Syntax, "leading zero in a number at line 1 column 3"},
        {"[1.]", Fault::Syntax, "unexpected character `]`, expected a digit after the decimal point at line 1 column 4"},
        {"[+1]", Fault::Syntax, "unexpected character `+`, expected a value at line 1 column 2"},
        {"[NaN]", Fault::Syntax, "unexpected character `N`, expected a value at line 1 column 2"},
        {"[18446744073709551616]", Fault::NumberOutOfRange, "integer out of range at line 1 column 2"},
        {"[-9223372036854775809]", Fault::NumberOutOfRange, "integer out of range at line 1 column 2"},
        {"[1e400]", Fault::NumberOutOfRange, "number out of range at line 1 column 2"},
        {"[\"a\nb\"]", Fault::Syntax, "control character in a string at line 1 column 4"},
        {"[\"\\x\"]", Fault::Syntax, "invalid escape in a string at line 1 column 4"},
        {"[\"\\ud800\"]", Fault::Syntax, "unpaired surrogate in a \\u escape at line 1 column 3"},
        {"[\"\xC3\x28\"]", Fault::Syntax, "invalid UTF-8 in a string at line 1 column 3"},
        {"[\"\xC0\xAF\"]", Fault::Syntax, "invalid UTF-8 in a string at line 1 column 3"},
        {"[\"\xED\xA0\x80\"]", Fault::Syntax, "invalid UTF-8 in a string at line 1 column 3"},
        {"\xEF\xBB\xBF{}", Fault::Syntax, "unexpected byte 0xef, expected a value at line 1 column 1"},
        {"[\"abc", Fault::Syntax, "unterminated string at line 1 column 6"},
        {"{\"a\":1", Fault::Syntax, "unexpected end of input, expected `,` or `}` at line 1 column 7"},
        {"nul", Fault::Syntax, "unexpected character `n`, expected a value at line 1 column 1"},
        {"[1] // note", Fault::TrailingText, "unexpected text after the JSON value at line 1 column 5"},
    };
    for (const auto& c : cases) {
        auto r = strict_json::parse(c.text);
        // Stops the test at the first text that is accepted, since the lines below read r.error(),
        // which needs a failed result.
        ASSERT_FALSE(r) << c.text;
        EXPECT_EQ(r.error().fault, c.fault) << c.text;
        EXPECT_EQ(r.error().text(), c.message) << c.text;
    }
}

TEST(StrictJson, LimitsOnSizeAndDepth) {
    strict_json::Limits limits;
    limits.max_bytes = 10;
    // This text is exactly 10 bytes, so the limit itself is still allowed. The next one has one
    // digit more.
    EXPECT_TRUE(strict_json::parse("[1,2,3,45]", limits));
    auto big = strict_json::parse("[1,2,3,456]", limits);
    ASSERT_FALSE(big);
    EXPECT_EQ(big.error().fault, Fault::TooLarge);
    // The size fault concerns the document as a whole, so its text gives no line or column.
    EXPECT_EQ(big.error().text(), "document of 11 bytes is larger than 10 bytes");

    // Back to the defaults first: the deeper text below has 12 bytes and would not fit the 10-byte
    // limit set above.
    limits = {};
    limits.max_depth = 3;
    // Arrays and objects count alike: array, object, array makes three levels. In the next text
    // the fourth opening bracket stands at column 8, and that is the place reported.
    EXPECT_TRUE(strict_json::parse("[{\"a\":[]}]", limits));
    auto deep = strict_json::parse("[{\"a\":[[]]}]", limits);
    ASSERT_FALSE(deep);
    EXPECT_EQ(deep.error().text(), "nesting deeper than 3 levels at line 1 column 8");

    // The default depth stops a hostile document long before the stack is at risk.
    const std::string hostile = std::string(100000, '[') + std::string(100000, ']');
    auto r = strict_json::parse(hostile);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().fault, Fault::TooDeep);
}

TEST(StrictJson, ACallerMayLetChosenRepetitionsPassAndTheLaterValueWins) {
    strict_json::Limits limits;
    std::string seen;
    // The callback gets the path of the object that holds the repetition and the repeated key.
    // Returning true lets it pass, and returning false makes the parse fail with DuplicateKey's
    // usual refusal of that key.
    limits.allow_duplicate = [&](std::span<const strict_json::PathStep> where, std::string_view key) {
        seen += strict_json::path_text(where) + ":" + std::string(key) + ";";
        return key == "x";
    };
    auto ok = strict_json::parse(R"({"list":[{"x":1,"x":2}],"x":3,"x":4})", limits);
    ASSERT_TRUE(ok) << ok.error().text();
    EXPECT_EQ((*ok)["list"][0]["x"], 2);
    EXPECT_EQ((*ok)["x"], 4);
    // One call was made for each of the two repetitions, in text order, the inner one first. The
    // path of the outermost object is empty and is written as (root).
    EXPECT_EQ(seen, "list[0]:x;(root):x;");
    // Setting the callback does not allow repetitions by itself: it returns false for y, so this
    // document is refused.
    auto refused = strict_json::parse(R"({"y":1,"y":2})", limits);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().key, "y");
}

// The lenient reading keeps the library's own rules for what it accepts, but never builds a value
// nested deeper than its bound, however deep the text.
TEST(StrictJson, TheLenientReadingBoundsTheNestingAndKeepsTheLibrarysRules) {
    const auto nest = [](std::size_t levels, std::string_view inside = "") {
        return std::string(levels, '[') + std::string(inside) + std::string(levels, ']');
    };
    // A depth count that ignored strings would see over 1,000 open brackets here, though the real
    // depth is 1. The escaped quote before the brace checks that the string is not taken to end
    // there.
    const std::string brackets_in_a_string = "[\"" + std::string(1000, '[') + "\\\"{\"]";
    // Three of the accepted texts are ones the strict reader refuses: a repeated key, a leading
    // byte order mark, and an integer past 64 bits, which is read here as the nearest double.
    struct Case {
        std::string text;
        std::optional<std::string> read;  // the value written out; nullopt: refused
    } cases[] = {
        // What nlohmann::json::parse has always accepted stays accepted, and reads the same.
        {R"({"a":1,"a":2})", R"({"a":2})"},
        {"\xEF\xBB\xBF{\"b\":true}", R"({"b":true})"},
        {"[18446744073709551616]", "[1.8446744073709552e+19]"},
        {R"({"s":"a \" ] } [ { \\"})", R"({"s":"a \" ] } [ { \\"})"},
        // Brackets inside strings are text, however many; the bound itself is reachable.
        {brackets_in_a_string, brackets_in_a_string},
        {nest(strict_json::kMaxDepth), nest(strict_json::kMaxDepth)},
        // Refused: not JSON, a raw NUL, and every level past the bound.
        {"{} x", std::nullopt},
        {std::string("{}\0", 3), std::nullopt},
        {std::string("{\"a\":\"\0\"}", 9), std::nullopt},
        {nest(strict_json::kMaxDepth + 1), std::nullopt},
        {nest(100000), std::nullopt},
        {nest(1000000), std::nullopt},
        {std::string(1000000, '{'), std::nullopt},
        {"{\"p\":" + nest(100000, "{}") + "}", std::nullopt},
    };
    for (const auto& c : cases) {
        const auto v = strict_json::parse_lenient(c.text);
        // Some texts are a million bytes or more, so a failure prints just the first 40.
        const std::string shown = c.text.substr(0, 40);
        if (c.read) {
            // The lenient reader reports a refusal through a discarded value, not an error, so
            // this has to be checked before the value is written out.
            ASSERT_FALSE(v.is_discarded()) << shown;
            EXPECT_EQ(v.dump(), *c.read) << shown;
        } else {
            EXPECT_TRUE(v.is_discarded()) << shown;
        }
    }
    // A caller may choose another bound; the strict reading has the same one by default.
    EXPECT_FALSE(strict_json::parse_lenient(nest(3), 3).is_discarded());
    // The bound is inclusive: three levels pass above, and a fourth is refused.
    EXPECT_TRUE(strict_json::parse_lenient(nest(4), 3).is_discarded());
    EXPECT_TRUE(strict_json::parse(nest(strict_json::kMaxDepth)));
    EXPECT_FALSE(strict_json::parse(nest(strict_json::kMaxDepth + 1)));
}
