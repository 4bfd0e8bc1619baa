// JSON values described in the words of refusal texts, and JSON text that never throws.
#pragma once

#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace tavio::json_text {

// How a refusal names the value it got: "null", "boolean `true`", "integer `5`", "floating point
// `2.5`", "string \"x\"" (the text as text::echo shows it), "sequence", "map".
std::string describe(const nlohmann::json& v);

// "invalid type: <describe(v)>, expected <expected>": the text for an argument, a field or a file
// whose JSON type is wrong.
std::string invalid_type(const nlohmann::json& v, std::string_view expected);

// Compact JSON text; bytes of a string that are not UTF-8 become U+FFFD instead of an exception.
std::string dump(const nlohmann::json& v);
std::string dump(const nlohmann::ordered_json& v);

}  // namespace tavio::json_text
