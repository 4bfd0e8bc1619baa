// Budget groups and categories: positions, soft deletion, refusals, reordering, name lookups and
// the month view that brings deleted rows back.
#include <functional>
#include <tuple>

#include "support/budget_db.hpp"

using namespace tavio;
using namespace tavio::db::budget;
using tavio::test::BudgetDb;

namespace {

// The order of the input is kept, so comparing the result with an expected list checks the
// sequence of the rows as well as which rows are there.
std::vector<std::int64_t> ids_of(const std::vector<BudgetCategory>& v) {
    std::vector<std::int64_t> out;
    for (const auto& c : v) out.push_back(c.id);
    return out;
}

// Leaving out the field argument does not skip that check: the default nullopt asserts that the
// error names no field. The checks are EXPECTs, so one mismatch does not hide the others.
void expect_error(const AppError& e, AppError::Kind kind, const std::string& message,
                  std::optional<std::string> field = std::nullopt) {
    EXPECT_EQ(e.kind, kind);
    EXPECT_EQ(e.message, message);
    EXPECT_EQ(e.field, field);
}

}  // namespace

// A new group goes one past the highest position still stored, and soft-deleted rows count towards
// that. Traced here: Groceries 0, Épargne 1, Empty 2, then Next takes 2 again because Empty's row
// is gone, Holder 3, After 4.
TEST_F(BudgetDb, NewGroupsAreTrimmedAndPlacedAfterEveryGroupThatEverExisted) {
    auto food = create_budget_group(c(), "  Groceries  ").value();
    EXPECT_EQ(food.name, "Groceries");
    EXPECT_EQ(food.sort_order, 0);
    EXPECT_FALSE(food.is_deleted);
    EXPECT_EQ(food.created_at.size(), 19u);  // SQLite's "YYYY-MM-DD HH:MM:SS"

    // Unicode white space (no-break space, ideographic space, line separator) goes too.
    EXPECT_EQ(create_budget_group(c(), "\u00a0\u3000Épargne\u2028\t").value().name, "Épargne");

    // A group that never held a category is removed outright, so its position is free again.
    const auto empty = group("Empty");
    // Shows that Empty really held position 2 before its removal; without this the reuse of 2 by
    // the next group would prove nothing.
    EXPECT_EQ(count("SELECT MAX(sort_order) FROM budget_groups"), 2);
    soft_delete_group(empty);
    EXPECT_EQ(count("SELECT count(*) FROM budget_groups WHERE id = " + std::to_string(empty)), 0);
    EXPECT_EQ(create_budget_group(c(), "Next").value().sort_order, 2);

    // A group that held a category keeps its row, and its position stays taken.
    const auto holder = group("Holder");
    // The category has to go first, since a group with an active category cannot be deleted. Its
    // soft-deleted row stays behind and still belongs to the group, which is what makes the group
    // a soft deletion too.
    soft_delete_category(category(holder, "Only"));
    soft_delete_group(holder);
    EXPECT_EQ(count("SELECT count(*) FROM budget_groups WHERE deleted_at IS NOT NULL"), 1);
    EXPECT_EQ(create_budget_group(c(), "After").value().sort_order, 4);

    std::vector<std::string> names;
    // The named local keeps the vector alive for the whole loop. Holder is soft-deleted and Empty
    // has no row, so four names are left, in order of position.
    const auto groups = get_budget_groups(c()).value();
    for (const auto& g : groups) names.push_back(g.name);
    EXPECT_EQ(names, (std::vector<std::string>{"Groceries", "Épargne", "Next", "After"}));
}

