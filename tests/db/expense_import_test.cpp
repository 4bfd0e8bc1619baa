// The statement import's store: merchant hints and their learning rule, duplicate marking, and
// the all-or-none insert of confirmed rows.
#include <gtest/gtest.h>

#include "db/expense_import.hpp"
#include "support/budget_db.hpp"

using namespace tavio;
namespace store = db::expense;

namespace {

// Each test starts from one group with two live categories. The helpers write and read the tables
// with plain SQL instead of the store under test, so an expectation compares what is really in the
// database with what the store reported.
class ExpenseImportStore : public test::BudgetDb {
protected:
    void SetUp() override {
        // The override replaces the base set-up, so it has to be called here, and first: group()
        // and category() work on the fixture it prepares.
        BudgetDb::SetUp();
        const auto g = group("Living");
        food_ = category(g, "Groceries");
        fuel_ = category(g, "Fuel");
    }
    // Always files the expense under food_, since duplicate matching is tried on merchant, date
    // and amount only. A failed ASSERT in a void helper leaves just the helper, not the test that
    // called it.
    void stored(const std::string& merchant, const std::string& date, std::int64_t amount) {
        ASSERT_TRUE(c().execute("INSERT INTO expenses (merchant, amount_cents, budget_category_id, date) "
                                "VALUES (?1, ?2, ?3, ?4)",
                                merchant, amount, food_, date));
    }
    // Every hint row as merchant|category|confidence|usage, in id order.
    std::vector<std::string> hints() {
        // Confidence is printed to two decimals so that a product such as 1.0 × 0.7 can be
        // compared as the text 0.70, with no floating-point tolerance.
        auto st = c().prepare("SELECT merchant || '|' || budget_category_id || '|' || printf('%.2f', "
                              "confidence_score) || '|' || usage_count FROM merchant_category_hints ORDER BY id")
                      .value();
        return st.all([](const db::Row& r) { return r.get<std::string>(0); }).value();
    }
    std::string expenses() {
        // Both COALESCE calls matter. group_concat over no rows is NULL, which the outer one turns
        // into an empty string for an empty table. A NULL account_id would make the whole
        // concatenated row NULL, and group_concat would then skip that row; the inner one shows it
        // as a dash.
        return c()
            .query_value<std::string>("SELECT COALESCE(group_concat(merchant || '|' || amount_cents || '|' || "
                                      "budget_category_id || '|' || date || '|' || source || '|' || "
                                      "COALESCE(account_id, '-'), ';'), '') FROM expenses")
            .value();
    }
    std::int64_t food_ = 0, fuel_ = 0;
};

}  // namespace

TEST_F(ExpenseImportStore, DuplicatesMatchMerchantUpToAsciiCaseAndExactDateAndAmount) {
    stored("Coffee Shop", "2026-03-04", 450);
    stored("Café", "2026-03-05", 300);
    // The answer is a list of zero-based positions in this vector. Each near miss differs from a
    // stored expense in one respect, so a looser comparison on that field would add its index to
    // the result.
    const std::vector<store::DuplicateProbe> rows = {
        {"COFFEE SHOP", "2026-03-04", 450},  // 0: marked
        {" Coffee Shop", "2026-03-04", 450},  // leading space
        {"Coffee Shop", "2026-3-4", 450},     // other date text
        {"Coffee Shop", "2026-03-04", 451},   // other amount
        {"CAFÉ", "2026-03-05", 300},          // É is not folded by LOWER
        {"café", "2026-03-05", 300},          // 5: LOWER(Café) = café
        {"coffee shop", "2026-03-04", 450},   // 6: two rows matching the same expense
    };
    // Probes 0 and 6 both hit the one stored Coffee Shop row, so a match does not use the expense
    // up. Probe 4 becomes cafÉ under LOWER, which is not the café that the stored name becomes.
    EXPECT_EQ(store::find_duplicate_indices(c(), rows).value(), (std::vector<std::size_t>{0, 5, 6}));
    EXPECT_TRUE(store::find_duplicate_indices(c(), {}).value().empty());
}

