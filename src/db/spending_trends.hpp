// The spending-trends store: spending of a window of months by month and by category, the live
// categories' monthly targets, and the comparison of each category's average with its target.
//
// The window of N months starts on the first day of the month N months before the current UTC
// month (the connection clock's) and has no upper bound: the N completed months, the current month
// so far and anything dated later. The query functions take N as given; the command snaps it.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "base/error.hpp"
#include "records/spending_trends.hpp"

namespace tavio::db::spending_trends {

// 3, 6 and 12 stay; 2 or less gives 3, 4 and 5 give 6, 7 or more gives 12.
std::int32_t snap_months(std::int32_t months);

// The first day ("YYYY-MM-DD") of the window of `months` months.
std::string window_start(const Connection& conn, std::int32_t months);

// Every expense of the window by month, oldest first; months without expenses have no row.
// Errors: the database error of the read (a date that is not a date fails the row).
Result<std::vector<records::MonthlySpendTotal>> get_monthly_spend_totals(Connection& conn, std::int32_t months);

// The window's spending by month and category (soft-deleted categories too, by current name),
// by month, then largest first. Errors: the database error of the read.
Result<std::vector<records::MonthlySpendByCategory>> get_monthly_spend_by_category(Connection& conn,
                                                                                   std::int32_t months);

// Category id to monthly target, for every live category. Errors: the database error of the read.
Result<std::map<std::int64_t, std::int64_t>> get_category_targets(Connection& conn);

// "no_target" without a target or with one of 0 or less; "on_track" when |average − target| is
// at most a tenth of the target (both bounds in, compared exactly); "under" below nine tenths;
// else "over".
std::string_view classify_status(std::int64_t avg_cents, std::optional<std::int64_t> target_cents);

// One row per category that has spending in `rows`: its total divided by `months` (1 when
// `months` is below 2; the divisor is N even though the window also holds the current month),
// rounded half away from zero; its live target; the status; the whole percent against a target
// above 0 (rounded half away from zero, clamped to 32 bits). Largest average first; rows of
// equal averages keep the order in which their categories first appear. Touches no database.
std::vector<records::CategoryCompareRow> compute_category_compare(
    const std::vector<records::MonthlySpendByCategory>& rows, std::int32_t months,
    const std::map<std::int64_t, std::int64_t>& targets);

// The three reads and the comparison for the snapped window.
Result<records::SpendingTrendsData> get_spending_trends(Connection& conn, std::int32_t months);

}  // namespace tavio::db::spending_trends
