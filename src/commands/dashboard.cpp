#include "commands/dashboard.hpp"

#include <limits>

#include "db/dashboard.hpp"
#include "db/mod.hpp"

namespace tavio::commands {

namespace {

namespace store = db::dashboard;

Result<records::BudgetSummary> get_budget_summary(App& app, std::int32_t year, std::int32_t month) {
    return db::with_db(app, [&](db::Connection& c) { return store::get_budget_summary(c, year, month); });
}

Result<std::vector<records::DashboardBudgetCategory>> get_top_budget_categories(App& app, std::int32_t year,
                                                                                std::int32_t month,
                                                                                std::uint64_t limit) {
    // SQLite's LIMIT is signed; any larger count means "all of them" just as well.
    const auto sql_limit = static_cast<std::int64_t>(
        std::min<std::uint64_t>(limit, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
    return db::with_db(
        app, [&](db::Connection& c) { return store::get_top_budget_categories(c, year, month, sql_limit); });
}

Result<std::vector<records::SpendingByCategory>> get_spending_breakdown(App& app, std::int32_t year,
                                                                        std::int32_t month) {
    return db::with_db(app, [&](db::Connection& c) { return store::get_spending_breakdown(c, year, month); });
}

}  // namespace

void register_dashboard_commands(Registry& r) {
    r.sync("get_budget_summary", get_budget_summary, arg<std::int32_t>("year"), arg<std::int32_t>("month"));
    r.sync("get_top_budget_categories", get_top_budget_categories, arg<std::int32_t>("year"),
           arg<std::int32_t>("month"), arg<std::uint64_t>("limit"));
    r.sync("get_spending_breakdown", get_spending_breakdown, arg<std::int32_t>("year"), arg<std::int32_t>("month"));
}

}  // namespace tavio::commands
