// The JSON text of a call from the interface, as both shells read it: the browser shell's request
// body and the window's page message. Both are read leniently (strict_json::parse_lenient: the
// later of two equal keys wins) under one nesting bound, so no argument object is ever too deep to
// copy, compare or write out.
#pragma once

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/strict_json.hpp"

namespace tavio::shell {

// The deepest a call's arguments may nest, the argument object itself counting as one level.
inline constexpr std::size_t kMaxArgumentDepth = strict_json::kMaxDepth;

// A browser shell request body: the argument object (an empty body is `{}`), or the refusal's text,
// "malformed JSON body" (not JSON, a NUL byte, anything after the value, deeper than
// kMaxArgumentDepth) or "the arguments must be a JSON object".
std::expected<nlohmann::json, std::string> read_request_body(std::string_view body);

// A message the window's page posted: `{kind, id, cmd, args}`.
struct PageMessage {
    // The message object; anything else (not JSON, not an object) is null: there is no id to answer.
    nlohmann::json fields;
    // The arguments nest deeper than kMaxArgumentDepth: `fields` then keeps the message's own
    // values that are no container (kind, id, cmd), enough to answer the refusal.
    bool too_deep = false;
};
PageMessage read_page_message(std::string_view text);

// The refusal of a page message whose arguments nest too deep.
std::string too_deep_text();

}  // namespace tavio::shell
