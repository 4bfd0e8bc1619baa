#include "startup_tasks.hpp"

#include "app.hpp"
#include "clock.hpp"
#include "db/mod.hpp"
#include "db/recurring.hpp"
#include "log.hpp"
#include "maintenance/catalog.hpp"
#include "services/recurring_income.hpp"

TAVIO_LOG_TARGET("tavio_lib");

namespace tavio::startup {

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
    RecurringCatchUp result;
    {
        auto guard = state->lock();
        if (!guard) {
            LOG_ERROR("Failed to lock database for recurring apply: {}", guard.error().to_string());
            return;
        }
        if (!(*guard)->conn) {
            LOG_ERROR("No dataset selected; skipping background recurring apply");
            return;
        }
        result = apply_due_recurring(*(*guard)->conn);
    }
    report_recurring(app, result);
}

}  // namespace tavio::startup
