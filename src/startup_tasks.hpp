// The one-shot tasks of start-up: the tidying of the data root, which setup runs before any
// dataset opens, and the two tasks it spawns and never waits for.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "base/error.hpp"

namespace tavio {
class App;
class Clock;
}

namespace tavio::db {
class Connection;
}

namespace tavio::startup {

// What tidy_data_root did.
struct Tidied {
    std::vector<std::filesystem::path> removed;  // leftover temporary files
    std::vector<std::filesystem::path> made_private;  // folders whose mode was wider than 0700
};

// Removes the temporary files that interrupted writes of this application left under `data_root`
// (the JSON store's in the data root and the vehicle catalogue; an interrupted restore's copies
// beside each dataset's database: db::backup::remove_restore_leftovers) and makes the data root
// and every folder under it private (0700), never following a link. Runs before any dataset opens
// and before any write; failures are skipped.
Tidied tidy_data_root(const std::filesystem::path& data_root);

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
