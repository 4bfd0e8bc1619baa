// The application's command table, in registration order by domain.
#include "commands/mod.hpp"

#include "commands/account.hpp"
#include "commands/asset.hpp"
#include "commands/auth.hpp"
#include "commands/backup.hpp"
#include "commands/budget.hpp"
#include "commands/budget_template.hpp"
#include "commands/danger_zone.hpp"
#include "commands/dashboard.hpp"
#include "commands/dataset.hpp"
#include "commands/expense.hpp"
#include "commands/import.hpp"
#include "commands/financial_health.hpp"
#include "commands/income.hpp"
#include "commands/maintenance.hpp"
#include "commands/vehicle.hpp"
#include "commands/net_worth.hpp"
#include "commands/onboarding.hpp"
#include "commands/profile.hpp"
#include "commands/project.hpp"
#include "commands/recurring.hpp"
#include "commands/recurring_income.hpp"
#include "commands/retirement.hpp"
#include "commands/projection.hpp"
#include "commands/tfsa.hpp"
#include "commands/settings.hpp"
#include "commands/chat.hpp"
#include "commands/spending_trends.hpp"
#include "commands/yearly_summary.hpp"

namespace tavio::commands {

// The table is built on the first call and shared by later ones. C++ runs the initialisation of a
// local static once, even when several threads arrive together, and callers get a const reference,
// so they cannot add commands.
const Registry& registry() {
    // The lambda lets the table be filled through a mutable Registry and then kept as const.
    static const Registry table = [] {
        Registry r;
        register_all(r);
        return r;
    }();
    return table;
}

// Fills the registry it is given, so it can also serve a Registry other than the shared one. A new
// domain needs its include above and its call here; without the call its commands are compiled but
// missing from the table.
void register_all(Registry& r) {
    // Each domain adds its commands here as it lands.
    register_dataset_commands(r);
    register_auth_commands(r);
    register_backup_commands(r);
    register_onboarding_commands(r);
    register_danger_zone_commands(r);
    register_account_commands(r);
    register_asset_commands(r);
    register_net_worth_commands(r);
    register_budget_commands(r);
    register_budget_template_commands(r);
    register_dashboard_commands(r);
    register_expense_commands(r);
    register_import_commands(r);
    register_recurring_commands(r);
    register_maintenance_commands(r);
    // The order of the calls is the order of the table.
    register_financial_health_commands(r);
    register_yearly_summary_commands(r);
    register_spending_trends_commands(r);
    register_vehicle_commands(r);
    register_income_commands(r);
    register_recurring_income_commands(r);
    register_retirement_commands(r);
    register_projection_commands(r);
    register_tfsa_commands(r);
    register_profile_commands(r);
    register_project_commands(r);
    register_settings_commands(r);
    register_chat_commands(r);
}

}  // namespace tavio::commands
