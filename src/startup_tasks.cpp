/*
 * Tidies the data root and catches up recurring entries on the open dataset. The tidying collects
 * its effects in one record, and its folder walks report errors through codes instead of
 * exceptions. The catch-up has three layers: the background task takes the database lock, the
 * passes run under it, and the report is made from their plain counts once the lock is gone. Each
 * pass keeps its own result, so a failure in one does not hide what the other created.
 */
#include "startup_tasks.hpp"

#include <sys/stat.h>

#include <system_error>

#include "app.hpp"
#include "base/clock.hpp"
#include "data_root/datasets.hpp"
#include "db/backup.hpp"
#include "db/mod.hpp"
#include "db/recurring.hpp"
#include "data_root/json_store.hpp"
#include "base/log.hpp"
#include "rules/maintenance/catalog.hpp"
#include "services/recurring_income.hpp"

TAVIO_LOG_TARGET("tavio_lib");

namespace tavio::startup {

namespace fs = std::filesystem;

namespace {

// Makes `dir` 0700 when its mode is wider; answers whether it changed it.
bool make_private(const fs::path& dir) {
    // lstat() sees a link as a link, so a link to a folder fails S_ISDIR and is left alone. The
    // mode is compared for equality with the setuid, setgid and sticky bits included: 0755 and
    // 02700 are both reset to 0700.
    struct stat st {};
    if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || (st.st_mode & 07777) == 0700) return false;
    return ::chmod(dir.c_str(), 0700) == 0;
}

void append(std::vector<fs::path>& to, std::vector<fs::path> more) {
    to.insert(to.end(), std::make_move_iterator(more.begin()), std::make_move_iterator(more.end()));
}

}  // namespace

Tidied tidy_data_root(const fs::path& data_root) {
    Tidied done;
    // The walk below yields only what lies under the root, so the root itself is handled first.
    if (make_private(data_root)) done.made_private.push_back(data_root);
    std::error_code ec;
    // The iterator never follows a link to a folder: what a link points at is not ours to change.
    for (fs::recursive_directory_iterator it(data_root, fs::directory_options::skip_permission_denied, ec), end;
         !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        // is_directory() follows links, hence the separate link test. The mode is changed before
        // the iterator advances into the folder, so one its owner could not read becomes readable
        // in time to be walked.
        if (it->is_directory(type_ec) && !it->is_symlink(type_ec) && make_private(it->path()))
            done.made_private.push_back(it->path());
    }

    append(done.removed, json_store::remove_leftover_temps(data_root));
    const fs::path catalog = maintenance::catalog::catalog_dir(data_root);
    append(done.removed, json_store::remove_leftover_temps(catalog));
    append(done.removed, json_store::remove_leftover_temps(catalog / "models"));

    append(done.removed, db::backup::remove_restore_leftovers(data_root / db::kDatabaseFileName));
    const fs::path datasets_dir = data_root / datasets::kDatasetsFolder;
    ec.clear();
    // When the datasets folder is missing, the constructor sets `ec` and the iterator equals
    // `end`, so the loop does nothing.
    for (fs::directory_iterator it(datasets_dir, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code type_ec;
        if (!datasets::is_usable_id(it->path().filename().native()) || !it->is_directory(type_ec) ||
            it->is_symlink(type_ec))
            continue;
        append(done.removed, db::backup::remove_restore_leftovers(it->path() / db::kDatabaseFileName));
    }
    return done;
}

// Both arguments are taken by value, so a task running on its own keeps its path and its share of
// the clock even after the caller's are gone.
void run_background_catalog_refresh(std::filesystem::path data_root, std::shared_ptr<const Clock> clock) {
    maintenance::catalog::run_background_catalog_refresh(std::move(data_root), std::move(clock));
}

RecurringCatchUp apply_due_recurring(db::Connection& conn) {
    RecurringCatchUp result;
    // Expenses first. A template that fails is logged and skipped by the pass itself; the count is
    // what was made (and audited).
    auto expenses = db::recurring::apply_due_recurring_expenses(conn, conn.clock().today_local());
    if (expenses) result.expenses = static_cast<std::int64_t>(expenses->created.size());
    else result.expenses = std::unexpected(std::move(expenses).error());
    // Then income, whatever the expense pass answered.
    auto income = services::recurring_income::apply_due_recurring_income(conn);
    if (income) result.income = static_cast<std::int64_t>(income->size());
    else result.income = fail(std::move(income).error());
    return result;
}

// The outer optional tells whether a pass ran, the inner result whether it succeeded. An empty
// optional is silent, and an error or a zero is only logged. A positive count also emits an event
// with the number as text: 3 created expenses send "3" on `recurring:applied`.
void report_recurring(App& app, const RecurringCatchUp& result) {
    if (result.expenses) {
        const auto& r = *result.expenses;
        if (!r) LOG_ERROR("Background recurring apply failed: {}", r.error().to_string());
        else if (*r == 0) LOG_INFO("Background recurring apply: no missing expenses");
        else {
            LOG_INFO("Background recurring apply: created {} expense(s)", *r);
            app.emit_text("recurring:applied", std::to_string(*r));
        }
    }
    if (result.income) {
        const auto& r = *result.income;
        if (!r) LOG_ERROR("Background recurring income apply failed: {}", r.error().to_string());
        else if (*r == 0) LOG_INFO("Background recurring apply: no missing income");
        else {
            LOG_INFO("Background recurring apply: created {} income entry(ies)", *r);
            app.emit_text("recurring-income:applied", std::to_string(*r));
        }
    }
}

void background_recurring_apply(App& app) {
    auto state = db::state_of(app);
    if (!state) {
        LOG_ERROR("No dataset selected; skipping background recurring apply");
        return;
    }
    // Declared outside the locked block so that it outlives the guard and can be reported after
    // the unlock.
    RecurringCatchUp result;
    {
        auto guard = state->lock();
        if (!guard) {
            LOG_ERROR("Failed to lock database for recurring apply: {}", guard.error().to_string());
            return;
        }
        // A state can exist without an open connection, so this is tested under the lock, before
        // the connection is dereferenced below.
        if (!(*guard)->conn) {
            LOG_ERROR("No dataset selected; skipping background recurring apply");
            return;
        }
        result = apply_due_recurring(*(*guard)->conn);
    }
    report_recurring(app, result);
}

}  // namespace tavio::startup
