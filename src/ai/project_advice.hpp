// The advice on one savings project that is behind its own schedule: the gate, both prompts, the
// AI request and the reading of the reply. The command gathers the household figures first
// (services::project_advice); nothing here reads the database or keeps anything.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ai/hosted_client.hpp"
#include "base/error.hpp"
#include "records/ai_insight.hpp"
#include "records/budget.hpp"
#include "records/project.hpp"
#include "records/spending_trends.hpp"

namespace tavio::ai {
struct AiProvider;
}

namespace tavio::ai::project_advice {

// The interface's figures for the project; the name is used as given (not trimmed).
struct ProjectAdviceRequest {
    std::string project_name;
    std::int64_t remaining_cents = 0;
    std::int64_t required_monthly_cents = 0;
    std::optional<std::int64_t> actual_monthly_cents;
    std::optional<std::int64_t> months_to_target;
    std::string locale;
};

// What only the database knows, already gathered: the idle cash already halved.
struct AdviceInputs {
    std::vector<records::BudgetCategoryStatus> over_target;
    std::vector<records::CategoryCompareRow> slack;
    std::vector<records::AccountHeadroom> idle_cash;
    std::optional<std::int64_t> adjusted_required_monthly_cents;
};

// Validation errors, first match: a blank name ("Project name is required for advice",
// project_name), nothing remaining ("A reached goal has no pace to advise on", remaining_cents),
// no required rate ("No required monthly rate available for advice", required_monthly_cents).
Result<void> check_gate(const ProjectAdviceRequest& request);

// The system prompt, asking for French for exactly "fr" and English otherwise.
std::string system_prompt(std::string_view locale);

// "- {name} ({type}): {n} cents not assigned to any goal" for the chequing and savings accounts
// with more than 0.
std::vector<std::string> liquid_headroom_lines(const std::vector<records::AccountHeadroom>& idle_cash);
// "- {name}: target {t} cents, recent average spend {a} cents, room to spare {t-a} cents" for the
// rows with a target above their average.
std::vector<std::string> category_slack_lines(const std::vector<records::CategoryCompareRow>& slack);

// The user prompt: the goal's figures, then the over-budget categories, the idle cash, the
// adjusted rate and the categories with room, each list with its "none" line when empty.
std::string build_user_prompt(const ProjectAdviceRequest& request, const AdviceInputs& inputs);

// The model's answer read strictly; the response echoes `project_name`.
Result<records::ProjectAdviceResponse> parse_advice_response(std::string_view reply, std::string_view project_name);

// The gate, both prompts, the log line, one request through the request path (nothing streamed)
// and the reading of the answer. `provider` is the request's own copy; no lock is held.
Result<records::ProjectAdviceResponse> generate_project_advice(const hosted_bedrock::HostedAccess& hosted,
                                                               const ProjectAdviceRequest& request,
                                                               const AdviceInputs& inputs,
                                                               std::shared_ptr<const AiProvider> provider);

}  // namespace tavio::ai::project_advice
