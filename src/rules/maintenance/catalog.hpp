// The vehicle make and model catalogue: a cache of the public vPIC web API under the data root,
// shared by every dataset, and the fetches that fill it.
//
// Files, in `<root>/vehicle_catalog/`: `makes.json` (CachedMakes) and `meta.json` (CatalogMeta),
// written by the start-up refresh, and `models/<make slug>_<year>.json` (CachedModels), written by
// the models command. A document that is missing or does not read as its record counts as absent,
// never as an error. Documents are replaced by renaming a complete temporary file of the writer's
// own over them, so readers on other threads see the old or the new content; no lock, nothing kept
// in memory between calls.
//
// Fetches go through net::fetch_ok with a 30 s time-out. Every failure (no connection, time-out,
// a status outside 200-299, a body that does not read or parse, a body over the cap) is logged
// where it happens and answered as AppError::unavailable(); no failure to reach the web API ever
// reaches the interface.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <memory>

#include "base/error.hpp"
#include "records/maintenance.hpp"

namespace tavio {
class Clock;
}

namespace tavio::maintenance::catalog {

using records::VehicleCatalogStatus;
using records::VehicleMake;
using records::VehicleModel;

// The public web API, ending in a slash.
inline constexpr std::string_view kVpicBaseUrl = "https://vpic.nhtsa.dot.gov/api/vehicles/";
inline constexpr std::int64_t kTtlDays = 180;

// Where the fetches go and how long they may take. Tests register their own in the App (managed
// state) to point the models command at a fake peer; the real binary of a test build takes the
// address from TAVIO_TEST_VPIC_URL.
struct VpicSource {
    std::string base_url{kVpicBaseUrl};  // ends in "/"
    std::chrono::milliseconds timeout{30'000};
    std::size_t max_body_bytes = 16u << 20;

    static VpicSource standard();
};

struct CachedMakes {
    std::vector<VehicleMake> makes;  // sorted and de-duplicated when fetched
    bool operator==(const CachedMakes&) const = default;
};

struct CachedModels {
    std::string make;  // as requested, trimmed, in the letter case given
    std::int32_t year = 0;
    std::vector<VehicleModel> models;
    bool operator==(const CachedModels&) const = default;
};

struct CatalogMeta {
    std::string cached_at;  // RFC 3339
    std::int64_t ttl_days = kTtlDays;
    std::uint32_t schema_version = 1;  // read, never compared
    bool operator==(const CatalogMeta&) const = default;
};

// ---------------------------------------------------------------- the cache

std::filesystem::path catalog_dir(const std::filesystem::path& root);

std::optional<CachedMakes> read_makes(const std::filesystem::path& folder);
std::optional<CatalogMeta> read_meta(const std::filesystem::path& folder);
// The models document stored for the make's slug and the year, whatever make it names.
std::optional<CachedModels> read_models(const std::filesystem::path& folder, std::string_view make,
                                        std::int32_t year);

// Create the catalogue folder (usual permissions) or fail with "Failed to create catalog dir: {}",
// then store the document; the atomic store's own file errors pass through.
Result<void> write_makes(const std::filesystem::path& folder, const CachedMakes& makes);
Result<void> write_meta(const std::filesystem::path& folder, const CatalogMeta& meta);
// Creates `models` ("Failed to create models dir: {}"), then stores the record at the path of its
// own make and year.
Result<void> write_models(const std::filesystem::path& folder, const CachedModels& models);

// The make trimmed, lower-cased (full Unicode mapping), every run of characters other than ASCII
// letters and digits turned into one "_", "_" stripped at both ends; "unknown" when nothing is
// left. "Mercedes-Benz" and " mercedes benz" share "mercedes_benz".
std::string make_slug(std::string_view make);
std::filesystem::path models_path(const std::filesystem::path& folder, std::string_view make, std::int32_t year);

// Stale when cached_at is no RFC 3339 time, or the clock's now is strictly later than
// cached_at + ttl_days days (at the expiry itself the list is still fresh).
bool is_cache_stale(const CatalogMeta& meta, const Clock& clock);

// Reads meta.json, then makes.json, on every call (two local file reads, nothing else).
VehicleCatalogStatus get_catalog_status(const std::filesystem::path& root, const Clock& clock);

// "Make is required" (field make) when blank after trimming.
Result<void> validate_catalog_make(std::string_view make);
// "Year must be between 1900 and 2100" (field year) outside 1900-2100.
Result<void> validate_catalog_year(std::int32_t year);

// ---------------------------------------------------------------- the web API

// The models address: base + "GetModelsForMakeYear/make/{make}/modelyear/{year}?format=json",
// the make trimmed and percent-encoded ("A&B" -> "A%26B").
std::string models_url(const VpicSource& source, std::string_view make, std::int32_t year);

// Names in answer order -> usable names: missing, null and blank names dropped, the rest trimmed,
// stably sorted by their lower-case form (byte order), and a name equal to the one kept before it
// when ASCII case is ignored dropped (the first of such a run stays, in its own case).
std::vector<std::string> normalise_names(const std::vector<std::optional<std::string>>& names);

Result<std::vector<VehicleMake>> fetch_makes_from_nhtsa(const VpicSource& source);
// `make` as received (the log lines show it so); the address uses it trimmed.
Result<std::vector<VehicleModel>> fetch_models_from_nhtsa(const VpicSource& source, std::string_view make,
                                                          std::int32_t year);

// Fetches the makes and, when the answer lists any, writes makes.json and then meta.json (now,
// 180 days, version 1). An empty answer writes nothing (WARN). Fetch and write failures come back.
Result<void> refresh_makes_cache(const std::filesystem::path& root, const VpicSource& source, const Clock& clock);

// The start-up task: refreshes when meta.json is missing or stale, or when makes.json is missing
// or lists no make; otherwise logs that the cache is fresh. Logs its outcome; never fails.
void run_background_catalog_refresh(std::filesystem::path root, std::shared_ptr<const Clock> clock,
                                    const VpicSource& source = VpicSource::standard());

// The models of a make and year: from its models file when that reads and names the same make
// (trimmed, case ignored), else fetched; a non-empty fetched list is stored. A failed fetch is
// logged and answers an empty list.
std::vector<VehicleModel> get_or_fetch_models(const std::filesystem::path& root, std::string_view make,
                                              std::int32_t year, const VpicSource& source);

}  // namespace tavio::maintenance::catalog
