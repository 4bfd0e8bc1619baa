#include "shell/call_json.hpp"

#include <fmt/format.h>

namespace tavio::shell {

std::expected<nlohmann::json, std::string> read_request_body(std::string_view body) {
    auto args = strict_json::parse_lenient(body.empty() ? std::string_view("{}") : body, kMaxArgumentDepth);
    if (args.is_discarded()) return std::unexpected("malformed JSON body");
    if (!args.is_object()) return std::unexpected("the arguments must be a JSON object");
    return args;
}

PageMessage read_page_message(std::string_view text) {
    // The message object holds the arguments: one level more.
    auto fields = strict_json::parse_lenient(text, kMaxArgumentDepth + 1);
    if (!fields.is_discarded()) return {fields.is_object() ? std::move(fields) : nlohmann::json(), false};
    if (text.find('\0') != std::string_view::npos || strict_json::nesting_within(text, kMaxArgumentDepth + 1))
        return {};
    // Too deep: read once more, leaving out every container inside the message, so that the
    // refusal can still reach the call that is waiting for it. The library's reader is iterative
    // and a container left out is never built.
    const nlohmann::json::parser_callback_t top_level_only = [](int depth, nlohmann::json::parse_event_t event,
                                                                nlohmann::json&) {
        const bool opens = event == nlohmann::json::parse_event_t::object_start ||
                           event == nlohmann::json::parse_event_t::array_start;
        return !(opens && depth > 0);
    };
    auto top = nlohmann::json::parse(text, top_level_only, false);
    if (top.is_discarded() || !top.is_object()) return {};
    return {std::move(top), true};
}

std::string too_deep_text() { return fmt::format("the arguments nest deeper than {} levels", kMaxArgumentDepth); }

}  // namespace tavio::shell
