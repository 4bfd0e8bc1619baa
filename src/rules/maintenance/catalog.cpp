/*
 * Keeps lists of vehicle makes and models on disk and fills them from a web API. Reads turn a
 * document into a typed record or nothing, so damaged files lead to a new fetch rather than an
 * error. Fetched names pass through fetch_names, which checks the shape of the answer, and
 * normalise_names, which cleans and sorts them, before they are stored. The makes list ages by the
 * time in its meta document, whereas a models file is matched by make and year and has no age. The
 * files are the state these functions share, so the makes list must be written before its meta.
 */
#include "rules/maintenance/catalog.hpp"

#include <algorithm>
#include <fstream>
#include <functional>
#include <limits>
#include <sstream>
#include <system_error>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/clock.hpp"
#include "base/date.hpp"
#include "data_root/datasets.hpp"
#include "data_root/json_store.hpp"
#include "base/log.hpp"
#include "net/http.hpp"
#include "net/url.hpp"
#include "base/paths.hpp"
#include "base/text.hpp"

TAVIO_LOG_TARGET("tavio_lib::maintenance::catalog");

namespace tavio::maintenance::catalog {

namespace fs = std::filesystem;
using Json = nlohmann::json;
using OJson = nlohmann::ordered_json;

namespace {

// ---------------------------------------------------------------- reading documents

// The document at `path`, or nullopt when it is not a readable file of UTF-8 JSON.
std::optional<Json> read_document(const fs::path& path) {
    // The error_code overload reports a missing or unreachable path as false instead of throwing;
    // a directory is refused here too.
    std::error_code ec;
    if (!fs::is_regular_file(path, ec)) return std::nullopt;
    std::ifstream in(path, std::ios::binary);
    if (!in) return std::nullopt;
    std::ostringstream buf;
    buf << in.rdbuf();
    if (in.bad()) return std::nullopt;
    // The parser refuses text that is not UTF-8.
    Json j = Json::parse(buf.str(), nullptr, false);
    // Parsing was asked not to throw, so malformed text shows up as a discarded value.
    if (j.is_discarded()) return std::nullopt;
    return j;
}

// The pointer leads into `obj`, so it is valid only while that document lives unchanged. A value
// that is not an object has no members and gives null, which lets callers skip a check of their
// own.
const Json* member(const Json& obj, const char* key) {
    if (!obj.is_object()) return nullptr;
    auto it = obj.find(key);
    return it == obj.end() ? nullptr : &*it;
}

std::optional<std::string> text_member(const Json& obj, const char* key) {
    const Json* v = member(obj, key);
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

// An integer member within [lo, hi]; a fraction (even 180.0) does not count as one.
std::optional<std::int64_t> int_member(const Json& obj, const char* key, std::int64_t lo, std::int64_t hi) {
    const Json* v = member(obj, key);
    if (!v) return std::nullopt;
    // The parser stores non-negative integers as unsigned and negative ones as signed, and
    // is_number_integer is true for both, so the unsigned case comes first. Its value is compared
    // before the cast, since one above the signed maximum would wrap to a negative number. This
    // branch does not test `lo`, so callers pass a `lo` of 0 or less.
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u > static_cast<std::uint64_t>(hi)) return std::nullopt;
        return static_cast<std::int64_t>(u);
    }
    if (v->is_number_integer()) {
        const auto i = v->get<std::int64_t>();
        if (i < lo || i > hi) return std::nullopt;
        return i;
    }
    return std::nullopt;
}

// A list of {"name": text} objects; nullopt when any item is of another shape.
template <class Item>
std::optional<std::vector<Item>> name_list(const Json& obj, const char* key) {
    const Json* v = member(obj, key);
    if (!v || !v->is_array()) return std::nullopt;
    std::vector<Item> out;
    out.reserve(v->size());
    // One bad item rejects the whole list, so a partly damaged document is treated as absent
    // instead of being shown with gaps. An empty array is still a valid, empty list.
    for (const auto& item : *v) {
        auto name = text_member(item, "name");
        if (!name) return std::nullopt;
        out.push_back(Item{std::move(*name)});
    }
    return out;
}

OJson names_json(const auto& items) {
    // Starting from an explicit array makes an empty list come out as [] and not as null, which
    // name_list would refuse on the next read.
    OJson list = OJson::array();
    for (const auto& i : items) list.push_back(OJson{{"name", i.name}});
    return list;
}

// ---------------------------------------------------------------- times

// An RFC 3339 time with any offset, as nanoseconds since the epoch; digits of the fraction past
// the ninth are dropped.
std::optional<__int128> rfc3339_nanos(std::string_view s) {
    // Seconds for years up to 9999, times a thousand million, do not fit in 64 bits, hence the
    // 128-bit result.
    const auto t = date::parse_rfc3339(s);
    if (!t) return std::nullopt;
    // A leap second (60) is read as the last second of its minute.
    return static_cast<__int128>(t->epoch_seconds - (t->leap_second ? 1 : 0)) * 1'000'000'000 + t->nanos;
}

// ---------------------------------------------------------------- fetching

std::string trimmed(std::string_view s) { return std::string(text::trim_white_space(s)); }

// Bytes outside A-Z are compared as they are, so "FORD" equals "Ford" but "É" differs from "é".
// The size test must come first, because std::equal reads as many bytes from `b` as `a` has.
bool ascii_iequal(std::string_view a, std::string_view b) {
    auto lower = [](char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; };
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [&](char x, char y) { return lower(x) == lower(y); });
}

