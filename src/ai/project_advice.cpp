/*
 * Turns the figures of one late savings goal into a prompt pair, sends them as a single AI request
 * and reads the JSON answer back. generate_project_advice drives the whole path: the gate, the two
 * prompts, the call, then the parser, with a failure at any step ending it. The user prompt is
 * built from lists that are filtered once more here, and the system prompt refers to its labels by
 * their wording, so the two texts have to change together. Nothing is stored between calls.
 */
#include "ai/project_advice.hpp"

#include <fmt/format.h>

#include "ai/backend.hpp"
#include "ai/written_reply.hpp"
#include "base/log.hpp"
#include "rules/projects/allocation.hpp"
#include "base/text.hpp"

TAVIO_LOG_TARGET("tavio_lib::ai::project_advice");

namespace tavio::ai::project_advice {

namespace {

using projects::allocation::saturating_sub;

// The prompt is cut in two where the language name goes: this half ends just before it and the
// next begins with the full stop after it. The halves are joined as plain text and never used as
// format strings, so the braces of the JSON example need no escaping.
constexpr std::string_view kSystemHead = R"PROMPT(You are a calm personal finance educator advising on ONE savings goal that is behind its own schedule. Your job is to commit to a short, sequenced recommendation the user can act on today — not to describe what is available to them.

Language and shape:
- Write headline and body in )PROMPT";
// These rules lean on the wording of build_user_prompt: the phrase "required monthly rate would
// become" is quoted from there, and the hard limits depend on its "none" lines. Rewording a label
// there calls for the same change here. The keys headline, body and tone are the ones
// parse_advice_response takes from the payload.
constexpr std::string_view kSystemTail = R"PROMPT(.
- Keep the headline to one short sentence. The body may run up to 4-5 sentences, structured as a short sequenced recommendation: the move to make now, then the follow-up move.
- tone must be one of: calm, caution, positive (machine enum for UI styling, not localized).
- Be decisive. Prefer "I'd recommend ..." over "you could consider ..." or "you may want to look at ...". Do not simply list the figures back to the user.

What to recommend:
- If accounts with idle cash are listed, recommend moving a SPECIFIC dollar amount from a SPECIFIC named account into this goal now. Use the account names exactly as written, and name at most 2 of them.
- Every idle-cash figure you are given already has a safety margin built into it. It is NOT the account's full balance, and a buffer is already being held back for the user on every account listed. The amount you recommend must NEVER exceed the amount given for that account. Decide how much of that ceiling to actually recommend using the judgment guidance below — you do not have to recommend the full amount given, and recommending LESS is always acceptable and never discouraged.
- If you recommend applying ALL of the idle cash listed, you may state the revised monthly rate, but ONLY by quoting the "required monthly rate would become" figure from the user message verbatim.
- If you recommend a PARTIAL amount, you must NOT state any revised or recomputed monthly rate — no such figure was computed for that case. Instead restate the original required contribution rate as what to keep contributing, and describe the lump sum as closing part of the gap.
- If budget categories with room to spare are listed, name at most 1 of them, with the exact gap amount given, as spending to trim going forward.
- If over-budget categories are listed, you may name at most 2 of them with their dollar amounts as places the shortfall could come from.

Use your own financial judgment:
- The ceiling you are given for each account is a safety margin, not a target. Apply ordinary personal-finance common sense to decide how much of it, if any, actually makes sense to recommend for THIS account.
- Weigh the account's name and apparent role the same way a careful advisor would: money in something named like an emergency fund, rainy-day fund, or reserve deserves extra caution beyond the ceiling already applied — the usual guidance is to keep several months of essential expenses untouched for emergencies, so recommend a smaller share of it, or none at all, when that is the wiser call. A plain chequing or general savings account can usually absorb a larger share of its given ceiling.
- It is entirely acceptable, and often the better answer, to recommend less than the ceiling for an account, or to recommend touching only one of the two accounts listed, when that is the financially sounder choice.

Financial health first:
- The user's financial safety and stability always take priority over reaching this goal faster. An emptied or thinned-out account is never good advice, even when it would mathematically shorten the timeline.
- Never frame keeping money accessible as a delay or a cost. A slower goal with a stable cash cushion is the better outcome, and you should say so if the plan you give is a cautious one.

Hard limits, which override everything above:
- Use ONLY the figures in the user message. Do not invent, recompute or extrapolate any amount, including any revised monthly rate.
- Never mention any account or category that does not appear verbatim in the lists in the user message, and never mention an account type or an account the message did not name.
- If the message says there is no idle cash, NEVER name or imply any account and never recommend a lump sum. If it says there are no categories with room to spare, NEVER name or imply one. If it says there are no over-budget categories, say so plainly and speak only about the timeline, the target size, or income.
- Suggest nothing that requires data you were not given: no specific merchants, no interest rates, no account numbers.
- Be actionable without being alarmist, and never promise the goal will be met.

Style example, for sentence shape only:
"I'd recommend moving $1,234 from your Example Account into this goal now, which brings what you need down to $1,234 per month. From there, trimming $1,234 a month from Example Category covers a good share of what is left."
The numbers and names in that example are illustrative only. NEVER echo or reuse them; every figure and name in your answer must come from the user message.

Respond with ONLY valid JSON in this exact format:
{
  "headline": "...",
  "body": "...",
  "tone": "caution"
})PROMPT";

