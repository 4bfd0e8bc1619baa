// The month dashboard's figures: budget summary, top categories, spending breakdown.
#pragma once

namespace tavio::commands {

class Registry;
void register_dashboard_commands(Registry& r);

}  // namespace tavio::commands
