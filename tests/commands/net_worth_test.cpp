// The day's net-worth snapshot and the net-worth reads, through the dispatcher.
#include <gtest/gtest.h>

#include <limits>

#include "support/dataset.hpp"
#include "db/net_worth.hpp"

using namespace tavio;
using namespace std::chrono;
using nlohmann::json;

namespace {

using NetWorth = test::Dataset;

// Gives midnight UTC of the date. The parts are not checked, so callers must pass a date that
// exists.
sys_days utc_day(int y, unsigned m, unsigned d) { return sys_days{year{y} / m / d}; }

}  // namespace

// The recorded and the live total differ by 11 cents at the end, 420771 against 420760. The
// snapshot puts the account of unknown type `pension` into `other_cents`, while the live figures
// leave it out.
TEST_F(NetWorth, SnapshotBucketsEveryTypeAndCountsCardsOnlyAsLiabilities) {
    pin_utc(utc_day(2025, 3, 15));
    // Recording on an empty dataset already writes a row. Its id and creation stamp are kept to
    // show later that the second call of the day updates that same row.
    const json empty = json::parse(ok("record_net_worth_snapshot"));
    EXPECT_EQ(empty["total_cents"], 0);
    // `breakdown_json` is a string that holds JSON, so this compares text and the order of the
    // buckets counts.
    EXPECT_EQ(empty["breakdown_json"],
              R"({"cash_cents":0,"crypto_cents":0,"housing_cents":0,"tfsa_cents":0,"rrsp_cents":0,"fhsa_cents":0,)"
              R"("non_registered_cents":0,"business_cents":0,"vehicles_cents":0,"other_cents":0})");

    // An overdrawn account lowers its bucket instead of becoming a liability: cash is -1500 +
    // 10000 = 8500.
    account("Chq", "chequing", -1500);
    account("Sav", "savings", 10000);
    account("Crypto", "crypto", 7);
    account("TFSA", "tfsa", 2000);
    account("TFSA US", "tfsa", 300, "USD");  // added as stored, no conversion
    account("RRSP", "rrsp", 40);
    account("FHSA", "fhsa", 50);
    account("Broker", "non_registered", 60);
    // Both cards are expected to count as debt by their size, whatever the sign: 50000 and -50000
    // add up to 100000 of liabilities and do not cancel out.
    account("Card A", "credit_card", 50000);
    account("Card B", "credit_card", -50000);
    // Three of these rows end up in `other_cents`: the `pension` account, the asset type
    // `vehicles`, which is not the known `vehicle`, and `other` itself, so 11 + 1 + 2 = 14.
    ASSERT_TRUE(c().execute_batch(
        "INSERT INTO accounts (name, institution, account_type, balance_cents) VALUES ('Odd', 'X', 'pension', 11);"
        "INSERT INTO passive_assets (name, asset_type, value_cents) VALUES ('Home', 'real_estate', 500000),"
        " ('Car', 'vehicle', 9000), ('Stake', 'business', 800), ('Plural', 'vehicles', 1), ('Misc', 'other', 2);"));

    const std::string text = ok("record_net_worth_snapshot");
    const json s = json::parse(text);
    const std::string breakdown =
        R"({"cash_cents":8500,"crypto_cents":7,"housing_cents":500000,"tfsa_cents":2300,"rrsp_cents":40,)"
        R"("fhsa_cents":50,"non_registered_cents":60,"business_cents":800,"vehicles_cents":9000,"other_cents":14})";
    // The buckets alone add up to 520771. Card debt has no bucket, so the breakdown does not sum
    // to the total, which is 100000 lower.
    const std::int64_t total = 8500 + 7 + 500000 + 2300 + 40 + 50 + 60 + 800 + 9000 + 14 - 100000;
    // Keys in record order; the day's first row keeps its id and stamp.
    EXPECT_EQ(text, R"({"id":)" + std::to_string(empty["id"].get<std::int64_t>()) + R"(,"total_cents":)" +
                        std::to_string(total) + R"(,"snapshot_date":"2025-03-15","breakdown_json":)" +
                        json(breakdown).dump() + R"(,"created_at":")" + empty["created_at"].get<std::string>() +
                        R"("})");
    // Two recordings on the same UTC date leave one row, the second having overwritten the amounts
    // of the first.
    EXPECT_EQ(count("SELECT count(*) FROM net_worth_snapshots"), 1);

    // The live figures group the same rows coarsely; unknown account types count nowhere.
    EXPECT_EQ(ok("get_current_net_worth"),
              R"({"total_cents":)" + std::to_string(8500 + 2457 + 509803 - 100000) +
                  R"(,"cash_cents":8500,"investments_cents":2457,"assets_cents":509803,"liabilities_cents":100000})");
}

