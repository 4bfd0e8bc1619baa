// The command fixture with seeds for the report commands: budget groups and categories, expenses,
// income entries, accounts and net-worth snapshots written straight into the tables, so a test
// lays out months of history in a few lines.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "db/mod.hpp"
#include "support/dataset.hpp"

namespace tavio::test {

class ReportData : public Dataset {
protected:
    // Runs one statement on the open database (parameters bound to ?1.. in order).
    template <class... P>
    void run(const std::string& sql, const P&... params) {
        auto r = db::with_db(*state_, [&](db::Connection& c) { return c.execute(sql, params...); });
        ASSERT_TRUE(r) << r.error().message << "\n" << sql;
    }
    std::int64_t last_id() { return c().last_insert_rowid(); }

    std::int64_t group(const std::string& name) {
        run("INSERT INTO budget_groups (name) VALUES (?1)", name);
        return last_id();
    }
    std::int64_t category(std::int64_t group_id, const std::string& name, std::int64_t target_cents = 0) {
        run("INSERT INTO budget_categories (group_id, name, target_cents) VALUES (?1, ?2, ?3)", group_id, name,
            target_cents);
        return last_id();
    }
    void delete_category(std::int64_t id) {
        run("UPDATE budget_categories SET deleted_at = datetime('now') WHERE id = ?1", id);
    }
    void expense(std::int64_t category_id, std::int64_t cents, const std::string& date) {
        run("INSERT INTO expenses (merchant, amount_cents, budget_category_id, date) VALUES ('Shop', ?1, ?2, ?3)",
            cents, category_id, date);
    }
    void income(std::int64_t cents, const std::string& date) {
        if (!source_) {
            run("INSERT INTO income_sources (name, income_type) VALUES ('Pay', 'employment')");
            source_ = last_id();
        }
        run("INSERT INTO income_entries (source_id, amount_cents, date, month) VALUES (?1, ?2, ?3, substr(?3, 1, 7))",
            *source_, cents, date);
    }
    std::int64_t bank_account(const std::string& type, std::int64_t balance_cents, const std::string& currency = "CAD") {
        run("INSERT INTO accounts (name, institution, account_type, currency, balance_cents) "
            "VALUES (?1, 'Bank', ?1, ?2, ?3)",
            type, currency, balance_cents);
        return last_id();
    }
    void snapshot(const std::string& date, std::int64_t total_cents) {
        run("INSERT INTO net_worth_snapshots (total_cents, snapshot_date, breakdown_json) VALUES (?1, ?2, '{}')",
            total_cents, date);
    }

    std::optional<std::int64_t> source_;
};

}  // namespace tavio::test
