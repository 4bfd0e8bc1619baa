#include "db/danger_zone.hpp"

#include <fmt/format.h>

namespace tavio::db::danger_zone {

Result<std::uint64_t> wipe_all(Connection& conn) {
    return in_transaction(conn, [](Connection& c) -> Result<std::uint64_t> {
        std::uint64_t total = 0;
        // The names come from the fixed list above, never from input.
        for (std::string_view table : kWipedTables)
            total += static_cast<std::uint64_t>(TRY(c.execute(fmt::format("DELETE FROM {}", table))));
        return total;
    });
}

}  // namespace tavio::db::danger_zone