TEST_F(NetWorth, OneRowPerUtcDateReplacedByLaterCallsOfTheDay) {
    // 21:00 in a zone five hours behind UTC is already the next UTC day.
    pin_clock(std::make_shared<FixedClock>(utc_day(2025, 3, 16) + hours(2), year_month_day{utc_day(2025, 3, 15)}));
    const auto id = account("Sav", "savings", 1000);
    const json first = json::parse(ok("record_net_worth_snapshot"));
    // The pinned local date is still the 15th, so the 16th can only come from the UTC instant.
    EXPECT_EQ(first["snapshot_date"], "2025-03-16");
    EXPECT_EQ(first["total_cents"], 1000);

    ok("update_account_balance", {{"id", id}, {"balance_cents", 2500}});
    const json second = json::parse(ok("record_net_worth_snapshot"));
    // The same id and the same creation stamp show that the row was updated in place. Deleting it
    // and inserting a new one would renew the stamp.
    EXPECT_EQ(second["id"], first["id"]);
    EXPECT_EQ(second["created_at"], first["created_at"]);
    EXPECT_EQ(second["total_cents"], 2500);
    EXPECT_EQ(count("SELECT count(*) FROM net_worth_snapshots"), 1);

    // Midnight is the first instant of the new date, so it must start a new row and not extend the
    // day before.
    pin_utc(utc_day(2025, 3, 17), hours(0));
    const json next = json::parse(ok("record_net_worth_snapshot"));
    EXPECT_EQ(next["snapshot_date"], "2025-03-17");
    EXPECT_NE(next["id"], first["id"]);
    EXPECT_EQ(snapshots().size(), 2u);
}

TEST_F(NetWorth, AFailedLookUpOfTheDayIsAnsweredNotTurnedIntoASecondRow) {
    // The pinned day matches the date of the row inserted below, so the look-up finds that row and
    // fails on reading its id.
    pin_utc(utc_day(2025, 3, 15));
    // A table whose ids are not integers (as no build of ours writes them) makes the look-up fail.
    ASSERT_TRUE(c().execute_batch(
        "DROP TABLE net_worth_snapshots;"
        "CREATE TABLE net_worth_snapshots (id TEXT, total_cents INTEGER NOT NULL, snapshot_date TEXT NOT NULL,"
        " breakdown_json TEXT NOT NULL, created_at TEXT NOT NULL DEFAULT (datetime('now')));"
        "INSERT INTO net_worth_snapshots (id, total_cents, snapshot_date, breakdown_json) VALUES ('x', 5, "
        "'2025-03-15', '{}');"));
    EXPECT_EQ(err("record_net_worth_snapshot"),
              R"({"message":"Invalid column type Text at index: 0, name: id","type":"database"})");
    // If the failed look-up were taken to mean that the day has no row yet, the command would
    // insert one and this count would be 2.
    EXPECT_EQ(count("SELECT count(*) FROM net_worth_snapshots"), 1);
}

// The current month counts as one of the window's months. From 2025-03-15, `6m` goes back five
// months to 2024-10-01 and `1y` eleven months to 2024-04-01. The cases also cross a year's end and
// start from a first, a last and a leap day.
TEST_F(NetWorth, HistoryWindowsStartOnTheFirstOfTheMonth) {
    struct Case {
        sys_days today;
        std::string six_months;
        std::string one_year;
    };
    const Case cases[] = {
        {utc_day(2025, 3, 15), "2024-10-01", "2024-04-01"},
        {utc_day(2025, 1, 10), "2024-08-01", "2024-02-01"},
        {utc_day(2025, 12, 31), "2025-07-01", "2025-01-01"},
        {utc_day(2025, 6, 1), "2025-01-01", "2024-07-01"},
        {utc_day(2024, 2, 29), "2023-09-01", "2023-03-01"},
    };
    for (const auto& tc : cases) {
        const std::string label = tc.six_months;
        // The day before each start, each start, and today (late in the UTC day).
        pin_utc(tc.today, hours(23));
        // The cases share one database, so rows left by an earlier case would be counted in the
        // next.
        ASSERT_TRUE(c().execute_batch("DELETE FROM net_worth_snapshots"));
        // The totals number the rows: 1 and 3 lie one day before the two starts, 2 and 4 on them,
        // and 5 on today. So `6m` must answer rows 4 and 5, and `1y` rows 2 to 5.
        ASSERT_TRUE(c().execute("INSERT INTO net_worth_snapshots (total_cents, snapshot_date, breakdown_json) VALUES "
                                "(1, date(?1, '-1 day'), '{}'), (2, ?1, '{}'), (3, date(?2, '-1 day'), '{}'), "
                                "(4, ?2, '{}'), (5, ?3, '{}')",
                                tc.one_year, tc.six_months, db::net_worth::utc_today(c())));
        const auto dates = [&](const std::string& period) {
            std::vector<std::string> out;
            for (const auto& s : json::parse(ok("get_net_worth_history", {{"period", period}})))
                out.push_back(s["snapshot_date"]);
            return out;
        };
        const auto six_dates = dates("6m");
        // Has to stop the test on a wrong size, because the next line reads the first element.
        ASSERT_EQ(six_dates.size(), 2u) << label;
        EXPECT_EQ(six_dates[0], tc.six_months) << label;
        const auto year_dates = dates("1y");
        ASSERT_EQ(year_dates.size(), 4u) << label;
        EXPECT_EQ(year_dates[0], tc.one_year) << label;
        // Period names are matched exactly, including their case. A word other than `6m` or `1y`,
        // even an empty one, selects the whole history and is not an error.
        for (const char* all : {"all", "", "6M", "1Y", "12m"}) EXPECT_EQ(dates(all).size(), 5u) << label << " " << all;
    }
}