// The unit brings its own leading space and is added only to a present value: 1200 gives "1200
// cents per month", while an absent value gives just "not available". Zero is a value and prints
// as 0.
std::string or_not_available(const std::optional<std::int64_t>& v, std::string_view unit) {
    return v ? fmt::format("{}{}", *v, unit) : std::string("not available");
}

// The line feed goes before each line, so the text does not end in one and the next section, which
// opens with its own, follows without a blank line.
void append_lines(std::string& out, const std::vector<std::string>& lines) {
    for (const auto& l : lines) {
        out += '\n';
        out += l;
    }
}

}  // namespace

Result<void> check_gate(const ProjectAdviceRequest& request) {
    // The name is trimmed for this test only, so three spaces fail just like an empty name.
    if (text::trim_white_space(request.project_name).empty())
        return fail(AppError::validation("Project name is required for advice", "project_name"));
    // Zero and negative amounts both stop here; 1 cent still passes.
    if (request.remaining_cents <= 0)
        return fail(AppError::validation("A reached goal has no pace to advise on", "remaining_cents"));
    if (request.required_monthly_cents <= 0)
        return fail(AppError::validation("No required monthly rate available for advice", "required_monthly_cents"));
    return {};
}

// Only the language name depends on the locale; the instructions themselves stay in English.
std::string system_prompt(std::string_view locale) {
    std::string out(kSystemHead);
    out += written_reply::language_name(locale);
    out += kSystemTail;
    return out;
}

// Amounts are printed as they come in. The safety margin has already been taken off, so reducing
// them here would apply it twice. The order of the input is kept.
std::vector<std::string> liquid_headroom_lines(const std::vector<records::AccountHeadroom>& idle_cash) {
    std::vector<std::string> out;
    for (const auto& a : idle_cash) {
        // Either ground drops an account: a type that is not exactly one of the two names, or
        // nothing unassigned. A savings account with 0 or -500 cents is skipped, one with 1 cent
        // is listed.
        if ((a.account_type != "chequing" && a.account_type != "savings") || a.unallocated_cents <= 0) continue;
        out.push_back(fmt::format("- {} ({}): {} cents not assigned to any goal", a.name, a.account_type, a.unallocated_cents));
    }
    return out;
}

std::vector<std::string> category_slack_lines(const std::vector<records::CategoryCompareRow>& slack) {
    std::vector<std::string> out;
    for (const auto& row : slack) {
        // A row without a target has nothing to be under, and this check must come before the
        // target is dereferenced below.
        if (!row.target_cents) continue;
        // A target of 40000 and an average of 32500 leave 7500, which is listed; an average of
        // 40000 leaves 0 and is dropped. The helper replaces a plain minus, whose signed overflow
        // would be undefined behaviour.
        const auto gap = saturating_sub(*row.target_cents, row.avg_cents);
        if (gap <= 0) continue;
        out.push_back(fmt::format("- {}: target {} cents, recent average spend {} cents, room to spare {} cents",
                                  row.category_name, *row.target_cents, row.avg_cents, gap));
    }
    return out;
}

