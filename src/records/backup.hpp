// The answer of a backup export (field order is the JSON order).
#pragma once

#include <string>

#include <nlohmann/json_fwd.hpp>

namespace tavio::records {

// Where the backup was written, as text.
struct BackupResult {
    std::string path;
    bool operator==(const BackupResult&) const = default;
};

void to_json(nlohmann::ordered_json& j, const BackupResult& r);

}  // namespace tavio::records
