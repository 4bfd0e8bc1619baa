// The delete-everything reset of the open dataset's database.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "db/sqlite.hpp"
#include "base/error.hpp"

namespace tavio::db::danger_zone {

// Every data table, children before the parents they reference so no foreign key refuses a delete.
// The settings (config), schema_version and sqlite_sequence are not in it: they survive a reset.
inline constexpr std::array<std::string_view, 20> kWipedTables = {
    "chat_messages",
    "chat_conversations",
    "maintenance_service_logs",
    "maintenance_tasks",
    "vehicles",
    "income_entries",
    "recurring_income_templates",
    "income_sources",
    "recurring_expense_templates",
    "merchant_category_hints",
    "expenses",
    "budget_categories",
    "budget_groups",
    "passive_assets",
    "net_worth_snapshots",
    "project_contributions",
    "project_images",
    "projects",
    "accounts",
    "audit_log",
};

// Deletes every row of kWipedTables in one transaction and answers how many rows the deletes
// removed. On any failure the transaction is rolled back: nothing is deleted.
Result<std::uint64_t> wipe_all(Connection& conn);

}  // namespace tavio::db::danger_zone
