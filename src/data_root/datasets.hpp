// The data root, the dataset folders under it and the dataset registry (`datasets.json`), with
// the local label numbering (`local-label-sequence.json`) and the cloud-linked datasets of an
// account.
//
// Every read-modify-write of the two registry files happens under REGISTRY_LOCK. Lock order: the
// dataset selection lock (services/selection), then REGISTRY_LOCK, then the database state.
#pragma once

#include <chrono>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "base/error.hpp"
#include "records/dataset.hpp"

namespace tavio {
class App;
class Clock;
namespace credentials {
class CredentialStore;
}
namespace db {
class DbState;
}
}  // namespace tavio

namespace tavio::datasets {

inline constexpr std::string_view kAppIdentifier = "org.pelvaro.tavio";
inline constexpr std::string_view kLegacyIdentifier = "com.dorvelin.qelmo-finance";
inline constexpr std::string_view kDefaultId = "default";
inline constexpr std::string_view kRegistryFileName = "datasets.json";
inline constexpr std::string_view kLabelSequenceFileName = "local-label-sequence.json";
inline constexpr std::string_view kDatasetsFolder = "datasets";
inline constexpr std::size_t kMaxLabelChars = 80;

// Serialises every read-modify-write of datasets.json and local-label-sequence.json. A holder that
// fails leaves nothing to take over: the guard releases it while unwinding.
extern std::mutex REGISTRY_LOCK;

// 1 to 128 characters, each an ASCII letter, digit or hyphen. Only such ids name a folder.
bool is_usable_id(std::string_view id);

// A random version-4 UUID in lower-case hex (36 characters).
std::string new_dataset_id();

// The n of "Local Profile n" (no leading zero, fits 32 bits), or nullopt.
std::optional<std::uint32_t> local_label_suffix(std::string_view label);

// A UTC time as created_at text: "+00:00" and 0, 3, 6 or 9 fraction digits.
std::string format_created_at(std::chrono::system_clock::time_point t);
// An RFC 3339 time with any offset, as whole milliseconds since the epoch (floored).
std::optional<std::int64_t> rfc3339_millis(std::string_view text);

// ---------------------------------------------------------------- the data root

// The application's data directory (the one the shell resolved, else $XDG_DATA_HOME/identifier).
Result<std::filesystem::path> global_root(const App& app);
// Its sibling named after the earlier identifier; nullopt when the data root has no parent.
Result<std::optional<std::filesystem::path>> legacy_global_root(const App& app);
std::optional<std::filesystem::path> legacy_root_of(const std::filesystem::path& root);

// The dataset's folder: the data root itself for "default", else datasets/<id>. An id that is not
// usable is refused ("Unknown dataset: {}", field dataset_id) so no path is built from it.
Result<std::filesystem::path> dataset_dir_from_root(const std::filesystem::path& root, std::string_view id);
Result<std::filesystem::path> dataset_db_path(const std::filesystem::path& root, std::string_view id);

// ---------------------------------------------------------------- the registry

// Parses registry text strictly: an array of records; the seven keys, none twice; unknown keys
// ignored. Errors are the reader's description (callers wrap it).
std::expected<std::vector<records::Dataset>, std::string> parse_registry(std::string_view text);
nlohmann::ordered_json registry_json(const std::vector<records::Dataset>& entries);

// Every entry of the file, unusable ids included (they are written back unchanged).
Result<std::vector<records::Dataset>> read_registry_for_update(const std::filesystem::path& registry_path);
// Drops entries whose id is not usable, with a WARN line each.
std::vector<records::Dataset> load_registry_entries(std::vector<records::Dataset> entries);

// The usable entries in registry order; no lock (the file is replaced atomically).
Result<std::vector<records::Dataset>> load_registry(const App& app);
Result<std::vector<records::Dataset>> load_registry_at(const std::filesystem::path& root);

// As load_registry, after writing the one-entry registry ("default", created at the clock's now)
// when the file is missing.
Result<std::vector<records::Dataset>> bootstrap_registry(const App& app);
Result<std::vector<records::Dataset>> bootstrap_registry_at(const std::filesystem::path& root, const Clock& clock);

// The recorded highest "Local Profile" number (0 when unreadable) and its write.
std::uint32_t recorded_label_high_water(const std::filesystem::path& root);
Result<void> write_label_high_water(const std::filesystem::path& root, std::uint32_t highest_issued);

// "Dataset {} already exists" when the id is registered or its folder exists.
Result<void> reject_taken_id(const std::vector<records::Dataset>& entries, std::string_view id,
                             const std::filesystem::path& dir);

// A new local dataset "Local Profile n" (created at the clock's now) with its migrated database;
// not opened.
Result<records::Dataset> create_dataset_at(const std::filesystem::path& root, const Clock& clock);
Result<records::Dataset> rename_dataset_at(const std::filesystem::path& root, std::string_view id,
                                          std::string_view new_label);
// Removes a local dataset's folder, entry and AI credentials (in `store`). The open dataset is
// refused.
Result<void> delete_dataset_at(const std::filesystem::path& root, std::string_view id,
                               std::optional<std::string_view> open_id,
                               const std::shared_ptr<credentials::CredentialStore>& store);

// Removes `<root>/profiles` (the user profile documents every dataset shares) and all it holds; a
// symbolic link in its place is removed, not followed; a missing folder is fine. A failure is the
// file error "Failed to delete profiles: {}".
Result<void> remove_profiles_folder(const std::filesystem::path& root);

// The open dataset's id (NotConfigured when none) and folder.
Result<std::string> active_dataset_id(db::DbState& state);
Result<std::string> active_dataset_id(const App& app);
Result<std::filesystem::path> active_dataset_dir(const App& app);

// ---------------------------------------------------------------- cloud-linked datasets

// The subject's most recent cloud-linked entry (by created_at; unreadable times rank lowest; the
// later entry wins a tie).
std::optional<records::Dataset> most_recent_for_sub(const std::vector<records::Dataset>& entries,
                                                   std::string_view sub);
records::Dataset cloud_linked_entry(std::string id, std::string label, std::string sub,
                                   std::optional<std::string> linked_from, const Clock& clock);

Result<records::Dataset> find_or_create_cloud_dataset_at(const std::filesystem::path& root, std::string_view sub,
                                                        std::string_view label, const Clock& clock);

// Copies the source dataset's database into a new database file (given its path). It runs with
// REGISTRY_LOCK held; copy_open_dataset is the implementation the cloud link uses.
using SourceCopy = std::function<Result<void>(const std::filesystem::path& dest_db)>;

// Under the database lock, and only while `source_id` is the open dataset: copies its open
// connection into `dest_db` with SQLite's online backup, so no committed write is missed and no
// half-written page is copied.
SourceCopy copy_open_dataset(std::shared_ptr<db::DbState> state, std::string source_id);

// A new cloud-linked dataset for `sub` made from the local dataset `source_id` (a cloud-linked
// source is refused): database copy, AI credentials copy, migrations.
Result<records::Dataset> migrate_to_cloud_dataset_at(const std::filesystem::path& root, std::string_view source_id,
                                                    std::string_view sub, std::string_view label,
                                                    const SourceCopy& copy_source, const Clock& clock,
                                                    const std::shared_ptr<credentials::CredentialStore>& store);

}  // namespace tavio::datasets
