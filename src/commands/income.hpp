// The income commands: sources, entries and the month and year totals.
#pragma once

namespace tavio::commands {

class Registry;
void register_income_commands(Registry& r);

}  // namespace tavio::commands
