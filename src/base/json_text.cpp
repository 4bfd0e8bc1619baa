/*
 * Turns JSON values into wording for refusal texts and into compact JSON text. invalid_type()
 * builds its sentence on describe(), while the dump() overloads stand alone.
 */
#include "base/json_text.hpp"

#include <cstdint>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/text.hpp"

namespace tavio::json_text {

std::string describe(const nlohmann::json& v) {
    using T = nlohmann::json::value_t;
    switch (v.type()) {
        case T::null: return "null";
        case T::boolean: return fmt::format("boolean `{}`", v.get<bool>());
        // The parser stores negative integers as signed and the others as unsigned; reading each
        // by its own type keeps the full range of both.
        case T::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
        case T::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
        case T::number_float: return fmt::format("floating point `{}`", v.get<double>());
        case T::string: return fmt::format("string \"{}\"", text::echo(v.get_ref<const std::string&>()));
        case T::array: return "sequence";
        case T::object: return "map";
        // Left for the library's binary and discarded values.
        default: return "value";
    }
}

std::string invalid_type(const nlohmann::json& v, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe(v), expected);
}

std::string dump(const nlohmann::json& v) { return v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace); }

// Unlike the plain json overload, whose keys come out sorted, this one keeps insertion order.
std::string dump(const nlohmann::ordered_json& v) {
    return v.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

}  // namespace tavio::json_text
