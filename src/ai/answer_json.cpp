/*
 * Cuts the JSON part out of a model's reply: one helper picks the span between fences and the
 * public call strips the white space around it, copying nothing, so the result lives only as long
 * as the caller's text.
 */
#include "ai/answer_json.hpp"

#include "base/text.hpp"

namespace tavio::ai {

namespace {

constexpr std::string_view kFence = "```";
constexpr std::string_view kJsonFence = "```json";

std::string_view untrimmed(std::string_view answer) {
    if (const auto open = answer.find(kJsonFence); open != std::string_view::npos) {
        const auto start = open + kJsonFence.size();
        if (const auto close = answer.find(kFence, start); close != std::string_view::npos)
            return answer.substr(start, close - start);
    }
    // A JSON fence without a closing one also ends up here, and the search starts over from the
    // beginning of the answer.
    const auto open = answer.find(kFence);
    if (open == std::string_view::npos) return answer;
    auto start = open + kFence.size();
    if (const auto line_feed = answer.find('\n', start); line_feed != std::string_view::npos) start = line_feed + 1;
    const auto close = answer.find(kFence, start);
    if (close == std::string_view::npos) return answer;
    return answer.substr(start, close - start);
}

}  // namespace

std::string_view extract_json(std::string_view answer) { return text::trim_white_space(untrimmed(answer)); }

}  // namespace tavio::ai
