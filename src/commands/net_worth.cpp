#include "commands/net_worth.hpp"

#include "commands/registry.hpp"
#include "db/mod.hpp"
#include "db/net_worth.hpp"

namespace tavio::commands {

namespace {

Result<NetWorthCurrent> get_current_net_worth(App& app) {
    return db::with_db(app, [](db::Connection& c) { return db::net_worth::get_current_net_worth(c); });
}

Result<std::vector<NetWorthSnapshotSummary>> get_recent_net_worth_snapshots(App& app, std::int32_t limit) {
    return db::with_db(app, [&](db::Connection& c) { return db::net_worth::get_recent_net_worth_snapshots(c, limit); });
}

Result<NetWorthSnapshot> record_net_worth_snapshot(App& app) {
    return db::with_db(app, [](db::Connection& c) { return db::net_worth::record_net_worth_snapshot(c); });
}

Result<std::vector<NetWorthSnapshot>> get_net_worth_history(App& app, std::string period) {
    return db::with_db(app, [&](db::Connection& c) { return db::net_worth::get_net_worth_history(c, period); });
}

Result<NetWorthChange> get_net_worth_change(App& app, std::string period) {
    return db::with_db(app, [&](db::Connection& c) { return db::net_worth::get_net_worth_change(c, period); });
}

}  // namespace

void register_net_worth_commands(Registry& r) {
    r.sync("get_current_net_worth", get_current_net_worth);
    r.sync("get_recent_net_worth_snapshots", get_recent_net_worth_snapshots, arg<std::int32_t>("limit"));
    r.sync("record_net_worth_snapshot", record_net_worth_snapshot);
    r.sync("get_net_worth_history", get_net_worth_history, arg<std::string>("period"));
    r.sync("get_net_worth_change", get_net_worth_change, arg<std::string>("period"));
}

}  // namespace tavio::commands
