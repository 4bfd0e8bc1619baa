// The expense store on a migrated database: the search (patterns, escaping, filters, order and
// the limit rule) and the store's own reads.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "support/budget_db.hpp"
#include "db/expense.hpp"

using namespace tavio;
namespace ex = tavio::db::expense;

namespace {

// One connection with two categories. The underscore in the second name is there for the category
// filter, where it must match as a plain character.
class ExpenseSearch : public test::BudgetDb {
protected:
    void SetUp() override {
        BudgetDb::SetUp();
        const auto g = group("Living");
        groceries_ = category(g, "Groceries");
        other_ = category(g, "Other_stuff");
    }
    // A category_id of 0 stands for groceries_, and the amount is the same for every row, so
    // results differ only by merchant, date and category.
    void add(const std::string& merchant, const std::string& date, std::int64_t category_id = 0) {
        auto r = c().execute("INSERT INTO expenses (merchant, amount_cents, budget_category_id, date) "
                             "VALUES (?1, 100, ?2, ?3)",
                             merchant, category_id ? category_id : groceries_, date);
        ASSERT_TRUE(r) << r.error().message;
    }
    // Returns the merchants in the order the search gave them. If the search fails, the EXPECT
    // records it and value_or supplies an empty list, so a test that expects no rows still fails
    // on an error.
    std::vector<std::string> merchants(const ex::ExpenseSearchFilters& f) {
        auto r = ex::search_expenses(c(), f);
        EXPECT_TRUE(r) << r.error().message;
        std::vector<std::string> out;
        for (const auto& row : r.value_or(std::vector<ex::ExpenseSearchResult>{})) out.push_back(row.merchant);
        return out;
    }
    std::int64_t groceries_ = 0, other_ = 0;
};

}  // namespace

TEST(ExpenseSearchPattern, EscapesBackslashFirstThenTheWildcards) {
    EXPECT_EQ(ex::like_contains_pattern("50%_off"), R"(%50\%\_off%)");
    // Shows why the order counts. Doubling the backslash first and then escaping the percent sign
    // gives three backslashes before it. The other way round, the backslash added for the percent
    // sign would itself be doubled, giving four, and the percent sign would be a wildcard again.
    EXPECT_EQ(ex::like_contains_pattern(R"(a\%b)"), R"(%a\\\%b%)");
    EXPECT_EQ(ex::like_contains_pattern(""), "%%");
}

TEST(ExpenseSearchPattern, LimitIsFiftyByDefaultAndClampedToOneToHundred) {
    // Only a missing limit gives 50. Zero does not mean unlimited or default: like the negative
    // values, it is raised to 1.
    const std::pair<std::optional<std::int64_t>, std::int64_t> cases[] = {
        {std::nullopt, 50}, {0, 1}, {-3, 1}, {7, 7}, {100, 100}, {1000, 100}, {INT64_MIN, 1}, {INT64_MAX, 100}};
    for (const auto& [limit, effective] : cases) EXPECT_EQ(ex::effective_search_limit(limit), effective);
}

TEST_F(ExpenseSearch, WildcardsInTheUsersTextMatchLiterally) {
    add("50% off sale", "2025-03-01");
    add("500 club", "2025-03-02");
    add("a_b shop", "2025-03-03");
    add("axb shop", "2025-03-04");
    add(R"(back\slash)", "2025-03-05");
    add("ALL CAPS", "2025-03-06");
    // The stored names hold near misses. Without escaping, "50%" would also find "500 club" and
    // "a_b" would find "axb shop". Empty text places no restriction, so all six rows come back,
    // newest first.
    const std::pair<std::string, std::vector<std::string>> cases[] = {
        {"50%", {"50% off sale"}},
        {"a_b", {"a_b shop"}},
        {R"(\)", {R"(back\slash)"}},
        {"all caps", {"ALL CAPS"}},  // ASCII letters in any case
        {"", {"ALL CAPS", R"(back\slash)", "axb shop", "a_b shop", "500 club", "50% off sale"}},
    };
    for (const auto& [text, expected] : cases) {
        ex::ExpenseSearchFilters f;
        f.merchant = text;
        EXPECT_EQ(merchants(f), expected) << text;
    }
}