// The group must have held a category for this test to work: only then does deletion leave a row
// that can still be renamed afterwards.
TEST_F(BudgetDb, GroupDeletionRulesAndRenamingADeletedGroup) {
    const auto g = group("Home");
    const auto rent = category(g, "Rent");
    // A snapshot to compare with after the refused call. Equality shows that the refusal happened
    // before anything was written, or that the write was undone.
    const auto before = budget_rows();
    // One active category is enough to block the deletion. This is a Validation error without a
    // field, while a group that cannot be found is a Database error.
    expect_error(delete_budget_group(c(), g).error(), AppError::Kind::Validation, "Remove all categories first");
    EXPECT_EQ(budget_rows(), before);

    soft_delete_category(rent);
    soft_delete_group(g);
    EXPECT_TRUE(get_budget_groups(c()).value().empty());
    // Deleting a second time gives the same answer as an id that never existed, so a caller cannot
    // tell the two cases apart from the error.
    expect_error(delete_budget_group(c(), g).error(), AppError::Kind::Database, "Budget group not found");
    expect_error(delete_budget_group(c(), 999).error(), AppError::Kind::Database, "Budget group not found");

    // Renaming does not look at deleted_at; the answer is the group as the lists would show it.
    auto renamed = update_budget_group(c(), g, " Household ").value();
    EXPECT_EQ(renamed.name, "Household");
    EXPECT_FALSE(renamed.is_deleted);
    // The returned group says it is not deleted, yet the stored row still has its deleted_at.
    // Renaming therefore does not restore the group, and the flag in the answer must not be read
    // as the stored state.
    EXPECT_EQ(count("SELECT count(*) FROM budget_groups WHERE deleted_at IS NOT NULL AND name = 'Household'"), 1);
}

// Each case is one call that must fail with an exact error and leave the rows as they were. A new
// rule for refusing input can be covered by adding one entry to the table.
TEST_F(BudgetDb, RefusedInputWritesNothing) {
    const auto g = group("Home");
    const auto other = group("Other");
    const auto rent = category(g, "Rent", 150000);
    const auto gone = category(other, "Gone");
    // Gone exists as a row but is deleted. Updating or deleting it must give the same error as the
    // unknown id 999.
    soft_delete_category(gone);
    ASSERT_TRUE(c().execute("INSERT INTO merchant_category_hints (merchant, budget_category_id) VALUES ('landlord', ?1)",
                            rent));
    using K = AppError::Kind;
    // The call is stored as a function, so building the table runs nothing. The calls happen in
    // the loop below, after the snapshot is taken and inside the trace that names the case.
    struct Case {
        const char* what;
        std::function<std::optional<AppError>()> run;
        K kind;
        std::string message;
        std::optional<std::string> field;
    };
    // The calls return results of different types, so this generic lambda reduces them to an
    // optional error. An empty optional means that the call succeeded, which is a failure for this
    // test.
    auto err = [](auto r) -> std::optional<AppError> {
        if (r) return std::nullopt;
        return r.error();
    };
    // The cases also fix the order of the checks. An empty name with target -5 reports the name; a
    // good name with target -1 reports the target. Group 999 with a valid name and target gets
    // through both checks and is refused by the foreign key, so its message is SQLite's own.
    const std::vector<Case> cases = {
        {"blank group", [&] { return err(create_budget_group(c(), "")); }, K::Validation, "Group name is required", "name"},
        {"spaces-only group", [&] { return err(create_budget_group(c(), " \u00a0\u3000 ")); }, K::Validation,
         "Group name is required", "name"},
        {"blank rename", [&] { return err(update_budget_group(c(), g, "\t\n")); }, K::Validation,
         "Group name is required", "name"},
        {"rename unknown group", [&] { return err(update_budget_group(c(), 999, "X")); }, K::Database,
         "Budget group not found", std::nullopt},
        {"blank category", [&] { return err(create_budget_category(c(), g, "  ", 100)); }, K::Validation,
         "Category name is required", "name"},
        {"zero target", [&] { return err(create_budget_category(c(), g, "Power", 0)); }, K::Validation,
         "Target must be greater than 0", "target_cents"},
        {"negative target", [&] { return err(create_budget_category(c(), g, "Power", -5)); }, K::Validation,
         "Target must be greater than 0", "target_cents"},
        {"name checked before target", [&] { return err(create_budget_category(c(), g, "", -5)); }, K::Validation,
         "Category name is required", "name"},
        {"unknown group", [&] { return err(create_budget_category(c(), 999, "Power", 100)); }, K::Database,
         "FOREIGN KEY constraint failed", std::nullopt},
        {"blank category rename", [&] { return err(update_budget_category(c(), rent, "", std::nullopt)); },
         K::Validation, "Category name is required", "name"},
        {"new name with a bad target", [&] { return err(update_budget_category(c(), rent, "Lease", -1)); },
         K::Validation, "Target must be greater than 0", "target_cents"},
        {"update unknown category", [&] { return err(update_budget_category(c(), 999, "X", 5)); }, K::Database,
         "Budget category not found", std::nullopt},
        {"update deleted category", [&] { return err(update_budget_category(c(), gone, "X", std::nullopt)); },
         K::Database, "Budget category not found", std::nullopt},
        {"delete unknown category", [&] { return err(delete_budget_category(c(), 999)); }, K::Database,
         "Budget category not found", std::nullopt},
        {"delete deleted category", [&] { return err(delete_budget_category(c(), gone)); }, K::Database,
         "Budget category not found", std::nullopt},
        {"delete unknown group", [&] { return err(delete_budget_group(c(), 999)); }, K::Database,
         "Budget group not found", std::nullopt},
    };
    // Taken once, before the first case. Since it is compared after every case, a stray write
    // shows up under the trace of the call that made it.
    const auto before = budget_rows();
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.what);
        auto e = tc.run();
        // This must be an ASSERT: the next line dereferences the optional, which is undefined when
        // the call was not refused.
        ASSERT_TRUE(e.has_value());
        expect_error(*e, tc.kind, tc.message, tc.field);
        EXPECT_EQ(budget_rows(), before);
    }
}

