// The budget commands: each reads its arguments, takes the database lock and runs the store. The
// store does every check; nothing here trims, validates or logs.
#include "commands/budget.hpp"

#include "commands/registry.hpp"
#include "db/budget.hpp"

namespace tavio::commands {

namespace {

namespace store = db::budget;

// Answers the group's categories in their new order. Both calls run under one lock, so nothing
// can change the group in between; the reorder has committed before the read.
Result<std::vector<records::BudgetCategory>> reorder_budget_categories(db::Connection& c, std::int64_t group_id,
                                                                       std::span<const std::int64_t> category_ids) {
    TRY(store::reorder_budget_categories(c, group_id, category_ids));
    return store::get_budget_categories_by_group(c, group_id);
}

}  // namespace

void register_budget_commands(Registry& r) {
    r.sync_db("create_budget_group", store::create_budget_group, arg<std::string>("name"));
    r.sync_db("get_budget_groups", store::get_budget_groups);
    r.sync_db("get_budget_groups_for_month", store::get_budget_groups_for_month, arg<std::int32_t>("year"),
              arg<std::int32_t>("month"));
    r.sync_db("create_budget_category", store::create_budget_category, arg<std::int64_t>("group_id"),
              arg<std::string>("name"), arg<std::int64_t>("target_cents"));
    r.sync_db("get_budget_categories", store::get_budget_categories_by_group, arg<std::int64_t>("group_id"));
    r.sync_db("reorder_budget_categories", reorder_budget_categories, arg<std::int64_t>("group_id"),
              arg<std::vector<std::int64_t>>("category_ids"));
    r.sync_db("update_budget_group", store::update_budget_group, arg<std::int64_t>("id"), arg<std::string>("name"));
    r.sync_db("update_budget_category", store::update_budget_category, arg<std::int64_t>("id"),
              arg<std::optional<std::string>>("name"), arg<std::optional<std::int64_t>>("target_cents"));
    r.sync_db("delete_budget_category", store::delete_budget_category, arg<std::int64_t>("id"));
    r.sync_db("delete_budget_group", store::delete_budget_group, arg<std::int64_t>("id"));
    r.sync_db("get_budget_status", store::get_budget_status, arg<std::int32_t>("year"), arg<std::int32_t>("month"));
    r.sync_db("get_all_budget_categories", store::get_all_budget_categories);
}

}  // namespace tavio::commands
