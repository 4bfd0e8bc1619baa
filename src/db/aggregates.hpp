// Trailing monthly averages of income and expenses over the completed calendar months.
//
// A completed month is one before the current UTC month. The current month comes from the
// connection's clock (Connection::clock), bound into the SQL instead of SQLite's 'now': both
// read the same system clock in the product, and tests can pin it. Only months that have at
// least one row count, so a month without any does not lower the average.
#pragma once

#include <cstdint>
#include <string>

#include "db/sqlite.hpp"
#include "error.hpp"

namespace tavio::db::aggregates {

struct TrailingAverage {
    std::int64_t average_cents = 0;  // the sum divided by month_count, truncated; 0 without months
    std::int64_t month_count = 0;    // distinct "YYYY-MM" with at least one row
    bool operator==(const TrailingAverage&) const = default;
};

// Every completed month of the data.
Result<TrailingAverage> get_trailing_income_average(Connection& conn);
Result<TrailingAverage> get_trailing_expense_average(Connection& conn);
// Only the completed months among the last `months` months (12: the twelve months before the
// current one).
Result<TrailingAverage> get_trailing_income_average_windowed(Connection& conn, std::int64_t months);
Result<TrailingAverage> get_trailing_expense_average_windowed(Connection& conn, std::int64_t months);

// "YYYY-MM" of the clock's current UTC date.
std::string current_utc_month(const Connection& conn);

}  // namespace tavio::db::aggregates
