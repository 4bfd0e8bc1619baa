/*
 * Turns category comparison rows into one AI request, and the model's answer into a headline, a
 * body and a tone. generate_trends_insight runs the other functions in a fixed order: cap the
 * rows, check the gate, build both prompts, invoke the request, parse the reply. A failure at the
 * gate, the request or the parse goes straight back to the caller, so a refused gate costs no
 * request. The language name, the strict reading and the choice of tone come from written_reply.
 * The functions share no state.
 */
#include "ai/trends_insight.hpp"

#include <fmt/format.h>

#include "ai/backend.hpp"
#include "ai/written_reply.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

TAVIO_LOG_TARGET("tavio_lib::ai::trends_insight");

namespace tavio::ai::trends_insight {

namespace {

// The prompt is split where the language name goes: system_prompt puts it between the halves, and
// the tail opens with the full stop of that sentence. The keys and tone words asked for here must
// agree with what written_reply reads, or replies would be refused or their tone replaced by calm.
constexpr std::string_view kSystemHead = R"PROMPT(You are a calm personal finance educator. Compare the user's average monthly spending trends against their current monthly budget targets.

Rules:
- Use ONLY the category figures provided in the user message. Do not invent or recompute amounts.
- Write headline and body in )PROMPT";
constexpr std::string_view kSystemTail = R"PROMPT(.
- Keep headline to one short sentence and body to 2-3 sentences.
- tone must be one of: calm, caution, positive (machine enum for UI styling, not localized).
- Be educational and actionable without being alarmist.
- If most categories are on track, prefer tone calm or positive.
- If several categories are over budget, prefer tone caution.

Respond with ONLY valid JSON in this exact format:
{
  "headline": "...",
  "body": "...",
  "tone": "calm"
})PROMPT";

// The first `limit` scalar values of `s` (a byte that is not UTF-8 counts as one).
std::string first_chars(const std::string& s, std::size_t limit) {
    std::size_t at = 0;
    for (std::size_t n = 0; n < limit && at < s.size(); ++n) {
        const auto scalar = text::decode_utf8(s, at);
        // A failed decode still moves on by one byte, so the loop advances through malformed
        // input. Stepping by whole characters keeps the cut off their middle: "éa" with limit 1 is
        // cut after the two bytes of é.
        at += scalar ? scalar->size : 1;
    }
    return s.substr(0, at);
}

}  // namespace

std::string_view default_tone() { return written_reply::default_tone(); }

std::vector<records::CategoryCompareRow> capped_rows(std::vector<records::CategoryCompareRow> rows) {
    // Rows past the cap are dropped from the end, so the caller's order decides which ones
    // survive.
    if (rows.size() > kMaxRows) rows.resize(kMaxRows);
    for (auto& row : rows) row.category_name = first_chars(row.category_name, kMaxNameChars);
    return rows;
}

Result<void> check_gate(const std::vector<records::CategoryCompareRow>& rows) {
    if (rows.empty()) return fail(AppError::validation("No category compare data provided", "categories"));
    // A missing target counts as 0 and fails like a zero or negative one. A single positive target
    // lets the whole set through, rows without a target included.
    for (const auto& row : rows)
        if (row.target_cents.value_or(0) > 0) return {};
    return fail(AppError::validation("No budget targets available for insight", "categories"));
}

std::string system_prompt(std::string_view locale) {
    std::string out(kSystemHead);
    out += written_reply::language_name(locale);
    out += kSystemTail;
    return out;
}

std::string build_user_prompt(const TrendsInsightRequest& request) {
    std::string out = fmt::format("Window: {}\nMonths in window: {}\n", request.window_label, request.months);
    out += "Category comparisons (avg monthly spend vs current monthly target):";
    for (const auto& row : request.categories) {
        // An absent target or delta becomes a word, so the model can tell it from a real 0.
        const std::string target = row.target_cents ? fmt::format("{}", *row.target_cents) : std::string("none");
        const std::string delta = row.delta_pct ? fmt::format("{}%", *row.delta_pct) : std::string("n/a");
        out += fmt::format("\n- {}: avg_cents={}, target_cents={}, delta_pct={}, status={}", row.category_name,
                           row.avg_cents, target, delta, row.status);
    }
    return out;
}

Result<records::TrendsInsightResponse> parse_insight_response(std::string_view reply, std::string_view window_label) {
    auto payload = TRY(written_reply::parse_reply(reply));
    return records::TrendsInsightResponse{std::move(payload.headline), std::move(payload.body),
                                          written_reply::kept_tone(payload.tone), std::string(window_label)};
}

Result<records::TrendsInsightResponse> generate_trends_insight(const hosted_bedrock::HostedAccess& hosted,
                                                               TrendsInsightRequest request,
                                                               std::shared_ptr<const AiProvider> provider) {
    // Counted before the cap, so 250 rows are logged as 250 although 200 reach the prompt.
    const auto received = request.categories.size();
    request.categories = capped_rows(std::move(request.categories));
    // The gate sees the capped rows: a target present only in row 201 does not count, because the
    // prompt would not show it.
    TRY_VOID(check_gate(request.categories));
    backend::AiRequest ai_request;
    ai_request.operation = backend::AiOperation::TrendsInsight;
    ai_request.system_prompt = system_prompt(request.locale);
    ai_request.messages = {{backend::Role::User, build_user_prompt(request)}};
    LOG_INFO("Generating trends insight for {} categories ({} window)", received, request.window_label);
    const auto reply = TRY(backend::invoke(hosted, std::move(ai_request), std::move(provider), backend::ignore_deltas));
    return parse_insight_response(reply, request.window_label);
}

}  // namespace tavio::ai::trends_insight
