// The vehicle catalogue: its cache on disk (file names, freshness, the status read from the files
// as they stand, the documents' strict reading, the writes, the input checks) and its fetches
// against a fake vPIC peer on 127.0.0.1 (the request addresses, the clean-up of names, models
// served from their files, every failure form ending in an empty answer or a kept cache, and the
// start-up refresh, also as the real binary starts).
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <limits>
#include <optional>
#include <thread>
#include <vector>

#include "base/clock.hpp"
#include "fakes/fake_server.hpp"
#include "fakes/vpic.hpp"
#include "rules/maintenance/catalog.hpp"
#include "support/binary.hpp"
#include "support/files.hpp"
#include "support/log_capture.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
namespace catalog = tavio::maintenance::catalog;
namespace vpic = tavio::test::vpic;
using namespace std::chrono;
using tavio::test::FakeServer;
using tavio::test::LogCapture;
using tavio::test::Scripted;
using tavio::test::slurp;
using tavio::test::TempDir;

namespace {

// Creates the missing parent folders first, since an ofstream does not. Binary mode keeps the
// bytes as given, and the temporary stream closes at the end of the statement, so the text is in
// the file before the next call reads it.
void put(const fs::path& path, const std::string& text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// A clock pinned at `now` (the local date is the UTC one).
std::shared_ptr<const tavio::Clock> pinned_at(sys_time<nanoseconds> now) {
    // The cast goes to the system clock's own tick, which may be coarser than a nanosecond. The
    // times pinned in these tests are whole seconds or milliseconds; finer steps are put into
    // cached_at instead.
    return std::make_shared<tavio::FixedClock>(time_point_cast<std::chrono::system_clock::duration>(now),
                                               year_month_day{floor<days>(now)});
}

// 2026-03-10T12:00:00Z
const sys_time<nanoseconds> kNow = sys_days{2026y / March / 10} + 12h;

// Takes any range whose items have a `name`, so makes and models share it.
std::vector<std::string> names_of(const auto& items) {
    std::vector<std::string> out;
    for (const auto& i : items) out.push_back(i.name);
    return out;
}

// Nine and a half days old at kNow, well inside its 180 days.
const std::string kFreshMeta = R"({"cached_at": "2026-03-01T00:00:00+00:00", "ttl_days": 180, "schema_version": 1})";
// Its 180 days ended on 2025-06-30, long before kNow.
const std::string kStaleMeta = R"({"cached_at": "2025-01-01T00:00:00+00:00", "ttl_days": 180, "schema_version": 1})";
const std::string kTwoMakes = R"({"makes": [{"name": "Audi"}, {"name": "Kia"}]})";

// Lists folders as well as files, relative to `dir`. The result is sorted because directory
// iteration has no fixed order, and a leftover temporary file would show up as an extra entry.
std::vector<std::string> files_in(const fs::path& dir) {
    std::vector<std::string> out;
    for (const auto& e : fs::recursive_directory_iterator(dir)) out.push_back(fs::relative(e.path(), dir).string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

// The make is lower-cased and each run of characters other than ASCII letters and digits becomes
// one underscore, with none left at the ends. "A&B  C" gives a_b_c despite its two spaces, and the
// two bytes of an accented letter give one underscore, or nothing at the start. If nothing
// remains, the name is "unknown". Different makes can therefore share a file, a case
// ModelsComeFromTheirFileOnceFetched covers.
TEST(CatalogCache, ModelsFileNames) {
    const struct {
        const char* make;
        std::int32_t year;
        const char* file;
    } cases[] = {
        {" Mercedes-Benz ", 2020, "mercedes_benz_2020.json"},
        {"mercedes benz", 2020, "mercedes_benz_2020.json"},
        {"Land Rover", 2019, "land_rover_2019.json"},
        {"A&B  C", 2001, "a_b_c_2001.json"},
        {"Citro\xC3\xABn", 2015, "citro_n_2015.json"},
        {"\xC5\xA0koda", 2015, "koda_2015.json"},
        {"!!!", 1999, "unknown_1999.json"},
        {"\xC3\x89" "CLAIR", 2000, "clair_2000.json"},
        {"BMW", 1900, "bmw_1900.json"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(catalog::models_path("/cat", c.make, c.year), fs::path("/cat/models") / c.file) << c.make;
}

// A cache is fresh until cached_at plus ttl_days, that instant included. Times are compared as
// instants, so the offset matters: 13:00+02:00 is 11:00 UTC and an hour too old. Text that is no
// full timestamp, or names a day such as 30 February, counts as stale and is not an error.
TEST(CatalogCache, Freshness) {
    const auto clock = pinned_at(kNow);
    const struct {
        const char* cached_at;
        // A negative value moves the end before cached_at: one day back from 2026-03-11T12:00 is
        // exactly now, still fresh. The two 64-bit extremes would overflow if turned into seconds
        // or nanoseconds, yet must read as fresh and stale.
        std::int64_t ttl_days;
        bool stale;
    } cases[] = {
        {"2025-09-11T12:00:00+00:00", 180, false},            // exactly 180 days before now: still fresh
        {"2025-09-11T11:59:59.999999999+00:00", 180, true},   // one nanosecond earlier
        {"2025-09-11T12:00:00.000000001Z", 180, false},
        {"2025-09-11T08:00:00-04:00", 180, false},            // the same instant as 12:00 UTC
        {"2025-09-11T13:00:00+02:00", 180, true},             // 11:00 UTC
        {"2026-03-10T12:00:00+00:00", 0, false},              // ttl 0: fresh only at cached_at itself
        {"2026-03-10T11:59:59+00:00", 0, true},
        {"2026-03-11T12:00:00+00:00", -1, false},
        {"2026-03-10T12:00:00+00:00", -1, true},
        {"2026-03-10T12:00:00+00:00", std::numeric_limits<std::int64_t>::max(), false},
        {"2026-03-10T12:00:00+00:00", std::numeric_limits<std::int64_t>::min(), true},
        {"yesterday", 180, true},
        {"2026-03-10", 180, true},
        {"2026-02-30T12:00:00+00:00", 180, true},
        {"", 180, true},
    };
    for (const auto& c : cases)
        EXPECT_EQ(catalog::is_cache_stale({c.cached_at, c.ttl_days, 1}, *clock), c.stale)
            << c.cached_at << " ttl " << c.ttl_days;
}

// The two files are judged apart: `available` follows makes.json, while cached_at and `stale`
// follow meta.json. One make without a usable name spoils the whole list, whereas unknown keys are
// ignored. A meta with a missing or wrongly typed field counts as no meta at all.
TEST(CatalogCache, StatusReadsTheFilesAsTheyStand) {
    const auto clock = pinned_at(kNow);
    const std::string fresh_meta = R"({"cached_at": "2026-03-01T00:00:00+00:00", "ttl_days": 180, "schema_version": 1})";
    const std::string makes = R"({"makes": [{"name": "Audi"}, {"name": "BMW", "extra": 1}], "other": true})";
    const struct {
        const char* what;
        // With nullopt the file is not created, which differs from a file that cannot be read.
        std::optional<std::string> makes_json;
        std::optional<std::string> meta_json;
        bool available;
        // The text as stored, even when it is no time: "yesterday" is still reported, and the
        // cache is then stale.
        std::optional<std::string> cached_at;
        bool stale;
    } cases[] = {
        {"nothing", std::nullopt, std::nullopt, false, std::nullopt, true},
        {"makes without meta", makes, std::nullopt, true, std::nullopt, true},
        {"meta without makes", std::nullopt, fresh_meta, false, "2026-03-01T00:00:00+00:00", false},
        {"both", makes, fresh_meta, true, "2026-03-01T00:00:00+00:00", false},
        {"empty list", R"({"makes": []})", fresh_meta, false, "2026-03-01T00:00:00+00:00", false},
        {"a make without its name", R"({"makes": [{"name": "Audi"}, {}]})", fresh_meta, false,
         "2026-03-01T00:00:00+00:00", false},
        {"a name that is not text", R"({"makes": [{"name": 7}]})", fresh_meta, false, "2026-03-01T00:00:00+00:00",
         false},
        {"not JSON", "makes: Audi", fresh_meta, false, "2026-03-01T00:00:00+00:00", false},
        {"not UTF-8", "{\"makes\": [{\"name\": \"Citro\xEBn\"}]}", fresh_meta, false, "2026-03-01T00:00:00+00:00",
         false},
        {"meta without schema_version", makes, R"({"cached_at": "2026-03-01T00:00:00+00:00", "ttl_days": 180})", true,
         std::nullopt, true},
        {"ttl_days as text", makes,
         R"({"cached_at": "2026-03-01T00:00:00+00:00", "ttl_days": "180", "schema_version": 1})", true, std::nullopt,
         true},
        {"ttl_days with a fraction", makes,
         R"({"cached_at": "2026-03-01T00:00:00+00:00", "ttl_days": 180.0, "schema_version": 1})", true, std::nullopt,
         true},
        {"negative schema_version", makes,
         R"({"cached_at": "2026-03-01T00:00:00+00:00", "ttl_days": 180, "schema_version": -1})", true, std::nullopt,
         true},
        {"schema_version 2 is read, not compared", makes,
         R"({"cached_at": "2026-03-01T00:00:00+00:00", "ttl_days": 180, "schema_version": 2})", true,
         "2026-03-01T00:00:00+00:00", false},
        {"cached_at not a time", makes, R"({"cached_at": "yesterday", "ttl_days": 180, "schema_version": 1})", true,
         "yesterday", true},
        {"stale meta", makes, R"({"cached_at": "2025-01-01T00:00:00Z", "ttl_days": 180, "schema_version": 1})", true,
         "2025-01-01T00:00:00Z", true},
    };
    for (const auto& c : cases) {
        // A new folder for each row, so no row sees the files of the one before.
        TempDir root;
        const fs::path folder = catalog::catalog_dir(root.path());
        if (c.makes_json) put(folder / "makes.json", *c.makes_json);
        if (c.meta_json) put(folder / "meta.json", *c.meta_json);
        // Takes the data root and looks in the catalogue folder beneath it, whereas the read and
        // write functions take the catalogue folder itself. Mixing up the two paths would look
        // like an empty cache.
        const auto status = catalog::get_catalog_status(root.path(), *clock);
        EXPECT_EQ(status.available, c.available) << c.what;
        EXPECT_EQ(status.cached_at, c.cached_at) << c.what;
        EXPECT_EQ(status.stale, c.stale) << c.what;
    }

    // A folder where makes.json should be is no list either.
    TempDir root;
    // create_directories turns the last part, makes.json, into a directory as well. The path then
    // exists, so a check for existence alone would wrongly report a list.
    fs::create_directories(catalog::catalog_dir(root.path()) / "makes.json");
    EXPECT_FALSE(catalog::read_makes(catalog::catalog_dir(root.path())));
    EXPECT_FALSE(catalog::get_catalog_status(root.path(), *clock).available);
}

TEST(CatalogCache, WritesReadBackAndLeaveNoTemporaryFile) {
    TempDir root;
    // Neither "not" nor "yet" exists, so the first write has to create the whole chain of folders.
    const fs::path folder = catalog::catalog_dir(root.path() / "not" / "yet");
    const catalog::CachedMakes makes{{{"Audi"}, {"BMW"}}};
    // cached_at travels as text, so the fraction .5 must come back as it was and not in a
    // normalised form.
    const catalog::CatalogMeta meta{"2026-03-10T12:00:00.5+00:00", 180, 1};
    const catalog::CachedModels models{"Mercedes-Benz", 2020, {{"C-Class"}, {"E-Class"}}};
    ASSERT_TRUE(catalog::write_makes(folder, makes));
    ASSERT_TRUE(catalog::write_meta(folder, meta));
    ASSERT_TRUE(catalog::write_models(folder, models));

    EXPECT_EQ(catalog::read_makes(folder), makes);
    EXPECT_EQ(catalog::read_meta(folder), meta);
    // Read back under any make with the same slug; the record keeps the make it was written for.
    EXPECT_EQ(catalog::read_models(folder, " mercedes benz", 2020), models);
    // The year is part of the file name, so another year of the same make finds nothing.
    EXPECT_FALSE(catalog::read_models(folder, "Mercedes-Benz", 2021));

    // The bytes are pinned: key order, indentation by two spaces and no newline at the end.
    EXPECT_EQ(slurp(folder / "meta.json"),
              "{\n  \"cached_at\": \"2026-03-10T12:00:00.5+00:00\",\n  \"ttl_days\": 180,\n  \"schema_version\": 1\n}");
    EXPECT_EQ(slurp(folder / "models" / "mercedes_benz_2020.json"),
              "{\n  \"make\": \"Mercedes-Benz\",\n  \"year\": 2020,\n  \"models\": [\n    {\n      \"name\": "
              "\"C-Class\"\n    },\n    {\n      \"name\": \"E-Class\"\n    }\n  ]\n}");
    // Covers the catalogue folder and its models folder together, so a temporary file left in
    // either would fail the comparison.
    EXPECT_EQ(files_in(folder), (std::vector<std::string>{"makes.json", "meta.json", "models",
                                                          "models/mercedes_benz_2020.json"}));
    // Written again over an existing folder and file.
    EXPECT_TRUE(catalog::write_makes(folder, catalog::CachedMakes{{{"Kia"}}}));
    // The second write replaces the list as a whole; Audi and BMW are not merged in.
    EXPECT_EQ(catalog::read_makes(folder)->makes, (std::vector<catalog::VehicleMake>{{"Kia"}}));
}

TEST(CatalogCache, WritersOfOneDocumentAtOnceEachSucceed) {
    // Two model requests for one make and year may store the same file at the same moment.
    TempDir root;
    const fs::path folder = catalog::catalog_dir(root.path());
    // A long list makes each write take longer, so that the threads are more likely to overlap.
    std::vector<catalog::VehicleModel> many;
    for (int i = 0; i < 2000; ++i) many.push_back({"Model " + std::to_string(i)});
    std::vector<std::thread> writers;
    std::atomic<int> failures{0};
    // Eight threads of ten writes send 80 documents to one path, since "Honda" and "honda" have
    // the same slug. `w` is captured by value because the loop goes on changing it while the
    // threads run, and `failures` is atomic because several threads may add to it.
    for (int w = 0; w < 8; ++w)
        writers.emplace_back([&, w] {
            for (int k = 0; k < 10; ++k)
                if (!catalog::write_models(folder, {w % 2 ? "Honda" : "honda", 2020, many})) ++failures;
        });
    // The threads use locals of this test by reference and must end before the checks. Destroying
    // a std::thread that was not joined would also terminate the program.
    for (auto& t : writers) t.join();
    EXPECT_EQ(failures.load(), 0);
    const auto stored = catalog::read_models(folder, "HONDA", 2020);
    ASSERT_TRUE(stored);
    // A full count of 2000 shows that the surviving file is one writer's whole document and not a
    // torn one. Which writer came last, and so which spelling of the make was kept, is left open.
    EXPECT_EQ(stored->models.size(), many.size());
    EXPECT_EQ(files_in(folder / "models"), (std::vector<std::string>{"honda_2020.json"}));
}

TEST(CatalogCache, WriteFailuresNameTheFolder) {
    TempDir root;
    const fs::path folder = catalog::catalog_dir(root.path());
    // A plain file in the folder's place makes the creation fail for whichever user runs the test,
    // whereas removed permissions would not stop root.
    put(folder, "a plain file where the folder should be");
    for (auto r : {catalog::write_makes(folder, {{{"Audi"}}}), catalog::write_meta(folder, {"x", 180, 1})}) {
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().kind, tavio::AppError::Kind::File);
        EXPECT_TRUE(r.error().message.starts_with("Failed to create catalog dir: ")) << r.error().message;
        // Some reason from the system must follow the prefix. Its wording differs between
        // platforms, so its presence is checked and not its text.
        EXPECT_GT(r.error().message.size(), std::string("Failed to create catalog dir: ").size());
    }
    // The plain file has to go first, or `put` could not create a folder at the same path.
    fs::remove(folder);
    // Now the catalogue folder can be made but the models folder cannot, which moves the failure
    // to the second message.
    put(folder / "models", "a plain file where the models folder should be");
    auto r = catalog::write_models(folder, {"Audi", 2020, {{"A4"}}});
    ASSERT_FALSE(r);
    EXPECT_TRUE(r.error().message.starts_with("Failed to create models dir: ")) << r.error().message;
}

// Both year bounds are inclusive. A make counts as missing when nothing is left after trimming,
// and the trimming knows Unicode spaces as well as ASCII ones.
TEST(CatalogCache, InputChecks) {
    const struct {
        const char* make;
        std::int32_t year;
        std::optional<std::string> message;
        std::optional<std::string> field;
    } cases[] = {
        {" Honda ", 2020, std::nullopt, std::nullopt},
        {"Honda", 1900, std::nullopt, std::nullopt},
        {"Honda", 2100, std::nullopt, std::nullopt},
        {"   ", 2020, "Make is required", "make"},
        {"\xE2\x80\x83\t", 2020, "Make is required", "make"},  // an em space and a tab
        {"", 2020, "Make is required", "make"},
        {"Honda", 1899, "Year must be between 1900 and 2100", "year"},
        {"Honda", 2101, "Year must be between 1900 and 2100", "year"},
    };
    for (const auto& c : cases) {
        auto make = catalog::validate_catalog_make(c.make);
        auto year = catalog::validate_catalog_year(c.year);
        // The make's error comes before the year's, so the year's result counts once the make has
        // passed. Both operands are variables of one type, so the reference binds to one of them
        // and no copy is made.
        const auto& first = !make ? make : year;
        ASSERT_EQ(first.has_value(), !c.message.has_value()) << c.make << " " << c.year;
        // Accepted rows end here, since they have no error to compare.
        if (!c.message) continue;
        EXPECT_EQ(first.error(), tavio::AppError::validation(*c.message, c.field));
    }
}

// Names are ordered by their lower-case form, and among equal ASCII forms the first one in the
// input survives. Lower-casing for the order covers accented letters, which puts the two spellings
// of "\xC3\xA9" "clair" side by side, but twins are dropped by ASCII case alone, so both stay.
// Byte order puts names that begin with a non-ASCII letter after "Zeta" and "Zastava".
TEST(CatalogFetch, NamesAreTrimmedSortedAndDeduplicated) {
    using Names = std::vector<std::optional<std::string>>;
    const struct {
        const char* what;
        Names in;
        std::vector<std::string> out;
    } cases[] = {
        {"a later ASCII-case twin is dropped", {"BMW", " bmw ", "Audi"}, {"Audi", "BMW"}},
        {"the first of a run stays in its own case", {"Bmw", "BMW", "bmw"}, {"Bmw"}},
        {"non-ASCII case twins both stay, side by side", {"\xC3\xA9" "clair", "Zeta", "\xC3\x89" "CLAIR"},
         {"Zeta", "\xC3\xA9" "clair", "\xC3\x89" "CLAIR"}},
        {"null, empty and blank names add nothing", {std::nullopt, "", "  \t", "Kia", "\xE2\x80\x83"}, {"Kia"}},
        {"sorted by lower-case form, byte order", {"smart", "Saab", "SEAT", "\xC5\xA0koda", "Zastava"},
         {"Saab", "SEAT", "smart", "Zastava", "\xC5\xA0koda"}},
        {"nothing usable", {std::nullopt, " "}, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(catalog::normalise_names(c.in), c.out) << c.what;
}

TEST(CatalogFetch, MakesAndModelsRequests) {
    FakeServer peer;
    // The null and the differently cased twin show that fetched names go through the same clean-up
    // as normalise_names.
    peer.on("GET", vpic::kMakesPath, {.body = vpic::makes_body({"BMW", std::nullopt, " bmw ", "Audi"})});
    peer.on("GET", vpic::models_path("A&B", 2001), {.body = vpic::models_body({"Coupe", "Berline"})});
    const auto source = vpic::source_for(peer);

    auto makes = catalog::fetch_makes_from_nhtsa(source);
    ASSERT_TRUE(makes);
    EXPECT_EQ(names_of(*makes), (std::vector<std::string>{"Audi", "BMW"}));

    auto models = catalog::fetch_models_from_nhtsa(source, " A&B", 2001);
    ASSERT_TRUE(models);
    EXPECT_EQ(names_of(*models), (std::vector<std::string>{"Berline", "Coupe"}));

    // The peer's record shows what was really sent: the leading space of " A&B" is gone and the
    // ampersand travels as %26.
    const auto seen = peer.requests();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].method, "GET");
    EXPECT_EQ(seen[0].target, "/api/vehicles/GetMakesForVehicleType/car?format=json");
    EXPECT_EQ(seen[1].target, "/api/vehicles/GetModelsForMakeYear/make/A%26B/modelyear/2001?format=json");
    // The slash becomes %2F, so that a make containing one remains a single path segment and does
    // not change the route.
    EXPECT_EQ(catalog::models_url(source, " Land Rover/Tata ", 2100),
              peer.url() + "/api/vehicles/GetModelsForMakeYear/make/Land%20Rover%2FTata/modelyear/2100?format=json");
}

TEST(CatalogFetch, ModelsComeFromTheirFileOnceFetched) {
    LogCapture logs;
    TempDir root;
    FakeServer peer;
    const auto source = vpic::source_for(peer);
    peer.on("GET", vpic::models_path("A&B", 2001), {.body = vpic::models_body({"Coupe"})});
    peer.on("GET", vpic::models_path("Honda", 2020), {.body = vpic::models_body({"Civic", "Accord"})});
    // The two spellings get different answers, so the returned name tells which request, or which
    // file, it came from.
    peer.on("GET", vpic::models_path("Mercedes-Benz", 2020), {.body = vpic::models_body({"C-Class"})});
    peer.on("GET", vpic::models_path("mercedes benz", 2020), {.body = vpic::models_body({"E-Class"})});

    // Fetched once, stored under the slug with the trimmed make, then answered from the file.
    EXPECT_EQ(names_of(catalog::get_or_fetch_models(root.path(), " A&B", 2001, source)),
              std::vector<std::string>{"Coupe"});
    EXPECT_EQ(names_of(catalog::get_or_fetch_models(root.path(), "A&B", 2001, source)),
              std::vector<std::string>{"Coupe"});
    const auto stored = catalog::read_models(catalog::catalog_dir(root.path()), "a b", 2001);
    ASSERT_TRUE(stored);
    // The file holds the trimmed make, not its slug. This is what lets a later call tell a true
    // match from a make that merely shares the file name.
    EXPECT_EQ(stored->make, "A&B");
    // Two calls but one request, so the second answer came from the file.
    EXPECT_EQ(peer.request_count(), 1u);

    // Another letter case of the same make is the same make.
    EXPECT_EQ(names_of(catalog::get_or_fetch_models(root.path(), "Honda", 2020, source)),
              (std::vector<std::string>{"Accord", "Civic"}));
    EXPECT_EQ(names_of(catalog::get_or_fetch_models(root.path(), "honda", 2020, source)),
              (std::vector<std::string>{"Accord", "Civic"}));
    // One request for A&B and one for Honda; the lower-case call added none.
    EXPECT_EQ(peer.request_count(), 2u);
    // Reading under the other spelling did not rewrite the file, which keeps the make of the first
    // fetch.
    EXPECT_EQ(catalog::read_models(catalog::catalog_dir(root.path()), "honda", 2020)->make, "Honda");

    // A make that only shares the slug is fetched anew and takes the file over.
    EXPECT_EQ(names_of(catalog::get_or_fetch_models(root.path(), "Mercedes-Benz", 2020, source)),
              std::vector<std::string>{"C-Class"});
    EXPECT_EQ(names_of(catalog::get_or_fetch_models(root.path(), "mercedes benz", 2020, source)),
              std::vector<std::string>{"E-Class"});
    // Both spellings cost a request, 2 + 2 = 4, because the stored make differs from the wanted
    // one by more than letter case. Without that comparison the second call would have returned
    // the C-Class list.
    EXPECT_EQ(peer.request_count(), 4u);
    EXPECT_EQ(catalog::read_models(catalog::catalog_dir(root.path()), "Mercedes-Benz", 2020)->make, "mercedes benz");

    // A file that no longer reads is fetched again and replaced.
    put(catalog::models_path(catalog::catalog_dir(root.path()), "Honda", 2020), "{\"make\": \"Honda\"");
    // The JSON put into the file lacks its closing brace, so it cannot be parsed, and the fetch
    // brings back both Civic and Accord.
    EXPECT_EQ(catalog::get_or_fetch_models(root.path(), "Honda", 2020, source).size(), 2u);
    EXPECT_EQ(peer.request_count(), 5u);
    EXPECT_TRUE(catalog::read_models(catalog::catalog_dir(root.path()), "Honda", 2020));
    // Neither the foreign make in the file nor the damaged JSON is logged as an error; both merely
    // lead to a new request.
    EXPECT_TRUE(logs.messages("ERROR").empty());
}

// The returned list looks the same for a failure and for a make without models; the log tells them
// apart. A failed fetch leaves two ERROR lines, first the cause and then a summary, while an empty
// but valid answer leaves none.
TEST(CatalogFetch, EveryFailedModelsFetchAnswersAnEmptyListAndWritesNothing) {
    FakeServer peer;
    const struct {
        const char* what;
        Scripted answer;
        // The make is quoted untrimmed, hence the two spaces before "A&B", although the request
        // itself uses the trimmed form.
        std::vector<std::string> errors;  // the ERROR lines, each up to the first "{}" part that varies
    } cases[] = {
        {"404", {.status = 404, .body = "{}"},
         {"NHTSA models fetch returned status 404 Not Found for  A&B 2001",
          "Models fetch failed for  A&B 2001: AI service unreachable"}},
        {"500", {.status = 500, .body = vpic::models_body({"Coupe"})},
         {"NHTSA models fetch returned status 500 Internal Server Error for  A&B 2001",
          "Models fetch failed for  A&B 2001: AI service unreachable"}},
        {"not JSON", {.body = "<html>busy</html>", .content_type = "text/html"},
         {"NHTSA models response parse failed: error decoding response body: ",
          "Models fetch failed for  A&B 2001: AI service unreachable"}},
        {"Results null", {.body = R"({"Count": 0, "Results": null})"},
         {"NHTSA models response parse failed: error decoding response body: Results is not a list",
          "Models fetch failed for  A&B 2001: AI service unreachable"}},
        {"Results an object", {.body = R"({"Results": {"Model_Name": "Coupe"}})"},
         {"NHTSA models response parse failed: ", "Models fetch failed for  A&B 2001: AI service unreachable"}},
        {"a name that is a number", {.body = R"({"Results": [{"Model_Name": 12}]})"},
         {"NHTSA models response parse failed: ", "Models fetch failed for  A&B 2001: AI service unreachable"}},
        {"a body cut short", {.body = vpic::models_body({"Coupe", "Berline"}), .truncate_after = 20},
         {"NHTSA models response parse failed: ", "Models fetch failed for  A&B 2001: AI service unreachable"}},
        {"a body over the cap", {.body = vpic::models_body(std::vector<std::optional<std::string>>(400, "Coupe"))},
         {"NHTSA models response parse failed: ", "Models fetch failed for  A&B 2001: AI service unreachable"}},
        {"an answer slower than the time-out", {.delay = 5s, .body = vpic::models_body({"Coupe"})},
         {"NHTSA models fetch failed for  A&B 2001: ", "Models fetch failed for  A&B 2001: AI service unreachable"}},
        {"Results missing: an empty list, not a failure", {.body = R"({"Count": 0})"}, {}},
        {"no usable name: an empty list, not a failure", {.body = vpic::models_body({std::nullopt, " "})}, {}},
    };
    for (const auto& c : cases) {
        LogCapture logs;
        TempDir root;
        // The peer is shared by the rows, so each answer is scripted for a single request and
        // cannot serve the next row.
        peer.once("GET", vpic::models_path("A&B", 2001), c.answer);
        // 400 ms lies far below the slow row's delay of 5 s, so that row ends by time-out and not
        // with an answer.
        auto source = vpic::source_for(peer, 400ms);
        // 8192 bytes is less than the capped row needs: 400 entries of {"Model_Name":"Coupe"} take
        // 22 bytes each, 8800 before any separators. Without the cap that body would parse, and
        // the call would return "Coupe".
        source.max_body_bytes = 8 * 1024;
        const auto started = steady_clock::now();
        EXPECT_TRUE(catalog::get_or_fetch_models(root.path(), " A&B", 2001, source).empty()) << c.what;
        // The limit leaves slow machines some room yet stays under the 5 s delay, so a call that
        // waited for the whole answer would fail here.
        EXPECT_LT(steady_clock::now() - started, 3s) << c.what;
        // Not even the folder may appear, so nothing is prepared on disk before a usable list has
        // arrived.
        EXPECT_FALSE(fs::exists(catalog::catalog_dir(root.path()))) << c.what;
        const auto errors = logs.messages("ERROR");
        // The loop below indexes c.errors by the lines actually logged, so a different count has
        // to stop the test first.
        ASSERT_EQ(errors.size(), c.errors.size()) << c.what;
        for (std::size_t i = 0; i < errors.size(); ++i)
            EXPECT_TRUE(errors[i].starts_with(c.errors[i])) << c.what << ": " << errors[i];
    }

    // No peer at all.
    LogCapture logs;
    TempDir root;
    catalog::VpicSource nowhere;
    // With nothing listening on the port, the connection itself fails and there is no status to
    // report. The cause line therefore reads "fetch failed", as it does for a time-out.
    nowhere.base_url = "http://127.0.0.1:" + std::to_string(tavio::test::closed_loopback_port()) + "/api/vehicles/";
    EXPECT_TRUE(catalog::get_or_fetch_models(root.path(), "Kia", 2020, nowhere).empty());
    const auto errors = logs.messages("ERROR");
    ASSERT_EQ(errors.size(), 2u);
    EXPECT_TRUE(errors[0].starts_with("NHTSA models fetch failed for Kia 2020: ")) << errors[0];
    EXPECT_EQ(errors[1], "Models fetch failed for Kia 2020: AI service unreachable");
}

// An empty list is returned but not stored. If it were, the second call would be answered from the
// file and would not see the model that the peer offers by then.
TEST(CatalogFetch, AnEmptyModelsAnswerIsAskedForAgain) {
    TempDir root;
    FakeServer peer;
    // Answers scripted with `once` are used up in the order they were added: first the empty list,
    // then the EV9.
    peer.once("GET", vpic::models_path("Kia", 2030), {.body = vpic::models_body({})});
    peer.once("GET", vpic::models_path("Kia", 2030), {.body = vpic::models_body({"EV9"})});
    const auto source = vpic::source_for(peer);
    EXPECT_TRUE(catalog::get_or_fetch_models(root.path(), "Kia", 2030, source).empty());
    EXPECT_FALSE(catalog::read_models(catalog::catalog_dir(root.path()), "Kia", 2030));
    EXPECT_EQ(names_of(catalog::get_or_fetch_models(root.path(), "Kia", 2030, source)),
              std::vector<std::string>{"EV9"});
    EXPECT_EQ(peer.request_count(), 2u);
}

// The fetch is skipped when the meta is fresh and the list beside it has entries; a fresh meta
// alone is not enough. An empty answer is a warning and the run still ends with the "refreshed"
// line, while a failed fetch ends with an error. In both cases neither file changes, so a stale
// cached_at stays stale.
TEST(CatalogRefresh, StartUpRefreshByWhatItFinds) {
    // The extra 250 ms must reappear as .250 in the written cached_at, which shows that the stamp
    // comes from the given clock and keeps its fraction.
    const auto clock = pinned_at(kNow + 250ms);
    const std::string fetched_makes = vpic::makes_body({"Toyota", "BMW", " bmw", "Audi"});
    // The list is written after the clean-up: sorted, and without the second bmw.
    const std::string written_makes =
        "{\n  \"makes\": [\n    {\n      \"name\": \"Audi\"\n    },\n    {\n      \"name\": \"BMW\"\n    },\n"
        "    {\n      \"name\": \"Toyota\"\n    }\n  ]\n}";
    const std::string written_meta =
        "{\n  \"cached_at\": \"2026-03-10T12:00:00.250+00:00\",\n  \"ttl_days\": 180,\n  \"schema_version\": 1\n}";
    const std::string refreshed = "Vehicle catalog makes cache refreshed";
    const std::string starting = "Starting background vehicle catalog refresh";
    const std::string fresh = "Vehicle catalog cache is fresh; skipping background refresh";

    const struct {
        const char* what;
        std::optional<std::string> makes_before, meta_before;
        std::optional<Scripted> answer;  // nullopt: no request expected
        std::optional<std::string> makes_after, meta_after;  // nullopt: as before
        // Each entry is a prefix of the logged line, because the reason at the end of a parse or
        // connection error varies.
        std::vector<std::string> lines;  // "LEVEL message", in order
    } cases[] = {
        {"nothing cached", std::nullopt, std::nullopt, Scripted{.body = fetched_makes}, written_makes, written_meta,
         {"INFO " + starting, "INFO " + refreshed}},
        {"fresh", kTwoMakes, kFreshMeta, std::nullopt, std::nullopt, std::nullopt, {"INFO " + fresh}},
        {"stale", kTwoMakes, kStaleMeta, Scripted{.body = fetched_makes}, written_makes, written_meta,
         {"INFO " + starting, "INFO " + refreshed}},
        {"a fresh meta beside no list", std::nullopt, kFreshMeta, Scripted{.body = fetched_makes}, written_makes,
         written_meta, {"INFO " + starting, "INFO " + refreshed}},
        {"a fresh meta beside an empty list", R"({"makes": []})", kFreshMeta, Scripted{.body = fetched_makes},
         written_makes, written_meta, {"INFO " + starting, "INFO " + refreshed}},
        {"an empty answer keeps the stale list", kTwoMakes, kStaleMeta, Scripted{.body = vpic::makes_body({})},
         std::nullopt, std::nullopt,
         {"INFO " + starting, "WARN NHTSA returned no makes; keeping existing cache", "INFO " + refreshed}},
        {"an answer without Results is empty", std::nullopt, std::nullopt, Scripted{.body = R"({"Count": 0})"},
         std::nullopt, std::nullopt,
         {"INFO " + starting, "WARN NHTSA returned no makes; keeping existing cache", "INFO " + refreshed}},
        {"a failed fetch keeps the stale list", kTwoMakes, kStaleMeta, Scripted{.status = 503},
         std::nullopt, std::nullopt,
         {"INFO " + starting, "ERROR NHTSA makes fetch returned status 503 Service Unavailable",
          "ERROR Vehicle catalog refresh failed: AI service unreachable"}},
        {"a body that does not parse", kTwoMakes, kStaleMeta, Scripted{.body = "Results: none"}, std::nullopt,
         std::nullopt,
         {"INFO " + starting, "ERROR NHTSA makes response parse failed: error decoding response body: ",
          "ERROR Vehicle catalog refresh failed: AI service unreachable"}},
        {"a slow answer", std::nullopt, kStaleMeta, Scripted{.delay = 5s, .body = fetched_makes}, std::nullopt,
         std::nullopt,
         {"INFO " + starting, "ERROR NHTSA makes fetch failed: ",
          "ERROR Vehicle catalog refresh failed: AI service unreachable"}},
    };
    for (const auto& c : cases) {
        LogCapture logs;
        TempDir root;
        FakeServer peer;
        const fs::path folder = catalog::catalog_dir(root.path());
        if (c.makes_before) put(folder / "makes.json", *c.makes_before);
        if (c.meta_before) put(folder / "meta.json", *c.meta_before);
        // Nothing is scripted for the fresh row, which must not send a request at all.
        if (c.answer) peer.once("GET", vpic::kMakesPath, *c.answer);

        // The call returns when the refresh is over, so the files and the log can be checked
        // straight away without waiting.
        catalog::run_background_catalog_refresh(root.path(), clock, vpic::source_for(peer, 400ms));

        EXPECT_EQ(peer.request_count(), c.answer ? 1u : 0u) << c.what;
        // Compares the raw text and not the parsed list. The lists in `makes_before` are written
        // on one line, so even a rewrite with the same names would be noticed.
        const auto makes_now = fs::exists(folder / "makes.json") ? std::optional(slurp(folder / "makes.json"))
                                                                  : std::nullopt;
        const auto meta_now = fs::exists(folder / "meta.json") ? std::optional(slurp(folder / "meta.json"))
                                                                : std::nullopt;
        // Without an "after" text the file must still hold its "before" text, and when that is
        // absent too the file must not exist.
        EXPECT_EQ(makes_now, c.makes_after ? c.makes_after : c.makes_before) << c.what;
        EXPECT_EQ(meta_now, c.meta_after ? c.meta_after : c.meta_before) << c.what;

        std::vector<std::string> lines;
        for (const auto& l : logs.lines()) {
            // "LEVEL target: message" -> "LEVEL message"
            const auto colon = l.find(": ");
            // Captured lines must carry the catalogue's own log target; a line from elsewhere
            // during the run would fail the test here.
            ASSERT_NE(l.find(" tavio_lib::maintenance::catalog: "), std::string::npos) << l;
            // The "::" inside the target has no space behind it, so the first ": " is the end of
            // the target. "INFO tavio_lib::maintenance::catalog: Starting" becomes "INFO
            // Starting".
            lines.push_back(l.substr(0, l.find(' ')) + " " + l.substr(colon + 2));
        }
        ASSERT_EQ(lines.size(), c.lines.size()) << c.what;
        for (std::size_t i = 0; i < lines.size(); ++i)
            EXPECT_TRUE(lines[i].starts_with(c.lines[i])) << c.what << ": " << lines[i];
    }
}

TEST(CatalogRefresh, WriteFailuresEndTheRefreshAndLeaveTheCache) {
    LogCapture logs;
    TempDir root;
    FakeServer peer;
    peer.on("GET", vpic::kMakesPath, {.body = vpic::makes_body({"Audi"})});
    // Takes the place of the catalogue folder, so the fetch succeeds and the failure comes from
    // the write.
    put(catalog::catalog_dir(root.path()), "a plain file");
    // The real clock will do here: there is no readable list, so the refresh runs whatever the
    // time is.
    catalog::run_background_catalog_refresh(root.path(), tavio::system_clock(), vpic::source_for(peer));
    const auto errors = logs.messages("ERROR");
    // One line and not two as for a failed fetch, since the request itself went well and left no
    // cause line of its own.
    ASSERT_EQ(errors.size(), 1u);
    EXPECT_TRUE(errors[0].starts_with("Vehicle catalog refresh failed: File error: Failed to create catalog dir: "))
        << errors[0];
    // The file in the way is left as it was; the refresh does not remove it to make room.
    EXPECT_EQ(slurp(catalog::catalog_dir(root.path())), "a plain file");
}

TEST(CatalogRefresh, TheRealBinaryRefreshesAtStartFromAFakeCatalogue) {
    TempDir tmp;
    FakeServer peer;
    peer.on("GET", vpic::kMakesPath, {.body = vpic::makes_body({"Subaru", "Mazda"})});
    fs::create_directories(tmp.path() / "run");
    // The XDG rules want the runtime folder to be accessible to its owner alone, and a newly
    // created folder may be open to others, depending on the umask.
    fs::permissions(tmp.path() / "run", fs::perms::owner_all);
    const fs::path root = tmp.path() / "data" / "org.pelvaro.tavio";
    // HOME and the XDG folders point into the temporary folder, which keeps this run apart from
    // the user's own data. TAVIO_TEST_VPIC_URL sends the catalogue request to the fake peer and
    // not to the public service.
    tavio::test::Process p(tavio::test::tavio_binary(), {"--browser"},
                           {{"XDG_DATA_HOME", (tmp.path() / "data").string()},
                            {"HOME", (tmp.path() / "home").string()},
                            {"XDG_RUNTIME_DIR", (tmp.path() / "run").string()},
                            {"DBUS_SESSION_BUS_ADDRESS", std::nullopt},
                            {"DISPLAY", std::nullopt},
                            {"WAYLAND_DISPLAY", std::nullopt},
                            {"TAVIO_TEST_VPIC_URL", peer.url() + "/api/vehicles"}});
    ASSERT_TRUE(p.wait_until_serving()) << p.err();
    // Serving pages does not mean that the refresh is done, so the test polls for its result. It
    // waits for meta.json but then reads the makes, and so depends on the list being on disk by
    // the time the meta appears. After 20 s the loop gives up and the checks below report the
    // failure.
    const auto deadline = steady_clock::now() + 20s;
    while (!fs::exists(catalog::catalog_dir(root) / "meta.json") && steady_clock::now() < deadline)
        std::this_thread::sleep_for(50ms);
    // Stopped before the files are read, so the process cannot change them during the checks.
    p.stop();
    const auto makes = catalog::read_makes(catalog::catalog_dir(root));
    ASSERT_TRUE(makes);
    EXPECT_EQ(names_of(makes->makes), (std::vector<std::string>{"Mazda", "Subaru"}));
    // One start makes one request; a repeated refresh would raise the count.
    EXPECT_EQ(peer.request_count(), 1u);
}
