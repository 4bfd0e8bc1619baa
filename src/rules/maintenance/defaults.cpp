/*
 * Finds a key's built-in intervals by scanning the twelve-entry schedule, returning a copy.
 */
#include "rules/maintenance/defaults.hpp"

namespace tavio::maintenance::defaults {

std::optional<TaskBaseline> baseline_for(std::string_view key) {
    for (const auto& b : kDefaultSchedule)
        if (b.key == key) return b;
    return std::nullopt;
}

}  // namespace tavio::maintenance::defaults
