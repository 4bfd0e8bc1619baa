// Small text helpers shared by the validation of user input.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace tavio::text {

// ---- UTF-8 (the one decoder; every reader of outside bytes uses it)

// A scalar value decoded from UTF-8 and the number of bytes it took.
struct Scalar {
    char32_t value;
    std::size_t size;
};

// The scalar value whose encoding starts at s[i], strictly: overlong forms, surrogates, values
// above U+10FFFF, stray continuation bytes and cut sequences are not UTF-8 (nullopt).
std::optional<Scalar> decode_utf8(std::string_view s, std::size_t i);

// Whether the whole of `s` is well-formed UTF-8.
bool is_valid_utf8(std::string_view s);

// `s` with every ill-formed part replaced by U+FFFD, one per maximal ill-formed subpart (so a
// cut three-byte sequence gives one replacement, a stray byte one each). Valid text is unchanged.
std::string to_valid_utf8(std::string_view s);

// The number of scalar values in `s`; each byte that is not part of well-formed UTF-8 counts as one.
std::size_t count_scalars(std::string_view s);

// Whether `s` holds a C0 or C1 control character or DEL (tab and line breaks included); bytes
// that are not well-formed UTF-8 are not characters and do not count.
bool has_control_character(std::string_view s);

// ---- quoting what was given

// The longest part of a given value a message quotes, in scalar values.
inline constexpr std::size_t kEchoChars = 100;

// A given value as a refusal may show it: its first kEchoChars scalar values (cut between whole
// characters, "…" marking the cut), ill-formed bytes as U+FFFD, and each C0 or C1 control
// character or DEL written as an escape ("\n", "\r", "\t", else "\u001b"), so no message carries a
// control character or more than about a hundred characters of what it was given.
std::string echo(std::string_view given);

// ---- white space and case

// True for the code points of Unicode's White_Space property.
bool is_white_space(char32_t c);

// `s` without the White_Space code points at either end (UTF-8; a byte sequence that is not valid
// UTF-8 counts as not white space).
std::string_view trim_white_space(std::string_view s);

// `s` on one line: each tab and line break (U+0009 to U+000D, U+0085, U+2028, U+2029) becomes a
// space, then the White_Space at either end is trimmed. Ill-formed bytes are kept as they are.
std::string one_line(std::string_view s);

// The full Unicode lower-case mapping (ICU, independent of the user's locale): "ÉPICERIE" gives
// "épicerie", a final capital sigma gives ς. Invalid UTF-8 becomes U+FFFD. Not what SQLite's
// LOWER does: that folds the ASCII letters A-Z only, and the name lookups of the budget rely on
// exactly that.
std::string to_lower(std::string_view s);
// The full Unicode upper-case mapping, the same way: "ß" gives "SS".
std::string to_upper(std::string_view s);
// For matching words whatever their case and accents: the full lower-case mapping, then the
// canonical decomposition without its combining marks (Unicode category Mn), recomposed:
// "ÉPARGNE" and "Epargne" both give "epargne", "Santé" gives "sante", "Œuvre" gives "œuvre".
std::string fold_case_and_accents(std::string_view s);

}  // namespace tavio::text
