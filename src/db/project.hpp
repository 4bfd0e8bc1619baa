// The savings-project store: projects, their contributions and totals, the reads of the suggested
// allocation, pace, account earmarks and advice, and project pictures with their thumbnails.
//
// Every function takes the open connection (the caller holds the database lock) and writes no
// audit row: the commands do. Projects are never deleted here; archiving is one way. A
// contribution earmarks money held in an account and moves no balance. Amounts are at most
// 99,999,999,999,999 cents (12 integer digits).
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "base/error.hpp"
#include "base/money.hpp"
#include "records/project.hpp"

namespace tavio::db::project {

using records::CreateProjectContributionInput;
using records::CreateProjectInput;
using records::Project;
using records::ProjectContribution;

// The setting that remembers the month ("YYYY-MM") whose suggestion was skipped; "" for none.
inline constexpr std::string_view kSkippedMonthKey = "projects_suggestion_skipped_month";

// ---------------------------------------------------------------- projects

// Any project, archived ones too. Errors: the database error "Query returned no rows" when there
// is no such row; a stored priority outside 32 bits fails the read.
Result<Project> get_project_by_id(Connection& conn, std::int64_t id);
// The active projects by priority, then id.
Result<std::vector<Project>> get_active_projects(Connection& conn);

// `name` is already trimmed. Refusals (validation): "Project name is required" (name) when it is
// empty; "Target amount must be greater than zero" (target_cents) at 0 or less; "Target amount is
// too large" (target_cents) above money::kMaxCents.
Result<void> validate_project_fields(std::string_view name, std::int64_t target_cents);

// Checks, then inserts with the name trimmed (target date, icon and colour stored as received).
// Without a priority the project goes after the largest active priority (0 when none is active);
// when that does not fit 32 bits the read fails with the out-of-range error and nothing is written.
Result<Project> insert_project(Connection& conn, const CreateProjectInput& input);
// Reads the project first (no row: "Query returned no rows", before any check), checks, then
// replaces all six values (a null priority is 0; null clears date, icon and colour) and moves
// updated_at. An archived project is updated and stays archived. No row changed: the database error
// "Project not found".
Result<Project> update_project(Connection& conn, std::int64_t id, const CreateProjectInput& input);
// Sets archived_at and updated_at to now. No row: "Query returned no rows"; already archived: the
// database error "Project not found". Contributions, picture and priority stay.
Result<Project> archive_project(Connection& conn, std::int64_t id);

// A project whose priority a reorder changed, with its JSON before and after.
struct ProjectPriorityChange {
    std::int64_t id = 0;
    std::string before;
    std::string after;
    bool operator==(const ProjectPriorityChange&) const = default;
};

// The refusal of a submitted order: a validation error on `project_ids`.
AppError invalid_project_ids(std::string message);

// `ids` must hold every active project exactly once; they take priorities 0, 1, 2 ... in that
// order, in one transaction (every listed row's updated_at moves). Refusals, first failing position
// first: "At least one project is required"; "The submitted order must contain every active
// project exactly once" (length); "Project {id} appears more than once in the submitted order";
// "Project {id} is not an active project"; "The submitted order contains more projects than
// supported". Answers the projects whose priority changed, in list order.
Result<std::vector<ProjectPriorityChange>> reorder_projects(Connection& conn, std::span<const std::int64_t> ids);

// ---------------------------------------------------------------- contributions and totals

// Errors: "Query returned no rows" when there is no such row.
Result<ProjectContribution> get_contribution_by_id(Connection& conn, std::int64_t id);
// Newest date first, then highest id; the project is not looked up (archived ones are listed,
// an unknown id gives an empty list).
Result<std::vector<ProjectContribution>> get_project_contributions(Connection& conn, std::int64_t project_id);
// Checks in order (validation errors): "Contribution amount must be greater than zero" and
// "Contribution amount is too large" (amount_cents); "Contribution date is required" (date, after
// trimming Unicode white space); "Unknown contribution source: {source}" (source); "Project not
// found" (project_id; archived counts as missing); "Account not found" (account_id). Stores the
// trimmed date; the date's form and the account's balance are not looked at.
Result<ProjectContribution> insert_project_contribution(Connection& conn, const CreateProjectContributionInput& input);
// Answers the deleted row. Errors: "Query returned no rows" when there is none; the database
// error "Contribution not found" when the delete removed nothing.
Result<ProjectContribution> delete_project_contribution(Connection& conn, std::int64_t id);
// One row per active project (0 without contributions), unordered.
Result<std::vector<records::ProjectSavedTotal>> get_project_saved_totals(Connection& conn);
// Over the active projects only; a target counts once however many contributions it has.
Result<records::SavingsProjectsSummary> get_savings_projects_summary(Connection& conn);

// ---------------------------------------------------------------- suggested allocation

// The active projects with their saved totals, by priority then id.
Result<std::vector<records::AllocationProject>> get_active_allocation_projects(Connection& conn);
// The "suggested" contributions dated in `month` ("YYYY-MM"): latest date, sum and distinct
// projects; absent when there is none.
Result<std::optional<records::ConfirmedSuggestion>> get_confirmed_suggestion_for_month(Connection& conn,
                                                                                       std::string_view month);
// Drops rows of 0 cents, checks every kept row (n counts kept rows from 1; first failure wins):
// "Row {n}: amount cannot be negative" and "Row {n}: amount is too large" (amount_cents), "Row {n}:
// project {id} appears more than once in the confirmation" (project_id), "Row {n}: project not found
// (id={id})" (project_id), "Row {n}: account not found (id={id})" (account_id), "Row {n}: date must
// be an ISO 8601 YYYY-MM-DD value" (date, trimmed first); then inserts them as "suggested" in one
// transaction and answers them read back in order. Nothing is written on a refusal.
Result<std::vector<ProjectContribution>> insert_suggested_contributions(
    Connection& conn, std::span<const records::ProjectAllocationInput> rows);

// ---------------------------------------------------------------- pace, earmarks, advice

// The active projects by priority then id, with every contribution summed and those dated on or
// after `window_start` (compared as text) summed apart.
Result<std::vector<records::ProjectPaceRow>> get_active_project_pace_inputs(Connection& conn,
                                                                            std::string_view window_start);
// The account's balance split into the projects' earmarks (archived projects included), largest
// first, equal amounts by name in byte order. Errors: the validation error "Account not found"
// (account_id) when the balance cannot be read; the database error of the segment read.
Result<records::AccountEarmarkBreakdown> get_account_earmark_breakdown(Connection& conn, std::int64_t account_id);
// The distinct names of the projects (archived ones too) with at least one contribution drawn from
// the account, in byte-wise name order; empty when there is none.
Result<std::vector<std::string>> get_project_names_funded_by_account(Connection& conn, std::int64_t account_id);
// Chequing and savings accounts whose balance minus every contribution drawn from them is above
// 0, largest first, then by name.
Result<std::vector<records::AccountHeadroom>> get_liquid_account_headroom(Connection& conn);

// ---------------------------------------------------------------- pictures

inline constexpr std::int64_t kMaxThumbnailBytes = 65'536;

struct StoredThumbnail {
    Blob bytes;
    std::string mime_type;
    bool operator==(const StoredThumbnail&) const = default;
};

struct NewProjectImage {
    Blob bytes;
    std::string mime_type;
    std::string original_filename;
    std::optional<StoredThumbnail> thumbnail;
};

struct ProjectImageRow {
    records::ProjectImageMeta meta;
    Blob bytes;
};

struct ProjectThumbnailRow {
    std::int64_t project_id = 0;
    Blob bytes;
    std::string mime_type;
};

// A thumbnail may be stored when its type is "image/png" or "image/jpeg" (else the database error
// "Thumbnail mime type is not a stored image type") and it has at most 65,536 bytes (else "Thumbnail
// is larger than the stored ceiling").
Result<std::optional<StoredThumbnail>> validated_thumbnail(std::optional<StoredThumbnail> thumbnail);

// The whole picture of any project (archived ones too); absent when it has none.
Result<std::optional<ProjectImageRow>> get_project_image(Connection& conn, std::int64_t project_id);
// Stores or replaces the picture of an active project (every column, the thumbnail and the stamp
// included), without a transaction. Refusals: the validation error "Project not found"
// (project_id) for a missing or archived project; the thumbnail's errors; a violated table
// constraint under its name.
Result<records::ProjectImageMeta> upsert_project_image(Connection& conn, std::int64_t project_id,
                                                       const NewProjectImage& image);
// Sets the thumbnail of the project's picture (no picture: nothing changes), after the checks.
Result<void> set_project_thumbnail(Connection& conn, std::int64_t project_id, const StoredThumbnail& thumbnail);
// Active projects whose picture has no thumbnail, by id.
Result<std::vector<std::int64_t>> get_project_ids_needing_thumbnails(Connection& conn);
// The thumbnails of active projects, by project id.
Result<std::vector<ProjectThumbnailRow>> get_project_thumbnails(Connection& conn);
// Removes the project's picture; answers the number of rows removed.
Result<std::int64_t> delete_project_image(Connection& conn, std::int64_t project_id);

}  // namespace tavio::db::project
