/*
 * Binds the net-worth commands straight to the store's functions, with small lambdas where an
 * overload must be picked or an argument converted; there is no audited write around the snapshot
 * command.
 */
#include "commands/net_worth.hpp"

#include "commands/registry.hpp"
#include "db/net_worth.hpp"

namespace tavio::commands {

void register_net_worth_commands(Registry& r) {
    namespace store = db::net_worth;
    r.sync_db("get_current_net_worth", store::get_current_net_worth);
    r.sync_db("get_recent_net_worth_snapshots", store::get_recent_net_worth_snapshots, arg<std::int32_t>("limit"));
    // The store's overloads that take a date are for tests; the commands use the clock's date.
    r.sync_db("record_net_worth_snapshot", [](db::Connection& c) { return store::record_net_worth_snapshot(c); });
    // The argument is decoded as a std::string and the store reads it through a view, which is
    // valid for the length of the call.
    r.sync_db(
        "get_net_worth_history",
        [](db::Connection& c, std::string_view period) { return store::get_net_worth_history(c, period); },
        arg<std::string>("period"));
    r.sync_db(
        "get_net_worth_change",
        [](db::Connection& c, std::string_view period) { return store::get_net_worth_change(c, period); },
        arg<std::string>("period"));
}

}  // namespace tavio::commands