// The three places a fetch can fail, each with its own log line.
struct FetchLog {
    // Takes failures that are neither a refused status nor a problem with the body.
    std::function<void(const std::string&)> sending;
    std::function<void(const std::string&)> status;
    // Also takes answers that arrive whole but do not parse or have the wrong shape.
    std::function<void(const std::string&)> body;
};

// GETs `url` and reads the `name_key` of every item of `Results`. A missing `Results` is an empty
// list; a null or non-list `Results`, or a name that is neither text nor null, does not parse.
Result<std::vector<std::optional<std::string>>> fetch_names(const VpicSource& source, const std::string& url,
                                                            const char* name_key, const FetchLog& log) {
    net::Request req;
    req.url = url;
    req.total_timeout = source.timeout;
    // Connecting may not outlast the whole request, which matters when a source sets a short
    // time-out.
    req.connect_timeout = std::min(req.connect_timeout, source.timeout);
    req.max_body_bytes = source.max_body_bytes;
    auto res = net::fetch_ok(req);
    if (!res) {
        const auto& e = res.error();
        // The kind is used only to pick the log line; the caller gets the same unavailable error
        // in each case. Status is tested first, so that such an error is not logged as a body
        // failure if it also carries a head.
        if (e.kind == net::Error::Kind::Status) log.status(e.message);
        else if (e.head || e.kind == net::Error::Kind::TooLarge) log.body(e.message);
        else log.sending(e.message);
        return fail(AppError::unavailable());
    }

    Json doc;
    // Unlike read_document, this parse throws, because the parser's message is wanted in the log.
    try {
        doc = Json::parse(res->body);
    } catch (const Json::exception& e) {
        log.body(fmt::format("error decoding response body: {}", e.what()));
        return fail(AppError::unavailable());
    }
    auto shape_error = [&](std::string what) -> Result<std::vector<std::optional<std::string>>> {
        log.body(fmt::format("error decoding response body: {}", what));
        return fail(AppError::unavailable());
    };
    if (!doc.is_object()) return shape_error("the answer is not an object");
    std::vector<std::optional<std::string>> names;
    auto results = doc.find("Results");
    if (results == doc.end()) return names;
    if (!results->is_array()) return shape_error("Results is not a list");
    names.reserve(results->size());
    for (const auto& item : *results) {
        if (!item.is_object()) return shape_error("an item of Results is not an object");
        auto v = item.find(name_key);
        // Absent and null names keep their place as nullopt here and are dropped later by
        // normalise_names.
        if (v == item.end() || v->is_null()) names.emplace_back(std::nullopt);
        else if (v->is_string()) names.emplace_back(v->get<std::string>());
        else return shape_error(fmt::format("{} is neither text nor null", name_key));
    }
    return names;
}

Result<void> create_dir(const fs::path& dir, std::string_view what) {
    // create_private_dirs answers an error code that tests true on failure; `what` only words the
    // message.
    if (auto ec = paths::create_private_dirs(dir)) return fail(AppError::file(fmt::format("Failed to create {} dir: {}", what, ec.message())));
    return {};
}

}  // namespace

