// The financial-health store: the figures the waterfall rules need, the emergency-fund target
// setting, and the detail's further reads. Every function takes the open connection (the caller
// holds the lock), reads outside any transaction and writes nothing except the target setting.
// The current month is the connection clock's UTC month; only earlier (completed) months count.
#pragma once

#include <cstdint>
#include <vector>

#include "db/sqlite.hpp"
#include "base/error.hpp"
#include "records/financial_health.hpp"

namespace tavio::db::financial_health {

inline constexpr std::string_view kTargetKey = "emergency_fund_target_months";

// The sum of the balances of chequing and savings accounts, both currencies at face value.
// Errors: the database error of the read ("integer overflow" when the sum leaves 64 bits).
Result<std::int64_t> get_liquid_savings_cents(Connection& conn);

// Reads liquid savings, credit-card debt, the trailing income and expense averages and the
// target (absent, unreadable or outside 1..24: 6), in that order, and runs the rules. Errors: the
// database error of the first read that fails; "integer overflow" when the surplus (income
// average minus expense average) leaves 64 bits.
Result<records::FinancialHealthEvaluation> evaluate_financial_health_waterfall(Connection& conn);

// Stores the target as its decimal text (not audited). Errors: the validation error
// "Emergency fund target must be between 1 and 24 months" on `months` outside 1..24, with nothing
// written; the database error of the upsert.
Result<void> set_emergency_fund_target_months(Connection& conn, std::int64_t months);

// At most three categories outside the essential groups (soft-deleted ones included) with the
// highest average spending per completed month: a category's completed-month total divided by
// the number of completed months with any expense, truncated; averages of 0 are left out. Ties by
// name in byte order. Empty when no completed month has an expense. A row that cannot be read is
// skipped; errors: the database error of a read.
Result<std::vector<records::DiscretionaryCategory>> get_top_discretionary_categories(Connection& conn);

// Income, expenses and surplus of the newest `months` completed months that have an income entry
// or an expense, oldest first; months with neither are absent. Errors: the database error of the
// read; "integer overflow" when a surplus leaves 64 bits.
Result<std::vector<records::MonthlySurplusPoint>> get_monthly_surplus_trend(Connection& conn, std::int64_t months);

// The summary of `e`, its figures and waterfall, the top discretionary categories and the
// six-month surplus trend. Errors: those of the two reads.
Result<records::FinancialHealthDetail> build_financial_health_detail(Connection& conn,
                                                                     const records::FinancialHealthEvaluation& e);

}  // namespace tavio::db::financial_health
