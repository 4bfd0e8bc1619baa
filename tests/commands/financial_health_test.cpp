// The financial-health commands through the dispatcher: the waterfall's steps for a table of
// households, the summary's emergency-fund and savings figures, the detail's discretionary
// categories and surplus trend, and the emergency-fund target setting.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <string>
#include <vector>

#include "support/report_data.hpp"

using namespace tavio;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

using std::chrono::March;
using test::kNotConfigured;
using test::kPoisoned;

// Today is 14 March 2026: January and February are the completed months.
class FinancialHealth : public test::ReportData {
protected:
    void SetUp() override {
        ReportData::SetUp();
        pin_utc(std::chrono::sys_days{March / 14 / 2026});
        // One category takes all the spending of the tests that look only at totals.
        spending_ = category(group("Living"), "Everything");
    }
    // Writes the setting straight into the table, past the range check of the command, so that
    // texts the command would refuse can be stored. Setting it again replaces the value.
    void set_target_text(const std::string& text) {
        run("INSERT INTO config (key, value) VALUES ('emergency_fund_target_months', ?1) "
            "ON CONFLICT(key) DO UPDATE SET value = excluded.value",
            text);
    }
    std::int64_t spending_ = 0;
};

// Copies a JSON list of strings into a vector, so that a mismatch prints readable values.
std::vector<std::string> names(const ordered_json& list) {
    std::vector<std::string> out;
    for (const auto& v : list) out.push_back(v.get<std::string>());
    return out;
}

// The completed steps build up in a fixed order: the fund comes first, and debt is reported as
// done only after it.
const std::vector<std::string> kNone;
const std::vector<std::string> kFund = {"build_emergency_fund"};
const std::vector<std::string> kFundAndDebt = {"build_emergency_fund", "pay_high_interest_debt"};

// One row of the waterfall table: the money a household has and the answer expected for it. Rows
// are filled by position, so a new field must not be put between existing ones without changing
// every row. Amounts are in cents.
struct Household {
    std::string name;
    std::int64_t chequing = 0;
    std::int64_t monthly_expenses = 0;  // in January and February
    std::int64_t monthly_income = 0;    // in January and February
    // Zero means that no card account is created at all.
    std::int64_t card_debt = 0;
    // Without a value no setting is stored; an empty text is stored as it is and has to be read as
    // invalid.
    std::optional<std::string> target_text;
    std::string extra;  // "tfsa": the savings sit in a TFSA; "usd": in a USD savings account; "now": spent this month only
    // expected
    std::string step;
    std::vector<std::string> completed;
    std::string key;
    // The number of months the answer must report, which is the default of 6 unless the stored
    // text is valid.
    std::int64_t target = 6;
};

}  // namespace

