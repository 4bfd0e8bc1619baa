/*
 * Keeps the list of datasets on disk in step with their folders, databases and credentials. A
 * change reads the whole registry, edits it in memory and writes the whole list back, all under
 * one hold of REGISTRY_LOCK, so two changes cannot overwrite each other. A new dataset gets its
 * folder and database first and its registry entry last, and a failure after the folder is made
 * removes that folder. Local label numbers come from the larger of the recorded high-water mark
 * and the labels in the registry. Cloud datasets are found by subject, created empty, or copied
 * from a local dataset through a caller-supplied copy function.
 */
#include "data_root/datasets.hpp"

#include <fcntl.h>
#include <sys/random.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <limits>
#include <set>
#include <sstream>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app.hpp"
#include "base/clock.hpp"
#include "secrets/credentials.hpp"
#include "base/date.hpp"
#include "db/mod.hpp"
#include "data_root/json_store.hpp"
#include "base/json_text.hpp"
#include "base/log.hpp"
#include "base/paths.hpp"
#include "base/stored_values.hpp"
#include "base/strict_json.hpp"
#include "base/text.hpp"

TAVIO_LOG_TARGET("tavio_lib::datasets");

namespace fs = std::filesystem;
using nlohmann::json;
using nlohmann::ordered_json;