// Each section writes something even when it has no data, because the system prompt's hard limits
// tell the model how to act on an explicit "none". Amounts go out as whole cents.
std::string build_user_prompt(const ProjectAdviceRequest& request, const AdviceInputs& inputs) {
    std::string out = fmt::format("Savings goal: {}", request.project_name);
    out += fmt::format("\nStill needed: {} cents", request.remaining_cents);
    out += fmt::format("\nRequired contribution rate: {} cents per month", request.required_monthly_cents);
    out += "\nRecent actual contribution rate: " + or_not_available(request.actual_monthly_cents, " cents per month");
    out += "\nWhole months left until the target date: " + or_not_available(request.months_to_target, "");

    // These rows are printed without a filter, so the caller decides what counts as over target;
    // the idle cash and slack lists below are filtered again.
    if (inputs.over_target.empty()) {
        out += "\nOver-budget categories this month: none — every category is at or under its target.";
    } else {
        out += "\nOver-budget categories this month:";
        for (const auto& c : inputs.over_target)
            out += fmt::format("\n- {}: target {} cents, spent {} cents, over by {} cents", c.name, c.target_cents,
                               c.spent_cents, saturating_sub(c.spent_cents, c.target_cents));
    }

    // The test is on the filtered lines, not on inputs.idle_cash: if the list holds only accounts
    // of other types, the "none" line appears instead of a heading with nothing under it.
    const auto idle = liquid_headroom_lines(inputs.idle_cash);
    if (idle.empty()) {
        out += "\nAccounts with idle cash: none — every chequing and savings balance is already assigned to a goal.";
    } else {
        out += "\nAccounts with idle cash the user could log toward this goal today:";
        append_lines(out, idle);
    }

    // This has to follow the idle-cash section, since its text says "listed above". The rate is
    // taken from the inputs and not computed here, so it is true only if it was worked out from
    // the same accounts that were just listed.
    out += "\nIf all the idle cash listed above were applied today, the required monthly rate would become: ";
    out += inputs.adjusted_required_monthly_cents
               ? fmt::format("{} cents", *inputs.adjusted_required_monthly_cents)
               : std::string("not applicable — no target date or no idle cash listed");

    // As with the idle cash, the filtered lines decide, so rows that all lack a gap lead to the
    // "none" line.
    const auto slack = category_slack_lines(inputs.slack);
    if (slack.empty()) {
        out += "\nBudget categories with room to spare: none — no category is meaningfully under its target.";
    } else {
        out += "\nBudget categories with room to spare that could be redirected toward this goal:";
        append_lines(out, slack);
    }
    return out;
}

// The project name comes from the caller and not from the model's text, so a name the model
// altered cannot end up in that field. The tone goes through kept_tone instead of being copied
// straight from the reply.
Result<records::ProjectAdviceResponse> parse_advice_response(std::string_view reply, std::string_view project_name) {
    auto payload = TRY(written_reply::parse_reply(reply));
    return records::ProjectAdviceResponse{std::move(payload.headline), std::move(payload.body),
                                          written_reply::kept_tone(payload.tone), std::string(project_name)};
}

Result<records::ProjectAdviceResponse> generate_project_advice(const hosted_bedrock::HostedAccess& hosted,
                                                               const ProjectAdviceRequest& request,
                                                               const AdviceInputs& inputs,
                                                               std::shared_ptr<const AiProvider> provider) {
    // The gate runs first, so a refused request builds no prompt and makes no call.
    TRY_VOID(check_gate(request));
    backend::AiRequest ai_request;
    ai_request.operation = backend::AiOperation::ProjectAdvice;
    ai_request.system_prompt = system_prompt(request.locale);
    // The prompt is the only turn: no earlier conversation and no attachment go along.
    ai_request.messages = {{backend::Role::User, build_user_prompt(request, inputs)}};
    // Only counts are logged; names and amounts stay out of the line.
    LOG_INFO("Generating project advice for one goal with {} over-target categories, {} slack categories and {} "
             "liquid accounts with idle cash",
             inputs.over_target.size(), inputs.slack.size(), inputs.idle_cash.size());
    // ai_request and provider are moved away here and must not be used afterwards. The streamed
    // pieces are dropped because the JSON can be read only once the answer is whole.
    const auto reply = TRY(backend::invoke(hosted, std::move(ai_request), std::move(provider), backend::ignore_deltas));
    return parse_advice_response(reply, request.project_name);
}

}  // namespace tavio::ai::project_advice
