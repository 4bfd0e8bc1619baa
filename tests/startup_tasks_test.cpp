// The start-up catch-up task: what it logs and emits for the expense pass, with a pinned local
// date, on an open dataset and without one.
#include <gtest/gtest.h>

#include <mutex>

#include "app.hpp"
#include "clock.hpp"
#include "db/mod.hpp"
#include "startup_tasks.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

using namespace tavio;
using namespace std::chrono;

namespace {

class RecurringStartup : public ::testing::Test {
protected:
    void SetUp() override {
        app_.manage(state_);
        app_.set_clock(std::make_shared<FixedClock>(sys_days{year{2025} / 3 / 20}, year{2025} / 3 / 20));
    }

    void open() {
        auto r = db::with_active(*state_, [&](db::ActiveDataset& a) -> Result<void> {
            a.id = "default";
            a.conn = TRY(db::open_configured(dir_.path() / "tavio.db"));
            a.conn->set_clock(app_.shared_clock());
            return {};
        });
        ASSERT_TRUE(r) << r.error().message;
    }
    void sql(const std::string& text) {
        auto r = db::with_db(*state_, [&](db::Connection& c) { return c.execute_batch(text); });
        ASSERT_TRUE(r) << r.error().message;
    }
    std::vector<std::string> events() {
        std::lock_guard lock(mu_);
        return events_;
    }

    test::TempDir dir_;
    std::shared_ptr<db::DbState> state_ = std::make_shared<db::DbState>();
    std::mutex mu_;
    std::vector<std::string> events_;
    App app_{App::Hooks{.emit =
                            [this](std::string_view name, std::string payload) {
                                std::lock_guard lock(mu_);
                                events_.push_back(std::string(name) + " " + payload);
                            },
                        .post_main = {},
                        .dialogs = {}},
             1};
};

}  // namespace

TEST_F(RecurringStartup, CreatesWhatIsDueLogsItAndEmitsTheCount) {
    test::LogCapture log;
    open();
    sql("INSERT INTO budget_groups (name) VALUES ('Home');"
        "INSERT INTO budget_categories (group_id, name, target_cents) VALUES (1, 'Bills', 100), (1, 'Gone', 100);"
        "INSERT INTO recurring_expense_templates (merchant, amount_cents, budget_category_id, day_of_month, created_at)"
        "  VALUES ('Rent', 100, 1, 1, '2025-01-10 00:00:00'), ('Broken', 100, 2, 1, '2025-01-10 00:00:00');"
        "UPDATE budget_categories SET deleted_at = datetime('now') WHERE name = 'Gone';");
    startup::background_recurring_apply(app_);
    // Rent for February and March; Broken is skipped, and the count is what was made.
    EXPECT_EQ(events(), (std::vector<std::string>{"recurring:applied 2"}));
    const auto info = log.messages("INFO");
    EXPECT_NE(std::find(info.begin(), info.end(), "Background recurring apply: created 2 expense(s)"), info.end());
    EXPECT_EQ(log.messages("ERROR"),
              (std::vector<std::string>{"Recurring template 2 skipped: Validation error: Budget category not found"}));

    // A second start has nothing to make: logged, no event.
    startup::background_recurring_apply(app_);
    EXPECT_EQ(events().size(), 1u);
    const auto again = log.messages("INFO");
    ASSERT_GE(again.size(), 2u);
    // The income pass reports after the expense pass.
    EXPECT_EQ(again[again.size() - 2], "Background recurring apply: no missing expenses");
    EXPECT_EQ(again.back(), "Background recurring apply: no missing income");
}

TEST_F(RecurringStartup, WithoutAnOpenDatasetNothingIsApplied) {
    test::LogCapture log;
    startup::background_recurring_apply(app_);
    EXPECT_EQ(log.messages("ERROR"), (std::vector<std::string>{"No dataset selected; skipping background recurring apply"}));
    EXPECT_TRUE(events().empty());
}
