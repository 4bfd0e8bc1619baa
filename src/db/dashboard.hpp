// The month dashboard's figures: the budget summary, the categories with the most spending and
// the spending per category. Read-only; the caller holds the database lock for the whole call.
// Each keeps its answers for the last few months asked for until the next write on any
// connection (aggregates::AnswerCache); a kept answer is always the one the query would give.
#pragma once

#include <cstdint>
#include <vector>

#include "db/sqlite.hpp"
#include "base/error.hpp"
#include "records/dashboard.hpp"

namespace tavio::db::dashboard {

using records::BudgetSummary;
using records::DashboardBudgetCategory;
using records::SpendingByCategory;

// All three refuse a year outside 0..9999 (date::check_year, on `year`) and then a month outside
// 1..12 (date::check_month, on `month`).
// Targets of the active categories against every expense of the month, with the trailing income
// average (which does not depend on the month asked for).
Result<BudgetSummary> get_budget_summary(Connection& conn, std::int32_t year, std::int32_t month);
// Active categories and deleted ones with spending in the month, most spending first, at most
// `limit` rows (a negative limit means no limit, as in SQLite).
Result<std::vector<DashboardBudgetCategory>> get_top_budget_categories(Connection& conn, std::int32_t year,
                                                                       std::int32_t month, std::int64_t limit);
// Every category, deleted ones included, with spending in the month, most spending first.
Result<std::vector<SpendingByCategory>> get_spending_breakdown(Connection& conn, std::int32_t year, std::int32_t month);

}  // namespace tavio::db::dashboard
