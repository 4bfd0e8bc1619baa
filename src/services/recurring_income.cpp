/*
 * Runs the store's catch-up first, then feeds its entries and balance changes to one FollowUps
 * object and returns the entries.
 */
#include "services/recurring_income.hpp"

#include "db/money_write.hpp"
#include "db/recurring_income.hpp"

namespace tavio::services::recurring_income {

Result<std::vector<records::IncomeEntry>> apply_due_recurring_income(db::Connection& conn) {
    namespace money_write = db::money_write;
    auto applied = TRY(db::recurring_income::apply_due_recurring_income(conn));
    money_write::FollowUps after(conn);  // every entry's bookkeeping in one commit
    for (const records::IncomeEntry& e : applied.entries)
        after.audit("income_entry", e.id, "create", std::nullopt, money_write::record_json(e));
    if (after.balance_changes(applied.changes)) after.snapshot();
    // A member of a local is not moved implicitly; without std::move the vector would be copied.
    return std::move(applied.entries);
}

}  // namespace tavio::services::recurring_income
