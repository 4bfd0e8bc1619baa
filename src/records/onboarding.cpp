/*
 * Writes the onboarding and database status as JSON objects; each inner pair starting with a
 * string becomes one key, in the order listed.
 */
#include "records/onboarding.hpp"

#include <nlohmann/json.hpp>

namespace tavio::records {

void to_json(nlohmann::ordered_json& j, const OnboardingStatus& s) {
    j = nlohmann::ordered_json{{"needs_onboarding", s.needs_onboarding}, {"setup_incomplete", s.setup_incomplete}};
}

void to_json(nlohmann::ordered_json& j, const DbStatus& s) {
    j = nlohmann::ordered_json{{"db_path", s.db_path},
                               {"wal_mode", s.wal_mode},
                               {"schema_version", s.schema_version},
                               {"migrations_applied", s.migrations_applied}};
}

}  // namespace tavio::records