namespace tavio::datasets {

using records::Dataset;
using records::DatasetKind;

// A plain std::mutex is not recursive, so functions that take it must not call one another. The
// helpers write_registry, add_with_new_database, write_label_high_water and reject_taken_id do not
// lock; their callers here already hold it.
std::mutex REGISTRY_LOCK;

namespace {

std::string os_text(const std::error_code& ec) { return ec.message(); }

fs::path registry_path(const fs::path& root) { return root / kRegistryFileName; }
fs::path label_sequence_path(const fs::path& root) { return root / kLabelSequenceFileName; }

// The field defaults to dataset_id; migration passes source_dataset_id so that the error points at
// the argument its caller supplied.
AppError unknown_dataset(std::string_view id, const char* field = "dataset_id") {
    return AppError::validation(fmt::format("Unknown dataset: {}", text::echo(id)), std::string(field));
}

// ---- strict registry reading

constexpr std::string_view kFields[] = {"id", "label", "kind", "cognito_sub", "linked_from", "is_default", "created_at"};

bool is_field(std::string_view key) { return std::find(std::begin(kFields), std::end(kFields), key) != std::end(kFields); }

std::expected<Dataset, std::string> decode_record(const json& v, std::size_t index) {
    // The index counts from zero, so a third record without a label reports "missing field `label`
    // in entry 2".
    auto at = [&](std::string msg) { return fmt::format("{} in entry {}", msg, index); };
    if (!v.is_object()) return std::unexpected(at(json_text::invalid_type(v, "struct Dataset")));
    Dataset d;
    auto text = [&](const char* key, std::string& out) -> std::optional<std::string> {
        auto it = v.find(key);
        if (it == v.end()) return at(fmt::format("missing field `{}`", key));
        if (!it->is_string()) return at(json_text::invalid_type(*it, "a string"));
        out = it->get<std::string>();
        return std::nullopt;
    };
    auto optional_text = [&](const char* key, std::optional<std::string>& out) -> std::optional<std::string> {
        auto it = v.find(key);
        // An absent key and an explicit null both leave the optional empty; a value of another
        // type is still an error.
        if (it == v.end() || it->is_null()) return std::nullopt;
        if (!it->is_string()) return at(json_text::invalid_type(*it, "a string"));
        out = it->get<std::string>();
        return std::nullopt;
    };
    // Fields in declaration order, so the first fault reported is the first field's.
    if (auto e = text("id", d.id)) return std::unexpected(*e);
    if (auto e = text("label", d.label)) return std::unexpected(*e);
    std::string kind;
    if (auto e = text("kind", kind)) return std::unexpected(*e);
    // The match is exact and case-sensitive. An unknown kind fails the whole registry, so an entry
    // is never treated as local by default.
    if (kind == "local") d.kind = DatasetKind::Local;
    else if (kind == "cloud-linked") d.kind = DatasetKind::CloudLinked;
    else return std::unexpected(at(fmt::format("unknown variant `{}`, expected `local` or `cloud-linked`", ::tavio::text::echo(kind))));
    if (auto e = optional_text("cognito_sub", d.cognito_sub)) return std::unexpected(*e);
    if (auto e = optional_text("linked_from", d.linked_from)) return std::unexpected(*e);
    auto def = v.find("is_default");
    // Unlike the optional texts, this flag has no fallback: null is refused as a wrong type and a
    // missing key is an error.
    if (def == v.end()) return std::unexpected(at("missing field `is_default`"));
    if (!def->is_boolean()) return std::unexpected(at(json_text::invalid_type(*def, "a boolean")));
    d.is_default = def->get<bool>();
    if (auto e = text("created_at", d.created_at)) return std::unexpected(*e);
    return d;
}

Result<void> write_registry(const fs::path& root, const std::vector<Dataset>& entries) {
    return json_store::write_json_atomic(registry_path(root), registry_json(entries));
}

// The largest label number among usable, local, non-default entries.
std::uint32_t registry_high_water(const std::vector<Dataset>& entries) {
    // Labels "Local Profile 2", "Home" and "Local Profile 5" give 5, and a list with no numbered
    // label gives 0. The default entry is left out even if its label has the numbered form.
    std::uint32_t high = 0;
    for (const Dataset& d : entries) {
        if (!is_usable_id(d.id) || d.kind != DatasetKind::Local || d.is_default) continue;
        if (auto n = local_label_suffix(d.label)) high = std::max(high, *n);
    }
    return high;
}

void remove_tree_quietly(const fs::path& dir) {
    // The error code is dropped on purpose: this runs while another failure is being reported, and
    // that first error is the one the caller should see.
    std::error_code ec;
    fs::remove_all(dir, ec);
}

// Creates the dataset's folder and its migrated database, then appends the entry; a failure after
// the folder exists removes the folder again.
Result<Dataset> add_with_new_database(const fs::path& root, std::vector<Dataset> entries, Dataset entry) {
    // The caller must hold REGISTRY_LOCK and pass the full list from read_registry_for_update,
    // because that list, with the entry appended, replaces the file.
    const fs::path dir = TRY(dataset_dir_from_root(root, entry.id));
    // This check has to come before the folder is created. It ensures that the clean-up below
    // removes only a folder made by this call, not one that already belonged to another dataset.
    TRY_VOID(reject_taken_id(entries, entry.id, dir));
    if (auto ec = paths::create_private_dirs(dir))
        return fail(AppError::file(fmt::format("Failed to create dataset directory: {}", os_text(ec))));
    auto finish = [&]() -> Result<void> {
        {
            // The inner scope closes the connection before the registry is written, and so also
            // before a failed write leads to the folder's removal.
            auto conn = TRY(db::init_db(dir));
            (void)conn;  // closed at once
        }
        entries.push_back(entry);
        // Writing the registry is the last step, so an entry is not recorded until its database
        // has been created and migrated.
        return write_registry(root, entries);
    };
    if (auto r = finish(); !r) {
        remove_tree_quietly(dir);
        return fail(std::move(r).error());
    }
    return entry;
}

// A new, private, empty file for a database copy.
Result<void> create_private_file(const fs::path& path) {
    // O_EXCL makes the call fail if the path already exists, so an existing database is not
    // overwritten. Mode 0600 applies from the moment of creation, which leaves no interval in
    // which others could open the file.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        return fail(AppError::file(fmt::format("Failed to copy the profile database: {}",
                                               std::error_code(errno, std::generic_category()).message())));
    }
    ::close(fd);
    return {};
}

}  // namespace

// ---------------------------------------------------------------- identifiers and labels

bool is_usable_id(std::string_view id) {
    // With only letters, digits and hyphens allowed, an id holds no slash or dot, so it stays a
    // single path component and cannot be ".." or an absolute path.
    if (id.empty() || id.size() > 128) return false;
    return std::all_of(id.begin(), id.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-';
    });
}

