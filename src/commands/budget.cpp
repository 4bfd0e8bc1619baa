// The budget commands: thin wrappers that read their arguments, take the database lock and run
// one store operation. The store does every check; nothing here trims, validates or logs.
#include "commands/budget.hpp"

#include "db/budget.hpp"
#include "db/mod.hpp"

namespace tavio::commands {

namespace {

namespace store = db::budget;
using records::BudgetCategory;
using records::BudgetCategoryStatus;
using records::BudgetGroup;

Result<std::vector<BudgetGroup>> get_budget_groups(App& app) {
    return db::with_db(app, [](db::Connection& c) { return store::get_budget_groups(c); });
}

Result<std::vector<BudgetGroup>> get_budget_groups_for_month(App& app, std::int32_t year, std::int32_t month) {
    return db::with_db(app, [&](db::Connection& c) { return store::get_budget_groups_for_month(c, year, month); });
}

Result<BudgetGroup> create_budget_group(App& app, std::string name) {
    return db::with_db(app, [&](db::Connection& c) { return store::create_budget_group(c, name); });
}

Result<BudgetGroup> update_budget_group(App& app, std::int64_t id, std::string name) {
    return db::with_db(app, [&](db::Connection& c) { return store::update_budget_group(c, id, name); });
}

Result<void> delete_budget_group(App& app, std::int64_t id) {
    return db::with_db(app, [&](db::Connection& c) { return store::delete_budget_group(c, id); });
}

Result<std::vector<BudgetCategory>> get_all_budget_categories(App& app) {
    return db::with_db(app, [](db::Connection& c) { return store::get_all_budget_categories(c); });
}

Result<std::vector<BudgetCategory>> get_budget_categories(App& app, std::int64_t group_id) {
    return db::with_db(app, [&](db::Connection& c) { return store::get_budget_categories_by_group(c, group_id); });
}

Result<BudgetCategory> create_budget_category(App& app, std::int64_t group_id, std::string name,
                                              std::int64_t target_cents) {
    return db::with_db(app,
                       [&](db::Connection& c) { return store::create_budget_category(c, group_id, name, target_cents); });
}

Result<BudgetCategory> update_budget_category(App& app, std::int64_t id, std::optional<std::string> name,
                                              std::optional<std::int64_t> target_cents) {
    return db::with_db(app, [&](db::Connection& c) {
        std::optional<std::string_view> n;
        if (name) n = *name;
        return store::update_budget_category(c, id, n, target_cents);
    });
}

Result<void> delete_budget_category(App& app, std::int64_t id) {
    return db::with_db(app, [&](db::Connection& c) { return store::delete_budget_category(c, id); });
}

// Answers the group's categories in their new order. Both calls run under one lock, so nothing
// can change the group in between; the reorder has committed before the read.
Result<std::vector<BudgetCategory>> reorder_budget_categories(App& app, std::int64_t group_id,
                                                              std::vector<std::int64_t> category_ids) {
    return db::with_db(app, [&](db::Connection& c) -> Result<std::vector<BudgetCategory>> {
        TRY(store::reorder_budget_categories(c, group_id, category_ids));
        return store::get_budget_categories_by_group(c, group_id);
    });
}

Result<std::vector<BudgetCategoryStatus>> get_budget_status(App& app, std::int32_t year, std::int32_t month) {
    return db::with_db(app, [&](db::Connection& c) { return store::get_budget_status(c, year, month); });
}

}  // namespace

void register_budget_commands(Registry& r) {
    r.sync("create_budget_group", create_budget_group, arg<std::string>("name"));
    r.sync("get_budget_groups", get_budget_groups);
    r.sync("get_budget_groups_for_month", get_budget_groups_for_month, arg<std::int32_t>("year"),
           arg<std::int32_t>("month"));
    r.sync("create_budget_category", create_budget_category, arg<std::int64_t>("group_id"), arg<std::string>("name"),
           arg<std::int64_t>("target_cents"));
    r.sync("get_budget_categories", get_budget_categories, arg<std::int64_t>("group_id"));
    r.sync("reorder_budget_categories", reorder_budget_categories, arg<std::int64_t>("group_id"),
           arg<std::vector<std::int64_t>>("category_ids"));
    r.sync("update_budget_group", update_budget_group, arg<std::int64_t>("id"), arg<std::string>("name"));
    r.sync("update_budget_category", update_budget_category, arg<std::int64_t>("id"),
           arg<std::optional<std::string>>("name"), arg<std::optional<std::int64_t>>("target_cents"));
    r.sync("delete_budget_category", delete_budget_category, arg<std::int64_t>("id"));
    r.sync("delete_budget_group", delete_budget_group, arg<std::int64_t>("id"));
    r.sync("get_budget_status", get_budget_status, arg<std::int32_t>("year"), arg<std::int32_t>("month"));
    r.sync("get_all_budget_categories", get_all_budget_categories);
}

}  // namespace tavio::commands