// Only the two end points matter: 800, 1, 800 is flat. The percentage is the change divided by the
// oldest total with its sign kept, so going from -100000 to -50000 is 50000 up but -50.0 percent.
// An oldest total of zero gives 0.0 percent, and fewer than two snapshots give a flat answer.
TEST_F(NetWorth, ChangeComparesTheOldestAndNewestSnapshotOfThePeriod) {
    struct Case {
        std::vector<std::int64_t> totals;
        std::string answer;
    };
    const Case cases[] = {
        {{}, R"({"absolute_change_cents":0,"percentage_change":0.0,"direction":"flat"})"},
        {{123}, R"({"absolute_change_cents":0,"percentage_change":0.0,"direction":"flat"})"},
        {{0, 99, 150000}, R"({"absolute_change_cents":150000,"percentage_change":0.0,"direction":"up"})"},
        {{200000, 150000}, R"({"absolute_change_cents":-50000,"percentage_change":-25.0,"direction":"down"})"},
        {{-100000, -50000}, R"({"absolute_change_cents":50000,"percentage_change":-50.0,"direction":"up"})"},
        {{800, 1, 800}, R"({"absolute_change_cents":0,"percentage_change":0.0,"direction":"flat"})"},
        {{300, 400}, R"({"absolute_change_cents":100,"percentage_change":33.33333333333333,"direction":"up"})"},
    };
    // With this day pinned, the `6m` window opens on 2024-10-01, so the snapshots of March 2025
    // are inside it.
    pin_utc(utc_day(2025, 3, 15));
    for (const auto& tc : cases) {
        ASSERT_TRUE(c().execute_batch("DELETE FROM net_worth_snapshots"));
        // Numbers the days from the first of March, so the order of `totals` is also the order of
        // the dates.
        int d = 1;
        for (std::int64_t total : tc.totals) {
            ASSERT_TRUE(c().execute("INSERT INTO net_worth_snapshots (total_cents, snapshot_date, breakdown_json) "
                                    "VALUES (?1, printf('2025-03-%02d', ?2), '{}')",
                                    total, d++));
        }
        EXPECT_EQ(ok("get_net_worth_change", {{"period", "6m"}}), tc.answer);
    }
    // Outside the window nothing counts.
    ASSERT_TRUE(c().execute_batch("UPDATE net_worth_snapshots SET snapshot_date = '2024-09-30' WHERE total_cents = 300"));
    // The rows of the last case, 300 and 400, are still there. The 300 now lies one day before the
    // window, which leaves a single snapshot and so no change.
    EXPECT_EQ(ok("get_net_worth_change", {{"period", "6m"}}),
              R"({"absolute_change_cents":0,"percentage_change":0.0,"direction":"flat"})");
    // Without a window the 300 is the oldest again, and 100 / 300 gives the 33.3 percent.
    EXPECT_EQ(ok("get_net_worth_change", {{"period", "all"}}),
              R"({"absolute_change_cents":100,"percentage_change":33.33333333333333,"direction":"up"})");
}