TEST_F(ExpenseImportStore, HintsAreTheFiftyBestByConfidenceTimesUse) {
    EXPECT_TRUE(store::get_merchant_category_hints(c()).value().empty());
    // With confidence fixed at 0.5 the use count alone decides the order. m59 has 60 uses and
    // scores 30; the fiftieth place goes to m10 with 11 uses and a score of 5.5, so m0 to m9 drop
    // out.
    for (int i = 0; i < 60; ++i)
        ASSERT_TRUE(c().execute("INSERT INTO merchant_category_hints (merchant, budget_category_id, "
                                "confidence_score, usage_count) VALUES (?1, ?2, 0.5, ?3)",
                                "m" + std::to_string(i), food_, std::int64_t{i + 1}));
    const auto hints = store::get_merchant_category_hints(c()).value();
    ASSERT_EQ(hints.size(), 50u);
    EXPECT_EQ(hints.front(), (store::MerchantHint{"m59", food_, 0.5, 60}));
    EXPECT_EQ(hints.back().merchant, "m10");
}

// The third argument is the category the user chose and the fourth the one that was suggested, if
// there was one. The three situations tried are no suggestion, a suggestion that was kept and a
// suggestion that was changed.
TEST_F(ExpenseImportStore, LearningRuleKeysCountsAndConfidence) {
    // Too short once trimmed: nothing learned. Six bytes of two characters learn.
    ASSERT_TRUE(store::learn_merchant_hint(c(), "ab", food_, std::nullopt));
    // Six bytes as given but two after trimming, so the length has to be measured on the trimmed
    // text.
    ASSERT_TRUE(store::learn_merchant_hint(c(), "  ab  ", food_, std::nullopt));
    ASSERT_TRUE(store::learn_merchant_hint(c(), "é", food_, std::nullopt));
    EXPECT_TRUE(hints().empty());
    // Two characters of three UTF-8 bytes each. A rule that counted characters would treat this
    // like "ab" and learn nothing.
    ASSERT_TRUE(store::learn_merchant_hint(c(), "日本", food_, std::nullopt));
    // CAFÉ and " café " share one key; a first confirmation leaves usage 2, a second 3.
    ASSERT_TRUE(store::learn_merchant_hint(c(), "CAFÉ", food_, std::nullopt));
    // Here É does fold to é, unlike in the duplicate search, where SQLite's LOWER changes ASCII
    // letters only. The suggestion was kept, so use goes from 2 to 3 while confidence, already
    // 1.0, stays at its cap.
    ASSERT_TRUE(store::learn_merchant_hint(c(), " café ", food_, food_));
    EXPECT_EQ(hints(), (std::vector<std::string>{"日本|" + std::to_string(food_) + "|1.00|2",
                                                 "café|" + std::to_string(food_) + "|1.00|3"}));

    // A changed suggestion: the chosen pair back to 1.0 with one more use, the others × 0.7.
    ASSERT_TRUE(c().execute_batch("DELETE FROM merchant_category_hints"));
    ASSERT_TRUE(c().execute("INSERT INTO merchant_category_hints (merchant, budget_category_id, confidence_score, "
                            "usage_count) VALUES ('shop', ?1, 1.0, 3), ('shop', ?2, 0.5, 2)",
                            food_, fuel_));
    // food_ was suggested and fuel_ chosen. The fuel_ row goes from 0.5 with 2 uses to 1.0 with 3;
    // the food_ row falls from 1.0 to 0.7 and keeps its 3 uses.
    ASSERT_TRUE(store::learn_merchant_hint(c(), "shop", fuel_, food_));
    EXPECT_EQ(hints(), (std::vector<std::string>{"shop|" + std::to_string(food_) + "|0.70|3",
                                                 "shop|" + std::to_string(fuel_) + "|1.00|3"}));
    // The floor of 0.1 and the kept suggestion's +0.1 capped at 1.0.
    for (int i = 0; i < 10; ++i) ASSERT_TRUE(store::learn_merchant_hint(c(), "shop", fuel_, food_));
    // Ten more changes would take food_ from 0.7 to about 0.02, but it stops at 0.1. Keeping the
    // suggestion once then gives 0.1 + 0.1 = 0.20 and a fourth use. The fuel_ row holds 3 + 10 =
    // 13 uses and is still at 1.00, so a kept suggestion does not lower the other categories.
    ASSERT_TRUE(store::learn_merchant_hint(c(), "shop", food_, food_));
    EXPECT_EQ(hints(), (std::vector<std::string>{"shop|" + std::to_string(food_) + "|0.20|4",
                                                 "shop|" + std::to_string(fuel_) + "|1.00|13"}));
}

