#include "services/recurring_income.hpp"

#include "db/money_write.hpp"
#include "db/recurring_income.hpp"

namespace tavio::services::recurring_income {

Result<std::vector<records::IncomeEntry>> apply_due_recurring_income(db::Connection& conn) {
    namespace money_write = db::money_write;
    auto applied = TRY(db::recurring_income::apply_due_recurring_income(conn));
    for (const records::IncomeEntry& e : applied.entries) {
        money_write::after_commit(conn, {"income_entry", "create", money_write::Snapshot::Never}, e.id, std::nullopt,
                                  money_write::record_json(e));
    }
    db::account::record_balance_changes(conn, applied.changes);
    return std::move(applied.entries);
}

}  // namespace tavio::services::recurring_income
