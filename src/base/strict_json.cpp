/*
 * Reads JSON in two ways and turns paths into text. The strict way is a recursive-descent parser
 * over one byte position: each nested value is read by a further call, and the first refusal is
 * thrown from whatever depth it occurs at and caught in one place, which works out line and
 * column. The lenient way hands the text to nlohmann::json, after a scan that bounds the nesting.
 * The path of open containers serves both as the strict parser's depth count and as what the
 * duplicate-key callback is told.
 */
#include "base/strict_json.hpp"

#include <charconv>
#include <system_error>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/text.hpp"

namespace tavio::strict_json {

namespace {

using nlohmann::json;

// Thrown inside the parser only; parse() turns it into the answer.
struct Refusal {
    // Its line and column stay 0 until parse() derives them from the offset.
    Error error;
    std::size_t offset;
};

// One parser reads one document. It keeps only a view of the text and a reference to the limits,
// so both must outlive it; parse() uses it as a temporary within a single expression.
class Parser {
public:
    Parser(std::string_view text, const Limits& limits) : s_(text), limits_(limits) {}

    json document() {
        skip_space();
        json v = value();
        skip_space();
        // Without this test `1 2` would be read as 1 and the rest silently ignored.
        if (pos_ != s_.size()) refuse(Fault::TrailingText, "unexpected text after the JSON value");
        return v;
    }

private:
    [[noreturn]] void refuse(Fault f, std::string problem, std::string key = {}) const { refuse_at(pos_, f, std::move(problem), std::move(key)); }
    [[noreturn]] static void refuse_at(std::size_t at, Fault f, std::string problem, std::string key = {}) {
        throw Refusal{Error{f, std::move(problem), std::move(key), 0, 0}, at};
    }
    // Refuses at the current position without moving it, so callers must not have consumed the
    // offending byte. Bytes outside printable ASCII are shown in hex, which keeps the message
    // readable: a leading byte order mark gives `0xef`.
    [[noreturn]] void unexpected(std::string_view wanted) const {
        if (pos_ >= s_.size()) refuse(Fault::Syntax, fmt::format("unexpected end of input, expected {}", wanted));
        const auto c = static_cast<unsigned char>(s_[pos_]);
        if (c >= 0x20 && c < 0x7F)
            refuse(Fault::Syntax, fmt::format("unexpected character `{}`, expected {}", static_cast<char>(c), wanted));
        refuse(Fault::Syntax, fmt::format("unexpected byte 0x{:02x}, expected {}", c, wanted));
    }

    void skip_space() {
        while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t' || s_[pos_] == '\n' || s_[pos_] == '\r')) ++pos_;
    }
    bool eat(char c) {
        if (pos_ < s_.size() && s_[pos_] == c) {
            ++pos_;
            return true;
        }
        return false;
    }

    // Chooses the reader from the first byte alone. White space must already be skipped, and the
    // position is left just after the value.
    json value() {
        if (pos_ >= s_.size()) unexpected("a value");
        switch (s_[pos_]) {
            case '{': return object();
            case '[': return array();
            case '"': return json(string());
            case 't': return literal("true", json(true));
            case 'f': return literal("false", json(false));
            case 'n': return literal("null", json(nullptr));
            default:
                if (s_[pos_] == '-' || (s_[pos_] >= '0' && s_[pos_] <= '9')) return number();
                unexpected("a value");
        }
    }

    json literal(std::string_view word, json v) {
        // The position still stands on the word's first letter here, so `trux` is reported at its
        // `t`. A longer word such as `truex` passes, and the `x` is then refused by whoever asked
        // for the value.
        if (s_.substr(pos_, word.size()) != word) unexpected("a value");
        pos_ += word.size();
        return v;
    }

    // Called before a container's bracket is consumed, when the path holds one step for each
    // container already open. With a limit of 2, `[[[` is refused at the third bracket, where the
    // path has 2 steps. This also bounds the recursion of value().
    void enter() {
        if (path_.size() >= limits_.max_depth)
            refuse(Fault::TooDeep, fmt::format("nesting deeper than {} levels", limits_.max_depth));
    }

    json object() {
        enter();
        ++pos_;  // {
        json obj = json::object();
        skip_space();
        if (eat('}')) return obj;
        for (;;) {
            skip_space();
            // Reached after a comma too, so the trailing comma in `{"a":1,}` is refused here.
            if (pos_ >= s_.size() || s_[pos_] != '"') unexpected("an object key");
            const std::size_t key_at = pos_;
            std::string key = string();
            skip_space();
            if (!eat(':')) unexpected("`:` after an object key");
            skip_space();
            if (obj.contains(key)) {
                const bool allowed = limits_.allow_duplicate && limits_.allow_duplicate(path_, key);
                if (!allowed) refuse_at(key_at, Fault::DuplicateKey, fmt::format("duplicate key `{}`", text::echo(key)), key);
            }
            path_.emplace_back(key);
            json v = value();
            path_.pop_back();
            // Assignment rather than insertion, so that a permitted repetition replaces the
            // earlier value.
            obj[key] = std::move(v);
            skip_space();
            if (eat('}')) return obj;
            if (!eat(',')) unexpected("`,` or `}`");
        }
    }

