// The user profile store: one JSON document per signed-in account in `<data root>/profiles`,
// named after the account's subject (`<subject>.json`). It checks what the user entered, writes
// the document through a temporary file of its own and a rename, and reads it back defensively:
// a document of another version or another account is ignored, and one that cannot be parsed is
// set aside as `<subject>.json.corrupt`.
//
// Nothing here takes a lock or touches a dataset; the functions run on the caller's thread (the
// worker pool for the commands).
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "records/profile.hpp"

namespace tavio {
class App;
class Clock;
}

namespace tavio::profile_store {

inline constexpr std::uint32_t kSchemaVersion = 1;

// A subject names files: 1 to 128 bytes of ASCII letters, digits, '-' and '_'. Anything else:
// validation "Invalid account identifier" on "cognito_sub".
Result<void> validate_sub(std::string_view sub);

// The value trimmed of Unicode white space; absent when absent or blank.
std::optional<std::string> normalize(const std::optional<std::string>& value);

// `<data root>/profiles`, the folder of the profile documents and the avatar database. Error: the
// data root's ("Failed to resolve app data dir: ...").
Result<std::filesystem::path> profiles_folder(const App& app);

// `<folder>/<sub>.json` (the subject is assumed checked).
std::filesystem::path profile_path(const std::filesystem::path& folder, std::string_view sub);

// Reads the bytes of a stored document as a profile: UTF-8 JSON (the strict reader: no key twice,
// at most 1 MiB) holding an object with `schema_version` (an unsigned 32-bit integer),
// `cognito_sub`, `created_at` and `updated_at` (texts); each of the seven other members may be
// missing or null, else a text; unknown members are ignored. The version and the subject are not
// judged here. The reason, when the bytes are not such a document.
std::expected<records::UserProfile, std::string> parse_profile(std::string_view bytes);

// The account's profile, or none: no document (or no folder), a document that cannot be parsed
// (renamed to `<sub>.json.corrupt`, replacing an older one, and a warning logged), one whose
// `schema_version` is not 1 or whose `cognito_sub` is not `sub` (a warning; the file stays).
// Errors: the subject's validation error; file "Failed to read profile: {}" for any other read
// failure.
Result<std::optional<records::UserProfile>> load_profile(const std::filesystem::path& folder, std::string_view sub);

// Checks `input` and replaces the account's whole profile. In order, the first failure answered
// and nothing written: the subject; the birth date (format, future, under 18, over 120 by
// `clock`'s local date); the country; the region (no country, a country without regions, not
// one of its regions); the income bracket; the currency (upper-cased first); a bracket without
// its currency. Then the folder is created ("Failed to create profiles dir: {}"), the stored
// profile read for its `created_at` (its errors are answered), and the document written with
// `updated_at` = now (and `created_at` too for a new profile). Answers the profile written.
Result<records::UserProfile> save_profile(const std::filesystem::path& folder, std::string_view sub,
                                          const records::UpdateUserProfileInput& input, const Clock& clock);

}  // namespace tavio::profile_store
