// A migrated dataset database with small helpers to lay out budgets, expenses and income.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "db/budget.hpp"
#include "support/migrated_db.hpp"

namespace tavio::test {

// Lays out budget rows on one migrated connection: groups and categories go through the store's
// calls, expenses and income through plain SQL. A group's id feeds the category helper, whose id
// feeds the expense helper.
class BudgetDb : public MigratedDb {
protected:
    std::int64_t group(const std::string& name) {
        auto g = db::budget::create_budget_group(c(), name);
        // ASSERT_TRUE needs a void function, so a failure is only recorded here and the test runs
        // on with id 0.
        EXPECT_TRUE(g) << g.error().message;
        return g ? g->id : 0;
    }
    std::int64_t category(std::int64_t group_id, const std::string& name, std::int64_t target_cents = 10000) {
        auto r = db::budget::create_budget_category(c(), group_id, name, target_cents);
        EXPECT_TRUE(r) << r.error().message;
        return r ? r->id : 0;
    }
    void expense(std::int64_t category_id, std::int64_t amount_cents, const std::string& date) {
        auto r = c().execute(
            "INSERT INTO expenses (merchant, amount_cents, budget_category_id, date) VALUES ('Shop', ?1, ?2, ?3)",
            amount_cents, category_id, date);
        ASSERT_TRUE(r) << r.error().message;
    }
    void income(std::int64_t amount_cents, const std::string& date) {
        // The first call creates the income source; later calls in the same test reuse its id.
        if (!income_source_) {
            auto r = c().execute("INSERT INTO income_sources (name, income_type) VALUES ('Pay', 'employment')");
            ASSERT_TRUE(r) << r.error().message;
            income_source_ = c().last_insert_rowid();
        }
        // The month is cut from the date, so "2024-03-15" gives "2024-03"; dates must be written
        // YYYY-MM-DD.
        auto r = c().execute(
            "INSERT INTO income_entries (source_id, amount_cents, date, month) VALUES (?1, ?2, ?3, substr(?3, 1, 7))",
            *income_source_, amount_cents, date);
        ASSERT_TRUE(r) << r.error().message;
    }
    void soft_delete_category(std::int64_t id) {
        auto r = db::budget::delete_budget_category(c(), id);
        ASSERT_TRUE(r) << r.error().message;
    }
    void soft_delete_group(std::int64_t id) {
        auto r = db::budget::delete_budget_group(c(), id);
        ASSERT_TRUE(r) << r.error().message;
    }
    // Every row of both budget tables as text, to show that a refused call wrote nothing.
    std::string budget_rows() {
        // An empty table makes group_concat NULL, which would turn the whole text NULL, and a NULL
        // deleted_at would drop its row from the list; COALESCE prevents both. Hints are only
        // counted, so an edit to an existing one doesn't show.
        return c()
            .query_value<std::string>(
                "SELECT COALESCE((SELECT group_concat(id || '|' || name || '|' || sort_order || '|' || "
                "COALESCE(deleted_at, '-'), ';') FROM budget_groups), '') || '#' || "
                "COALESCE((SELECT group_concat(id || '|' || group_id || '|' || name || '|' || target_cents || '|' || "
                "sort_order || '|' || COALESCE(deleted_at, '-'), ';') FROM budget_categories), '') || '#' || "
                "(SELECT count(*) FROM merchant_category_hints)")
            .value();
    }

    std::optional<std::int64_t> income_source_;
};

}  // namespace tavio::test