    json array() {
        enter();
        ++pos_;  // [
        json arr = json::array();
        skip_space();
        if (eat(']')) return arr;
        for (;;) {
            skip_space();
            // The size before the push is the index of the element about to be read.
            path_.emplace_back(arr.size());
            arr.push_back(value());
            path_.pop_back();
            skip_space();
            if (eat(']')) return arr;
            if (!eat(',')) unexpected("`,` or `]`");
        }
    }

    unsigned hex4() {
        // Checked once for all four digits, so the loop below can read without testing for the
        // end.
        if (pos_ + 4 > s_.size()) refuse(Fault::Syntax, "incomplete \\u escape");
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) {
            const char c = s_[pos_++];
            v <<= 4;
            if (c >= '0' && c <= '9') v |= static_cast<unsigned>(c - '0');
            else if (c >= 'a' && c <= 'f') v |= static_cast<unsigned>(c - 'a' + 10);
            else if (c >= 'A' && c <= 'F') v |= static_cast<unsigned>(c - 'A' + 10);
            else refuse_at(pos_ - 1, Fault::Syntax, "invalid \\u escape");
        }
        return v;
    }

    // Writes one scalar as one to four bytes. U+20AC takes the three-byte branch: 0x20AC >> 12 is
    // 2, giving E2, and the next two groups of six bits give 82 and AC.
    static void append_utf8(std::string& out, char32_t cp) {
        if (cp < 0x80) {
            out += static_cast<char>(cp);
        } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
        }
    }

    std::string string() {
        ++pos_;  // opening quote
        std::string out;
        for (;;) {
            if (pos_ >= s_.size()) refuse(Fault::Syntax, "unterminated string");
            const auto c = static_cast<unsigned char>(s_[pos_]);
            if (c == '"') {
                ++pos_;
                return out;
            }
            if (c < 0x20) refuse(Fault::Syntax, "control character in a string");
            if (c == '\\') {
                ++pos_;
                if (pos_ >= s_.size()) refuse(Fault::Syntax, "unterminated string");
                const char e = s_[pos_++];
                switch (e) {
                    case '"': out += '"'; break;
                    case '\\': out += '\\'; break;
                    case '/': out += '/'; break;
                    case 'b': out += '\b'; break;
                    case 'f': out += '\f'; break;
                    case 'n': out += '\n'; break;
                    case 'r': out += '\r'; break;
                    case 't': out += '\t'; break;
                    case 'u': {
                        // Two bytes back is the backslash, so a surrogate error points at the
                        // start of the first escape even when the second one is at fault.
                        const std::size_t at = pos_ - 2;
                        char32_t cp = hex4();
                        if (cp >= 0xDC00 && cp <= 0xDFFF) refuse_at(at, Fault::Syntax, "unpaired surrogate in a \\u escape");
                        if (cp >= 0xD800 && cp <= 0xDBFF) {
                            if (s_.substr(pos_, 2) != "\\u") refuse_at(at, Fault::Syntax, "unpaired surrogate in a \\u escape");
                            pos_ += 2;
                            const char32_t low = hex4();
                            if (low < 0xDC00 || low > 0xDFFF) refuse_at(at, Fault::Syntax, "unpaired surrogate in a \\u escape");
                            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                        }
                        append_utf8(out, cp);
                        break;
                    }
                    default: refuse_at(pos_ - 1, Fault::Syntax, "invalid escape in a string");
                }
                continue;
            }
            if (c < 0x80) {
                out += static_cast<char>(c);
                ++pos_;
                continue;
            }
            // Decoded only to prove the sequence well formed; the original bytes are copied as
            // they stand.
            const auto scalar = text::decode_utf8(s_, pos_);
            if (!scalar) refuse(Fault::Syntax, "invalid UTF-8 in a string");
            out.append(s_.substr(pos_, scalar->size));
            pos_ += scalar->size;
        }
    }

    bool digit() const { return pos_ < s_.size() && s_[pos_] >= '0' && s_[pos_] <= '9'; }