std::string new_dataset_id() {
    unsigned char b[16];
    std::size_t got = 0;
    // getrandom may return fewer bytes than asked for or be interrupted by a signal, so the loop
    // continues from the bytes already received until all 16 are filled.
    while (got < sizeof b) {
        const ssize_t n = ::getrandom(b + got, sizeof b - got, 0);
        if (n < 0) {
            if (errno == EINTR) continue;
            // The kernel's generator is always there on a supported system.
            std::abort();
        }
        got += static_cast<std::size_t>(n);
    }
    // The high half of byte 6 becomes the version: 0xAB & 0x0F is 0x0B, and | 0x40 gives 0x4B, so
    // that group starts with 4.
    b[6] = static_cast<unsigned char>((b[6] & 0x0F) | 0x40);
    // The top two bits of byte 8 become the variant 10: 0xFF turns into 0xBF, and the group starts
    // with 8, 9, a or b.
    b[8] = static_cast<unsigned char>((b[8] & 0x3F) | 0x80);
    std::string out;
    out.reserve(36);
    for (int i = 0; i < 16; ++i) {
        // Hyphens before bytes 4, 6, 8 and 10 give groups of 8, 4, 4, 4 and 12 digits: 32 digits
        // and 4 hyphens make the 36 reserved characters.
        if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
        out += fmt::format("{:02x}", b[i]);
    }
    return out;
}

