// The insight on the spending trends: the comparison rows the interface already holds, written
// into a prompt (after capping them), one AI request, and the reply read strictly. Nothing here
// reads the database or keeps anything.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "ai/hosted_client.hpp"
#include "base/error.hpp"
#include "records/ai_insight.hpp"
#include "records/spending_trends.hpp"

namespace tavio::ai {
struct AiProvider;
}

namespace tavio::ai::trends_insight {

// The rows come from the interface: at most this many reach a prompt, each name cut to this many
// characters (Unicode scalar values).
inline constexpr std::size_t kMaxRows = 200;
inline constexpr std::size_t kMaxNameChars = 120;

struct TrendsInsightRequest {
    std::int32_t months = 0;
    std::string window_label;
    std::string locale;
    std::vector<records::CategoryCompareRow> categories;
};

// "calm": the tone of an answer that names none.
std::string_view default_tone();

// The first kMaxRows rows with their names cut to kMaxNameChars; the rest unchanged.
std::vector<records::CategoryCompareRow> capped_rows(std::vector<records::CategoryCompareRow> rows);

// Validation errors on `categories`: no row ("No category compare data provided"), no row with
// a target above 0 ("No budget targets available for insight").
Result<void> check_gate(const std::vector<records::CategoryCompareRow>& rows);

// The system prompt, asking for French for exactly "fr" and English otherwise.
std::string system_prompt(std::string_view locale);

// The window, its months and one line per row in the order given.
std::string build_user_prompt(const TrendsInsightRequest& request);

// The model's answer read strictly; the response echoes `window_label`.
Result<records::TrendsInsightResponse> parse_insight_response(std::string_view reply, std::string_view window_label);

// Caps the rows, then the gate, both prompts, the log line, one request through the request path
// (nothing streamed) and the reading of the answer. `provider` is the request's own copy.
Result<records::TrendsInsightResponse> generate_trends_insight(const hosted_bedrock::HostedAccess& hosted,
                                                               TrendsInsightRequest request,
                                                               std::shared_ptr<const AiProvider> provider);

}  // namespace tavio::ai::trends_insight