TEST_F(FinancialHealth, WaterfallStepsForHouseholds) {
    // Coverage is liquid savings divided by average monthly expenses: 600000 / 100000 is exactly 6
    // and meets the target, while 599999 falls short. Once the fund is full, a debt of 15000 lets
    // the household pass but 15001 does not. Of those without such debt, a surplus of a single
    // cent, 100001 - 100000, leads to registered accounts, and no surplus leads to investing.
    const std::vector<Household> households = {
        {"empty", 0, 0, 0, 0, {}, "", "build_emergency_fund", kNone, "build_emergency_fund"},
        {"spending only this month", 900000, 0, 0, 0, {}, "now", "build_emergency_fund", kNone,
         "build_emergency_fund"},
        {"coverage exactly at the target, no surplus", 600000, 100000, 100000, 0, {}, "", "invest_surplus",
         kFundAndDebt, "invest_surplus"},
        {"one cent short of the target", 599999, 100000, 100000, 0, {}, "", "build_emergency_fund", kNone,
         "build_emergency_fund"},
        {"a surplus of one cent", 600000, 100000, 100001, 0, {}, "", "contribute_registered_accounts", kFundAndDebt,
         "contribute_registered"},
        {"debt at the threshold", 600000, 100000, 150000, 15000, {}, "", "contribute_registered_accounts",
         kFundAndDebt, "contribute_registered"},
        {"debt a cent above the threshold", 600000, 100000, 150000, 15001, {}, "", "pay_high_interest_debt", kFund,
         "pay_debt"},
        {"savings only in a TFSA", 0, 100000, 0, 0, {}, "tfsa", "build_emergency_fund", kNone,
         "build_emergency_fund"},
        {"savings in a USD savings account", 0, 100000, 0, 0, {}, "usd", "invest_surplus", kFundAndDebt,
         "invest_surplus"},
        {"overdrawn chequing", -5000, 100000, 0, 0, {}, "", "build_emergency_fund", kNone, "build_emergency_fund"},
        {"target 12", 600000, 100000, 0, 0, "12", "", "build_emergency_fund", kNone, "build_emergency_fund", 12},
        {"target +3", 300000, 100000, 0, 0, "+3", "", "invest_surplus", kFundAndDebt, "invest_surplus", 3},
        {"target 24", 2400000, 100000, 0, 0, "24", "", "invest_surplus", kFundAndDebt, "invest_surplus", 24},
        // A stored target outside 1..24 or not a plain whole number reads as 6.
        {"target -3", 300000, 100000, 0, 0, "-3", "", "build_emergency_fund", kNone, "build_emergency_fund"},
        {"target 0", 300000, 100000, 0, 0, "0", "", "build_emergency_fund", kNone, "build_emergency_fund"},
        {"target 36", 600000, 100000, 0, 0, "36", "", "invest_surplus", kFundAndDebt, "invest_surplus"},
        {"target with a blank", 600000, 100000, 0, 0, " 12", "", "invest_surplus", kFundAndDebt, "invest_surplus"},
        {"target 12.0", 600000, 100000, 0, 0, "12.0", "", "invest_surplus", kFundAndDebt, "invest_surplus"},
        {"target in letters", 600000, 100000, 0, 0, "twelve", "", "invest_surplus", kFundAndDebt, "invest_surplus"},
        {"empty target", 600000, 100000, 0, 0, "", "", "invest_surplus", kFundAndDebt, "invest_surplus"},
    };
    for (const auto& h : households) {
        SCOPED_TRACE(h.name);
        // All households share one dataset, so each begins by removing what the previous one left,
        // including its stored target.
        run("DELETE FROM expenses");
        run("DELETE FROM income_entries");
        run("DELETE FROM accounts");
        run("DELETE FROM config WHERE key = 'emergency_fund_target_months'");
        // Enough for 100 months of expenses, so the fund would count as full if a TFSA were taken
        // as liquid savings.
        if (h.extra == "tfsa") bank_account("tfsa", 10'000'000);
        if (h.extra == "usd") bank_account("savings", 600000, "USD");
        // Dated in the current month, so it gives no average and the household still counts as
        // having no expense data.
        if (h.extra == "now") expense(spending_, 250000, "2026-03-02");
        bank_account("chequing", h.chequing);
        if (h.card_debt) bank_account("credit_card", h.card_debt);
        // The same amounts go into both completed months, so each average equals the monthly
        // figure in the table.
        for (const std::string month : {"2026-01-10", "2026-02-10"}) {
            if (h.monthly_expenses) expense(spending_, h.monthly_expenses, month);
            if (h.monthly_income) income(h.monthly_income, month);
        }
        if (h.target_text) set_target_text(*h.target_text);

        const auto detail = ok_json("get_financial_health_detail");
        const auto& w = detail["waterfall"];
        EXPECT_EQ(w["current_step"], h.step);
        EXPECT_EQ(names(w["completed_steps"]), h.completed);
        EXPECT_EQ(w["reasoning_key"], h.key);
        EXPECT_EQ(w["reasoning_params"]["target_months"], h.target);
        // Only expenses in completed months make the data sufficient; income or balances alone do
        // not.
        EXPECT_EQ(detail["data_sufficient"], h.monthly_expenses != 0);
        // With no average expenses there is nothing to divide by, so coverage is null and not
        // zero.
        EXPECT_EQ(w["reasoning_params"]["coverage_months"].is_null(), h.monthly_expenses == 0);

        // The summary has to agree with the detail. It gives the same key under another name,
        // `action_line_key`.
        const auto summary = ok_json("get_financial_health_summary");
        EXPECT_EQ(summary["waterfall"]["current_step"], h.step);
        EXPECT_EQ(summary["waterfall"]["action_line_key"], h.key);
    }
}