std::optional<std::uint32_t> local_label_suffix(std::string_view label) {
    constexpr std::string_view prefix = "Local Profile ";
    if (!label.starts_with(prefix)) return std::nullopt;
    std::string_view digits = label.substr(prefix.size());
    // Ten digits are enough for the 32-bit maximum, 4294967295. The limit also keeps the sum below
    // from overflowing 64 bits, since the largest ten-digit value is 9999999999.
    if (digits.empty() || digits.size() > 10) return std::nullopt;
    if (!std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) return std::nullopt;
    // "Local Profile 07" is refused because numbering never produces it, while "Local Profile 0"
    // passes and yields 0.
    if (digits.size() > 1 && digits.front() == '0') return std::nullopt;
    std::uint64_t v = 0;
    for (char c : digits) v = v * 10 + static_cast<std::uint64_t>(c - '0');
    if (v > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

// ---------------------------------------------------------------- times

std::string format_created_at(std::chrono::system_clock::time_point t) {
    using namespace std::chrono;
    // floor rounds towards the past, where a plain cast would round towards zero. For a time
    // before 1970 the remainder therefore stays between 0 and 999999999 ns and the fraction is
    // never negative.
    const auto secs = floor<seconds>(t);
    const auto ns = duration_cast<nanoseconds>(t - secs).count();
    const auto day = floor<days>(secs);
    const year_month_day ymd{day};
    const hh_mm_ss hms{secs - day};
    std::string out = fmt::format("{:04}-{:02}-{:02}T{:02}:{:02}:{:02}", static_cast<int>(ymd.year()),
                                  static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                                  hms.hours().count(), hms.minutes().count(), hms.seconds().count());
    if (ns != 0) {
        // The shortest of three widths that loses nothing is chosen: 250000000 ns gives ".250",
        // 1500000 ns gives ".001500" and 1 ns gives ".000000001". A whole second gets no fraction.
        if (ns % 1'000'000 == 0) out += fmt::format(".{:03}", ns / 1'000'000);
        else if (ns % 1'000 == 0) out += fmt::format(".{:06}", ns / 1'000);
        else out += fmt::format(".{:09}", ns);
    }
    return out + "+00:00";
}


std::optional<std::int64_t> rfc3339_millis(std::string_view s) {
    const auto t = date::parse_rfc3339(s);
    if (!t) return std::nullopt;
    // Digits below a millisecond are dropped: 1 second and 999999999 ns give 1999. Two times
    // within the same millisecond therefore compare equal in most_recent_for_sub.
    return t->epoch_seconds * 1000 + t->nanos / 1'000'000;
}

// ---------------------------------------------------------------- the data root

Result<fs::path> global_root(const App& app) {
    // A directory already held by the app takes precedence; the environment is consulted only when
    // it is empty.
    if (!app.data_root().empty()) return app.data_root();
    auto root = paths::app_data_dir(kAppIdentifier);
    if (!root) return fail(AppError::file("Failed to resolve app data dir: neither XDG_DATA_HOME nor HOME is set"));
    return *root;
}

std::optional<fs::path> legacy_root_of(const fs::path& root) {
    const fs::path parent = root.parent_path();
    // A bare relative name such as "data" has an empty parent, and "/" is its own parent; neither
    // has a sibling to name.
    if (parent.empty() || parent == root) return std::nullopt;
    return parent / kLegacyIdentifier;
}

Result<std::optional<fs::path>> legacy_global_root(const App& app) {
    const fs::path root = TRY(global_root(app));
    return legacy_root_of(root);
}

Result<fs::path> dataset_dir_from_root(const fs::path& root, std::string_view id) {
    // The id is checked before any path is joined, so callers can pass an id straight from a
    // command or from an unfiltered registry entry.
    if (!is_usable_id(id)) return fail(unknown_dataset(id));
    // The default dataset lives in the root itself, beside the registry and the datasets folder.
    // Removing its directory would remove everything, which is why delete_dataset_at refuses this
    // id before it builds a path.
    if (id == kDefaultId) return root;
    return root / kDatasetsFolder / std::string(id);
}

Result<fs::path> dataset_db_path(const fs::path& root, std::string_view id) {
    return TRY(dataset_dir_from_root(root, id)) / db::kDatabaseFileName;
}

// ---------------------------------------------------------------- the registry

std::expected<std::vector<Dataset>, std::string> parse_registry(std::string_view text) {
    // Only the record fields must not repeat; unknown keys may, anywhere, as before.
    strict_json::Limits limits;
    limits.allow_duplicate = [](std::span<const strict_json::PathStep> where, std::string_view key) {
        // A path of one array index means the key sits directly in a record. [{"id":"a","id":"b"}]
        // is refused, while a repeated unknown key, or a repeated "id" inside a nested object, is
        // accepted.
        const bool record = where.size() == 1 && std::holds_alternative<std::size_t>(where[0]);
        return !(record && is_field(key));
    };
    auto parsed = strict_json::parse(text, limits);
    if (!parsed) {
        if (parsed.error().fault == strict_json::Fault::DuplicateKey)
            return std::unexpected(fmt::format("duplicate field `{}`", ::tavio::text::echo(parsed.error().key)));
        return std::unexpected(parsed.error().text());
    }
    const json& doc = *parsed;
    if (!doc.is_array()) return std::unexpected(json_text::invalid_type(doc, "a sequence"));
    std::vector<Dataset> out;
    out.reserve(doc.size());
    for (std::size_t i = 0; i < doc.size(); ++i) {
        // One faulty record fails the whole parse. Skipping it would lose that record at the next
        // write, because a write replaces the full list.
        auto d = decode_record(doc[i], i);
        if (!d) return std::unexpected(d.error());
        out.push_back(std::move(*d));
    }
    return out;
}

ordered_json registry_json(const std::vector<Dataset>& entries) {
    ordered_json arr = ordered_json::array();
    for (const Dataset& d : entries) arr.push_back(d);
    return arr;
}

// This list keeps entries with unusable ids, so code that searches it by id must check
// is_usable_id itself. Use it for any change that is written back.
Result<std::vector<Dataset>> read_registry_for_update(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // If the failed open left errno at zero, ENOENT is used in its place, so the message does
        // not describe a success.
        std::error_code ec(errno ? errno : ENOENT, std::generic_category());
        return fail(AppError::file(fmt::format("Failed to read dataset registry: {}", ec.message())));
    }
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad()) return fail(AppError::file("Failed to read dataset registry: read error"));
    const std::string text = std::move(buf).str();
    if (!text::is_valid_utf8(text)) return fail(AppError::file("Failed to read dataset registry: stream did not contain valid UTF-8"));
    auto parsed = parse_registry(text);
    if (!parsed) return fail(AppError::file(fmt::format("Failed to parse dataset registry: {}", parsed.error())));
    return std::move(*parsed);
}

