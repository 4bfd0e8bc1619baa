// The two one-shot tasks that start-up spawns and never waits for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>

#include "error.hpp"

namespace tavio {
class App;
class Clock;
}

namespace tavio::db {
class Connection;
}

namespace tavio::startup {

// Refreshes the cached vehicle make list under the data root when it is absent or stale.
void run_background_catalog_refresh(std::filesystem::path data_root, std::shared_ptr<const Clock> clock);

// Catches up the due recurring expenses, then the due recurring income, on the open dataset,
// under the database lock; reports what it created. Never fails start-up.
void background_recurring_apply(App& app);

// What the catch-up passes answered: the number created, or the failure. A pass that this build
// does not have stays nullopt and reports nothing.
struct RecurringCatchUp {
    std::optional<Result<std::int64_t>> expenses;
    std::optional<Result<std::int64_t>> income;
};

// The passes themselves, expenses then income, run with the database lock held, as of the
// connection's clock.
RecurringCatchUp apply_due_recurring(db::Connection& conn);

// The log lines and events of a catch-up, written after the lock is released.
void report_recurring(App& app, const RecurringCatchUp& result);

}  // namespace tavio::startup