    // Walks the JSON grammar first and converts afterwards, since from_chars alone would accept
    // forms JSON forbids, such as `01`.
    json number() {
        const std::size_t start = pos_;
        const bool negative = eat('-');
        if (!digit()) unexpected("a digit");
        if (s_[pos_] == '0') {
            ++pos_;
            if (digit()) refuse(Fault::Syntax, "leading zero in a number");
        } else {
            while (digit()) ++pos_;
        }
        bool integer = true;
        bool negative_exponent = false;
        if (eat('.')) {
            integer = false;
            if (!digit()) unexpected("a digit after the decimal point");
            while (digit()) ++pos_;
        }
        if (pos_ < s_.size() && (s_[pos_] == 'e' || s_[pos_] == 'E')) {
            integer = false;
            ++pos_;
            if (pos_ < s_.size() && (s_[pos_] == '+' || s_[pos_] == '-')) negative_exponent = s_[pos_++] == '-';
            if (!digit()) unexpected("a digit in the exponent");
            while (digit()) ++pos_;
        }
        const char* first = s_.data() + start;
        const char* last = s_.data() + pos_;
        if (integer) {
            if (negative) {
                std::int64_t v = 0;
                auto [p, ec] = std::from_chars(first, last, v);
                if (ec != std::errc() || p != last) refuse_at(start, Fault::NumberOutOfRange, "integer out of range");
                return json(v);
            }
            // The full unsigned range passes: 18446744073709551615 is kept exactly and one more is
            // refused.
            std::uint64_t v = 0;
            auto [p, ec] = std::from_chars(first, last, v);
            if (ec != std::errc() || p != last) refuse_at(start, Fault::NumberOutOfRange, "integer out of range");
            return json(v);
        }
        double d = 0;
        auto [p, ec] = std::from_chars(first, last, d);
        // from_chars gives the same error for too large and too small and leaves the value unset,
        // so the sign of the exponent decides: 1e400 is refused, while 1e-400 becomes 0 and
        // -1e-400 becomes -0.0.
        if (ec == std::errc::result_out_of_range) {
            // Too small to tell from zero is zero; too large has no value.
            if (!negative_exponent) refuse_at(start, Fault::NumberOutOfRange, "number out of range");
            d = negative ? -0.0 : 0.0;
        } else if (ec != std::errc() || p != last) {
            refuse_at(start, Fault::Syntax, "malformed number");
        }
        return json(d);
    }

    std::string_view s_;
    const Limits& limits_;
    // Byte offset of the next unread character. It never exceeds the text's size, which the
    // substr() calls rely on, as they throw beyond it.
    std::size_t pos_ = 0;
    // Steps from the root to the value being read. Every push is matched by a pop once that value
    // is complete; a refusal skips the pop, but the parser is then discarded.
    std::vector<PathStep> path_;
};

}  // namespace

std::string Error::text() const {
    if (fault == Fault::TooLarge) return problem;
    return fmt::format("{} at line {} column {}", problem, line, column);
}

// Only Refusal is caught, so an exception from the duplicate-key callback reaches the caller.
std::expected<nlohmann::json, Error> parse(std::string_view text, const Limits& limits) {
    if (text.size() > limits.max_bytes)
        return std::unexpected(Error{Fault::TooLarge,
                                     fmt::format("document of {} bytes is larger than {} bytes", text.size(), limits.max_bytes),
                                     {}, 0, 0});
    try {
        return Parser(text, limits).document();
    } catch (Refusal& r) {
        std::size_t line = 1, column = 1;
        for (std::size_t i = 0; i < r.offset && i < text.size(); ++i) {
            if (text[i] == '\n') {
                ++line;
                column = 1;
            } else {
                ++column;
            }
        }
        r.error.line = line;
        r.error.column = column;
        return std::unexpected(std::move(r.error));
    }
}

bool nesting_within(std::string_view text, std::size_t max_depth) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') ++i;  // the escaped character never ends the string
            else if (c == '"') in_string = false;
            continue;
        }
        if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            // Exactly max_depth open containers are allowed, as in the strict parser: with a limit
            // of 1, `[]` passes and `[[]]` does not.
            if (++depth > max_depth) return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

nlohmann::json parse_lenient(std::string_view text, std::size_t max_depth) {
    if (text.find('\0') != std::string_view::npos || !nesting_within(text, max_depth))
        return json(json::value_t::discarded);
    // With exceptions turned off, a syntax error also comes back as a discarded value, so callers
    // have one failure to test for.
    return json::parse(text, nullptr, false);
}

std::string path_text(std::span<const PathStep> path) {
    if (path.empty()) return "(root)";
    std::string out;
    for (const PathStep& step : path) {
        if (const auto* key = std::get_if<std::string>(&step)) {
            // The dot separates a key from what precedes it; an index adds none, so a path
            // starting in an array reads `[0].name`.
            if (!out.empty()) out += '.';
            out += *key;
        } else {
            out += fmt::format("[{}]", std::get<std::size_t>(step));
        }
    }
    return out;
}

}  // namespace tavio::strict_json
