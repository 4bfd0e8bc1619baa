// The spending-trends command: the window is snapped to 3, 6 or 12 months by the store.
#include "commands/spending_trends.hpp"

#include "commands/registry.hpp"
#include "db/spending_trends.hpp"

namespace tavio::commands {

void register_spending_trends_commands(Registry& r) {
    r.sync_db("get_spending_trends", db::spending_trends::get_spending_trends, arg<std::int32_t>("months"));
}

}  // namespace tavio::commands
