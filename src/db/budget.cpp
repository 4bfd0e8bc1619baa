/*
 * Keeps budget groups and their categories in SQLite: creating, renaming, deleting, reordering,
 * finding by name, and listing what one month needs. Writes trim and check their input first, then
 * touch the database, and most read the row back so the caller gets what was stored. Deletion
 * usually sets deleted_at instead of removing the row, because older expenses still point at it;
 * the plain lists skip such rows, while the month views bring them back for months with spending.
 * The month views share two file-wide answer caches, filled on demand by the uncached readers.
 */
#include "db/budget.hpp"

#include "db/aggregates.hpp"

#include <unordered_map>
#include <unordered_set>

#include <fmt/format.h>

#include "base/date.hpp"
#include "base/money.hpp"
#include "base/stored_values.hpp"
#include "base/text.hpp"

namespace tavio::db::budget {

namespace {

constexpr std::string_view kGroupNotFound = "Budget group not found";
constexpr std::string_view kCategoryNotFound = "Budget category not found";

// The row readers fetch columns by position, so the column order here must match group_from_row.
// There is no deleted_at filter: a row is found by id whether or not it is deleted.
constexpr std::string_view kSelectGroup = "SELECT id, name, sort_order, created_at FROM budget_groups WHERE id = ?1";
constexpr std::string_view kSelectCategory =
    "SELECT id, group_id, name, target_cents, sort_order, created_at FROM budget_categories WHERE id = ?1";
// EXISTS always yields one row holding 0 or 1, so an unknown id and a deleted category both come
// back as false rather than as an empty result.
constexpr std::string_view kActiveCategoryExists =
    "SELECT EXISTS(SELECT 1 FROM budget_categories WHERE id = ?1 AND deleted_at IS NULL)";

// Columns id, name, sort_order, created_at and, for the month view, the deletion flag.
Result<BudgetGroup> group_from_row(const Row& r, bool with_deleted_flag) {
    BudgetGroup g;
    g.id = TRY(r.get<std::int64_t>(0));
    g.name = TRY(r.get<std::string>(1));
    g.sort_order = TRY(r.get<int>(2));
    g.created_at = TRY(r.get<std::string>(3));
    // Only the month query selects a fifth column. The four-column queries must pass false, and
    // is_deleted then keeps the default BudgetGroup gives it.
    if (with_deleted_flag) g.is_deleted = TRY(r.get<bool>(4));
    return g;
}
// Fixes the flag so the reader takes a Row alone, the shape one() and all() are given here.
Result<BudgetGroup> active_group_from_row(const Row& r) { return group_from_row(r, false); }

// Expects id, group_id, name, target_cents, sort_order, created_at in exactly that order; each
// query handed to read_category or read_categories has to select them so.
Result<BudgetCategory> category_from_row(const Row& r) {
    BudgetCategory c;
    c.id = TRY(r.get<std::int64_t>(0));
    c.group_id = TRY(r.get<std::int64_t>(1));
    c.name = TRY(r.get<std::string>(2));
    c.target_cents = TRY(r.get<std::int64_t>(3));
    c.sort_order = TRY(r.get<int>(4));
    c.created_at = TRY(r.get<std::string>(5));
    return c;
}

Result<BudgetGroup> read_group(Connection& conn, std::int64_t id) {
    auto st = TRY(conn.prepare(kSelectGroup));
    st.bind(1, id);
    return st.one(active_group_from_row);
}

Result<BudgetCategory> read_category(Connection& conn, std::int64_t id) {
    auto st = TRY(conn.prepare(kSelectCategory));
    st.bind(1, id);
    return st.one(category_from_row);
}

// Runs a category list query whose filter and order are chosen by the caller. group_id is passed
// exactly when the SQL contains ?1: the list of all categories gives nullopt and nothing is bound.
Result<std::vector<BudgetCategory>> read_categories(Connection& conn, std::string_view sql,
                                                    std::optional<std::int64_t> group_id) {
    auto st = TRY(conn.prepare(sql));
    if (group_id) st.bind(1, *group_id);
    return st.all(category_from_row);
}

// Shared by both name lookups. The query must take the name as ?1 and return ids in its first
// column, at most two of them. A name that is blank after trimming matches nothing and never
// reaches the database.
Result<NameMatch> resolve_by_name(Connection& conn, std::string_view sql, std::string_view name) {
    const std::string_view trimmed = text::trim_white_space(name);
    if (trimmed.empty()) return NameMatch::not_found();
    auto st = TRY(conn.prepare(sql));
    st.bind(1, trimmed);
    auto ids = TRY(st.all([](const Row& r) { return r.get<std::int64_t>(0); }));
    if (ids.empty()) return NameMatch::not_found();
    // Two rows are enough to decide: ids {3} give found(3), while {3, 8} give ambiguous, even if
    // more rows would match beyond the query's LIMIT 2. No arbitrary first match is picked.
    if (ids.size() == 1) return NameMatch::found(ids.front());
    return NameMatch::ambiguous();
}

}  // namespace

// ---------------------------------------------------------------- groups

Result<std::vector<BudgetGroup>> get_budget_groups(Connection& conn) {
    auto st = TRY(conn.prepare(
        "SELECT id, name, sort_order, created_at FROM budget_groups WHERE deleted_at IS NULL ORDER BY sort_order"));
    return st.all(active_group_from_row);
}

// The text is checked after trimming, so a name of spaces alone is refused as missing and the
// stored name carries no outer white space.
Result<BudgetGroup> create_budget_group(Connection& conn, std::string_view name) {
    const std::string_view trimmed = text::trim_white_space(name);
    if (trimmed.empty()) return fail(AppError::validation("Group name is required", "name"));
    TRY_VOID(text::check_line(trimmed, "name"));
    // Deleted groups count towards the maximum, so a new group sorts after them too in a month
    // view that still lists them. With active groups at 0 to 3 and a deleted one at 4, the new one
    // gets 5; in an empty table MAX is NULL and COALESCE turns it into -1, giving 0.
    const int position = TRY(conn.query_value<int>("SELECT COALESCE(MAX(sort_order), -1) + 1 FROM budget_groups"));
    TRY(conn.execute("INSERT INTO budget_groups (name, sort_order) VALUES (?1, ?2)", trimmed, position));
    // The insert sets only name and sort_order, so the id and created_at are known only by reading
    // the row back. last_insert_rowid belongs to the connection: another insert placed before this
    // line would change it.
    return read_group(conn, conn.last_insert_rowid());
}

Result<BudgetGroup> update_budget_group(Connection& conn, std::int64_t id, std::string_view name) {
    const std::string_view trimmed = text::trim_white_space(name);
    if (trimmed.empty()) return fail(AppError::validation("Group name is required", "name"));
    TRY_VOID(text::check_line(trimmed, "name"));
    const auto changed = TRY(conn.execute("UPDATE budget_groups SET name = ?1 WHERE id = ?2", trimmed, id));
    // SQLite counts a matched row as changed even when the new name equals the old one, so zero
    // means that no row has this id.
    if (changed == 0) return fail(AppError::database(std::string(kGroupNotFound)));
    return read_group(conn, id);
}

// Refuses while active categories remain, then either marks the group deleted or removes its row,
// depending on whether any category, deleted or not, still refers to it.
Result<void> delete_budget_group(Connection& conn, std::int64_t id) {
    const bool active = TRY(conn.query_value<bool>(
        "SELECT EXISTS(SELECT 1 FROM budget_groups WHERE id = ?1 AND deleted_at IS NULL)", id));
    if (!active) return fail(AppError::database(std::string(kGroupNotFound)));
    const auto active_categories = TRY(conn.query_value<std::int64_t>(
        "SELECT COUNT(*) FROM budget_categories WHERE group_id = ?1 AND deleted_at IS NULL", id));
    if (active_categories > 0) return fail(AppError::validation("Remove all categories first"));
    // Deleted categories still point at the group (and their expenses at them), so a group that
    // ever held one keeps its row.
    const auto every_category =
        TRY(conn.query_value<std::int64_t>("SELECT COUNT(*) FROM budget_categories WHERE group_id = ?1", id));
    // A group with two deleted categories and no active one gets a deletion time and keeps its
    // row; a group that holds no category rows at all is really deleted. Either branch reports its
    // row count here for the check below.
    std::int64_t changed = 0;
    if (every_category > 0)
        changed = TRY(conn.execute(
            "UPDATE budget_groups SET deleted_at = datetime('now') WHERE id = ?1 AND deleted_at IS NULL", id));
    else
        changed = TRY(conn.execute("DELETE FROM budget_groups WHERE id = ?1", id));
    if (changed == 0) return fail(AppError::database(std::string(kGroupNotFound)));
    return {};
}

// ---------------------------------------------------------------- categories

Result<std::vector<BudgetCategory>> get_all_budget_categories(Connection& conn) {
    return read_categories(conn,
                           "SELECT id, group_id, name, target_cents, sort_order, created_at FROM budget_categories "
                           "WHERE deleted_at IS NULL ORDER BY group_id, sort_order",
                           std::nullopt);
}

Result<std::vector<BudgetCategory>> get_budget_categories_by_group(Connection& conn, std::int64_t group_id) {
    return read_categories(conn,
                           "SELECT id, group_id, name, target_cents, sort_order, created_at FROM budget_categories "
                           "WHERE group_id = ?1 AND deleted_at IS NULL ORDER BY sort_order",
                           group_id);
}

Result<BudgetCategory> create_budget_category(Connection& conn, std::int64_t group_id, std::string_view name,
                                              std::int64_t target_cents) {
    const std::string_view trimmed = text::trim_white_space(name);
    if (trimmed.empty()) return fail(AppError::validation("Category name is required", "name"));
    TRY_VOID(text::check_line(trimmed, "name"));
    // Zero and negative targets are refused here, and check_limit then applies the upper bound, so
    // 1 cent is the smallest target stored.
    if (target_cents <= 0) return fail(AppError::validation("Target must be greater than 0", "target_cents"));
    TRY_VOID(money::check_limit(target_cents, "target_cents", "Target is too large"));
    // Positions are per group and, unlike those of groups, count active categories only. With
    // active ones at 0 and 1 and a deleted one at 2, the new category also gets 2; the month view
    // settles that tie by id.
    const int position = TRY(conn.query_value<int>(
        "SELECT COALESCE(MAX(sort_order), -1) + 1 FROM budget_categories WHERE group_id = ?1 AND deleted_at IS NULL",
        group_id));
    TRY(conn.execute(
        "INSERT INTO budget_categories (group_id, name, target_cents, sort_order) VALUES (?1, ?2, ?3, ?4)", group_id,
        trimmed, target_cents, position));
    return read_category(conn, conn.last_insert_rowid());
}

Result<BudgetCategory> update_budget_category(Connection& conn, std::int64_t id, std::optional<std::string_view> name,
                                              std::optional<std::int64_t> target_cents) {
    // An absent name stays nullopt and means "leave as it is", which differs from a blank name,
    // which is an error. All input is checked before the transaction starts, so a bad target
    // cannot follow a name already written.
    std::optional<std::string_view> trimmed;
    if (name) {
        trimmed = text::trim_white_space(*name);
        if (trimmed->empty()) return fail(AppError::validation("Category name is required", "name"));
        TRY_VOID(text::check_line(*trimmed, "name"));
    }
    if (target_cents && *target_cents <= 0)
        return fail(AppError::validation("Target must be greater than 0", "target_cents"));
    if (target_cents) TRY_VOID(money::check_limit(*target_cents, "target_cents", "Target is too large"));
    // One transaction, so a failed second write cannot leave the first one behind.
    return in_transaction(conn, [&](Connection& c) -> Result<BudgetCategory> {
        // Checked inside the transaction that writes, and needed because the updates below match
        // on id alone and would otherwise change a deleted category. With neither field given,
        // nothing is written and the current row is returned.
        const bool active = TRY(c.query_value<bool>(kActiveCategoryExists, id));
        if (!active) return fail(AppError::database(std::string(kCategoryNotFound)));
        if (trimmed) TRY(c.execute("UPDATE budget_categories SET name = ?1 WHERE id = ?2", *trimmed, id));
        if (target_cents)
            TRY(c.execute("UPDATE budget_categories SET target_cents = ?1 WHERE id = ?2", *target_cents, id));
        return read_category(c, id);
    });
}

// Marks the category deleted and keeps its row, so its expenses still have a category to point at
// and it can reappear in the month view. Recurring templates block the deletion; merchant hints
// are removed along with it.
Result<void> delete_budget_category(Connection& conn, std::int64_t id) {
    const bool active = TRY(conn.query_value<bool>(kActiveCategoryExists, id));
    if (!active) return fail(AppError::database(std::string(kCategoryNotFound)));
    const auto templates = TRY(conn.query_value<std::int64_t>(
        "SELECT COUNT(*) FROM recurring_expense_templates WHERE budget_category_id = ?1", id));
    if (templates > 0)
        return fail(AppError::validation(
            "Cannot delete category used by a recurring expense. Remove the template first."));
    // Hints and deletion mark go in one transaction, so a failed mark does not lose the hints. The
    // value returned is the row count of the UPDATE, not of the removed hints.
    const auto changed = TRY(in_transaction(conn, [&](Connection& c) -> Result<std::int64_t> {
        // The hints would otherwise keep steering imported rows to a category that is gone.
        TRY(c.execute("DELETE FROM merchant_category_hints WHERE budget_category_id = ?1", id));
        // The deleted_at condition keeps the time of the first deletion from being overwritten.
        return c.execute("UPDATE budget_categories SET deleted_at = datetime('now') WHERE id = ?1 AND deleted_at IS NULL",
                         id);
    }));
    if (changed == 0) return fail(AppError::database(std::string(kCategoryNotFound)));
    return {};
}

// Ties each refusal in reorder_budget_categories to the same input field.
AppError invalid_category_ids(std::string message) {
    return AppError::validation(std::move(message), "category_ids");
}

// Takes the group's complete new order and answers the ids whose stored position changed, in the
// submitted order. Nothing is written until the whole list has been checked.
Result<std::vector<std::int64_t>> reorder_budget_categories(Connection& conn, std::int64_t group_id,
                                                            std::span<const std::int64_t> category_ids) {
    if (category_ids.empty()) return fail(invalid_category_ids("At least one category is required"));
    const auto categories = TRY(get_budget_categories_by_group(conn, group_id));
    if (category_ids.size() != categories.size())
        return fail(invalid_category_ids("The submitted order must contain every category in the group exactly once"));

    // Serves two purposes: membership in the group during the checks, and the old positions that
    // the write loop compares against.
    std::unordered_map<std::int64_t, std::int32_t> previous;  // id -> sort_order
    for (const auto& c : categories) previous.emplace(c.id, c.sort_order);
    std::unordered_set<std::int64_t> seen;
    // With the sizes already equal, no repeats and no foreign ids mean that each active category
    // appears exactly once. For a group of 7, 8, 9, the list 7, 7, 9 has the right size but fails
    // at the second 7.
    for (std::size_t position = 0; position < category_ids.size(); ++position) {
        const std::int64_t id = category_ids[position];
        if (!seen.insert(id).second)
            return fail(invalid_category_ids(fmt::format("Category {} appears more than once in the submitted order", id)));
        if (!previous.contains(id))
            return fail(invalid_category_ids(fmt::format("Category {} is not an active category in this group", id)));
        // The position becomes sort_order, which category_from_row reads back as an int.
        if (position > static_cast<std::size_t>(INT32_MAX))
            return fail(invalid_category_ids("The submitted order contains more categories than supported"));
    }

    // All positions are written in one transaction, so a failure midway cannot leave a mix of the
    // old and new order.
    return in_transaction(conn, [&](Connection& c) -> Result<std::vector<std::int64_t>> {
        auto st = TRY(c.prepare("UPDATE budget_categories SET sort_order = ?1 WHERE id = ?2 AND deleted_at IS NULL"));
        std::vector<std::int64_t> moved;
        for (std::size_t position = 0; position < category_ids.size(); ++position) {
            const std::int64_t id = category_ids[position];
            st.bind(1, static_cast<std::int64_t>(position)).bind(2, id);
            TRY(st.run());
            // Every row is written, but only real moves are reported. Ids 7, 8, 9 at 0, 1, 2
            // submitted as 8, 7, 9 give {8, 7}. Gaps left by deletions close as well: 7 and 9 at 0
            // and 2, submitted in that same order, give {9}, now at 1.
            if (previous.at(id) != static_cast<std::int64_t>(position)) moved.push_back(id);
        }
        return moved;
    });
}

// ---------------------------------------------------------------- lookups by name

Result<NameMatch> resolve_group_id_by_name(Connection& conn, std::string_view name) {
    return resolve_by_name(conn,
                           "SELECT id FROM budget_groups\n"
                           "         WHERE deleted_at IS NULL AND LOWER(TRIM(name)) = LOWER(?1)\n"
                           "         ORDER BY id ASC\n"
                           "         LIMIT 2",
                           name);
}

Result<NameMatch> resolve_active_category_id_by_name(Connection& conn, std::string_view name) {
    // Searches across all groups, so the same active name in two groups is ambiguous.
    return resolve_by_name(conn,
                           "SELECT id FROM budget_categories\n"
                           "         WHERE deleted_at IS NULL AND LOWER(TRIM(name)) = LOWER(?1)\n"
                           "         ORDER BY id ASC\n"
                           "         LIMIT 2",
                           name);
}

// ---------------------------------------------------------------- the month views

std::pair<std::string, std::string> month_keys(std::int32_t year, std::int32_t month) {
    // fmt pads after the sign, as the texts strftime produces for a negative year.
    return {fmt::format("{:04}", year), fmt::format("{:02}", month)};
}

namespace {

Result<std::vector<BudgetCategoryStatus>> read_budget_status(Connection& conn, std::int32_t year, std::int32_t month) {
    // The keys are compared as text with strftime's output, so the padding matters: March 2024
    // must be "2024" and "03", as "3" would match no expense.
    const auto [year_key, month_key] = month_keys(year, month);
    // The month's expenses are summed per category from the month index (idx_expenses_year_month:
    // year, month, category, amount), which holds every column the sum reads: only the month's
    // entries are visited and no expense row is fetched. A deleted category shows exactly when
    // it has a sum in the month. Rows are ordered by the category's group id and position, then
    // by id where a deleted category shares a position.
    auto st = TRY(conn.prepare(
        "SELECT bc.id, bc.group_id, bc.name, bc.target_cents,\n"
        "                COALESCE(m.spent, 0) AS spent_cents,\n"
        "                CASE WHEN bc.deleted_at IS NOT NULL THEN 1 ELSE 0 END AS is_deleted\n"
        "         FROM budget_categories bc\n"
        "         LEFT JOIN (\n"
        "             SELECT budget_category_id, SUM(amount_cents) AS spent\n"
        "             FROM expenses\n"
        "             WHERE strftime('%Y', date) = ?1\n"
        "               AND strftime('%m', date) = ?2\n"
        "             GROUP BY budget_category_id\n"
        "         ) m ON m.budget_category_id = bc.id\n"
        "         WHERE bc.deleted_at IS NULL\n"
        "            OR m.budget_category_id IS NOT NULL\n"
        "         ORDER BY bc.group_id, bc.sort_order, bc.id"));
    st.bind(1, year_key).bind(2, month_key);
    return st.all([](const Row& r) -> Result<BudgetCategoryStatus> {
        BudgetCategoryStatus s;
        s.id = TRY(r.get<std::int64_t>(0));
        s.group_id = TRY(r.get<std::int64_t>(1));
        s.name = TRY(r.get<std::string>(2));
        s.target_cents = TRY(r.get<std::int64_t>(3));
        // An active category with no expenses in the month has no joined row, and COALESCE makes
        // its sum 0. Expenses of 1250 and 300 cents give 1550. A deleted category whose amounts
        // add up to 0 is still listed, since the filter tests the joined id and not the sum.
        s.spent_cents = TRY(r.get<std::int64_t>(4));
        s.is_deleted = TRY(r.get<bool>(5));
        return s;
    });
}

// A deleted group is listed when any of its categories, deleted or not, has an expense in the
// month. This mirrors the rule in read_budget_status, so a deleted category shown there for its
// spending also has its group here.
Result<std::vector<BudgetGroup>> read_budget_groups_for_month(Connection& conn, std::int32_t year, std::int32_t month) {
    const auto [year_key, month_key] = month_keys(year, month);
    auto st = TRY(conn.prepare(
        "SELECT bg.id, bg.name, bg.sort_order, bg.created_at,\n"
        "                CASE WHEN bg.deleted_at IS NOT NULL THEN 1 ELSE 0 END AS is_deleted\n"
        "         FROM budget_groups bg\n"
        "         WHERE bg.deleted_at IS NULL\n"
        "            OR EXISTS (\n"
        "                SELECT 1 FROM budget_categories bc\n"
        "                JOIN expenses e ON e.budget_category_id = bc.id\n"
        "                WHERE bc.group_id = bg.id\n"
        "                  AND strftime('%Y', e.date) = ?1\n"
        "                  AND strftime('%m', e.date) = ?2\n"
        "            )\n"
        "         ORDER BY bg.sort_order"));
    st.bind(1, year_key).bind(2, month_key);
    return st.all([](const Row& r) { return group_from_row(r, true); });
}

// Each month view's answers for the last few months asked for, until the next write (see
// aggregates::AnswerCache): neither view depends on today.
using MonthKey = std::pair<std::int32_t, std::int32_t>;
// The key holds year and month only. If an answer came to depend on anything else besides the
// stored rows, that would have to join the key, or one caller could get another's answer.
aggregates::AnswerCache<MonthKey, std::vector<BudgetCategoryStatus>> status_answers;
aggregates::AnswerCache<MonthKey, std::vector<BudgetGroup>> groups_answers;

}  // namespace

// Year and month are checked before the cache is asked, so an invalid month neither runs the query
// nor takes up an entry.
Result<std::vector<BudgetCategoryStatus>> get_budget_status(Connection& conn, std::int32_t year, std::int32_t month) {
    TRY_VOID(date::check_year(year));
    TRY_VOID(date::check_month(month));
    return status_answers.get(conn, MonthKey{year, month}, [&] { return read_budget_status(conn, year, month); });
}

Result<std::vector<BudgetGroup>> get_budget_groups_for_month(Connection& conn, std::int32_t year, std::int32_t month) {
    TRY_VOID(date::check_year(year));
    TRY_VOID(date::check_month(month));
    return groups_answers.get(conn, MonthKey{year, month}, [&] { return read_budget_groups_for_month(conn, year, month); });
}

}  // namespace tavio::db::budget