VpicSource VpicSource::standard() {
    VpicSource s;
    if (auto address = net::test_address("TAVIO_TEST_VPIC_URL")) {
        s.base_url = *address;
        // Request addresses are built by plain concatenation, so without the slash the last path
        // part would run into the method name.
        if (!s.base_url.ends_with('/')) s.base_url += '/';
    }
    return s;
}

// ---------------------------------------------------------------- the cache

fs::path catalog_dir(const fs::path& root) { return root / "vehicle_catalog"; }

// `folder` is the result of catalog_dir, not the data root. An empty list reads as present, so
// callers that need makes must test for emptiness themselves.
std::optional<CachedMakes> read_makes(const fs::path& folder) {
    auto doc = read_document(folder / "makes.json");
    if (!doc) return std::nullopt;
    auto makes = name_list<VehicleMake>(*doc, "makes");
    if (!makes) return std::nullopt;
    return CachedMakes{std::move(*makes)};
}

std::optional<CatalogMeta> read_meta(const fs::path& folder) {
    auto doc = read_document(folder / "meta.json");
    if (!doc) return std::nullopt;
    auto cached_at = text_member(*doc, "cached_at");
    // The full 64-bit range is accepted, negative values included; is_cache_stale does its sum in
    // a width that can hold it.
    auto ttl = int_member(*doc, "ttl_days", std::numeric_limits<std::int64_t>::min(),
                          std::numeric_limits<std::int64_t>::max());
    auto version = int_member(*doc, "schema_version", 0, std::numeric_limits<std::uint32_t>::max());
    // cached_at need only be text here; whether it is a time is decided in is_cache_stale, which
    // takes an unreadable one as stale.
    if (!cached_at || !ttl || !version) return std::nullopt;
    return CatalogMeta{std::move(*cached_at), *ttl, static_cast<std::uint32_t>(*version)};
}

std::optional<CachedModels> read_models(const fs::path& folder, std::string_view make, std::int32_t year) {
    auto doc = read_document(models_path(folder, make, year));
    if (!doc) return std::nullopt;
    auto stored_make = text_member(*doc, "make");
    // The limits are those of the 32-bit year, so the cast below loses nothing.
    auto stored_year = int_member(*doc, "year", std::numeric_limits<std::int32_t>::min(),
                                  std::numeric_limits<std::int32_t>::max());
    auto models = name_list<VehicleModel>(*doc, "models");
    // The stored make is returned unchecked, because different makes can share a file;
    // get_or_fetch_models compares it with the one asked for.
    if (!stored_make || !stored_year || !models) return std::nullopt;
    return CachedModels{std::move(*stored_make), static_cast<std::int32_t>(*stored_year), std::move(*models)};
}

Result<void> write_makes(const fs::path& folder, const CachedMakes& makes) {
    TRY_VOID(create_dir(folder, "catalog"));
    // The key must stay the one read_makes looks for, or the stored list would count as absent.
    return json_store::write_json_atomic_unique(folder / "makes.json", OJson{{"makes", names_json(makes.makes)}});
}

Result<void> write_meta(const fs::path& folder, const CatalogMeta& meta) {
    TRY_VOID(create_dir(folder, "catalog"));
    return json_store::write_json_atomic_unique(
        folder / "meta.json",
        OJson{{"cached_at", meta.cached_at}, {"ttl_days", meta.ttl_days}, {"schema_version", meta.schema_version}});
}

Result<void> write_models(const fs::path& folder, const CachedModels& models) {
    TRY_VOID(create_dir(folder / "models", "models"));
    // Path and content come from the same record, so the make kept inside is the one its file name
    // was derived from.
    return json_store::write_json_atomic_unique(
        models_path(folder, models.make, models.year),
        OJson{{"make", models.make}, {"year", models.year}, {"models", names_json(models.models)}});
}

std::string make_slug(std::string_view make) {
    // Lower-casing first gives "FORD" and "Ford" one file.
    const std::string lower = text::to_lower(text::trim_white_space(make));
    std::string slug;
    bool after_separator = false;
    // Every byte of a non-ASCII character is a separator; a run of them gives one "_".
    for (const char c : lower) {
        // "Citroën" becomes "citro_n": the two bytes of "ë" form one run and leave one "_". A "/"
        // is a separator as well, so "A/B" stays a single file name, "a_b".
        const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (keep) {
            slug += c;
            after_separator = false;
        } else if (!after_separator) {
            slug += '_';
            after_separator = true;
        }
    }
    // A make with no ASCII letter or digit leaves just "_" and so becomes "unknown"; such makes
    // share one file per year.
    const auto first = slug.find_first_not_of('_');
    if (first == std::string::npos) return "unknown";
    const auto last = slug.find_last_not_of('_');
    return slug.substr(first, last - first + 1);
}

