// The net-worth commands: the figures now, the history and change over a period, the recent
// snapshots, and recording the day's snapshot.
#pragma once

namespace tavio::commands {

class Registry;
void register_net_worth_commands(Registry& r);

}  // namespace tavio::commands
