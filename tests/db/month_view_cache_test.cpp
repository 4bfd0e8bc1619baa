// The month views keep their answers between reads: after every kind of write, on this connection
// or another, after the clock moves to another month and on another or reopened database, each
// view answers exactly what a fresh query gives.
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/aggregates.hpp"
#include "db/budget.hpp"
#include "db/dashboard.hpp"
#include "db/expense.hpp"
#include "records/budget.hpp"
#include "records/dashboard.hpp"
#include "support/budget_db.hpp"

using namespace tavio;
using namespace std::chrono;
using tavio::test::BudgetDb;

namespace {

// Every month view for one month, as the interface asks for them.
struct Views {
    std::vector<records::BudgetCategoryStatus> status;
    std::vector<records::BudgetGroup> groups;
    records::BudgetSummary summary;
    // The limits are 3 and -1. At -1 the list is not cut to a length, so both kinds of limit are
    // compared in each check.
    std::vector<records::DashboardBudgetCategory> top3, top_all;
    std::vector<records::SpendingByCategory> breakdown;
    // The defaulted comparison covers all the members, so one stale view is enough to make two
    // Views unequal.
    bool operator==(const Views&) const = default;
};

// The braces fill the members in their declared order, so a view added to the struct needs its
// call at the same position here.
Views read_views(db::Connection& c, std::int32_t year, std::int32_t month) {
    return Views{db::budget::get_budget_status(c, year, month).value(),
                 db::budget::get_budget_groups_for_month(c, year, month).value(),
                 db::dashboard::get_budget_summary(c, year, month).value(),
                 db::dashboard::get_top_budget_categories(c, year, month, 3).value(),
                 db::dashboard::get_top_budget_categories(c, year, month, -1).value(),
                 db::dashboard::get_spending_breakdown(c, year, month).value()};
}

// The same views answered by their queries: inside a transaction nothing kept is used.
Views fresh_views(db::Connection& c, std::int32_t year, std::int32_t month) {
    // The transaction stays open while the return value is built and is then dropped without a
    // commit. It exists just to turn the kept answers off; nothing is written in it.
    auto tx = db::Transaction::begin(c).value();
    return read_views(c, year, month);
}

// Two groups and three categories with spending in March 2026, the month most tests read, plus
// rows in February that must stay out of March's spending.
class MonthViewCache : public BudgetDb {
protected:
    void SetUp() override {
        BudgetDb::SetUp();
        // With the clock in April, February and March are finished months, so both incomes below
        // count towards the summary's average.
        pin_utc(sys_days{2026y / April / 10});
        home = group("Home");
        fun = group("Fun");
        rent = category(home, "Rent", 50000);
        food = category(home, "Food", 30000);
        games = category(fun, "Games", 20000);
        // The March rows include the first and the last day of the month, so a wrong month
        // boundary would change the sums: 50000 + 12345 + 4000 = 66345 cents.
        expense(rent, 50000, "2026-03-01");
        expense(food, 12345, "2026-03-05");
        expense(games, 4000, "2026-03-31");
        expense(food, 999, "2026-02-10");
        income(300000, "2026-02-15");
        income(310000, "2026-03-15");
    }

    // The arguments come as category, then cents, while the struct takes cents first. Both are
    // 64-bit integers, so a swap would compile without a warning.
    db::expense::CreateExpenseInput input(std::int64_t category, std::int64_t cents, std::string date) {
        return {"Grocer", cents, category, std::nullopt, std::move(date)};
    }
    // Finds the expense inserted last, as long as ids grow. The update rows below rely on it: no
    // other expense is inserted between them.
    std::int64_t last_expense_id() { return count("SELECT MAX(id) FROM expenses"); }

    std::int64_t home = 0, fun = 0, rent = 0, food = 0, games = 0;
};

}  // namespace

