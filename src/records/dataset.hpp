// The records of datasets (the user's profiles): the registry entry and what the dataset
// commands and the `dataset:switched` event answer. Field order is the JSON key order.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

namespace tavio::records {

enum class DatasetKind { Local, CloudLinked };

// "local" or "cloud-linked".
std::string_view kind_name(DatasetKind kind);

// One registry entry. Field order is the key order of the file and of every command answer.
struct Dataset {
    std::string id;
    std::string label;
    DatasetKind kind = DatasetKind::Local;
    std::optional<std::string> cognito_sub;  // cloud-linked: the account's subject
    std::optional<std::string> linked_from;  // cloud-linked made from a local dataset: its id
    bool is_default = false;
    std::string created_at;  // RFC 3339, UTC, "+00:00"

    bool operator==(const Dataset&) const = default;
};

// The payload of `dataset:switched`.
struct DatasetSwitchedPayload {
    std::string dataset_id;
    DatasetKind kind = DatasetKind::Local;
    bool operator==(const DatasetSwitchedPayload&) const = default;
};

struct ActiveProfile {
    std::string dataset_id;
    DatasetKind kind = DatasetKind::Local;
    std::string label;
    bool is_signed_in = false;
    bool operator==(const ActiveProfile&) const = default;
};

struct PickerGateStatus {
    bool needs_picker = true;
    bool operator==(const PickerGateStatus&) const = default;
};

void to_json(nlohmann::ordered_json& j, DatasetKind kind);
void to_json(nlohmann::ordered_json& j, const Dataset& d);
void to_json(nlohmann::ordered_json& j, const DatasetSwitchedPayload& p);
void to_json(nlohmann::ordered_json& j, const ActiveProfile& p);
void to_json(nlohmann::ordered_json& j, const PickerGateStatus& p);

}  // namespace tavio::records
