// Savings project records as the interface receives them (field order is the JSON order):
// projects, contributions and totals, the suggested allocation with its settlement, pace, account
// earmarks and pictures. The compact JSON text of a project or a contribution is also what its
// audit rows hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tavio::records {

// ---------------------------------------------------------------- projects

struct Project {
    std::int64_t id = 0;
    std::string name;
    std::int64_t target_cents = 0;
    std::optional<std::string> target_date;  // "YYYY-MM-DD" by convention, stored as received
    std::int32_t priority = 0;               // lower first; ties by id
    std::optional<std::string> icon;
    std::optional<std::string> color;
    std::optional<std::string> archived_at;  // null while active
    std::string created_at;
    std::string updated_at;
    bool operator==(const Project&) const = default;
};

// The values of a create or an update as received.
struct CreateProjectInput {
    std::string name;
    std::int64_t target_cents = 0;
    std::optional<std::string> target_date;
    std::optional<std::string> icon;
    std::optional<std::string> color;
    std::optional<std::int32_t> priority;
};

// ---------------------------------------------------------------- contributions and totals

struct ProjectContribution {
    std::int64_t id = 0;
    std::int64_t project_id = 0;
    std::int64_t account_id = 0;
    std::int64_t amount_cents = 0;
    std::string source;  // "manual" or "suggested"
    std::string date;
    std::string created_at;
    bool operator==(const ProjectContribution&) const = default;
};

struct CreateProjectContributionInput {
    std::int64_t project_id = 0;
    std::int64_t account_id = 0;
    std::int64_t amount_cents = 0;
    std::string source;
    std::string date;
};

struct ProjectSavedTotal {
    std::int64_t project_id = 0;
    std::int64_t saved_cents = 0;
    bool operator==(const ProjectSavedTotal&) const = default;
};

struct SavingsProjectsSummary {
    std::int64_t active_project_count = 0;
    std::int64_t total_saved_cents = 0;
    std::int64_t total_target_cents = 0;
    bool operator==(const SavingsProjectsSummary&) const = default;
};

// ---------------------------------------------------------------- suggested allocation

// One active project with its saved total, as the allocation reads it (no JSON form).
struct AllocationProject {
    std::int64_t id = 0;
    std::string name;
    std::int32_t priority = 0;
    std::int64_t target_cents = 0;
    std::optional<std::string> target_date;
    std::int64_t saved_cents = 0;
    bool operator==(const AllocationProject&) const = default;
};

struct ProjectAllocationSuggestion {
    std::int64_t project_id = 0;
    std::string project_name;
    std::int64_t suggested_cents = 0;
    std::int64_t remaining_cents = 0;
    std::int64_t target_cents = 0;
    std::int64_t saved_cents = 0;
    std::optional<std::string> target_date;
    std::optional<std::int64_t> months_to_target;
    std::int32_t priority_rank = 0;
    std::int64_t weight = 0;
    bool operator==(const ProjectAllocationSuggestion&) const = default;
};

// The month's "suggested" contributions in one figure (no JSON form).
struct ConfirmedSuggestion {
    std::string latest_date;  // as stored
    std::int64_t total_cents = 0;
    std::int64_t project_count = 0;
    bool operator==(const ConfirmedSuggestion&) const = default;
};

// How the month's suggestion was settled. JSON: `settled_by` first, then "confirm"'s
// `settled_date`, `settled_month`, `confirmed_total_cents`, `confirmed_project_count`, or "skip"'s
// `settled_month`.
struct SuggestionSettlement {
    enum class By { Confirm, Skip };
    By settled_by = By::Confirm;
    std::string settled_month;  // "YYYY-MM"
    // Confirm only:
    std::string settled_date;
    std::int64_t confirmed_total_cents = 0;
    std::int64_t confirmed_project_count = 0;
    bool operator==(const SuggestionSettlement&) const = default;
};

struct SuggestedAllocationResponse {
    std::vector<ProjectAllocationSuggestion> suggestions;
    std::int64_t available_surplus_cents = 0;
    std::int64_t remaining_surplus_cents = 0;
    std::string current_month;         // "YYYY-MM"
    std::string next_suggestion_date;  // "YYYY-MM-DD"
    std::optional<SuggestionSettlement> settlement;
    bool operator==(const SuggestedAllocationResponse&) const = default;
};