// The result is for reading only. Writing it back would delete the skipped entries from the file.
std::vector<Dataset> load_registry_entries(std::vector<Dataset> entries) {
    std::vector<Dataset> out;
    out.reserve(entries.size());
    for (Dataset& d : entries) {
        if (!is_usable_id(d.id)) {
            LOG_WARN("Dataset registry entry has an unusable id {}; skipping it", debug_quoted(d.id));
            continue;
        }
        out.push_back(std::move(d));
    }
    return out;
}

Result<std::vector<Dataset>> load_registry_at(const fs::path& root) {
    return load_registry_entries(TRY(read_registry_for_update(registry_path(root))));
}

Result<std::vector<Dataset>> load_registry(const App& app) { return load_registry_at(TRY(global_root(app))); }

Result<std::vector<Dataset>> bootstrap_registry_at(const fs::path& root, const Clock& clock) {
    // The check for the file and the first write share one hold of the lock, so another writer in
    // this process cannot create the registry between them.
    std::lock_guard lock(REGISTRY_LOCK);
    std::error_code ec;
    (void)fs::status(registry_path(root), ec);
    if (ec) {
        std::vector<Dataset> entries{Dataset{std::string(kDefaultId), "Default", DatasetKind::Local, std::nullopt,
                                             std::nullopt, true, format_created_at(clock.now_utc())}};
        TRY_VOID(write_registry(root, entries));
        return entries;
    }
    // An existing registry is read as it is, never repaired.
    return load_registry_entries(TRY(read_registry_for_update(registry_path(root))));
}

Result<std::vector<Dataset>> bootstrap_registry(const App& app) {
    return bootstrap_registry_at(TRY(global_root(app)), app.clock());
}

// Any problem, from a missing file to a wrong type, counts as "nothing recorded" and gives 0.
// Numbering still works then, because callers take the maximum with registry_high_water.
std::uint32_t recorded_label_high_water(const fs::path& root) {
    std::ifstream in(label_sequence_path(root), std::ios::binary);
    if (!in) return 0;
    std::ostringstream buf;
    buf << in.rdbuf();
    json j = strict_json::parse_lenient(buf.str());
    if (j.is_discarded() || !j.is_object()) return 0;
    auto it = j.find("highest_issued");
    if (it == j.end() || !it->is_number_integer()) return 0;
    if (it->is_number_unsigned()) {
        const auto v = it->get<std::uint64_t>();
        // A value too large for 32 bits counts as unreadable and is not cut down: 4294967296 gives
        // 0.
        return v <= std::numeric_limits<std::uint32_t>::max() ? static_cast<std::uint32_t>(v) : 0;
    }
    // This branch handles integers held as signed, such as -3, which gives 0.
    const auto v = it->get<std::int64_t>();
    return v >= 0 && v <= std::numeric_limits<std::uint32_t>::max() ? static_cast<std::uint32_t>(v) : 0;
}

Result<void> write_label_high_water(const fs::path& root, std::uint32_t highest_issued) {
    ordered_json j = ordered_json::object();
    j["highest_issued"] = highest_issued;
    return json_store::write_json_atomic(label_sequence_path(root), j);
}

Result<void> reject_taken_id(const std::vector<Dataset>& entries, std::string_view id, const fs::path& dir) {
    std::error_code ec;
    (void)fs::status(dir, ec);
    // An error from the status call is read as "the folder does not exist"; a folder left on disk
    // without a registry entry still blocks the id.
    const bool dir_exists = !ec;
    const bool registered = std::any_of(entries.begin(), entries.end(), [&](const Dataset& d) { return d.id == id; });
    if (registered || dir_exists) return fail(AppError::file(fmt::format("Dataset {} already exists", id)));
    return {};
}

