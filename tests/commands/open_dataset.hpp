// A data root in a temporary folder with one dataset open, driven through the dispatcher, and
// dialogs answered from a queue.
#pragma once

#include <gtest/gtest.h>

#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app.hpp"
#include "commands/mod.hpp"
#include "db/mod.hpp"
#include "shell/dialogs.hpp"
#include "support/invoke.hpp"
#include "support/temp_dir.hpp"

namespace tavio::test {

// Picks and saves share one queue of answers, taken in the order they were queued, so a test
// queues them before the command that asks. The mutex guards both the queue and the record, which
// lets a dialog be asked for on a different thread from the test's.
class FakeDialogs final : public shell::Dialogs {
public:
    struct Call {
        std::string kind;  // "pick" or "save"
        std::string title;
        // Empty for a pick, which has no suggested name.
        std::string suggested;
        std::vector<shell::DialogFilter> filters;
        // The thread that asked for the dialog, so a test can check where it was shown from.
        std::thread::id thread;
    };

    // An empty optional can be queued too and is handed back as it is, like a dialog closed
    // without a choice.
    void answer(std::optional<std::filesystem::path> p) {
        std::lock_guard lock(mu_);
        answers_.push_back(std::move(p));
    }
    // Returns a copy made under the lock, so the caller can walk through it while further calls
    // are recorded.
    std::vector<Call> calls() const {
        std::lock_guard lock(mu_);
        return calls_;
    }

    std::optional<std::filesystem::path> pick_file(const std::string& title,
                                                   const std::vector<shell::DialogFilter>& filters) override {
        return next({"pick", title, "", filters, std::this_thread::get_id()});
    }
    std::optional<std::filesystem::path> save_file(const std::string& title, const std::string& suggested,
                                                   const std::vector<shell::DialogFilter>& filters) override {
        return next({"save", title, suggested, filters, std::this_thread::get_id()});
    }

private:
    // The call is recorded before the queue is looked at, so a dialog nobody prepared an answer
    // for still shows in calls(). It gets nullopt at once instead of waiting: with one path
    // queued, a pick takes it and a following save gets nullopt.
    std::optional<std::filesystem::path> next(Call call) {
        std::lock_guard lock(mu_);
        calls_.push_back(std::move(call));
        if (answers_.empty()) return std::nullopt;
        auto a = std::move(answers_.front());
        answers_.pop_front();
        return a;
    }
    mutable std::mutex mu_;
    std::deque<std::optional<std::filesystem::path>> answers_;
    std::vector<Call> calls_;
};

class OpenDataset : public ::testing::Test {
protected:
    void SetUp() override {
        app_.set_data_root(root());
        // open() writes to state_ directly while exec() and the commands go through app_, so both
        // must hold the same state.
        app_.manage(state_);
        open("default");
    }

    const std::filesystem::path& root() const { return root_; }
    const std::filesystem::path& outside() const { return outside_; }
    // The default dataset lives in the root itself, others under datasets: "default" gives
    // root/tavio.db and "other" gives root/datasets/other/tavio.db.
    std::filesystem::path dataset_dir(const std::string& id) const {
        return id == "default" ? root_ : root_ / "datasets" / id;
    }
    // Follows the last dataset opened; close_dataset() leaves open_id_ alone, so the path can
    // still be asked for after closing.
    std::filesystem::path db_path() const { return dataset_dir(open_id_) / "tavio.db"; }

    // Makes `id` the open dataset, creating its database when needed.
    void open(const std::string& id) {
        // The database is opened before the active dataset is touched, so a failure here leaves
        // the former one in place. ASSERT returns from this helper only; the calling test runs on
        // with the failure recorded.
        auto conn = db::init_db(dataset_dir(id));
        ASSERT_TRUE(conn) << conn.error().message;
        auto r = db::with_active(*state_, [&](db::ActiveDataset& a) -> Result<void> {
            a.id = id;
            a.conn = std::move(*conn);
            return {};
        });
        ASSERT_TRUE(r);
        // Set last, so db_path() moves only once the switch has succeeded.
        open_id_ = id;
    }
    void close_dataset() {
        (void)db::with_active(*state_, [](db::ActiveDataset& a) -> Result<void> {
            a.id.reset();
            a.conn.reset();
            return {};
        });
    }

    // Passes an empty object, so it suits commands that need no arguments.
    Answer call(const std::string& name) { return test::call(commands::registry(), app_, name, nlohmann::json::object()); }

    void exec(const std::string& sql) {
        auto r = db::with_db(app_, [&](db::Connection& c) { return c.execute_batch(sql); });
        ASSERT_TRUE(r) << r.error().message;
    }
    // The text is joined to the query as it stands, so it may carry a WHERE clause after the table
    // name. A failed query gives -1, which no real count can equal.
    std::int64_t count(const std::string& table) {
        auto r = db::with_db(app_, [&](db::Connection& c) {
            return c.query_value<std::int64_t>("SELECT COUNT(*) FROM " + table);
        });
        EXPECT_TRUE(r) << r.error().message;
        return r.value_or(-1);
    }
    // The names of the budget groups, in id order; the rows a test checks survive.
    std::vector<std::string> groups() {
        auto r = db::with_db(app_, [](db::Connection& c) -> Result<std::vector<std::string>> {
            auto st = TRY(c.prepare("SELECT name FROM budget_groups ORDER BY id"));
            return st.all([](const db::Row& row) { return row.get<std::string>(0); });
        });
        EXPECT_TRUE(r) << r.error().message;
        // A marker instead of an empty list, so a failed read can't pass for a dataset without
        // groups.
        return r.value_or(std::vector<std::string>{"<unreadable>"});
    }
    void add_group(const std::string& name) {
        auto r = db::with_db(app_, [&](db::Connection& c) {
            return c.execute("INSERT INTO budget_groups (name) VALUES (?1)", name);
        });
        ASSERT_TRUE(r) << r.error().message;
    }

    TempDir root_dir_;
    TempDir outside_dir_;
    // Resolved through symbolic links, so that paths built from it compare equal to resolved ones.
    // Members are initialised in the order declared, so root_dir_ must stay above this line.
    std::filesystem::path root_ = std::filesystem::canonical(root_dir_.path());
    std::filesystem::path outside_ = std::filesystem::canonical(outside_dir_.path());
    std::shared_ptr<FakeDialogs> dialogs_ = std::make_shared<FakeDialogs>();
    std::shared_ptr<db::DbState> state_ = std::make_shared<db::DbState>();
    // Declared after dialogs_, which its hooks take. Destruction runs in reverse, so the app and
    // the state go before the temporary folders that hold the databases.
    App app_{App::Hooks{.emit = {}, .post_main = {}, .dialogs = dialogs_}, 2};
    std::string open_id_;
};

}  // namespace tavio::test
