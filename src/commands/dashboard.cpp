/*
 * Registers the month dashboard's queries through sync_db, so the handlers take a connection
 * rather than the App. Two commands go straight to the store; the top categories pass through a
 * local wrapper that fits the limit to SQLite's range.
 */
#include "commands/dashboard.hpp"

#include <algorithm>
#include <limits>

#include "commands/registry.hpp"
#include "db/dashboard.hpp"

namespace tavio::commands {

namespace {

namespace store = db::dashboard;

// The cap is applied while the value is still unsigned, so the cast cannot turn it negative: 5
// stays 5, and 18446744073709551615 becomes 9223372036854775807.
Result<std::vector<records::DashboardBudgetCategory>> get_top_budget_categories(db::Connection& c, std::int32_t year,
                                                                                std::int32_t month,
                                                                                std::uint64_t limit) {
    // SQLite's LIMIT is signed; any larger count means "all of them" just as well.
    const auto sql_limit = static_cast<std::int64_t>(
        std::min<std::uint64_t>(limit, static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())));
    return store::get_top_budget_categories(c, year, month, sql_limit);
}

}  // namespace

void register_dashboard_commands(Registry& r) {
    r.sync_db("get_budget_summary", store::get_budget_summary, arg<std::int32_t>("year"), arg<std::int32_t>("month"));
    r.sync_db("get_top_budget_categories", get_top_budget_categories, arg<std::int32_t>("year"),
              arg<std::int32_t>("month"), arg<std::uint64_t>("limit"));
    r.sync_db("get_spending_breakdown", store::get_spending_breakdown, arg<std::int32_t>("year"),
              arg<std::int32_t>("month"));
}

}  // namespace tavio::commands
