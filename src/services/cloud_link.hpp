// The cloud link: the signed-in account's cloud profile, found, created or made from a local
// profile (Migrate), then opened.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "services/auth.hpp"

namespace tavio {
class App;
}

namespace tavio::services::cloud_link {

// Login: the account's most recent cloud profile, or a new empty one labelled with its e-mail.
// Migrate: a new cloud profile made from the open local profile `source_dataset_id` (a TRUNCATE
// checkpoint, then SQLite's online backup under the database lock, and its AI credentials); the
// local profile is left as it was. Then the profile is opened (`dataset:switched` when it was not
// the open one), the AI state rebuilt and the launch picker passed.
// Errors: the unreadable-session error (no usable subject or e-mail), "Unknown dataset: {}",
// "The profile you started migrating is no longer open. Please try again." and those of the
// registry, the copy and the selection, unchanged. Undoes nothing itself.
Result<void> resolve_intent(App& app, const auth::LoginIntent& intent, std::string_view id_token);

// Under the database lock: `source_dataset_id` must be the open dataset (else the validation error
// above on `source_dataset_id`); its write-ahead log is checkpointed (TRUNCATE). Answers the path
// of its database file.
Result<std::filesystem::path> checkpoint_active_source(App& app, const std::filesystem::path& root,
                                                       std::string_view source_dataset_id);

}  // namespace tavio::services::cloud_link
