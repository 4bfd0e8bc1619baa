// The financial-health summary, detail and emergency-fund target commands.
#pragma once

namespace tavio::commands {

class Registry;
void register_financial_health_commands(Registry& r);

}  // namespace tavio::commands