TEST_F(NetWorth, RecentSnapshotsAreTheNewestOldestFirst) {
    EXPECT_EQ(ok("get_recent_net_worth_snapshots", {{"limit", 12}}), "[]");
    // The number of the day is also the total, so an answer shows by its amount which day it came
    // from.
    for (int i = 1; i <= 30; ++i) {
        ASSERT_TRUE(c().execute("INSERT INTO net_worth_snapshots (total_cents, snapshot_date, breakdown_json) "
                                "VALUES (?1, printf('2025-04-%02d', ?1), '{}')",
                                i));
    }
    const auto dates = [&](int limit) {
        std::vector<std::string> out;
        for (const auto& s : json::parse(ok("get_recent_net_worth_snapshots", {{"limit", limit}})))
            out.push_back(s["snapshot_date"]);
        return out;
    };
    const auto twelve = dates(12);
    ASSERT_EQ(twelve.size(), 12u);
    // The limit picks from the newest end, then the picked rows are answered in date order: twelve
    // of thirty days are the 19th to the 30th.
    EXPECT_EQ(twelve.front(), "2025-04-19");
    EXPECT_EQ(twelve.back(), "2025-04-30");
    // Limits are clamped to 1..3660: zero and negative ones answer the newest snapshot alone.
    for (const int limit : {0, -1, std::numeric_limits<std::int32_t>::min()})
        EXPECT_EQ(dates(limit), std::vector<std::string>{"2025-04-30"}) << limit;
    // A limit above the number of rows answers all of them.
    EXPECT_EQ(dates(100).size(), 30u);
    EXPECT_EQ(dates(std::numeric_limits<std::int32_t>::max()).size(), 30u);
    // These answers carry just the total and the date, without the id, breakdown or creation stamp
    // of the full record.
    EXPECT_EQ(ok("get_recent_net_worth_snapshots", {{"limit", 1}}), R"([{"total_cents":30,"snapshot_date":"2025-04-30"}])");
    // The largest `i32` is 2147483647, so this number is refused while the arguments are read and
    // never reaches the clamping.
    EXPECT_EQ(err("get_recent_net_worth_snapshots", {{"limit", 3000000000LL}}),
              R"("invalid args `limit` for command `get_recent_net_worth_snapshots`: invalid value: integer `3000000000`, expected i32")");

    // Without the table the sparkline is empty while the history and the change fail.
    ASSERT_TRUE(c().execute_batch("DROP TABLE net_worth_snapshots"));
    // For this command a failed query looks the same as a dataset that has no snapshots yet.
    EXPECT_EQ(ok("get_recent_net_worth_snapshots", {{"limit", 12}}), "[]");
    EXPECT_EQ(err("get_net_worth_history", {{"period", "1y"}}),
              R"({"message":"no such table: net_worth_snapshots","type":"database"})");
    EXPECT_EQ(err("get_net_worth_change", {{"period", "1y"}}),
              R"({"message":"no such table: net_worth_snapshots","type":"database"})");
}

TEST_F(NetWorth, CurrentNetWorthSubtractsCardDebt) {
    EXPECT_EQ(ok("get_current_net_worth"),
              R"({"total_cents":0,"cash_cents":0,"investments_cents":0,"assets_cents":0,"liabilities_cents":0})");
    account("Visa", "credit_card", -80000);
    account("Chq", "chequing", 1000);
    // The card's -80000 appears as a positive liability and is subtracted once: 1000 - 80000 =
    // -79000.
    EXPECT_EQ(ok("get_current_net_worth"),
              R"({"total_cents":-79000,"cash_cents":1000,"investments_cents":0,"assets_cents":0,"liabilities_cents":80000})");
}

// Calls the database functions directly, because the current date is a parameter there and can
// take values that a pinned clock would not produce.
TEST_F(NetWorth, DatesOutsideWhatTheWindowCanHoldAreRefused) {
    // The month needs two digits, so this fails on its form. The next date has the right form but
    // names a day that does not exist.
    EXPECT_EQ(db::net_worth::get_net_worth_history(c(), "1y", "2025-3-15").error().message,
              "Failed to parse current date '2025-3-15': input is not a date of the form YYYY-MM-DD");
    EXPECT_EQ(db::net_worth::get_net_worth_history(c(), "1y", "2025-02-30").error().message,
              "Failed to parse current date '2025-02-30': input is out of range");
    // Five months before March of year 0 is October of year -1, which the window refuses.
    EXPECT_EQ(db::net_worth::get_net_worth_change(c(), "6m", "0000-03-15").error().message,
              "Failed to compute 6m window from 0000-03-15");
    // Five months before June of year 0 is January of year 0, the earliest month used here that
    // still works. No snapshot exists, so the history is empty.
    EXPECT_EQ(db::net_worth::get_net_worth_history(c(), "6m", "0000-06-15").value().size(), 0u);
    // Eleven months before January of year 1 is February of year 0, and the year is still written
    // with four digits.
    EXPECT_EQ(db::net_worth::window_start("1y", year_month_day{utc_day(1, 1, 1)}).value(), "0000-02-01");
}
