/*
 * Writes the dataset records as JSON, key by key: ordered_json appends each new key at the end, so
 * the assignment order is the key order.
 */
#include "records/dataset.hpp"
#include "records/or_null.hpp"

#include <nlohmann/json.hpp>

namespace tavio::records {

using nlohmann::ordered_json;

// Whatever is not Local comes out as "cloud-linked", so a third enumerator would need its own case
// here.
std::string_view kind_name(DatasetKind kind) { return kind == DatasetKind::Local ? "local" : "cloud-linked"; }

// Without this overload nlohmann would write the enum as its number.
void to_json(ordered_json& j, DatasetKind kind) { j = std::string(kind_name(kind)); }

void to_json(ordered_json& j, const Dataset& d) {
    // Starting from an empty object drops keys j already held, which would otherwise stay in their
    // old places.
    j = ordered_json::object();
    j["id"] = d.id;
    j["label"] = d.label;
    j["kind"] = std::string(kind_name(d.kind));
    j["cognito_sub"] = or_null(d.cognito_sub);
    j["linked_from"] = or_null(d.linked_from);
    j["is_default"] = d.is_default;
    j["created_at"] = d.created_at;
}

void to_json(ordered_json& j, const DatasetSwitchedPayload& p) {
    j = ordered_json::object();
    j["dataset_id"] = p.dataset_id;
    j["kind"] = std::string(kind_name(p.kind));
}

void to_json(ordered_json& j, const ActiveProfile& p) {
    j = ordered_json::object();
    j["dataset_id"] = p.dataset_id;
    j["kind"] = std::string(kind_name(p.kind));
    j["label"] = p.label;
    j["is_signed_in"] = p.is_signed_in;
}

void to_json(ordered_json& j, const PickerGateStatus& p) {
    j = ordered_json::object();
    j["needs_picker"] = p.needs_picker;
}

}  // namespace tavio::records
