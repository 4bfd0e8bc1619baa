// The recurring income catch-up as start-up runs it: the store's run, then the bookkeeping.
#pragma once

#include <vector>

#include "db/sqlite.hpp"
#include "base/error.hpp"
#include "records/income.hpp"

namespace tavio::services::recurring_income {

// Creates the missing occurrences of the active templates up to today's local date
// (db::recurring_income::apply_due_recurring_income), then writes one "income_entry" / "create"
// audit row per new entry in creation order, one balance row per account the run moved (merged
// over the whole run) and, when a balance moved, the day's snapshot. The caller holds the
// database lock. Fails only when the template list cannot be read.
Result<std::vector<records::IncomeEntry>> apply_due_recurring_income(db::Connection& conn);

}  // namespace tavio::services::recurring_income
