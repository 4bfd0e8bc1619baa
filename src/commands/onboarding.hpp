// Onboarding status and the database status diagnostic of the open dataset.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "commands/registry.hpp"

namespace tavio::commands {

struct OnboardingStatus {
    bool needs_onboarding = false;
    bool setup_incomplete = false;
};
void to_json(nlohmann::ordered_json& j, const OnboardingStatus& s);

struct DbStatus {
    std::string db_path;
    bool wal_mode = false;
    std::int64_t schema_version = 0;
    std::int64_t migrations_applied = 0;
};
void to_json(nlohmann::ordered_json& j, const DbStatus& s);

Result<DbStatus> get_db_status(App& app);
Result<OnboardingStatus> check_onboarding_status(App& app);
Result<void> complete_onboarding(App& app);

void register_onboarding_commands(Registry& r);

}  // namespace tavio::commands