TEST_F(FinancialHealth, EmptyDatasetAnswersEveryKeyInOrder) {
    EXPECT_EQ(ok("get_financial_health_summary"),
              R"({"data_sufficient":false,"emergency_fund":null,"savings":null,)"
              R"("waterfall":{"current_step":"build_emergency_fund","action_line_key":"build_emergency_fund"}})");
    // Figures that are sums or counts answer 0 on an empty dataset, while those that need a
    // division answer null. The whole text is compared so that a missing or moved key is noticed.
    EXPECT_EQ(ok("get_financial_health_detail"),
              R"({"data_sufficient":false,"emergency_fund":null,"savings":null,)"
              R"("figures":{"liquid_savings_cents":0,"avg_monthly_expenses_cents":0,"avg_monthly_income_cents":0,)"
              R"("credit_card_debt_cents":0,"expense_month_count":0,"income_month_count":0},)"
              R"("waterfall":{"current_step":"build_emergency_fund","completed_steps":[],)"
              R"("reasoning_key":"build_emergency_fund","reasoning_params":{"coverage_months":null,"target_months":6,)"
              R"("credit_card_debt_cents":0,"avg_monthly_surplus_cents":0,"liquid_savings_cents":0,)"
              R"("avg_monthly_expenses_cents":0}},"top_discretionary_categories":[],"monthly_surplus_trend":[]})");
}

TEST_F(FinancialHealth, SummaryRatesTheEmergencyFundAndSavings) {
    // The ratio is coverage divided by the target. 300000 covers 3 of 6 months, exactly 0.5, and
    // is already "approaching"; 299000 gives 2.99 / 6 and is "underfunded". The ratio is not
    // clamped: 900000 gives 1.5, and an overdrawn account gives a negative one.
    struct Case {
        std::int64_t chequing;
        std::string status;
        double ratio;
    };
    // Average expenses 100,000 against the default target of 6 months.
    for (const auto& [chequing, status, ratio] : std::vector<Case>{{300000, "approaching", 0.5},
                                                                    {299000, "underfunded", 2.99 / 6},
                                                                    {600000, "funded", 1.0},
                                                                    {900000, "funded", 1.5},
                                                                    {-100000, "underfunded", -1.0 / 6}}) {
        SCOPED_TRACE(chequing);
        run("DELETE FROM expenses");
        run("DELETE FROM accounts");
        bank_account("chequing", chequing);
        // Only February has an expense, and the average stays 100000: it is divided by the months
        // that have expenses, not by all completed months.
        expense(spending_, 100000, "2026-02-03");
        const auto fund = ok_json("get_financial_health_summary")["emergency_fund"];
        EXPECT_EQ(fund["status"], status);
        EXPECT_DOUBLE_EQ(fund["progress_ratio"].get<double>(), ratio);
        EXPECT_DOUBLE_EQ(fund["coverage_months"].get<double>(), chequing / 100000.0);
    }

    // Expenses but no income: the savings figures are there, both null.
    EXPECT_EQ(ok_json("get_financial_health_summary")["savings"].dump(),
              R"({"savings_rate_percent":null,"avg_monthly_surplus_cents":null})");
    // Income 400,000 a month against expenses of 500,000 (the current month's entries never count).
    run("DELETE FROM expenses");
    // The surplus is 400000 - 500000 = -100000 a month, and the rate is that over income, -25
    // percent. A negative rate is reported as it is.
    for (const std::string day : {"2026-01-15", "2026-02-15"}) {
        income(400000, day);
        expense(spending_, 500000, day);
    }
    // Counted, this entry would raise the average income and change both figures.
    income(900000, "2026-03-01");
    EXPECT_EQ(ok_json("get_financial_health_summary")["savings"].dump(),
              R"({"savings_rate_percent":-25.0,"avg_monthly_surplus_cents":-100000})");
}

