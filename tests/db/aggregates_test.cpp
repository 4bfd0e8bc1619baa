// Trailing monthly averages over completed months, with the clock pinned.
#include "db/aggregates.hpp"
#include "support/budget_db.hpp"

using namespace tavio;
using namespace tavio::db::aggregates;
using namespace std::chrono;
using tavio::test::BudgetDb;

namespace {

class Averages : public BudgetDb {
protected:
    void SetUp() override {
        BudgetDb::SetUp();
        cat = category(group("G"), "C");
    }
    void spend(std::int64_t cents, const std::string& date) { expense(cat, cents, date); }
    std::int64_t cat = 0;
};

const TrailingAverage kNone{0, 0};

}  // namespace

TEST_F(Averages, NoCompletedMonthGivesZero) {
    pin_clock(sys_days{2026y / April / 10}, 2026y / April / 10);
    EXPECT_EQ(get_trailing_income_average(c()).value(), kNone);
    EXPECT_EQ(get_trailing_expense_average(c()).value(), kNone);
    // Rows of the current month and later are not completed months.
    income(5000, "2026-04-01");
    income(5000, "2027-01-01");
    spend(5000, "2026-04-30");
    spend(5000, "2026-05-01");
    EXPECT_EQ(get_trailing_income_average(c()).value(), kNone);
    EXPECT_EQ(get_trailing_expense_average(c()).value(), kNone);
    EXPECT_EQ(get_trailing_expense_average_windowed(c(), 12).value(), kNone);
}

TEST_F(Averages, MonthsWithoutRowsDoNotLowerTheAverage) {
    pin_clock(sys_days{2026y / April / 10}, 2026y / April / 10);
    income(60000, "2026-01-05");
    income(40000, "2026-01-20");
    income(50001, "2026-03-31");
    income(7777, "2026-04-02");
    spend(100, "2026-01-01");
    spend(201, "2026-03-15");
    spend(5, "2026-02-30x");  // not a date SQLite can read: no month
    EXPECT_EQ(get_trailing_income_average(c()).value(), (TrailingAverage{75000, 2}));
    EXPECT_EQ(get_trailing_expense_average(c()).value(), (TrailingAverage{150, 2}));  // 301 / 2, truncated
}

TEST_F(Averages, TheCurrentMonthIsTheUtcOne) {
    // Local evening of 31 March behind UTC: for the averages it is already April, so March counts.
    pin_clock(sys_days{2026y / April / 1} + 2h, 2026y / March / 31);
    EXPECT_EQ(current_utc_month(c()), "2026-04");
    income(30000, "2026-03-31");
    EXPECT_EQ(get_trailing_income_average(c()).value(), (TrailingAverage{30000, 1}));
}

TEST_F(Averages, TheWindowKeepsTheCompletedMonthsOfTheLastNMonths) {
    pin_clock(sys_days{2026y / December / 14}, 2026y / December / 14);
    for (const char* date : {"2025-11-30", "2025-12-01", "2026-06-15", "2026-11-30", "2026-12-01"}) {
        income(1000, date);
        spend(1000, date);
    }
    const TrailingAverage windowed{1000, 3};  // 2025-12, 2026-06, 2026-11
    EXPECT_EQ(get_trailing_income_average_windowed(c(), 12).value(), windowed);
    EXPECT_EQ(get_trailing_expense_average_windowed(c(), 12).value(), windowed);
    EXPECT_EQ(get_trailing_expense_average(c()).value(), (TrailingAverage{1000, 4}));
    EXPECT_EQ(get_trailing_expense_average_windowed(c(), 1).value(), (TrailingAverage{1000, 1}));
    EXPECT_EQ(get_trailing_expense_average_windowed(c(), 0).value(), kNone);
    // A negative window is no date at all in SQLite's eyes, so nothing is in it.
    EXPECT_EQ(get_trailing_expense_average_windowed(c(), -3).value(), kNone);
}

TEST_F(Averages, TheExpenseAverageIsNeverStaleAfterAWrite) {
    pin_clock(sys_days{2026y / April / 10}, 2026y / April / 10);
    spend(1000, "2026-01-05");
    EXPECT_EQ(get_trailing_expense_average(c()).value(), (TrailingAverage{1000, 1}));
    // Every kind of change to the expenses is seen at the next read.
    spend(3000, "2026-02-05");
    EXPECT_EQ(get_trailing_expense_average(c()).value(), (TrailingAverage{2000, 2}));
    ASSERT_TRUE(c().execute("UPDATE expenses SET amount_cents = 5000 WHERE date = '2026-02-05'"));
    EXPECT_EQ(get_trailing_expense_average(c()).value(), (TrailingAverage{3000, 2}));
    ASSERT_TRUE(c().execute("UPDATE expenses SET date = '2026-04-01' WHERE date = '2026-02-05'"));
    EXPECT_EQ(get_trailing_expense_average(c()).value(), (TrailingAverage{1000, 1}));
    // A write by another connection to the same file.
    {
        auto other = db::open_configured(dir_.path() / "tavio.db").value();
        ASSERT_TRUE(other.execute("DELETE FROM expenses"));
    }
    EXPECT_EQ(get_trailing_expense_average(c()).value(), kNone);
    // Inside a transaction that is then rolled back, nothing of it stays behind.
    {
        auto tx = db::Transaction::begin(c()).value();
        spend(7000, "2026-03-01");
        EXPECT_EQ(get_trailing_expense_average(c()).value(), (TrailingAverage{7000, 1}));
    }
    EXPECT_EQ(get_trailing_expense_average(c()).value(), kNone);
    // The clock moving on is seen too.
    spend(2000, "2026-04-02");
    pin_clock(sys_days{2026y / May / 1}, 2026y / May / 1);
    EXPECT_EQ(get_trailing_expense_average(c()).value(), (TrailingAverage{2000, 1}));
}