// Category positions are counted within one group and ignore deleted rows. Water gets 2, is
// soft-deleted, and Internet takes 2 again. This differs from groups, where a soft-deleted row
// keeps its position taken.
TEST_F(BudgetDb, CategoriesArePlacedLastAmongTheActiveOnes) {
    const auto g = group("Home");
    const auto a = category(g, "  Rent ", 150000);
    category(g, "Power");
    auto third = create_budget_category(c(), g, "Water", 4000).value();
    EXPECT_EQ(third.sort_order, 2);
    EXPECT_EQ(third.group_id, g);
    soft_delete_category(third.id);
    EXPECT_EQ(create_budget_category(c(), g, "Internet", 8000).value().sort_order, 2);

    // A soft-deleted group still accepts a category; other groups count from 0.
    const auto other = group("Later");
    EXPECT_EQ(create_budget_category(c(), other, "First", 1).value().sort_order, 0);

    auto all = get_all_budget_categories(c()).value();
    // Rent, Power and Internet from Home plus First from Later. Water is soft-deleted and must not
    // be listed.
    ASSERT_EQ(all.size(), 4u);
    EXPECT_EQ(all.front().name, "Rent");
    EXPECT_EQ(all.front().id, a);
    // Listing an unknown group gives an empty list, not an error, although creating a category in
    // one is refused.
    EXPECT_EQ(ids_of(get_budget_categories_by_group(c(), 999).value()), std::vector<std::int64_t>{});
}

// An argument of nullopt means that the stored value stays. The steps build on each other: the
// target goes from 150000 to 160000 first, and the rename that follows must still show 160000.
TEST_F(BudgetDb, UpdatingACategoryChangesOnlyWhatIsGivenInOneTransaction) {
    const auto g = group("Home");
    const auto rent = category(g, "Rent", 150000);

    auto only_target = update_budget_category(c(), rent, std::nullopt, 160000).value();
    EXPECT_EQ(only_target.name, "Rent");
    EXPECT_EQ(only_target.target_cents, 160000);
    auto only_name = update_budget_category(c(), rent, "  Lease ", std::nullopt).value();
    EXPECT_EQ(only_name.name, "Lease");
    EXPECT_EQ(only_name.target_cents, 160000);
    // With nothing to change the call still succeeds and answers the current row, equal in every
    // compared field to the result of the previous update.
    EXPECT_EQ(update_budget_category(c(), rent, std::nullopt, std::nullopt).value(), only_name);

    // A failing second write takes the first one back with it.
    ASSERT_TRUE(c().execute_batch(
        "CREATE TRIGGER refuse_target BEFORE UPDATE OF target_cents ON budget_categories "
        "BEGIN SELECT RAISE(ABORT, 'target refused'); END"));
    // RAISE(ABORT) undoes only the statement that fired the trigger. The trigger watches
    // target_cents alone, so a name already written by an earlier statement would stay as Mortgage
    // unless the surrounding transaction is rolled back.
    auto failed = update_budget_category(c(), rent, "Mortgage", 170000);
    ASSERT_FALSE(failed);
    expect_error(failed.error(), AppError::Kind::Database, "target refused");
    EXPECT_EQ(count("SELECT count(*) FROM budget_categories WHERE name = 'Lease' AND target_cents = 160000"), 1);
    // A failed update must also end its transaction. Otherwise later writes on this connection
    // would land in one that nobody commits.
    EXPECT_FALSE(c().in_transaction());
}