// One confirmed row of the split.
struct ProjectAllocationInput {
    std::int64_t project_id = 0;
    std::int64_t account_id = 0;
    std::int64_t amount_cents = 0;
    std::string date;
    bool operator==(const ProjectAllocationInput&) const = default;
};

// ---------------------------------------------------------------- pace

// One active project with its saved and recent totals (no JSON form).
struct ProjectPaceRow {
    std::int64_t id = 0;
    std::int64_t target_cents = 0;
    std::optional<std::string> target_date;
    std::string created_at;
    std::int64_t saved_cents = 0;
    std::int64_t recent_cents = 0;  // dated on or after the window start
    bool operator==(const ProjectPaceRow&) const = default;
};

struct ProjectPace {
    std::int64_t project_id = 0;
    std::optional<std::int64_t> required_monthly_cents;
    std::optional<std::int64_t> actual_monthly_cents;
    std::string status;  // "good", "neutral", "caution" or "over"
    bool operator==(const ProjectPace&) const = default;
};

// ---------------------------------------------------------------- account earmarks

struct AccountEarmarkSegment {
    std::int64_t project_id = 0;
    std::string project_name;
    std::int64_t earmarked_cents = 0;
    bool operator==(const AccountEarmarkSegment&) const = default;
};

struct AccountEarmarkBreakdown {
    std::int64_t account_id = 0;
    std::int64_t balance_cents = 0;
    std::int64_t earmarked_cents = 0;
    std::int64_t unallocated_cents = 0;  // negative when the earmarks exceed the balance
    std::vector<AccountEarmarkSegment> segments;
    bool operator==(const AccountEarmarkBreakdown&) const = default;
};

// A chequing or savings account's money not yet earmarked (no JSON form).
struct AccountHeadroom {
    std::int64_t id = 0;
    std::string name;
    std::string account_type;
    std::int64_t unallocated_cents = 0;
    bool operator==(const AccountHeadroom&) const = default;
};

// ---------------------------------------------------------------- pictures

struct ProjectImageMeta {
    std::int64_t project_id = 0;
    std::string mime_type;
    std::string original_filename;
    std::int64_t byte_size = 0;
    std::string uploaded_at;
    bool operator==(const ProjectImageMeta&) const = default;
};

// The metadata and the whole picture in standard Base64.
struct ProjectImage {
    ProjectImageMeta meta;
    std::string image_base64;
    bool operator==(const ProjectImage&) const = default;
};

struct ProjectThumbnail {
    std::int64_t project_id = 0;
    std::string mime_type;
    std::string image_base64;
    bool operator==(const ProjectThumbnail&) const = default;
};

void to_json(nlohmann::ordered_json& j, const Project& v);
void to_json(nlohmann::ordered_json& j, const ProjectContribution& v);
void to_json(nlohmann::ordered_json& j, const ProjectSavedTotal& v);
void to_json(nlohmann::ordered_json& j, const SavingsProjectsSummary& v);
void to_json(nlohmann::ordered_json& j, const ProjectAllocationSuggestion& v);
void to_json(nlohmann::ordered_json& j, const SuggestionSettlement& v);
void to_json(nlohmann::ordered_json& j, const SuggestedAllocationResponse& v);
void to_json(nlohmann::ordered_json& j, const ProjectPace& v);
void to_json(nlohmann::ordered_json& j, const AccountEarmarkSegment& v);
void to_json(nlohmann::ordered_json& j, const AccountEarmarkBreakdown& v);
void to_json(nlohmann::ordered_json& j, const ProjectImageMeta& v);
void to_json(nlohmann::ordered_json& j, const ProjectImage& v);
void to_json(nlohmann::ordered_json& j, const ProjectThumbnail& v);

// The audit text of a picture: compact JSON with the keys in alphabetical order (byte_size,
// mime_type, original_filename, uploaded_at); neither the project id nor the bytes.
std::string image_audit_text(const ProjectImageMeta& v);

}  // namespace tavio::records
