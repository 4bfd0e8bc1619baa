// The financial-health commands: each evaluates the waterfall afresh under one hold of the lock.
#include "commands/financial_health.hpp"

#include "commands/registry.hpp"
#include "db/financial_health.hpp"
#include "rules/financial_health/waterfall.hpp"

namespace tavio::commands {

namespace {

namespace store = db::financial_health;

// The summary is built from the evaluation alone, with no further read of the database.
Result<records::FinancialHealthSummary> get_financial_health_summary(db::Connection& c) {
    const auto e = TRY(store::evaluate_financial_health_waterfall(c));
    return financial_health::build_summary(e);
}

// The detail needs more than the evaluation holds, so the builder gets the connection too; both
// steps use the same one and describe the same state.
Result<records::FinancialHealthDetail> get_financial_health_detail(db::Connection& c) {
    const auto e = TRY(store::evaluate_financial_health_waterfall(c));
    return store::build_financial_health_detail(c, e);
}

}  // namespace

void register_financial_health_commands(Registry& r) {
    r.sync_db("get_financial_health_summary", get_financial_health_summary);
    r.sync_db("get_financial_health_detail", get_financial_health_detail);
    // Bound straight to the store's setter, with no audited write around it here.
    r.sync_db("set_emergency_fund_target", store::set_emergency_fund_target_months, arg<std::int64_t>("months"));
}

}  // namespace tavio::commands