// The rows share one database and depend on their order. The first four follow a single expense:
// created at 700 cents, raised to 900, moved from rent to games, then dated into February.
TEST_F(MonthViewCache, EveryWriteIsSeenByTheNextRead) {
    // Applied in order, each on top of the ones before; every one changes at least one view.
    const std::vector<std::pair<std::string, std::function<void()>>> writes = {
        {"expense created", [&] { ASSERT_TRUE(db::expense::insert_expense(c(), input(rent, 700, "2026-03-20"))); }},
        {"expense amount changed",
         [&] { ASSERT_TRUE(db::expense::update_expense(c(), last_expense_id(), input(rent, 900, "2026-03-20"))); }},
        {"expense moved to another category",
         [&] { ASSERT_TRUE(db::expense::update_expense(c(), last_expense_id(), input(games, 900, "2026-03-20"))); }},
        {"expense moved out of the month",
         [&] { ASSERT_TRUE(db::expense::update_expense(c(), last_expense_id(), input(games, 900, "2026-02-20"))); }},
        {"expense deleted",
         [&] {
             // At this point 4000 belongs to just one expense, the games one of 2026-03-31; the
             // others hold 50000, 12345, 999 and 900.
             ASSERT_TRUE(db::expense::delete_expense(c(), count("SELECT id FROM expenses WHERE amount_cents = 4000")));
         }},
        {"category created", [&] { category(fun, "Books", 1500); }},
        {"category target changed",
         [&] { ASSERT_TRUE(db::budget::update_budget_category(c(), food, std::nullopt, 35000)); }},
        {"category renamed", [&] { ASSERT_TRUE(db::budget::update_budget_category(c(), rent, "Housing", std::nullopt)); }},
        {"categories reordered",
         [&] {
             // Rent was created before food, so this order reverses the two categories of the
             // group.
             const std::vector<std::int64_t> order{food, rent};
             ASSERT_TRUE(db::budget::reorder_budget_categories(c(), home, order));
         }},
        {"group created", [&] { group("Travel"); }},
        {"group renamed", [&] { ASSERT_TRUE(db::budget::update_budget_group(c(), fun, "Leisure")); }},
        {"category with spending deleted", [&] { soft_delete_category(games); }},
        {"group deleted",
         [&] {
             // Games went in the row before and Books goes here, so the group has no category left
             // when it is deleted itself.
             soft_delete_category(count("SELECT id FROM budget_categories WHERE name = 'Books'"));
             soft_delete_group(fun);
         }},
        {"income entry added", [&] { income(90000, "2026-01-15"); }},
        {"write on another connection",
         [&] {
             // SQLite's change counters on c() do not count what another connection writes, so
             // this row needs a different signal than the rows above. Food's March spending goes
             // from 12345 to 12370.
             auto other = db::open_configured(dir_.path() / "tavio.db").value();
             ASSERT_TRUE(other.execute(
                 "INSERT INTO expenses (merchant, amount_cents, budget_category_id, date) VALUES ('Shop', 25, ?1, '2026-03-02')",
                 food));
         }},
        {"category renamed on another connection",
         [&] {
             // Here just a name changes, no amount and no number of rows, so comparing totals
             // would not reveal the write.
             auto other = db::open_configured(dir_.path() / "tavio.db").value();
             ASSERT_TRUE(other.execute("UPDATE budget_categories SET name = 'Eating' WHERE id = ?1", food));
         }},
    };
    for (const auto& [name, write] : writes) {
        SCOPED_TRACE(name);
        // This read also fills the kept answers just before the write, so that a stale one is
        // there to be returned if the write goes unnoticed.
        const Views before = read_views(c(), 2026, 3);
        ASSERT_EQ(read_views(c(), 2026, 3), before);  // answered from what was kept
        // An ASSERT inside the lambda leaves the lambda alone; the loop goes on to the comparisons
        // below even when the write failed.
        write();
        const Views after = read_views(c(), 2026, 3);
        // A stale answer would equal `before` and differ from the fresh query, so it fails here.
        EXPECT_EQ(after, fresh_views(c(), 2026, 3));
        EXPECT_NE(after, before) << "the write changed no view: the row shows nothing";
    }
}

TEST_F(MonthViewCache, ARolledBackWriteLeavesNothingBehind) {
    const Views before = read_views(c(), 2026, 3);
    {
        // No commit follows, so the end of the block rolls the expense back.
        auto tx = db::Transaction::begin(c()).value();
        expense(rent, 111, "2026-03-03");
        // If this read were kept, its rent spending of 50111 instead of 50000 would still be
        // answered after the rollback.
        const Views inside = read_views(c(), 2026, 3);
        EXPECT_NE(inside, before);  // the transaction's own row is seen inside it
    }
    EXPECT_EQ(read_views(c(), 2026, 3), before);
    EXPECT_EQ(read_views(c(), 2026, 3), fresh_views(c(), 2026, 3));
}

TEST_F(MonthViewCache, TheSummaryFollowsTheClocksMonth) {
    // The summary's income average counts the months before the current UTC month.
    income(500000, "2026-04-01");
    // The clock stands on April 10, so the April income belongs to the running month and is left
    // out: February and March make 2.
    const Views april = read_views(c(), 2026, 3);
    EXPECT_EQ(april.summary.income_month_count, 2);
    // Nothing is written between the two reads. The clock alone must retire the kept summary,
    // since April is now finished and the count becomes 3.
    pin_utc(sys_days{2026y / May / 2});
    const Views may = read_views(c(), 2026, 3);
    EXPECT_EQ(may.summary.income_month_count, 3);
    EXPECT_EQ(may, fresh_views(c(), 2026, 3));
    // April 30 is another day than the April 10 of the first read but the same month, so the
    // answer must be the same again.
    pin_utc(sys_days{2026y / April / 30});
    EXPECT_EQ(read_views(c(), 2026, 3), april);
}