fs::path models_path(const fs::path& folder, std::string_view make, std::int32_t year) {
    // "Mercedes-Benz" and 2020 give models/mercedes_benz_2020.json.
    return folder / "models" / fmt::format("{}_{}.json", make_slug(make), year);
}

bool is_cache_stale(const CatalogMeta& meta, const Clock& clock) {
    const auto cached = rfc3339_nanos(meta.cached_at);
    // An unreadable time cannot be aged, so it counts as expired and leads to a refresh.
    if (!cached) return true;
    // 128 bits hold any ttl_days a hand-edited file can carry.
    const __int128 expiry = *cached + static_cast<__int128>(meta.ttl_days) * 86'400 * 1'000'000'000;
    const __int128 now =
        std::chrono::duration_cast<std::chrono::nanoseconds>(clock.now_utc().time_since_epoch()).count();
    // For a ttl_days of 180 the list expires 15,552,000 seconds after cached_at. A ttl_days of 0
    // makes it stale one nanosecond after it was cached.
    return now > expiry;
}

VehicleCatalogStatus get_catalog_status(const fs::path& root, const Clock& clock) {
    const fs::path folder = catalog_dir(root);
    const auto meta = read_meta(folder);
    const auto makes = read_makes(folder);
    VehicleCatalogStatus status;
    // Availability does not depend on age: an expired list is still available, with `stale` set
    // beside it.
    status.available = makes && !makes->makes.empty();
    if (meta) status.cached_at = meta->cached_at;
    status.stale = !meta || is_cache_stale(*meta, clock);
    return status;
}

Result<void> validate_catalog_make(std::string_view make) {
    // get_or_fetch_models does not make this check, so its callers validate the make and year
    // beforehand.
    if (text::trim_white_space(make).empty()) return fail(AppError::validation("Make is required", "make"));
    return {};
}

Result<void> validate_catalog_year(std::int32_t year) {
    if (year < 1900 || year > 2100) return fail(AppError::validation("Year must be between 1900 and 2100", "year"));
    return {};
}

// ---------------------------------------------------------------- the web API

std::string models_url(const VpicSource& source, std::string_view make, std::int32_t year) {
    // Encoding keeps a "/" or "?" in the make inside its own path segment instead of changing the
    // address.
    return fmt::format("{}GetModelsForMakeYear/make/{}/modelyear/{}?format=json", source.base_url,
                       net::percent_encode(text::trim_white_space(make)), year);
}

std::vector<std::string> normalise_names(const std::vector<std::optional<std::string>>& names) {
    struct Keyed {
        std::string lower;
        std::string name;
    };
    std::vector<Keyed> kept;
    kept.reserve(names.size());
    for (const auto& n : names) {
        if (!n) continue;
        std::string t = trimmed(*n);
        if (t.empty()) continue;
        // Braced initialisers run left to right, so the lower-case key is made before `t` is moved
        // away.
        kept.push_back(Keyed{text::to_lower(t), std::move(t)});
    }
    // Sorting brings spellings of a name together, and stability keeps them in answer order.
    // "Ford", null, " BMW ", "FORD" sorts to "BMW", "Ford", "FORD", and the loop below then drops
    // "FORD".
    std::stable_sort(kept.begin(), kept.end(), [](const Keyed& a, const Keyed& b) { return a.lower < b.lower; });
    std::vector<std::string> out;
    out.reserve(kept.size());
    // Comparing with the last name kept relies on the sort above.
    for (auto& k : kept)
        if (out.empty() || !ascii_iequal(out.back(), k.name)) out.push_back(std::move(k.name));
    return out;
}

Result<std::vector<VehicleMake>> fetch_makes_from_nhtsa(const VpicSource& source) {
    const FetchLog log{
        [](const std::string& e) { LOG_ERROR("NHTSA makes fetch failed: {}", e); },
        [](const std::string& s) { LOG_ERROR("NHTSA makes fetch returned status {}", s); },
        [](const std::string& e) { LOG_ERROR("NHTSA makes response parse failed: {}", e); },
    };
    // A failure has already been logged inside fetch_names, so it is passed on without another
    // line here.
    auto names = TRY(fetch_names(source, source.base_url + "GetMakesForVehicleType/car?format=json", "MakeName", log));
    std::vector<VehicleMake> out;
    for (auto& n : normalise_names(names)) out.push_back(VehicleMake{std::move(n)});
    return out;
}