Result<Dataset> create_dataset_at(const fs::path& root, const Clock& clock) {
    std::lock_guard lock(REGISTRY_LOCK);
    auto entries = TRY(read_registry_for_update(registry_path(root)));
    std::string id = new_dataset_id();
    // Both sources are needed. The record remembers numbers whose datasets are gone, and the
    // registry covers a lost record or a profile renamed to a higher number. With 3 recorded and
    // "Local Profile 5" present, the new number is 6.
    const std::uint32_t high = std::max(recorded_label_high_water(root), registry_high_water(entries));
    // At the 32-bit maximum the number stays where it is instead of wrapping to 0. Labels may then
    // repeat, but ids still tell the datasets apart.
    const std::uint32_t n = high == std::numeric_limits<std::uint32_t>::max() ? high : high + 1;
    // The number stays issued even if a later step fails.
    TRY_VOID(write_label_high_water(root, n));
    Dataset entry{std::move(id), fmt::format("Local Profile {}", n), DatasetKind::Local, std::nullopt, std::nullopt,
                  false, format_created_at(clock.now_utc())};
    return add_with_new_database(root, std::move(entries), std::move(entry));
}

Result<Dataset> rename_dataset_at(const fs::path& root, std::string_view id, std::string_view new_label) {
    const std::string label(text::trim_white_space(new_label));
    // The length is counted in Unicode scalars after trimming, not in bytes: 80 letters "é" take
    // 160 bytes in UTF-8 and still fit. A name of white space alone counts as 0 and is refused.
    const std::size_t chars = text::count_scalars(label);
    if (chars == 0 || chars > kMaxLabelChars)
        return fail(AppError::validation("A profile name must be between 1 and 80 characters", "label"));
    TRY_VOID(text::check_line(label, "label", kMaxLabelChars, "A profile name must be between 1 and 80 characters"));

    std::lock_guard lock(REGISTRY_LOCK);
    auto entries = TRY(read_registry_for_update(registry_path(root)));
    auto it = std::find_if(entries.begin(), entries.end(),
                           [&](const Dataset& d) { return d.id == id && is_usable_id(d.id); });
    if (it == entries.end()) return fail(unknown_dataset(id));
    if (it->kind == DatasetKind::CloudLinked)
        return fail(AppError::validation("A Tavio Cloud profile is named by its account", "dataset_id"));
    // Other labels are not checked for the same name. Renaming a non-default local profile to
    // "Local Profile 40" also raises registry_high_water, so the next one created is at least
    // number 41.
    it->label = label;
    Dataset renamed = *it;
    TRY_VOID(write_registry(root, entries));
    return renamed;
}

Result<void> remove_profiles_folder(const fs::path& root) {
    std::error_code ec;
    fs::remove_all(root / "profiles", ec);
    if (ec) return fail(AppError::file(fmt::format("Failed to delete profiles: {}", ec.message())));
    return {};
}

