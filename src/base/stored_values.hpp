// The rules for the values a write stores, in one place: text (names and labels on one line, notes
// and messages on several) and calendar dates. The stores call them before anything is written, so
// every command that reaches a store (the assistant's actions included) meets the same refusals.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tavio::text {

// The lengths where the domain sets none, counted in Unicode scalar values.
inline constexpr std::size_t kMaxLineChars = 200;
inline constexpr std::size_t kMaxMultilineChars = 10'000;

inline constexpr std::string_view kControlCharacters = "Text must not contain control characters";
inline constexpr std::string_view kNotUtf8 = "Text must be valid UTF-8";
// "Text must be at most {} characters" with the limit.
std::string too_long_message(std::size_t max_chars);

// A single-line name or label: well-formed UTF-8 with no NUL, no C0 or C1 control character and no
// DEL (a tab included), at most `max_chars` scalar values. Otherwise the validation error on `field`
// (`too_long` replaces the length refusal where the domain has its own words).
Result<void> check_line(std::string_view value, std::string_view field, std::size_t max_chars = kMaxLineChars,
                        std::string_view too_long = {});
// Multi-line text (notes, descriptions, chat messages): the same, except that tab and line feed
// are allowed.
Result<void> check_multiline(std::string_view value, std::string_view field,
                             std::size_t max_chars = kMaxMultilineChars, std::string_view too_long = {});

}  // namespace tavio::text

namespace tavio::date {

// The refusal of a stored date that is not a real day written YYYY-MM-DD.
inline constexpr std::string_view kInvalidDateMessage = "Date must be a valid date (YYYY-MM-DD)";

// The one check of a calendar date a write stores: nothing when `text` is exactly "YYYY-MM-DD"
// naming a real day (date::parse), else the validation error `message` on `field`.
Result<void> check_stored(std::string_view text, std::string_view field,
                          std::string_view message = kInvalidDateMessage);

// The refusal of a month argument outside 1..12 (every command that reads one month).
inline constexpr std::string_view kMonthOutOfRange = "Month must be between 1 and 12";
// Nothing for 1..12, else the validation error kMonthOutOfRange on `field`.
Result<void> check_month(std::int64_t month, std::string_view field = "month");

}  // namespace tavio::date