Result<std::vector<VehicleModel>> fetch_models_from_nhtsa(const VpicSource& source, std::string_view make,
                                                          std::int32_t year) {
    // The lambdas hold references to this call's arguments; that works because fetch_names calls
    // them before it returns and does not keep them.
    const FetchLog log{
        [&](const std::string& e) { LOG_ERROR("NHTSA models fetch failed for {} {}: {}", make, year, e); },
        [&](const std::string& s) { LOG_ERROR("NHTSA models fetch returned status {} for {} {}", s, make, year); },
        [](const std::string& e) { LOG_ERROR("NHTSA models response parse failed: {}", e); },
    };
    auto names = TRY(fetch_names(source, models_url(source, make, year), "Model_Name", log));
    std::vector<VehicleModel> out;
    for (auto& n : normalise_names(names)) out.push_back(VehicleModel{std::move(n)});
    return out;
}

Result<void> refresh_makes_cache(const fs::path& root, const VpicSource& source, const Clock& clock) {
    // A failed fetch returns before anything is written, so the existing cache stays as it was.
    auto makes = TRY(fetch_makes_from_nhtsa(source));
    if (makes.empty()) {
        LOG_WARN("NHTSA returned no makes; keeping existing cache");
        return {};
    }
    const fs::path folder = catalog_dir(root);
    // The makes go first: if this write fails, the old meta stays and the list is not marked
    // fresh. In the reverse order, a failed write could leave an old list looking new for 180
    // days.
    TRY_VOID(write_makes(folder, CachedMakes{std::move(makes)}));
    return write_meta(folder, CatalogMeta{datasets::format_created_at(clock.now_utc()), kTtlDays, 1});
}

// `root` and `clock` are taken by value, so the task holds its own path and a share of the clock
// while it runs.
void run_background_catalog_refresh(fs::path root, std::shared_ptr<const Clock> clock, const VpicSource& source) {
    const fs::path folder = catalog_dir(root);
    if (auto meta = read_meta(folder); meta && !is_cache_stale(*meta, *clock)) {
        // A fresh meta beside a missing or empty list would leave the catalogue empty for months.
        if (auto makes = read_makes(folder); makes && !makes->makes.empty()) {
            LOG_INFO("Vehicle catalog cache is fresh; skipping background refresh");
            return;
        }
    }
    LOG_INFO("Starting background vehicle catalog refresh");
    // The error ends here as a log line, since the function has no result to carry it.
    if (auto r = refresh_makes_cache(root, source, *clock); r)
        LOG_INFO("Vehicle catalog makes cache refreshed");
    else
        LOG_ERROR("Vehicle catalog refresh failed: {}", r.error().to_string());
}

std::vector<VehicleModel> get_or_fetch_models(const fs::path& root, std::string_view make, std::int32_t year,
                                              const VpicSource& source) {
    const fs::path folder = catalog_dir(root);
    // The trimmed form is used for the comparison and is also what gets stored, while the log
    // lines show `make` as it was given.
    const std::string wanted = trimmed(make);
    // Makes that share a slug but not a name (Mercedes-Benz, mercedes benz) are fetched anew.
    if (auto cached = read_models(folder, make, year);
        cached && text::to_lower(trimmed(cached->make)) == text::to_lower(wanted))
        return cached->models;

    // Reached when no file matches or when the file belongs to another make with the same slug; in
    // that case a non-empty answer replaces that make's file.
    auto fetched = fetch_models_from_nhtsa(source, make, year);
    if (!fetched) {
        LOG_ERROR("Models fetch failed for {} {}: {}", make, year, fetched.error().to_string());
        return {};
    }
    // An empty answer is not stored, so the next call asks the web API again.
    if (fetched->empty()) return {};
    // The list is copied into the record because it is still needed for the answer; a failed write
    // costs the caller nothing but a later fetch.
    if (auto w = write_models(folder, CachedModels{wanted, year, *fetched}); !w)
        LOG_ERROR("Failed to write models cache: {}", w.error().to_string());
    return std::move(*fetched);
}

}  // namespace tavio::maintenance::catalog