Result<void> delete_dataset_at(const fs::path& root, std::string_view id, std::optional<std::string_view> open_id,
                               const credentials::StorePtr& store) {
    std::lock_guard lock(REGISTRY_LOCK);
    auto entries = TRY(read_registry_for_update(registry_path(root)));
    const auto refuse = [](const char* text) { return fail(AppError::validation(text, "dataset_id")); };
    // All refusals come before the first write or removal, so a refused request leaves the files,
    // the registry and the credentials as they were.
    if (!is_usable_id(id)) return fail(unknown_dataset(id));
    if (id == kDefaultId) return refuse("The Default profile cannot be deleted");
    if (open_id && *open_id == id) return refuse("The profile you are using cannot be deleted");
    auto it = std::find_if(entries.begin(), entries.end(), [&](const Dataset& d) { return d.id == id; });
    if (it == entries.end()) return fail(unknown_dataset(id));
    // This goes by the flag and not the id, so an entry marked as default is protected even if its
    // id is not "default".
    if (it->is_default) return refuse("The Default profile cannot be deleted");
    if (it->kind == DatasetKind::CloudLinked) return refuse("A Tavio Cloud profile cannot be deleted here");

    // Keep the deleted label's number from being issued again.
    const std::uint32_t high = std::max(recorded_label_high_water(root), registry_high_water(entries));
    TRY_VOID(write_label_high_water(root, high));

    const fs::path dir = TRY(dataset_dir_from_root(root, id));
    std::error_code ec;
    fs::remove_all(dir, ec);
    // A folder that is already gone counts as success. If the registry write below fails after the
    // folder is removed, the entry remains and a second delete can finish the work.
    if (ec && ec != std::errc::no_such_file_or_directory)
        return fail(AppError::file(fmt::format("Failed to remove the profile directory: {}", os_text(ec))));

    std::erase_if(entries, [&](const Dataset& d) { return d.id == id; });
    TRY_VOID(write_registry(root, entries));
    // Credentials go last, once the entry is out of the registry, so a failed removal or write
    // does not strip them from a profile that is still listed.
    credentials::clear_credentials(store, id);
    return {};
}

Result<std::string> active_dataset_id(db::DbState& state) {
    return db::with_active(state, [](db::ActiveDataset& a) -> Result<std::string> {
        // An open state without an id means that no dataset is open; the id is copied out, so the
        // result does not depend on the state afterwards.
        if (!a.id) return fail(AppError::not_configured());
        return *a.id;
    });
}

Result<std::string> active_dataset_id(const App& app) {
    auto state = db::state_of(app);
    if (!state) return fail(AppError::not_configured());
    return active_dataset_id(*state);
}

Result<fs::path> active_dataset_dir(const App& app) {
    const fs::path root = TRY(global_root(app));
    const std::string id = TRY(active_dataset_id(app));
    return dataset_dir_from_root(root, id);
}

// ---------------------------------------------------------------- cloud-linked datasets

std::optional<Dataset> most_recent_for_sub(const std::vector<Dataset>& entries, std::string_view sub) {
    const Dataset* best = nullptr;
    std::optional<std::int64_t> best_key;
    for (const Dataset& d : entries) {
        // An entry without a subject never matches, because an empty optional differs from any
        // string.
        if (!is_usable_id(d.id) || d.kind != DatasetKind::CloudLinked || d.cognito_sub != sub) continue;
        const auto key = rfc3339_millis(d.created_at);
        // nullopt ranks below every time; on a tie the later entry wins.
        if (!best || key >= best_key) {
            best = &d;
            best_key = key;
        }
    }
    if (!best) return std::nullopt;
    return *best;
}

Dataset cloud_linked_entry(std::string id, std::string label, std::string sub, std::optional<std::string> linked_from,
                           const Clock& clock) {
    return Dataset{std::move(id), std::move(label), DatasetKind::CloudLinked, std::move(sub), std::move(linked_from),
                   false, format_created_at(clock.now_utc())};
}

Result<Dataset> find_or_create_cloud_dataset_at(const fs::path& root, std::string_view sub, std::string_view label,
                                                const Clock& clock) {
    std::lock_guard lock(REGISTRY_LOCK);
    auto entries = TRY(read_registry_for_update(registry_path(root)));
    // Lookup and creation share one hold of the lock, so two simultaneous requests for the same
    // subject end with one dataset. A found entry is returned as stored; the label passed in is
    // used only for a new one.
    if (auto found = most_recent_for_sub(entries, sub)) return *found;
    Dataset entry = cloud_linked_entry(new_dataset_id(), std::string(label), std::string(sub), std::nullopt, clock);
    return add_with_new_database(root, std::move(entries), std::move(entry));
}