// Two categories show both outcomes: Gym is refused because a template refers to it, and Rent can
// go even though it has spending.
TEST_F(BudgetDb, DeletingACategoryKeepsItsExpensesAndDropsItsHints) {
    const auto g = group("Home");
    const auto rent = category(g, "Rent");
    const auto gym = category(g, "Gym");
    expense(rent, 150000, "2025-03-01");
    ASSERT_TRUE(c().execute("INSERT INTO merchant_category_hints (merchant, budget_category_id) VALUES ('landlord', ?1)",
                            rent));
    // A paused recurring template still holds its category.
    ASSERT_TRUE(c().execute("INSERT INTO recurring_expense_templates (merchant, amount_cents, budget_category_id, "
                            "day_of_month, is_active) VALUES ('Club', 4000, ?1, 1, 0)",
                            gym));
    const auto before = budget_rows();
    // The template has is_active 0, so the check must look for any template row of the category
    // and not just the active ones.
    expect_error(delete_budget_category(c(), gym).error(), AppError::Kind::Validation,
                 "Cannot delete category used by a recurring expense. Remove the template first.");
    EXPECT_EQ(budget_rows(), before);

    // The hint row is removed while the expense keeps pointing at the soft-deleted category. The
    // month view depends on that link to show past spending under its old category.
    soft_delete_category(rent);
    EXPECT_EQ(count("SELECT count(*) FROM merchant_category_hints"), 0);
    EXPECT_EQ(count("SELECT count(*) FROM expenses WHERE budget_category_id = " + std::to_string(rent)), 1);
    EXPECT_EQ(ids_of(get_all_budget_categories(c()).value()), std::vector<std::int64_t>{gym});
}

// The submitted list must be a permutation of the group's active ids. Here those are a and b; the
// deleted category belongs to the right group and elsewhere is active, but neither qualifies.
TEST_F(BudgetDb, ReorderingNeedsExactlyTheGroupsActiveCategories) {
    const auto g = group("Home");
    const auto other = group("Other");
    const auto a = category(g, "A");
    const auto b = category(g, "B");
    const auto elsewhere = category(other, "Elsewhere");
    const auto deleted = category(g, "Deleted");
    soft_delete_category(deleted);
    const auto fmt_id = [](std::int64_t id) { return std::to_string(id); };

    struct Case {
        std::vector<std::int64_t> order;
        std::string message;
    };
    // The number of ids is judged before the ids themselves. {a, b, deleted} has three ids for two
    // active categories and gets the message about the whole order, while {deleted, a} has the
    // right number and is refused for the one id. {a, a} also has the right number, so the repeat
    // is what gets reported.
    const std::vector<Case> refused = {
        {{}, "At least one category is required"},
        {{a}, "The submitted order must contain every category in the group exactly once"},
        {{a, b, deleted}, "The submitted order must contain every category in the group exactly once"},
        {{a, a}, "Category " + fmt_id(a) + " appears more than once in the submitted order"},
        {{a, elsewhere}, "Category " + fmt_id(elsewhere) + " is not an active category in this group"},
        {{deleted, a}, "Category " + fmt_id(deleted) + " is not an active category in this group"},
    };
    const auto before = budget_rows();
    for (const auto& tc : refused) {
        SCOPED_TRACE(tc.message);
        auto r = reorder_budget_categories(c(), g, tc.order);
        ASSERT_FALSE(r);
        expect_error(r.error(), AppError::Kind::Validation, tc.message, "category_ids");
        EXPECT_EQ(budget_rows(), before);
    }

    // The answer lists the categories whose position changed, in the submitted order. Swapping a
    // (0) and b (1) moves both, so both come back.
    EXPECT_EQ(reorder_budget_categories(c(), g, std::vector<std::int64_t>{b, a}).value(),
              (std::vector<std::int64_t>{b, a}));
    EXPECT_EQ(ids_of(get_budget_categories_by_group(c(), g).value()), (std::vector<std::int64_t>{b, a}));
    // The same order again moves nothing.
    EXPECT_EQ(reorder_budget_categories(c(), g, std::vector<std::int64_t>{b, a}).value(), std::vector<std::int64_t>{});
}

