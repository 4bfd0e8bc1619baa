// The strict JSON reader: the one way the application reads a JSON document it did not write
// itself in this run (files on disk, files the user picks, replies of network services).
//
// On top of the JSON grammar (RFC 8259, UTF-8 only) it refuses:
// - a document larger than `Limits::max_bytes`, before any of it is parsed;
// - containers nested deeper than `Limits::max_depth`;
// - a key that occurs twice in one object (unless `Limits::allow_duplicate` lets it pass, and then
//   the later value replaces the earlier one);
// - anything but spaces, tabs, carriage returns and line feeds after the top-level value;
// - an integer literal outside 64 bits and a number literal outside the range of a double.
// Integer literals stay integers (non-negative ones unsigned, negative ones signed, as
// nlohmann::json itself stores them); a literal with a fraction or an exponent, even 1.0, is a
// floating-point value, so a reader that wants an integer can refuse it.
//
// Every refusal carries what went wrong and where: the line and column (both from 1, the column
// counted in bytes) and, for a repeated key, the key. The texts are for logs and diagnostics;
// callers that answer a user word their own message.
#pragma once

#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include <nlohmann/json_fwd.hpp>

namespace tavio::strict_json {

// One step from the document's root to a value: an object key or an array index.
using PathStep = std::variant<std::string, std::size_t>;

// The nesting limit of every JSON reading: far beyond any document the application reads or
// writes, and far below what a recursive walk of a value (a copy, a comparison, a dump) can take.
inline constexpr std::size_t kMaxDepth = 64;

struct Limits {
    std::size_t max_bytes = 16u * 1024u * 1024u;
    std::size_t max_depth = kMaxDepth;
    // Asked for each repeated key with the path of the object that holds it; answering true lets
    // the repetition pass. Empty: every repetition refuses the document.
    std::function<bool(std::span<const PathStep> object_path, std::string_view key)> allow_duplicate;
};

enum class Fault : std::uint8_t {
    TooLarge,          // the text is longer than max_bytes
    Syntax,            // not JSON, or not UTF-8, or an unescaped control character in a string
    DuplicateKey,      // `key` holds the repeated key
    TooDeep,           // more than max_depth containers open at once
    NumberOutOfRange,  // an integer beyond 64 bits, or a number beyond a double
    TrailingText,      // something other than white space after the top-level value
};

struct Error {
    Fault fault = Fault::Syntax;
    std::string problem;  // "expected `:` after an object key", "duplicate key `name`", ...
    std::string key;      // DuplicateKey only
    std::size_t line = 0;
    std::size_t column = 0;

    // "{problem} at line {line} column {column}" (TooLarge has no position).
    std::string text() const;
};

// Reads `text` as one JSON document.
std::expected<nlohmann::json, Error> parse(std::string_view text, const Limits& limits = {});

// Whether no container in `text` opens more than `max_depth` levels deep, brackets counted outside
// strings as a JSON reader sees them (for text that is not JSON the answer means nothing). One pass,
// no memory: it runs before a reader that has no bound of its own builds anything.
bool nesting_within(std::string_view text, std::size_t max_depth);

// `text` as nlohmann::json::parse reads it (the later of two equal keys wins, a leading UTF-8 byte
// order mark is skipped, an integer beyond 64 bits becomes a floating-point value), for the texts
// the application has always read that way: the interface's command arguments, its own stored
// documents. Refused, as a discarded value (`is_discarded()`), are text that is not JSON, a raw NUL
// byte anywhere (which that reader takes for the end of its input) and containers nested deeper
// than `max_depth`; the depth is checked before anything is built, so a deep text costs nothing
// and no value this answers is too deep to copy or destroy.
nlohmann::json parse_lenient(std::string_view text, std::size_t max_depth = kMaxDepth);

// The path as text: `groups[2].name`; the root alone is "(root)".
std::string path_text(std::span<const PathStep> path);

}  // namespace tavio::strict_json