TEST_F(FinancialHealth, DetailListsDiscretionaryCategoriesAndTheSurplusTrend) {
    const auto fun = group("Dining Out");
    // Each of these spends far more than any category in the expected answer, so one that was not
    // excluded would lead the list. The capitals in "HEALTH" check that letter case does not
    // matter.
    for (const std::string essential : {"Home & Rent", "HEALTH", "Parenting"}) {
        expense(category(group(essential), "Big " + essential), 9'000'000, "2026-02-01");
    }
    // Two completed months with expenses: the averages divide by 2.
    const auto b = category(fun, "b");
    // Created after `b`, so it has the later id. Both average 5000, and the answer lists `a`
    // first, which shows that ties go by name and not by id.
    const auto a = category(fun, "a");
    const auto c = category(fun, "c");
    const auto d = category(fun, "d");
    const auto tiny = category(fun, "tiny");
    // Totals are halved: `a` and `b` come to 5000 and `c` to 3000. `d` would be next with 2000,
    // but the list ends after three.
    expense(b, 10000, "2026-01-05");
    expense(a, 10000, "2026-02-05");
    expense(c, 6000, "2026-02-05");
    expense(d, 4000, "2026-02-05");
    expense(tiny, 1, "2026-01-05");
    // If it counted, `d` would move from fourth place to first.
    expense(d, 99'000'000, "2026-03-01");  // the current month does not count
    delete_category(c);                    // soft-deleted categories still count

    // Activity in eight completed months of 2025 with a gap in August, and this month.
    for (const std::string m : {"2025-04", "2025-05", "2025-06", "2025-07", "2025-09"}) income(300000, m + "-28");
    const auto detail = ok_json("get_financial_health_detail");
    EXPECT_EQ(detail["top_discretionary_categories"].dump(),
              R"([{"category_id":)" + std::to_string(a) +
                  R"(,"category_name":"a","group_name":"Dining Out","avg_monthly_spend_cents":5000},)"
                  R"({"category_id":)" + std::to_string(b) +
                  R"(,"category_name":"b","group_name":"Dining Out","avg_monthly_spend_cents":5000},)"
                  R"({"category_id":)" + std::to_string(c) +
                  R"(,"category_name":"c","group_name":"Dining Out","avg_monthly_spend_cents":3000}])");

    std::vector<std::string> months;
    for (const auto& p : detail["monthly_surplus_trend"]) {
        months.push_back(p["month"].get<std::string>());
        // The surplus has to follow from the two amounts beside it in every month.
        EXPECT_EQ(p["surplus_cents"].get<std::int64_t>(),
                  p["income_cents"].get<std::int64_t>() - p["expense_cents"].get<std::int64_t>());
    }
    // The trend keeps the latest six months with activity, oldest first. April 2025 drops out, and
    // months without entries, such as August, are skipped and not filled with zeros.
    EXPECT_EQ(months, (std::vector<std::string>{"2025-05", "2025-06", "2025-07", "2025-09", "2026-01", "2026-02"}));
    EXPECT_EQ(detail["monthly_surplus_trend"][0].dump(),
              R"({"month":"2025-05","income_cents":300000,"expense_cents":0,"surplus_cents":300000})");
    // Months with expenses and months with income are counted separately: January and February
    // 2026 for the first, the five months of 2025 for the second.
    EXPECT_EQ(detail["figures"]["expense_month_count"], 2);
    EXPECT_EQ(detail["figures"]["income_month_count"], 5);
}

