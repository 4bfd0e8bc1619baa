/*
 * Builds a vehicle's screen name by passing each present part through one helper that drops blanks
 * and places the spaces.
 */
#include "rules/maintenance/display.hpp"

#include "base/text.hpp"

namespace tavio::maintenance::display {

std::string derive_vehicle_nickname(const std::optional<std::string>& make, const std::optional<std::string>& model,
                                    std::optional<std::int32_t> year) {
    std::string out;
    const auto add = [&](std::string_view part) {
        if (part.empty()) return;
        // The space goes before a later part, so 2019, a blank make and model M give "2019 M".
        if (!out.empty()) out += ' ';
        out += part;
    };
    if (year) add(std::to_string(*year));
    if (make) add(text::trim_white_space(*make));
    if (model) add(text::trim_white_space(*model));
    return out.empty() ? std::string("Vehicle") : out;
}

}  // namespace tavio::maintenance::display
