// The yearly summary command: one year's figures under one hold of the lock.
#include "commands/yearly_summary.hpp"

#include "commands/registry.hpp"
#include "db/yearly_summary.hpp"

namespace tavio::commands {

void register_yearly_summary_commands(Registry& r) {
    r.sync_db("get_yearly_summary", db::yearly_summary::get_yearly_summary, arg<std::int32_t>("year"));
}

}  // namespace tavio::commands