// The submitted order is the one already shown, yet there is something to write: A stays at 0 and
// C moves from 2 to 1, so only C is returned.
TEST_F(BudgetDb, ReorderingClosesTheGapADeletionLeft) {
    const auto g = group("Home");
    const auto a = category(g, "A");
    const auto gap = category(g, "Gap");
    const auto c3 = category(g, "C");
    soft_delete_category(gap);  // positions are now 0 and 2
    EXPECT_EQ(reorder_budget_categories(c(), g, std::vector<std::int64_t>{a, c3}).value(),
              std::vector<std::int64_t>{c3});
    auto now = get_budget_categories_by_group(c(), g).value();
    ASSERT_EQ(now.size(), 2u);
    EXPECT_EQ(now[1].sort_order, 1);
    // The deleted category keeps its old position.
    EXPECT_EQ(count("SELECT sort_order FROM budget_categories WHERE id = " + std::to_string(gap)), 1);
}

// A lookup answers one of three outcomes: a single id, ambiguous, or not found. Blank input is
// simply not found, never an error.
TEST_F(BudgetDb, NameLookupsTrimAndFoldOnlyAsciiLetters) {
    const auto home = group("Home");
    const auto other = group("Other");
    const auto groceries = category(home, "Groceries");
    category(home, "Rent");
    // The same name in two groups is allowed, and a lookup by name has no group to choose by. That
    // is why "rent" must come back as ambiguous instead of one of the two ids.
    category(other, "Rent");
    category(home, "épicerie");
    soft_delete_category(category(other, "Old"));
    const auto old_group = group("Retired");
    soft_delete_group(old_group);

    struct Case {
        std::string input;
        NameMatch expected;
    };
    // Both edges of the input are trimmed, including the no-break space, and the whole name must
    // match: "Grocer" does not find Groceries.
    const std::vector<Case> categories = {
        {"  groceries \u00a0", NameMatch::found(groceries)},
        {"GROCERIES", NameMatch::found(groceries)},
        {"rent", NameMatch::ambiguous()},
        {" \t ", NameMatch::not_found()},
        {"", NameMatch::not_found()},
        {"ÉPICERIE", NameMatch::not_found()},  // SQLite's LOWER folds A-Z only
        {"old", NameMatch::not_found()},       // deleted
        {"Grocer", NameMatch::not_found()},
    };
    for (const auto& tc : categories) {
        SCOPED_TRACE(tc.input);
        EXPECT_EQ(resolve_active_category_id_by_name(c(), tc.input).value(), tc.expected);
    }
    EXPECT_EQ(resolve_group_id_by_name(c(), " home ").value(), NameMatch::found(home));
    EXPECT_EQ(resolve_group_id_by_name(c(), "retired").value(), NameMatch::not_found());
    // Names differing only in case can exist side by side. The lookup for "Home" is then ambiguous
    // even though one group is spelled exactly so; an exact spelling gets no preference.
    group("HOME");
    EXPECT_EQ(resolve_group_id_by_name(c(), "Home").value(), NameMatch::ambiguous());
}

// Needs no database, hence the plain TEST. The width is 4 for the year and 2 for the month, and a
// minus sign counts towards it: -5 becomes "-005" and -1 is already wide enough. Longer values are
// not cut, and nothing is refused here; the month views check the range themselves.
TEST(BudgetMonthKeys, PadTheYearAndMonthLikeStrftime) {
    struct Case {
        std::int32_t year, month;
        const char* year_key;
        const char* month_key;
    };
    const Case cases[] = {
        {2025, 3, "2025", "03"}, {2025, 12, "2025", "12"}, {999, 1, "0999", "01"},
        {-5, 3, "-005", "03"},   {12345, 0, "12345", "00"}, {2025, -1, "2025", "-1"},
    };
    for (const auto& tc : cases) {
        auto [y, m] = month_keys(tc.year, tc.month);
        EXPECT_EQ(y, tc.year_key);
        EXPECT_EQ(m, tc.month_key);
    }
}