TEST_F(MonthViewCache, EachMonthAndLimitHasItsOwnAnswer) {
    // More months than are kept, then the first again.
    for (int month = 1; month <= 12; ++month) {
        SCOPED_TRACE(month);
        // December and the other months without rows are compared too, so an empty answer has to
        // match its fresh query as well.
        EXPECT_EQ(read_views(c(), 2026, month), fresh_views(c(), 2026, month));
    }
    EXPECT_EQ(read_views(c(), 2026, 3), fresh_views(c(), 2026, 3));
    EXPECT_EQ(read_views(c(), 2026, 2), fresh_views(c(), 2026, 2));
    // March was just read with limits 3 and -1. An answer kept without regard to the limit would
    // come back here with three categories instead of one or two.
    EXPECT_EQ(db::dashboard::get_top_budget_categories(c(), 2026, 3, 1).value().size(), 1u);
    EXPECT_EQ(db::dashboard::get_top_budget_categories(c(), 2026, 3, 2).value().size(), 2u);
}

TEST_F(MonthViewCache, AnotherOrReopenedDatabaseNeverMeetsKeptAnswers) {
    const Views first = read_views(c(), 2026, 3);
    // Another dataset with other rows, opened while this one stays open.
    test::TempDir other_dir;
    {
        // The file has the same name in another directory, and the same month is read, so neither
        // of these may be enough to identify a kept answer.
        auto other = db::open_configured(other_dir.path() / "tavio.db").value();
        // Sharing the clock puts both databases in the same current month; the views then differ
        // because of their rows and not because of the date.
        other.set_clock(c().shared_clock());
        const auto g = db::budget::create_budget_group(other, "Other").value();
        const auto cat = db::budget::create_budget_category(other, g.id, "Only", 100).value();
        ASSERT_TRUE(other.execute("INSERT INTO expenses (merchant, amount_cents, budget_category_id, date) "
                                  "VALUES ('Shop', 5, ?1, '2026-03-09')",
                                  cat.id));
        const Views theirs = read_views(other, 2026, 3);
        EXPECT_EQ(theirs, fresh_views(other, 2026, 3));
        EXPECT_NE(theirs, first);
        // Reading the other database must not have replaced what this connection answers.
        EXPECT_EQ(read_views(c(), 2026, 3), first);
    }
    // The file replaced by another while closed (as a restore does), then opened again.
    const auto clock = c().shared_clock();
    // The connection is closed before its file is replaced. c() must not be used again until the
    // emplace below, which is why the clock was taken first.
    conn_.reset();
    // The other connection closed at the end of its block, while its directory, declared outside
    // the block, still holds the file to copy.
    std::filesystem::copy_file(other_dir.path() / "tavio.db", dir_.path() / "tavio.db",
                               std::filesystem::copy_options::overwrite_existing);
    // A write-ahead log left from the old file could be applied to the new one. Removing a file
    // that does not exist returns false and does not throw.
    std::filesystem::remove(dir_.path() / "tavio.db-wal");
    std::filesystem::remove(dir_.path() / "tavio.db-shm");
    conn_.emplace(db::open_configured(dir_.path() / "tavio.db").value());
    // The new connection does not carry the pinned clock over, so it is set again before the views
    // are read.
    c().set_clock(clock);
    // Path, year and month are those of the first read, but the content is the other dataset, so
    // the earlier answers must not return.
    const Views restored = read_views(c(), 2026, 3);
    EXPECT_EQ(restored, fresh_views(c(), 2026, 3));
    EXPECT_NE(restored, first);
}

TEST_F(MonthViewCache, TheWriteStampMovesWithEveryKindOfChange) {
    using db::aggregates::write_stamp;
    // The result is optional inside a result: value() unwraps the outer one, and the inner one is
    // empty when no stamp can be given.
    const auto stamp = [&] { return write_stamp(c()).value(); };
    const auto start = stamp();
    ASSERT_TRUE(start);
    EXPECT_EQ(stamp(), start);  // a read moves nothing
    expense(rent, 1, "2026-03-04");
    const auto after_write = stamp();
    EXPECT_NE(after_write, start);
    {
        auto other = db::open_configured(dir_.path() / "tavio.db").value();
        // This deletes the row added above, so the expenses are back to what they were at the
        // start; the stamp must still move on.
        ASSERT_TRUE(other.execute("DELETE FROM expenses WHERE amount_cents = 1"));
    }
    const auto after_other = stamp();
    EXPECT_NE(after_other, after_write);
    // A schema change alone (as a migration makes) changes no row.
    ASSERT_TRUE(c().execute_batch("CREATE TABLE scratch (x INTEGER)"));
    EXPECT_NE(stamp(), after_other);
    // Inside a transaction nothing is kept.
    auto tx = db::Transaction::begin(c()).value();
    // Without a stamp there is nothing to keep an answer under, which is what fresh_views relies
    // on.
    EXPECT_EQ(stamp(), std::nullopt);
}
