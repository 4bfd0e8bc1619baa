// How a vehicle is named on screen.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace tavio::maintenance::display {

// The year, the trimmed make and the trimmed model, those present and not blank, joined by
// single spaces; "Vehicle" when none is. Never empty.
std::string derive_vehicle_nickname(const std::optional<std::string>& make, const std::optional<std::string>& model,
                                    std::optional<std::int32_t> year);

}  // namespace tavio::maintenance::display