// March has spending in a category that is deleted later and April has none there, so the same
// data shows the deleted rows in one month and hides them in the other.
TEST_F(BudgetDb, MonthStatusBringsBackDeletedRowsOnlyForMonthsWithSpending) {
    const auto home = group("Home");
    const auto leisure = group("Leisure");
    const auto rent = category(home, "Rent", 150000);
    const auto power = category(home, "Power", 9000);
    const auto cinema = category(leisure, "Cinema", 5000);
    expense(rent, 150000, "2025-03-01");
    // Power's expenses surround the month's edges. The two on 31 March add up to 2000, while 1
    // April and 28 February must stay out of that sum.
    expense(power, 1250, "2025-03-31");
    expense(power, 750, "2025-03-31");
    expense(power, 999, "2025-04-01");
    expense(power, 111, "2025-02-28");
    expense(cinema, 4500, "2025-03-14");
    // Text that is no date belongs to no month: these 5 cents are missing from both March's 2000
    // and April's 999.
    expense(power, 5, "not a date");
    soft_delete_category(cinema);
    soft_delete_group(leisure);
    // An active category of a deleted group is not itself deleted.
    const auto concerts = category(leisure, "Concerts", 3000);

    // Cinema is deleted but has 4500 of March spending, so it appears with its deleted flag set.
    // Concerts has no spending and appears with 0 because it is active.
    const std::vector<BudgetCategoryStatus> march = {
        {rent, home, "Rent", 150000, 150000, false},
        {power, home, "Power", 9000, 2000, false},
        {cinema, leisure, "Cinema", 5000, 4500, true},
        {concerts, leisure, "Concerts", 3000, 0, false},
    };
    EXPECT_EQ(get_budget_status(c(), 2025, 3).value(), march);
    // Cinema has nothing in April and drops out. Rent stays with 0, since active categories are
    // listed whether or not they were used.
    const std::vector<BudgetCategoryStatus> april = {
        {rent, home, "Rent", 150000, 0, false},
        {power, home, "Power", 9000, 999, false},
        {concerts, leisure, "Concerts", 3000, 0, false},
    };
    EXPECT_EQ(get_budget_status(c(), 2025, 4).value(), april);

    auto march_groups = get_budget_groups_for_month(c(), 2025, 3).value();
    ASSERT_EQ(march_groups.size(), 2u);
    EXPECT_FALSE(march_groups[0].is_deleted);
    EXPECT_EQ(march_groups[1].id, leisure);
    EXPECT_TRUE(march_groups[1].is_deleted);
    // Only Home is left for April, although the April status still lists Concerts under Leisure. A
    // caller joining the two views must expect a category whose group is not in the group list.
    EXPECT_EQ(get_budget_groups_for_month(c(), 2025, 4).value().size(), 1u);

    // Months outside 1..12 and years outside 0..9999 are refused by both views.
    for (const auto& [year, month, refusal] : std::vector<std::tuple<int, int, AppError>>{
             {2025, 0, AppError::validation("Month must be between 1 and 12", "month")},
             {2025, 13, AppError::validation("Month must be between 1 and 12", "month")},
             {2025, -3, AppError::validation("Month must be between 1 and 12", "month")},
             {-1, 3, AppError::validation("Year must be between 0 and 9999", "year")},
             {10000, 3, AppError::validation("Year must be between 0 and 9999", "year")}}) {
        SCOPED_TRACE(testing::Message() << year << "-" << month);
        EXPECT_EQ(get_budget_status(c(), year, month).error(), refusal);
        EXPECT_EQ(get_budget_groups_for_month(c(), year, month).error(), refusal);
    }

    // Targets are not kept per month: a new target shows in every past month.
    ASSERT_TRUE(update_budget_category(c(), rent, std::nullopt, 160000));
    // The first row is Rent, which showed a target of 150000 for the same month above.
    EXPECT_EQ(get_budget_status(c(), 2025, 3).value().front().target_cents, 160000);
}