TEST_F(ExpenseSearch, FiltersCombineAndSoftDeletedCategoriesAreStillFound) {
    add("feb", "2025-02-28");
    add("mar first", "2025-03-01");
    add("mar last", "2025-03-31");
    add("apr", "2025-04-01");
    add("odd", "2025-03-15", other_);
    soft_delete_category(other_);

    // Both bounds are inclusive: the rows dated the 1st and the 31st are in, while 28 February and
    // 1 April are out. The "odd" row is listed although its category is soft-deleted.
    ex::ExpenseSearchFilters march;
    march.date_from = "2025-03-01";
    march.date_to = "2025-03-31";
    EXPECT_EQ(merchants(march), (std::vector<std::string>{"mar last", "odd", "mar first"}));
    march.sort = "date_asc";
    EXPECT_EQ(merchants(march), (std::vector<std::string>{"mar first", "odd", "mar last"}));
    // The sort value is compared exactly. A change of case or a leading space is not an error; it
    // falls back to newest first.
    for (const char* not_asc : {"date_desc", "DATE_ASC", " date_asc"}) {
        march.sort = not_asc;
        EXPECT_EQ(merchants(march).front(), "mar last") << not_asc;
    }

    ex::ExpenseSearchFilters f;
    f.category_name = "groc";
    // Part of the name in lower case finds Groceries, which holds every expense except "odd".
    EXPECT_EQ(merchants(f).size(), 4u);
    f.category_name = "r_s";  // the underscore of "Other_stuff", literally
    EXPECT_EQ(merchants(f), (std::vector<std::string>{"odd"}));
    auto rows = ex::search_expenses(c(), f).value();
    EXPECT_EQ(rows[0].category_name, "Other_stuff");
    // add() names no source, so "manual" is what an expense gets when none is given.
    EXPECT_EQ(rows[0].source, "manual");

    ex::ExpenseSearchFilters by_id;
    by_id.budget_category_id = other_;
    by_id.merchant = "od";
    EXPECT_EQ(merchants(by_id), (std::vector<std::string>{"odd"}));

    ex::ExpenseSearchFilters reversed;
    // A range whose start lies after its end gives a successful empty answer; the bounds are
    // neither swapped nor refused.
    reversed.date_from = "2025-04-01";
    reversed.date_to = "2025-03-01";
    EXPECT_TRUE(merchants(reversed).empty());

    // Text that looks like SQL is only ever a bound value.
    ex::ExpenseSearchFilters hostile;
    hostile.merchant = "x' OR 1=1 --";
    hostile.date_from = "0' OR '1'='1";
    EXPECT_TRUE(merchants(hostile).empty());
}

TEST_F(ExpenseSearch, AnswersAtMostTheEffectiveLimitNewestFirst) {
    // Dates are ordered as text, so the suffix is padded to three digits. Unpadded, 9 would sort
    // after 120 and m120 would not be the newest.
    for (int i = 1; i <= 120; ++i) add("m" + std::to_string(i), fmt::format("2025-01-01 {:03}", i));
    ex::ExpenseSearchFilters f;
    EXPECT_EQ(merchants(f).size(), 50u);
    EXPECT_EQ(merchants(f).front(), "m120");
    f.limit = 1000;
    EXPECT_EQ(merchants(f).size(), 100u);
    f.limit = -3;
    EXPECT_EQ(merchants(f), (std::vector<std::string>{"m120"}));
}

TEST_F(ExpenseSearch, LatestIsTheGreatestDateThenTheHighestId) {
    // Having no expenses is a success that holds nullopt, not an error.
    EXPECT_EQ(ex::get_latest_expense(c()).value(), std::nullopt);
    add("first", "2025-05-01");
    add("second", "2025-05-01");
    // Inserted last, so it has the highest id but an earlier date. It would win if the id were
    // looked at before the date.
    add("older", "2025-04-30");
    EXPECT_EQ(ex::get_latest_expense(c()).value()->merchant, "second");
}
