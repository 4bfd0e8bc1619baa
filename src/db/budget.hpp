// The budget store: groups and their categories with monthly targets, and the month views.
//
// Every operation takes the open connection; the caller holds the database lock. Groups and
// categories are soft-deleted (deleted_at set) so that past expenses keep pointing at them; lists
// and lookups answer active rows only, and only the month views bring deleted rows back for the
// months in which they have spending. Nothing here writes an audit row.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "db/sqlite.hpp"
#include "base/error.hpp"
#include "records/budget.hpp"

namespace tavio::db::budget {

using records::BudgetCategory;
using records::BudgetCategoryStatus;
using records::BudgetGroup;

// The outcome of a lookup by name.
struct NameMatch {
    enum class Kind { Found, NotFound, Ambiguous };
    Kind kind = Kind::NotFound;
    std::int64_t id = 0;  // Found only

    static NameMatch found(std::int64_t id) { return {Kind::Found, id}; }
    static NameMatch not_found() { return {Kind::NotFound, 0}; }
    static NameMatch ambiguous() { return {Kind::Ambiguous, 0}; }
    bool operator==(const NameMatch&) const = default;
};

// ---------------------------------------------------------------- groups

// Active groups by position.
Result<std::vector<BudgetGroup>> get_budget_groups(Connection& conn);
// Placed after every group that ever existed, deleted ones included.
Result<BudgetGroup> create_budget_group(Connection& conn, std::string_view name);
// Renames any group row, a soft-deleted one too.
Result<BudgetGroup> update_budget_group(Connection& conn, std::int64_t id, std::string_view name);
// Only a group without active categories: soft-deleted when it ever held a category, removed
// outright otherwise.
Result<void> delete_budget_group(Connection& conn, std::int64_t id);

// ---------------------------------------------------------------- categories

// Active categories by group id (not group position), then position.
Result<std::vector<BudgetCategory>> get_all_budget_categories(Connection& conn);
// The group's active categories by position; the group itself is not looked up.
Result<std::vector<BudgetCategory>> get_budget_categories_by_group(Connection& conn, std::int64_t group_id);
// Placed last among the group's active categories. The group is not looked up: an unknown id
// fails on the foreign key.
Result<BudgetCategory> create_budget_category(Connection& conn, std::int64_t group_id, std::string_view name,
                                              std::int64_t target_cents);
// Each of name and target is optional; the writes run in one transaction.
Result<BudgetCategory> update_budget_category(Connection& conn, std::int64_t id, std::optional<std::string_view> name,
                                              std::optional<std::int64_t> target_cents);
// Refused while a recurring template (paused ones too) uses the category; its merchant hints go
// with it, its expenses keep pointing at it.
Result<void> delete_budget_category(Connection& conn, std::int64_t id);
// `category_ids` must be exactly the group's active categories; they take positions 0, 1, 2 ...
// in that order. Answers the ids whose position changed, in list order.
Result<std::vector<std::int64_t>> reorder_budget_categories(Connection& conn, std::int64_t group_id,
                                                            std::span<const std::int64_t> category_ids);
// The refusal of a submitted order: a validation error on `category_ids`.
AppError invalid_category_ids(std::string message);

// ---------------------------------------------------------------- lookups by name

// The trimmed name compared with the stored names, ASCII letters without regard to case.
Result<NameMatch> resolve_group_id_by_name(Connection& conn, std::string_view name);
// Over the active categories of every group.
Result<NameMatch> resolve_active_category_id_by_name(Connection& conn, std::string_view name);

// ---------------------------------------------------------------- the month views
//
// Both views keep their answers for the last few months asked for until the next write on any
// connection (aggregates::AnswerCache); a kept answer is always the one the query would give.

// The texts a month is matched with against strftime('%Y') and strftime('%m') of a date: the
// year zero-padded to at least four characters (sign included: -5 gives "-005"), the month to
// at least two. No range test here: a month outside 1..12 simply matches no date.
std::pair<std::string, std::string> month_keys(std::int32_t year, std::int32_t month);

// Both refuse a year outside 0..9999 (date::check_year, on `year`) and then a month outside 1..12
// (date::check_month, on `month`).
// Every active category and every deleted one with spending in the month, by group id and then
// position, each with the month's spending.
Result<std::vector<BudgetCategoryStatus>> get_budget_status(Connection& conn, std::int32_t year, std::int32_t month);
// Every active group and every deleted one whose categories have spending in the month.
Result<std::vector<BudgetGroup>> get_budget_groups_for_month(Connection& conn, std::int32_t year, std::int32_t month);

}  // namespace tavio::db::budget
