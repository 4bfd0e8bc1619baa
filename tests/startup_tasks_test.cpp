// The start-up catch-up task: what it logs and emits for the expense pass, with a pinned local
// date, on an open dataset and without one; the tidying of the data root.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <mutex>

#include "app.hpp"
#include "base/clock.hpp"
#include "db/mod.hpp"
#include "startup_tasks.hpp"
#include "support/events.hpp"
#include "support/files.hpp"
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
    std::vector<std::string> events() { return events_.lines(); }

    test::TempDir dir_;
    std::shared_ptr<db::DbState> state_ = std::make_shared<db::DbState>();
    test::EventLog events_;
    App app_{App::Hooks{.emit = events_.hook(), .post_main = {}, .dialogs = {}}, 1};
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

// What a run stopped mid-write leaves under the data root goes at the next start; what is not a
// leftover of ours stays, and every folder under the root becomes private.
TEST(TidyDataRoot, RemovesLeftoversAndMakesFoldersPrivate) {
    namespace fs = std::filesystem;
    test::TempDir tmp;
    const mode_t old = ::umask(022);
    const fs::path root = tmp.path() / "root";
    const fs::path abc = root / "datasets" / "abc";
    fs::create_directories(abc / "imports");
    fs::create_directories(root / "vehicle_catalog" / "models");
    fs::create_directories(tmp.path() / "elsewhere");
    fs::permissions(tmp.path() / "elsewhere", fs::perms(0755));
    fs::create_directory_symlink(tmp.path() / "elsewhere", root / "link");
    const auto touch = [](const fs::path& p) { std::ofstream(p) << "x"; };
    const std::vector<fs::path> leftovers = {
        root / "datasets.json.tmp",
        root / "local-label-sequence.json.Qw3rty.tmp",
        root / "tavio.db.restore",
        root / "tavio.db.restore-journal",
        root / "tavio.db.pre-restore.partial",
        abc / "tavio.db.restore",
        abc / "tavio.db.restore-wal",
        abc / "tavio.db.restore-shm",
        root / "tavio.db.export",  // an export's copy, killed before it was unlinked
        abc / "tavio.db.export-journal",
        root / "vehicle_catalog" / "makes.json.a1B2c3.tmp",
        root / "vehicle_catalog" / "models" / "honda_2020.json.ZZZZZZ.tmp",
    };
    const std::vector<fs::path> kept = {
        root / "datasets.json",
        root / "tavio.db",
        root / "tavio.db.pre-restore",  // a kept safety copy: the only copy of the earlier data
        abc / "tavio.db",
        abc / "imports" / "statement.json.tmp",  // not a folder our JSON documents live in
        root / "vehicle_catalog" / "makes.json",
        tmp.path() / "elsewhere" / "tavio.db.restore",
    };
    for (const auto& p : leftovers) touch(p);
    for (const auto& p : kept) touch(p);

    auto done = startup::tidy_data_root(root);
    std::sort(done.removed.begin(), done.removed.end());
    auto expected = leftovers;
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(done.removed, expected);
    for (const auto& p : leftovers) EXPECT_FALSE(fs::exists(p)) << p;
    for (const auto& p : kept) EXPECT_TRUE(fs::exists(p)) << p;
    for (const fs::path& d : {root, root / "datasets", abc, abc / "imports", root / "vehicle_catalog",
                              root / "vehicle_catalog" / "models"})
        EXPECT_EQ(test::mode_of(d), 0700u) << d;
    EXPECT_EQ(done.made_private.size(), 6u);
    // A link is not followed: the folder it points at keeps its mode.
    EXPECT_EQ(test::mode_of(tmp.path() / "elsewhere"), 0755u);
    ::umask(old);

    // Nothing left to do the second time.
    done = startup::tidy_data_root(root);
    EXPECT_TRUE(done.removed.empty());
    EXPECT_TRUE(done.made_private.empty());
}