TEST_F(ExpenseImportStore, BulkInsertValidatesEveryRowBeforeWritingAny) {
    // The category's row stays in the table, so a plain foreign key would still accept it. The
    // store has to refuse it itself, with the same message as for id 999, which does not exist.
    soft_delete_category(fuel_);
    const auto f = food_;
    struct Case {
        std::vector<store::ImportedExpense> rows;
        std::string message, field;
    };
    // Row numbers in the messages count from 1. The first two cases put valid rows ahead of the
    // bad one, including an amount of 1, the smallest that passes.
    const std::vector<Case> cases = {
        {{{"A", 100, f, "2026-01-01"}, {"  ", 100, f, "2026-01-01"}}, "Row 2: merchant name is required", "merchant"},
        {{{"A", 100, f, "2026-01-01"}, {"B", 1, f, "2026-01-01"}, {"C", 0, f, "2026-01-01"}},
         "Row 3: amount must be greater than 0", "amount_cents"},
        {{{"A", -5, f, "2026-01-01"}}, "Row 1: amount must be greater than 0", "amount_cents"},
        {{{"A", 100'000'000'000'000, f, "2026-01-01"}}, "Row 1: amount is too large", "amount_cents"},
        {{{"A", 100, fuel_, "2026-01-01"}}, "Row 1: budget category not found (id=" + std::to_string(fuel_) + ")",
         "budget_category_id"},
        {{{"A", 100, 999, "2026-01-01"}}, "Row 1: budget category not found (id=999)", "budget_category_id"},
    };
    for (const auto& k : cases) {
        const auto r = store::bulk_insert_imported_expenses(c(), k.rows);
        ASSERT_FALSE(r) << k.message;
        EXPECT_EQ(r.error(), AppError::validation(k.message, k.field));
    }
    // Looked at after all the cases: a store that wrote row 1 before checking row 2 would have
    // left an expense here.
    EXPECT_EQ(expenses(), "");

    // Identical rows are both stored, trimmed, as imports without an account.
    EXPECT_EQ(store::bulk_insert_imported_expenses(
                  c(), {{"  Corner Store  ", 250, f, "2026-03-04"}, {"Corner Store", 250, f, "2026-03-04"}})
                  .value(),
              2);
    const auto fs = std::to_string(f);
    // The store does not apply its duplicate search on insert. Both rows are kept, and the count
    // of 2 returned above includes them both.
    EXPECT_EQ(expenses(), "Corner Store|250|" + fs + "|2026-03-04|import|-;Corner Store|250|" + fs +
                              "|2026-03-04|import|-");
}

TEST_F(ExpenseImportStore, AFailingInsertRollsBackEveryRow) {
    // The trigger refuses the third row after two have gone in. RAISE(ABORT) undoes only the
    // statement that failed and leaves an open transaction with its earlier rows, so the empty
    // table below depends on the store's own rollback.
    ASSERT_TRUE(c().execute_batch("CREATE TRIGGER no_third BEFORE INSERT ON expenses WHEN NEW.merchant = 'Third' "
                                  "BEGIN SELECT RAISE(ABORT, 'refused'); END"));
    const auto r = store::bulk_insert_imported_expenses(
        c(), {{"First", 100, food_, "2026-01-01"}, {"Second", 100, food_, "2026-01-01"},
              {"Third", 100, food_, "2026-01-01"}});
    ASSERT_FALSE(r);
    // The trigger's text arrives unchanged as a database error, not as a validation error with a
    // row number.
    EXPECT_EQ(r.error(), AppError::database("refused"));
    EXPECT_EQ(expenses(), "");
    // A transaction left open would make the next BEGIN on this connection fail.
    EXPECT_FALSE(c().in_transaction());
}
