// The yearly summary store: one calendar year's spending, income, net-worth gain, categories and
// months, and the years that have any data. The current year and today come from the process
// clock's local date; a period is a pair of "YYYY-MM-DD" days, both included, compared as text.
// Every function reads outside any transaction under the caller's lock and writes nothing.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "db/sqlite.hpp"
#include "base/error.hpp"
#include "records/yearly_summary.hpp"

namespace tavio::db::yearly_summary {

struct Period {
    std::string first;  // "YYYY-01-01"
    std::string last;   // today for the current year, else "YYYY-12-31"
    bool operator==(const Period&) const = default;
};

struct NetWorthGain {
    std::optional<std::int64_t> gain_cents;
    bool available = false;
    bool operator==(const NetWorthGain&) const = default;
};

// The year as text, at least four digits ("0999").
std::string year_text(std::int32_t year);
Period year_bounds(const Connection& conn, std::int32_t year, bool is_current_year);

// Sums of the period's expenses and income entries. Errors: the database error of the read
// ("integer overflow" when a sum leaves 64 bits).
Result<std::int64_t> get_total_spent(Connection& conn, const Period& period);
Result<std::int64_t> get_total_income(Connection& conn, const Period& period);

// The end value minus the start value. Start: the latest snapshot on or before 1 January, else
// the earliest in the period; none: unavailable. End: the live net worth for the current year,
// else the year's latest snapshot, else the start value. Errors: the database error of a read or
// of the live net worth; "integer overflow" when the gain leaves 64 bits.
Result<NetWorthGain> get_net_worth_gain_for_year(Connection& conn, std::int32_t year, bool is_current_year);

// Categories (soft-deleted too) with spending in the period, largest first, equal amounts by
// name in byte order; at most `limit` rows when given. Errors: the database error of the read.
Result<std::vector<records::YearlyCategorySpend>> get_categories_for_year(Connection& conn, const Period& period,
                                                                          std::optional<std::int64_t> limit);

// Twelve months of the year, January first, 0 for a month without spending in the period.
Result<std::vector<records::MonthlySpendTotal>> get_monthly_totals_for_year(Connection& conn, std::int32_t year,
                                                                            const Period& period);

// The years of every expense and income entry with the current year added, newest first.
Result<std::vector<std::int32_t>> get_available_years(Connection& conn);

// All of the above for `year`, the first failure ending it; a year outside 0..9999 is
// date::check_year's refusal (year).
Result<records::YearlySummaryData> get_yearly_summary(Connection& conn, std::int32_t year);

}  // namespace tavio::db::yearly_summary