SourceCopy copy_open_dataset(std::shared_ptr<db::DbState> state, std::string source_id) {
    // The state pointer and the id are captured by value, so the returned function stays valid
    // after this call ends.
    return [state = std::move(state), source_id = std::move(source_id)](const fs::path& dest_db) -> Result<void> {
        if (!state) return fail(AppError::not_configured());
        return db::with_active(*state, [&](db::ActiveDataset& a) -> Result<void> {
            // The open dataset is compared when the copy runs, not when the function is made,
            // because the user may have switched profiles in between. Without this check another
            // profile's data would be copied.
            if (!a.id || *a.id != source_id)
                return fail(AppError::validation("The profile you started migrating is no longer open. Please try again.",
                                                 "source_dataset_id"));
            if (!a.conn) return fail(AppError::not_configured());
            // Held under the database lock: no command writes the source while its pages are copied.
            TRY_VOID(create_private_file(dest_db));
            // The file already exists with private permissions at this point, so opening it does
            // not decide its mode.
            auto dest = TRY(db::Connection::open(dest_db, db::OpenFlags{false, false}));
            if (auto r = db::backup_database(*a.conn, dest); !r)
                return fail(AppError::file(fmt::format("Failed to copy the profile database: {}", r.error().message)));
            return {};
        });
    };
}

Result<Dataset> migrate_to_cloud_dataset_at(const fs::path& root, std::string_view source_id, std::string_view sub,
                                            std::string_view label, const SourceCopy& copy_source, const Clock& clock,
                                            const credentials::StorePtr& store) {
    std::lock_guard lock(REGISTRY_LOCK);
    auto entries = TRY(read_registry_for_update(registry_path(root)));
    // The source entry is only read and stays in the registry. The iterator must not be used after
    // entries.push_back below, which may move the vector's storage.
    auto src = std::find_if(entries.begin(), entries.end(),
                            [&](const Dataset& d) { return d.id == source_id && is_usable_id(d.id); });
    if (src == entries.end()) return fail(unknown_dataset(source_id, "source_dataset_id"));
    // Only a local profile moves into an account: a cloud profile already belongs to one.
    if (src->kind != DatasetKind::Local)
        return fail(AppError::validation("Only a local profile can be moved into Tavio Cloud", "source_dataset_id"));

    // linked_from keeps the source's id, so the new entry shows which local dataset it was copied
    // from.
    Dataset entry =
        cloud_linked_entry(new_dataset_id(), std::string(label), std::string(sub), std::string(source_id), clock);
    const fs::path dir = TRY(dataset_dir_from_root(root, entry.id));
    auto steps = [&]() -> Result<void> {
        // This runs outside the inner copy step on purpose: if the id or folder is already taken,
        // the folder is not ours and must not be removed.
        TRY_VOID(reject_taken_id(entries, entry.id, dir));
        if (auto ec = paths::create_private_dirs(dir))
            return fail(AppError::file(fmt::format("Failed to create dataset directory: {}", os_text(ec))));
        auto copy = [&]() -> Result<void> {
            // REGISTRY_LOCK is still held here, and copy_open_dataset then takes the database
            // lock, which is the order the header requires. A copy function must not call back
            // into anything that takes REGISTRY_LOCK.
            TRY_VOID(copy_source(dir / db::kDatabaseFileName));
            // Anything stored under the new id is cleared first, so the dataset starts with only
            // what is copied from the source.
            credentials::clear_credentials(store, entry.id);
            TRY(credentials::copy_ai_credentials(store, source_id, entry.id));
            {
                // Opening after the copy migrates the new database, not the source, and a failed
                // migration stops the steps before the entry is registered.
                auto conn = TRY(db::open_configured(dir / db::kDatabaseFileName));
                (void)conn;  // migrations applied; closed at once
            }
            entries.push_back(entry);
            return write_registry(root, entries);
        };
        // From here on the folder belongs to this call, so any failure in copying, credentials,
        // migration or the registry write removes it.
        if (auto r = copy(); !r) {
            remove_tree_quietly(dir);
            return r;
        }
        return {};
    };
    if (auto r = steps(); !r) {
        // Credentials are not in the folder, so removing the folder does not undo their copy; they
        // are cleared separately under the new id. The source's credentials are not touched.
        credentials::clear_credentials(store, entry.id);
        return fail(std::move(r).error());
    }
    return entry;
}

}  // namespace tavio::datasets
