// The built-in default maintenance schedule: twelve kinds of service with their default
// intervals. A new vehicle gets one task per entry; the schedule also decides which keys are
// schedule keys. It is never stored and never edited.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

namespace tavio::maintenance::defaults {

struct TaskBaseline {
    std::string_view key;
    std::int64_t interval_km = 0;      // 0: no distance interval
    std::int64_t interval_months = 0;  // 0: no time interval
};

// In schedule order, the order of every list built from it.
inline constexpr std::array<TaskBaseline, 12> kDefaultSchedule{{
    {"engine_oil_filter", 8000, 6},
    {"transmission_fluid", 60000, 48},
    {"brake_fluid", 40000, 24},
    {"coolant", 80000, 48},
    {"power_steering_fluid", 80000, 48},
    {"brake_pads", 50000, 36},
    {"brake_discs", 90000, 60},
    {"engine_air_filter", 24000, 12},
    {"cabin_air_filter", 24000, 12},
    {"spark_plugs", 100000, 60},
    {"shock_absorbers", 80000, 48},
    {"battery_replacement", 0, 48},
}};

// The keys of custom tasks start with this; no schedule key does.
inline constexpr std::string_view kCustomPrefix = "custom_";

// The entry whose key equals `key` exactly (no trimming, no case folding), or none.
std::optional<TaskBaseline> baseline_for(std::string_view key);

}  // namespace tavio::maintenance::defaults
