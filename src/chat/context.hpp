// The system prompt of a chat turn: the fixed instructions (tools, actions, fences) and the data
// text, a plain-text snapshot of the user's figures for the current month.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/date.hpp"
#include "db/sqlite.hpp"

namespace tavio::chat {

// The data text for `today`'s month: budget summary, groups, categories, accounts and assets
// (each with its id), the month's income and the vehicles, each section ending with an empty
// line. A source that fails leaves its section out (or prints its "none" line); nothing fails.
std::string build_context(db::Connection& conn, date::Date today);

// The instructions with today's date ("YYYY-MM-DD") and the data text filled in.
std::string system_prompt(std::string_view today, std::string_view data_text);

// Cents as "$" and dollars with two decimals ($-450.00 for -45000), no thousands separator.
std::string dollars(std::int64_t cents);

}  // namespace tavio::chat
