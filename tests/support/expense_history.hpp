// Years of budget data for the month views, shared by the benchmarks and the tests that compare
// the views across schema versions: 60 categories in 6 groups, expenses spread evenly over 120
// months from January 2016 (a day 1..28, amounts between 1 and 500 dollars), two income entries a
// month, and a seventh group whose 10 categories held the expenses of the first 20 months and
// were then deleted with the group, as a user retires part of a budget.
#pragma once

#include <cstdint>
#include <string>

#include "db/budget.hpp"
#include "db/sqlite.hpp"
#include "base/error.hpp"

namespace tavio::test {

inline Result<void> fill_expense_history(db::Connection& c, std::int64_t expenses) {
    return db::in_transaction(c, [&](db::Connection& c) -> Result<void> {
        for (int g = 0; g < 7; ++g) {
            const auto group = TRY(db::budget::create_budget_group(c, "Group " + std::to_string(g)));
            for (int k = 0; k < 10; ++k)
                TRY(db::budget::create_budget_category(c, group.id, "Category " + std::to_string(g * 10 + k),
                                                       10000 + 500 * k));
        }
        // Expense i falls in month i / per_month after January 2016.
        const std::int64_t per_month = expenses / 120;
        TRY(c.execute(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < ?1 - 1) "
            "INSERT INTO expenses (merchant, amount_cents, budget_category_id, date, source) "
            "SELECT 'Merchant ' || (i % 400), 100 + (i * 7919) % 49900, 1 + (i * 37) % 60, "
            "printf('%04d-%02d-%02d', 2016 + (i / ?2) / 12, (i / ?2) % 12 + 1, 1 + (i * 13) % 28), 'manual' "
            "FROM n",
            expenses, per_month));
        // The retired group (categories 61..70) took a sixth of the spending until August 2017.
        TRY(c.execute("UPDATE expenses SET budget_category_id = 61 + id % 10 WHERE date < '2017-09' AND id % 6 = 0"));
        TRY(c.execute("UPDATE budget_categories SET deleted_at = datetime('now') WHERE group_id = 7"));
        TRY(c.execute("UPDATE budget_groups SET deleted_at = datetime('now') WHERE id = 7"));
        TRY(c.execute("INSERT INTO income_sources (name, income_type) VALUES ('Pay', 'employment')"));
        TRY(c.execute(
            "WITH RECURSIVE n(i) AS (SELECT 0 UNION ALL SELECT i + 1 FROM n WHERE i < 239) "
            "INSERT INTO income_entries (source_id, amount_cents, date, month) "
            "SELECT 1, 250000 + i, printf('%04d-%02d-%02d', 2016 + (i / 2) / 12, (i / 2) % 12 + 1, 1 + 14 * (i % 2)), "
            "printf('%04d-%02d', 2016 + (i / 2) / 12, (i / 2) % 12 + 1) FROM n"));
        return {};
    });
}

}  // namespace tavio::test
