/*
 * Writes the savings project records as JSON objects and builds the audit text of a picture.
 * Nested records and lists are converted by the library, which calls the matching to_json for each
 * element, so a response is put together from the smaller functions here. Optional values go
 * through or_null and keep their key. Amounts are copied as given: no sum, remainder or status is
 * worked out at this point.
 */
#include "records/project.hpp"

#include <nlohmann/json.hpp>

#include "db/audit.hpp"
#include "records/or_null.hpp"

namespace tavio::records {

// The audit text of a project comes from this form too, so a renamed, added or moved key changes
// what new audit rows hold as well as what the interface receives.
void to_json(nlohmann::ordered_json& j, const Project& v) {
    j = nlohmann::ordered_json{{"id", v.id},
                               {"name", v.name},
                               {"target_cents", v.target_cents},
                               {"target_date", or_null(v.target_date)},
                               {"priority", v.priority},
                               {"icon", or_null(v.icon)},
                               {"color", or_null(v.color)},
                               {"archived_at", or_null(v.archived_at)},
                               {"created_at", v.created_at},
                               {"updated_at", v.updated_at}};
}

// As with a project, key names and their order here also shape the audit text.
void to_json(nlohmann::ordered_json& j, const ProjectContribution& v) {
    j = nlohmann::ordered_json{{"id", v.id},
                               {"project_id", v.project_id},
                               {"account_id", v.account_id},
                               {"amount_cents", v.amount_cents},
                               {"source", v.source},
                               {"date", v.date},
                               {"created_at", v.created_at}};
}

void to_json(nlohmann::ordered_json& j, const ProjectSavedTotal& v) {
    j = nlohmann::ordered_json{{"project_id", v.project_id}, {"saved_cents", v.saved_cents}};
}

void to_json(nlohmann::ordered_json& j, const SavingsProjectsSummary& v) {
    j = nlohmann::ordered_json{{"active_project_count", v.active_project_count},
                               {"total_saved_cents", v.total_saved_cents},
                               {"total_target_cents", v.total_target_cents}};
}

// target_date and months_to_target become null independently of each other; nothing here ties one
// to the other.
void to_json(nlohmann::ordered_json& j, const ProjectAllocationSuggestion& v) {
    j = nlohmann::ordered_json{{"project_id", v.project_id},
                               {"project_name", v.project_name},
                               {"suggested_cents", v.suggested_cents},
                               {"remaining_cents", v.remaining_cents},
                               {"target_cents", v.target_cents},
                               {"saved_cents", v.saved_cents},
                               {"target_date", or_null(v.target_date)},
                               {"months_to_target", or_null(v.months_to_target)},
                               {"priority_rank", v.priority_rank},
                               {"weight", v.weight}};
}

// The two outcomes give objects of different shape, so a reader must look at settled_by before it
// reads the other keys. The enum is written as a word by hand, since the library would otherwise
// store its number.
void to_json(nlohmann::ordered_json& j, const SuggestionSettlement& v) {
    // A skip ends here with two keys, for example {"settled_by":"skip","settled_month":"2025-03"}.
    // The confirm-only fields are left out even if they hold something, so their defaults cannot
    // pass for a confirmed total of 0.
    if (v.settled_by == SuggestionSettlement::By::Skip) {
        j = nlohmann::ordered_json{{"settled_by", "skip"}, {"settled_month", v.settled_month}};
        return;
    }
    j = nlohmann::ordered_json{{"settled_by", "confirm"},
                               {"settled_date", v.settled_date},
                               {"settled_month", v.settled_month},
                               {"confirmed_total_cents", v.confirmed_total_cents},
                               {"confirmed_project_count", v.confirmed_project_count}};
}

// An empty suggestions list is written as [], while a missing settlement is null. When there is a
// settlement, or_null converts it through the overload above, so it appears nested in its skip or
// confirm shape.
void to_json(nlohmann::ordered_json& j, const SuggestedAllocationResponse& v) {
    j = nlohmann::ordered_json{{"suggestions", v.suggestions},
                               {"available_surplus_cents", v.available_surplus_cents},
                               {"remaining_surplus_cents", v.remaining_surplus_cents},
                               {"current_month", v.current_month},
                               {"next_suggestion_date", v.next_suggestion_date},
                               {"settlement", or_null(v.settlement)}};
}

// Null and zero stay distinct: an actual_monthly_cents holding 0 is written as 0, and only an
// absent one as null.
void to_json(nlohmann::ordered_json& j, const ProjectPace& v) {
    j = nlohmann::ordered_json{{"project_id", v.project_id},
                               {"required_monthly_cents", or_null(v.required_monthly_cents)},
                               {"actual_monthly_cents", or_null(v.actual_monthly_cents)},
                               {"status", v.status}};
}

void to_json(nlohmann::ordered_json& j, const AccountEarmarkSegment& v) {
    j = nlohmann::ordered_json{
        {"project_id", v.project_id}, {"project_name", v.project_name}, {"earmarked_cents", v.earmarked_cents}};
}

// unallocated_cents keeps its sign, so -2500 goes out as -2500 and is not raised to zero.
void to_json(nlohmann::ordered_json& j, const AccountEarmarkBreakdown& v) {
    j = nlohmann::ordered_json{{"account_id", v.account_id},
                               {"balance_cents", v.balance_cents},
                               {"earmarked_cents", v.earmarked_cents},
                               {"unallocated_cents", v.unallocated_cents},
                               {"segments", v.segments}};
}

// ProjectImage builds on this form, so a key added here appears in both answers.
void to_json(nlohmann::ordered_json& j, const ProjectImageMeta& v) {
    j = nlohmann::ordered_json{{"project_id", v.project_id},
                               {"mime_type", v.mime_type},
                               {"original_filename", v.original_filename},
                               {"byte_size", v.byte_size},
                               {"uploaded_at", v.uploaded_at}};
}

void to_json(nlohmann::ordered_json& j, const ProjectImage& v) {
    // This call has to come first: it assigns a whole new object to j and would wipe out a key set
    // earlier. The metadata keys thus lie at the top level, not under "meta", with image_base64
    // last.
    to_json(j, v.meta);
    j["image_base64"] = v.image_base64;
}

void to_json(nlohmann::ordered_json& j, const ProjectThumbnail& v) {
    j = nlohmann::ordered_json{
        {"project_id", v.project_id}, {"mime_type", v.mime_type}, {"image_base64", v.image_base64}};
}

// ordered_json does not sort, so the alphabetical order comes from the order of this list, and a
// new key has to be put in at its sorted place. The to_json of the same record cannot be reused,
// as it starts with project_id and puts mime_type before byte_size.
std::string image_audit_text(const ProjectImageMeta& v) {
    return db::audit::record_json(nlohmann::ordered_json{{"byte_size", v.byte_size},
                                                         {"mime_type", v.mime_type},
                                                         {"original_filename", v.original_filename},
                                                         {"uploaded_at", v.uploaded_at}});
}

}  // namespace tavio::records