TEST_F(FinancialHealth, TheStarterBudgetFindsTheSameMoneyInFrenchAsInEnglish) {
    // The starter budget applied in each language on an empty budget, with the same spending in
    // each of its categories (the first categories spend the most); the flexible categories found
    // are compared by their place in the template.
    struct Answer {
        // Positions within the template, counted from 0. Ids cannot be compared between the two
        // runs, as the categories are created anew each time.
        std::vector<int> places;
        std::vector<std::string> groups;
    };
    // Clears the budget, applies the template in the given language, spends in each category and
    // returns the places and group names of the discretionary ones found.
    auto answer_in = [&](const char* locale) {
        run("DELETE FROM expenses");
        run("DELETE FROM budget_categories");
        run("DELETE FROM budget_groups");
        auto applied = call("apply_system_template", {{"template_id", "canadian-starter"}, {"locale", locale}});
        EXPECT_TRUE(applied.ok) << applied.text;
        // The inner query sorts by group and then by category, so a position in this list means
        // the same category in both languages.
        const auto ids = db::with_db(app_, [](db::Connection& c) {
            return c.query_value<std::string>(
                "SELECT group_concat(id, ',') FROM (SELECT c.id FROM budget_categories c "
                "JOIN budget_groups g ON g.id = c.group_id ORDER BY g.id, c.id)");
        });
        std::vector<std::int64_t> categories;
        // Splits the joined ids: for "3,7" it reads 3, moves past the comma, reads 7 and stops at
        // the end of the text. An empty text gives no categories.
        for (std::size_t at = 0; at < ids.value().size();) {
            const auto comma = ids.value().find(',', at);
            categories.push_back(std::stoll(ids.value().substr(at, comma - at)));
            at = comma == std::string::npos ? ids.value().size() : comma + 1;
        }
        // A change in the template's size would shift the places expected below, so it is checked
        // first.
        EXPECT_EQ(categories.size(), 12u);
        // Amounts fall from 100000 for the first category in steps of 1000, so no two are equal
        // and the order of the answer is certain.
        for (std::size_t i = 0; i < categories.size(); ++i)
            expense(categories[i], static_cast<std::int64_t>(100 - i) * 1000, "2026-02-10");
        Answer out;
        const auto detail = ok_json("get_financial_health_detail");
        for (const auto& row : detail["top_discretionary_categories"]) {
            const auto id = row["category_id"].get<std::int64_t>();
            // An id that is not in the list would give 12, one past the last place, and fail the
            // comparison.
            out.places.push_back(static_cast<int>(std::ranges::find(categories, id) - categories.begin()));
            out.groups.push_back(row["group_name"].get<std::string>());
        }
        return out;
    };
    // The two runs cannot overlap: each begins by deleting the budget of the one before.
    const Answer english = answer_in("en");
    const Answer french = answer_in("fr");
    // Only the everyday group is flexible: groceries, phone and internet, health and pharmacy.
    EXPECT_EQ(english.places, (std::vector<int>{5, 6, 7}));
    EXPECT_EQ(french.places, english.places);
    // The first five categories spend more than these three, so they are missing because of their
    // group and not because of their amounts. The group name itself comes back in the language
    // applied.
    EXPECT_EQ(english.groups, (std::vector<std::string>(3, "Living")));
    EXPECT_EQ(french.groups, (std::vector<std::string>(3, "Vie courante")));
}

TEST_F(FinancialHealth, EmergencyFundTargetIsStoredWithinOneToTwentyFourMonths) {
    const std::string refusal =
        R"({"field":"months","message":"Emergency fund target must be between 1 and 24 months","type":"validation"})";
    // The values just outside both ends of the range, and a negative one, which gets the same
    // field error.
    for (const std::int64_t months : {0, 25, -1}) {
        SCOPED_TRACE(months);
        EXPECT_EQ(err("set_emergency_fund_target", {{"months", months}}), refusal);
    }
    // A refused value must not leave a row behind.
    EXPECT_EQ(rows("config WHERE key = 'emergency_fund_target_months'"), 0);
    EXPECT_EQ(err("set_emergency_fund_target"),
              R"("invalid args `months` for command `set_emergency_fund_target`: command set_emergency_fund_target missing required key months")");

    // Both ends of the range are accepted, then a value between them. Each one replaces the last
    // under the same key.
    for (const std::int64_t months : {1, 24, 9}) {
        SCOPED_TRACE(months);
        EXPECT_EQ(ok("set_emergency_fund_target", {{"months", months}}), "null");
        EXPECT_EQ(c().query_value<std::string>("SELECT value FROM config WHERE key = 'emergency_fund_target_months'")
                      .value(),
                  std::to_string(months));
        // Reading it back through the detail shows that the stored text is in the form the reader
        // accepts.
        EXPECT_EQ(ok_json("get_financial_health_detail")["waterfall"]["reasoning_params"]["target_months"], months);
    }
    // Changing this setting leaves no audit row.
    EXPECT_TRUE(audit_rows().empty());
}

TEST_F(FinancialHealth, AnswersWithoutADatasetAndWithAPoisonedLock) {
    // The setter is given a valid number of months, so that its refusal can come only from the
    // state of the dataset and not from the range check.
    const std::vector<std::pair<std::string, json>> commands = {{"get_financial_health_summary", json::object()},
                                                                {"get_financial_health_detail", json::object()},
                                                                {"set_emergency_fund_target", {{"months", 6}}}};
    close_dataset();
    for (const auto& [name, args] : commands) EXPECT_EQ(err(name, args), kNotConfigured) << name;
    // A dataset has to be open again; otherwise the missing dataset could account for the errors
    // that follow. The poisoning comes last because nothing here undoes it.
    open("default");
    poison();
    for (const auto& [name, args] : commands) EXPECT_EQ(err(name, args), kPoisoned) << name;
}
