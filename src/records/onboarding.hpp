// Whether the open dataset still needs the onboarding wizard, and the database status diagnostic
// (field order is the JSON order).
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace tavio::records {

struct OnboardingStatus {
    bool needs_onboarding = false;
    bool setup_incomplete = false;
    bool operator==(const OnboardingStatus&) const = default;
};

struct DbStatus {
    std::string db_path;
    bool wal_mode = false;
    std::int64_t schema_version = 0;
    std::int64_t migrations_applied = 0;  // rows of schema_version
    bool operator==(const DbStatus&) const = default;
};

void to_json(nlohmann::ordered_json& j, const OnboardingStatus& s);
void to_json(nlohmann::ordered_json& j, const DbStatus& s);

}  // namespace tavio::records
