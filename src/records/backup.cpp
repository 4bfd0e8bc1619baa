/*
 * Writes the backup answer as a JSON object with a single path key.
 */
#include "records/backup.hpp"

#include <nlohmann/json.hpp>

namespace tavio::records {

void to_json(nlohmann::ordered_json& j, const BackupResult& r) { j = nlohmann::ordered_json{{"path", r.path}}; }

}  // namespace tavio::records
