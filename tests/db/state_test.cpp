// The database state: how commands reach the open connection, and the poisoned lock.
#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "app.hpp"
#include "db/mod.hpp"

using namespace tavio;
using namespace tavio::db;

namespace {

const std::string kNotConfigured =
    R"({"message":"AI provider not configured","setup_url":"/settings","type":"not_configured"})";
const std::string kPoisoned = R"({"message":"poisoned lock: another task failed inside","type":"database"})";

Result<std::int64_t> select_one(Connection& c) { return c.query_value<std::int64_t>("SELECT 1"); }

void open_memory(DbState& state, const char* id) {
    auto r = with_active(state, [&](ActiveDataset& a) -> Result<void> {
        a.id = id;
        a.conn = TRY(Connection::open_in_memory());
        return {};
    });
    ASSERT_TRUE(r);
}

}  // namespace

TEST(DbState, NoOpenDatasetAnswersNotConfigured) {
    DbState state;
    auto r = with_db(state, select_one);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_object_text(), kNotConfigured);

    // Through the application: neither an unregistered nor an empty state reaches a connection.
    App app(App::Hooks{}, 1);
    EXPECT_EQ(with_db(app, select_one).error().to_object_text(), kNotConfigured);
    auto registered = std::make_shared<DbState>();
    app.manage(registered);
    EXPECT_EQ(with_db(app, select_one).error().to_object_text(), kNotConfigured);

    open_memory(*registered, "default");
    EXPECT_EQ(with_db(app, select_one).value(), 1);
    auto id = with_active(app, [](ActiveDataset& a) -> Result<std::string> { return *a.id; });
    EXPECT_EQ(id.value(), "default");
}

TEST(DbState, AFaultInsideTheLockPoisonsItForGood) {
    DbState state;
    open_memory(state, "default");

    // An error value is an ordinary answer and leaves the lock healthy.
    auto err = with_db(state, [](Connection&) -> Result<void> { return fail(AppError::validation("no")); });
    EXPECT_EQ(err.error().message, "no");
    EXPECT_FALSE(state.poisoned());

    // A fault that unwinds through the lock, on another thread, poisons it.
    std::thread worker([&] {
        try {
            (void)with_db(state, [](Connection&) -> Result<void> { throw std::logic_error("bug"); });
        } catch (const std::logic_error&) {
        }
    });
    worker.join();
    EXPECT_TRUE(state.poisoned());

    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(with_db(state, select_one).error().to_object_text(), kPoisoned);
        auto active = with_active(state, [](ActiveDataset&) -> Result<void> { return {}; });
        EXPECT_EQ(active.error().to_object_text(), kPoisoned);
    }
    // The mutex itself was released: taking it again does not block.
    EXPECT_FALSE(state.lock().has_value());
}

TEST(DbState, CommandsAreSerialised) {
    DbState state;
    open_memory(state, "default");
    ASSERT_TRUE(with_db(state, [](Connection& c) { return c.execute_batch("CREATE TABLE n (v INTEGER)"); }));
    ASSERT_TRUE(with_db(state, [](Connection& c) { return c.execute("INSERT INTO n VALUES (0)"); }));

    // Read-modify-write from several threads on a connection without SQLite's own mutex.
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 200; ++i) {
                auto r = with_db(state, [](Connection& c) -> Result<void> {
                    auto v = TRY(c.query_value<std::int64_t>("SELECT v FROM n"));
                    TRY(c.execute("UPDATE n SET v = ?1", v + 1));
                    return {};
                });
                ASSERT_TRUE(r);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(with_db(state, [](Connection& c) { return c.query_value<std::int64_t>("SELECT v FROM n"); }).value(), 800);
}
