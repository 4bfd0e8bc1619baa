// The data root and the dataset registry: file format, strict reading, label numbering, the
// create/rename/delete refusals and the cloud-linked datasets of an account.
#include "data_root/datasets.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/clock.hpp"
#include "secrets/credentials.hpp"
#include "db/mod.hpp"
#include "support/files.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace tavio;
using namespace tavio::datasets;
using records::Dataset;
using records::DatasetKind;
using tavio::test::slurp;

namespace {

// Binary mode writes the bytes unchanged, which the invalid UTF-8 case needs. Opening truncates an
// earlier file, and the temporary stream is closed at the end of the statement, so the next read
// sees the full text. A missing parent folder makes the stream fail without an exception, so
// create the folder first.
void write_file(const fs::path& p, const std::string& text) { std::ofstream(p, std::ios::binary) << text; }

// The cast is needed because the tick of system_clock is up to the standard library. A tick
// coarser than a nanosecond would drop digits here, and the nine-digit case of format_created_at
// would no longer hold.
std::chrono::system_clock::time_point at(std::int64_t ns_since_epoch) {
    return std::chrono::system_clock::time_point(
        std::chrono::duration_cast<std::chrono::system_clock::duration>(std::chrono::nanoseconds(ns_since_epoch)));
}

// GoogleTest builds a new fixture object for each test, so registry files, dataset folders and
// credentials do not carry over between tests. SetUp writes no registry; a test starts from
// write_entries, raw text or a bootstrap.
class Registry : public ::testing::Test {
protected:
    void SetUp() override { store = std::make_shared<credentials::MemoryStore>(); }
    fs::path root() const { return tmp.path(); }
    // Reads with the call used for rewriting, which keeps entries whose ids are unusable.
    // load_registry_at would leave them out, and comparisons against the whole file would miss
    // them.
    std::vector<Dataset> registry() const { return read_registry_for_update(root() / "datasets.json").value(); }
    void write_registry_text(const std::string& text) const { write_file(root() / "datasets.json", text); }
    // The creation time is a constant, so two datasets built from the same arguments compare
    // equal, and an entry read back from disk can be compared with one built here.
    Dataset local(std::string id, std::string label, bool is_default = false) const {
        return Dataset{std::move(id), std::move(label), DatasetKind::Local, std::nullopt, std::nullopt, is_default,
                       "2024-01-01T00:00:00+00:00"};
    }
    // Writes just the list. Dataset folders, databases and the label sequence file are not
    // created, so an entry made this way has no folder until a test adds one.
    void write_entries(const std::vector<Dataset>& entries) const {
        write_registry_text(registry_json(entries).dump(2));
    }
    // The highest label number recorded in local-label-sequence.json, or 0 when that file gives no
    // usable number.
    std::uint32_t sequence() const { return recorded_label_high_water(root()); }

    test::TempDir tmp;
    std::shared_ptr<credentials::MemoryStore> store;
    // Held through the base type so that a test can put a FixedClock in its place when the exact
    // creation time matters.
    std::shared_ptr<const Clock> clock = system_clock();
};

}  // namespace

TEST(DatasetIds, UsableIdsAndNewIds) {
    for (const char* ok : {"default", "a", "A-9", "0f8fad5b-d9cb-469f-a165-70867728950e"}) EXPECT_TRUE(is_usable_id(ok)) << ok;
    // An id becomes a folder name, so separators and dots are refused: "../x" would otherwise lead
    // out of the datasets folder. The "é" shows that letters outside ASCII do not count, and 129
    // characters is one over the limit.
    for (std::string bad : {std::string(), std::string("../x"), std::string("a/b"), std::string("a.b"),
                            std::string("a b"), std::string("é"), std::string(129, 'a')})
        EXPECT_FALSE(is_usable_id(bad)) << bad;
    // The upper limit is inclusive: 128 characters pass while 129 are refused above.
    EXPECT_TRUE(is_usable_id(std::string(128, 'a')));

    // The shape of a random version 4 UUID in lower case: the third group starts with 4 and the
    // fourth with 8, 9, a or b. Such an id also fits the rule for usable ids, having just hex
    // digits and hyphens.
    const std::regex v4("[0-9a-f]{8}-[0-9a-f]{4}-4[0-9a-f]{3}-[89ab][0-9a-f]{3}-[0-9a-f]{12}");
    const std::string a = new_dataset_id(), b = new_dataset_id();
    EXPECT_TRUE(std::regex_match(a, v4)) << a;
    EXPECT_NE(a, b);
}

TEST(DatasetIds, FolderPathsRefuseUnusableIds) {
    const fs::path root = "/data/org.pelvaro.tavio";
    // The default dataset lives directly in the data root, while another id gets its own folder
    // below "datasets". Code that removes a dataset folder must keep this difference in mind,
    // since the default's folder also holds the registry.
    EXPECT_EQ(dataset_dir_from_root(root, "default").value(), root);
    EXPECT_EQ(dataset_db_path(root, "default").value(), root / "tavio.db");
    EXPECT_EQ(dataset_db_path(root, "ab-12").value(), root / "datasets" / "ab-12" / "tavio.db");
    for (const char* bad : {"../x", "..", "", "a/../../etc"}) {
        auto r = dataset_dir_from_root(root, bad);
        ASSERT_FALSE(r) << bad;
        // Compares the serialized text, not the parsed value. nlohmann::json sorts its keys, so
        // the expected order is field, message, type, whatever the order in the initializer.
        EXPECT_EQ(r.error().to_object_text(),
                  nlohmann::json({{"type", "validation"}, {"message", std::string("Unknown dataset: ") + bad},
                                  {"field", "dataset_id"}})
                      .dump());
    }
    // The older folder is a sibling of the data root, found by replacing the last path component.
    // A root of "/" has no such component to replace and gives no result.
    EXPECT_EQ(legacy_root_of(root).value(), fs::path("/data/com.dorvelin.qelmo-finance"));
    EXPECT_FALSE(legacy_root_of("/"));
}

TEST(DatasetLabels, LocalLabelNumbers) {
    // A number counts only when the label is exactly what would be written for it: same case, one
    // space, no sign, no leading zero, and within 32 unsigned bits. So 4294967295 is accepted and
    // 4294967296 is not. Zero is a real result, distinct from nullopt.
    struct Case {
        const char* label;
        std::optional<std::uint32_t> n;
    } cases[] = {
        {"Local Profile 1", 1},           {"Local Profile 0", 0},          {"Local Profile 41", 41},
        {"Local Profile 4294967295", 4294967295u},                          {"Local Profile 4294967296", std::nullopt},
        {"Local Profile 041", std::nullopt}, {"local profile 3", std::nullopt}, {"Local Profile  3", std::nullopt},
        {"Local Profile ", std::nullopt}, {"Local Profile 3a", std::nullopt}, {"Local Profile -1", std::nullopt},
        {"Default", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(local_label_suffix(c.label), c.n) << c.label;
}

TEST(DatasetTimes, CreatedAtShowsEveryNonZeroDigitInGroupsOfThree) {
    const std::int64_t base = 1718000000LL * 1'000'000'000;  // 2024-06-10T06:13:20Z
    // The fraction takes the shortest of 0, 3, 6 or 9 digits that loses nothing. 120,000,000 ns
    // prints as .120 with its padding zero, and 1,000 ns needs six digits, .000001.
    EXPECT_EQ(format_created_at(at(base)), "2024-06-10T06:13:20+00:00");
    EXPECT_EQ(format_created_at(at(base + 120'000'000)), "2024-06-10T06:13:20.120+00:00");
    EXPECT_EQ(format_created_at(at(base + 123'456'000)), "2024-06-10T06:13:20.123456+00:00");
    EXPECT_EQ(format_created_at(at(base + 123'456'789)), "2024-06-10T06:13:20.123456789+00:00");
    EXPECT_EQ(format_created_at(at(base + 1'000)), "2024-06-10T06:13:20.000001+00:00");

    const std::int64_t ms = 1718000000LL * 1000;
    // Parsing goes to UTC milliseconds by taking the offset away: 08:13:20.5 at +02:00 is
    // 06:13:20.5, hence ms + 500. Digits past the third are cut, not rounded, so .1239 gives 123.
    // A lower-case t is accepted as separator.
    EXPECT_EQ(rfc3339_millis("2024-06-10T06:13:20+00:00"), ms);
    EXPECT_EQ(rfc3339_millis("2024-06-10T06:13:20.1239Z"), ms + 123);
    EXPECT_EQ(rfc3339_millis("2024-06-10T08:13:20.5+02:00"), ms + 500);
    EXPECT_EQ(rfc3339_millis("2024-06-10t01:13:20-05:00"), ms);
    // The date must exist in the calendar, the offset is mandatory and needs its colon, and a
    // decimal point must be followed by at least one digit.
    for (const char* bad : {"", "2024-06-10", "2024-06-10T06:13:20", "2024-13-10T06:13:20Z", "2024-02-30T00:00:00Z",
                            "2024-06-10T06:13:20.Z", "2024-06-10T06:13:20+0200", "not a time"})
        EXPECT_FALSE(rfc3339_millis(bad)) << bad;
}

TEST_F(Registry, BootstrapWritesTheDefaultEntryInItsExactForm) {
    // A quarter second past the whole second makes created_at predictable and shows the .250
    // fraction in the file.
    clock = std::make_shared<FixedClock>(at(1718000000LL * 1'000'000'000 + 250'000'000), std::chrono::year_month_day{});
    // This folder does not exist yet, so the bootstrap has to create it before it can write the
    // registry.
    const fs::path fresh = root() / "not-yet";
    auto list = bootstrap_registry_at(fresh, *clock).value();
    ASSERT_EQ(list.size(), 1u);
    // The comparison is byte for byte: key order, two-space indent, explicit nulls and no newline
    // at the end. Adding or reordering a field of the entry changes this text.
    EXPECT_EQ(slurp(fresh / "datasets.json"),
              "[\n"
              "  {\n"
              "    \"id\": \"default\",\n"
              "    \"label\": \"Default\",\n"
              "    \"kind\": \"local\",\n"
              "    \"cognito_sub\": null,\n"
              "    \"linked_from\": null,\n"
              "    \"is_default\": true,\n"
              "    \"created_at\": \"2024-06-10T06:13:20.250+00:00\"\n"
              "  }\n"
              "]");
    // The registry is first written under this temporary name, and a successful write must not
    // leave it behind.
    EXPECT_FALSE(fs::exists(fresh / "datasets.json.tmp"));

    // An existing registry is read, never repaired: without a default entry none is added.
    write_entries({local("ab", "Mine")});
    EXPECT_EQ(bootstrap_registry_at(root(), *clock).value(), std::vector<Dataset>{local("ab", "Mine")});
}

TEST_F(Registry, StrictReadingRefusesTheWholeFile) {
    // The body of a valid entry without its braces, so that a case can append more keys to it:
    // optional ones, unknown ones or a repeated one.
    const std::string good =
        R"("id":"a","label":"L","kind":"local","is_default":false,"created_at":"2024-01-01T00:00:00+00:00")";
    // One faulty entry fails the whole list rather than being dropped. Null and absent are both
    // fine for cognito_sub and linked_from, and unknown keys are ignored even when they hold
    // duplicates of their own. A repeated known key is an error, because picking either value
    // would hide the conflict.
    struct Case {
        std::string text;
        std::string error;  // empty: readable
    } cases[] = {
        {"[{" + good + "}]", ""},
        {"[{" + good + R"(,"cognito_sub":null,"linked_from":"x","extra":{"y":1,"y":2}}])", ""},
        {"[]", ""},
        {"[{" + good + R"(,"label":"again"}])", "duplicate field `label`"},
        {R"([{"id":"a","label":"L","kind":"local","is_default":false}])", "missing field `created_at` in entry 0"},
        {R"([{"id":"a","label":"L","kind":"Local","is_default":false,"created_at":"t"}])",
         "unknown variant `Local`, expected `local` or `cloud-linked` in entry 0"},
        {R"([{"id":1,"label":"L","kind":"local","is_default":false,"created_at":"t"}])",
         "invalid type: integer `1`, expected a string in entry 0"},
        {R"([{"id":"a","label":"L","kind":"local","is_default":"no","created_at":"t"}])",
         "invalid type: string \"no\", expected a boolean in entry 0"},
        {R"([{"id":"a","label":"L","kind":"local","cognito_sub":5,"is_default":false,"created_at":"t"}])",
         "invalid type: integer `5`, expected a string in entry 0"},
        {R"({"id":"a"})", "invalid type: map, expected a sequence"},
        {"[{" + good + "}, 3]", "invalid type: integer `3`, expected struct Dataset in entry 1"},
    };
    for (const auto& c : cases) {
        auto r = parse_registry(c.text);
        if (c.error.empty()) {
            EXPECT_TRUE(r) << c.text << ": " << (r ? "" : r.error());
        } else {
            // An assertion rather than an expectation, since the next line reads the error and a
            // successful result has none.
            ASSERT_FALSE(r) << c.text;
            EXPECT_EQ(r.error(), c.error) << c.text;
        }
    }

    // Through the file: the message names the fault; a missing file and bad UTF-8 are read failures.
    write_registry_text("[{" + good + R"(,"id":"b"}])");
    EXPECT_EQ(load_registry_at(root()).error().message, "Failed to parse dataset registry: duplicate field `id`");
    // The byte 0xff cannot occur in UTF-8. It is reported as a read failure, before the text gets
    // to the JSON parser, which is why the message says "read" and not "parse".
    write_registry_text("[{\"id\":\"a\xff\"}]");
    EXPECT_EQ(load_registry_at(root()).error().message,
              "Failed to read dataset registry: stream did not contain valid UTF-8");
    fs::remove(root() / "datasets.json");
    EXPECT_EQ(load_registry_at(root()).error().message, "Failed to read dataset registry: No such file or directory");
}

TEST_F(Registry, UnusableIdsAreSkippedWhenListedAndKeptWhenRewritten) {
    test::LogCapture logs;
    // These two mirror the entries in the raw text below, so the rewritten registry can be
    // compared with them at the end.
    Dataset odd = local("../x", "Odd");
    Dataset quoted = local("a\"b", "Quoted");
    write_registry_text(
        R"([{"id":"../x","label":"Odd","kind":"local","is_default":false,"created_at":"2024-01-01T00:00:00+00:00","extra":1},)"
        R"({"id":"a\"b","label":"Quoted","kind":"local","is_default":false,"created_at":"2024-01-01T00:00:00+00:00"},)"
        R"({"id":"ok","label":"Fine","kind":"local","is_default":false,"created_at":"2024-01-01T00:00:00+00:00"}])");

    EXPECT_EQ(load_registry_at(root()).value(), std::vector<Dataset>{local("ok", "Fine")});
    // The log shows the id quoted and escaped, so the quote inside the second id appears as a
    // backslash and a quote, and the end of the id stays clear.
    EXPECT_EQ(logs.messages("WARN"),
              (std::vector<std::string>{"Dataset registry entry has an unusable id \"../x\"; skipping it",
                                        "Dataset registry entry has an unusable id \"a\\\"b\"; skipping it"}));

    // Both calls treat an unusable id as unknown although the file has an entry for it, so no
    // folder path is ever built from it.
    for (const char* id : {"../x", "a\"b"}) {
        EXPECT_EQ(rename_dataset_at(root(), id, "New").error().message, std::string("Unknown dataset: ") + id);
        EXPECT_EQ(delete_dataset_at(root(), id, std::nullopt, store).error().message, std::string("Unknown dataset: ") + id);
    }
    // A rewrite keeps them as they were and drops the unknown key.
    ASSERT_TRUE(rename_dataset_at(root(), "ok", "Renamed"));
    EXPECT_EQ(registry(), (std::vector<Dataset>{odd, quoted, local("ok", "Renamed")}));
    EXPECT_EQ(slurp(root() / "datasets.json").find("extra"), std::string::npos);
}

TEST_F(Registry, CreateNumbersLabelsAndNeverReusesADeletedNumber) {
    write_entries({local("default", "Default", true)});
    std::vector<Dataset> made;
    // Each call reads the registry left by the one before, so the numbers run 1, 2, 3.
    for (int i = 0; i < 3; ++i) made.push_back(create_dataset_at(root(), *clock).value());
    EXPECT_EQ(made[0].label, "Local Profile 1");
    EXPECT_EQ(made[2].label, "Local Profile 3");
    EXPECT_EQ(sequence(), 3u);
    // The highest number issued is kept apart from the registry, because deleting an entry also
    // removes its label, and with it the trace of the number.
    EXPECT_EQ(slurp(root() / "local-label-sequence.json"), "{\n  \"highest_issued\": 3\n}");

    // The new dataset has its folder and a migrated database, and is appended in order.
    const fs::path db = root() / "datasets" / made[1].id / "tavio.db";
    // Opening the file and asking for the schema version shows that the migrations ran at
    // creation, not merely that a file exists.
    auto conn = db::open_configured(db).value();
    EXPECT_EQ(conn.query_value<std::int64_t>("SELECT MAX(version) FROM schema_version").value(), db::kLatestSchemaVersion);
    EXPECT_EQ(made[1].kind, DatasetKind::Local);
    EXPECT_FALSE(made[1].is_default);
    EXPECT_FALSE(made[1].cognito_sub);
    ASSERT_EQ(registry().size(), 4u);
    EXPECT_EQ(registry()[3], made[2]);

    // Deleting number 3 leaves 2 as the highest label in the registry, but the recorded 3 still
    // counts, so the next label is 4 and not a second 3.
    ASSERT_TRUE(delete_dataset_at(root(), made[2].id, std::nullopt, store));
    EXPECT_EQ(create_dataset_at(root(), *clock).value().label, "Local Profile 4");
}

// The next number is one more than the larger of the recorded value and the highest counted label:
// labels at 41 with 3 recorded give 42, and labels at 2 with 7 recorded give 8. At 4294967295 it
// stays put, since adding one would wrap to 0.
TEST_F(Registry, NumberingCountsOnlyNumberedLocalLabels) {
    struct Case {
        const char* name;
        std::vector<Dataset> entries;
        std::uint32_t recorded;
        const char* next;
    };
    // Its label looks like a local one, but the kind keeps it out of the count. The creation time
    // "t" is good enough, because reading the registry does not check that field's format.
    Dataset cloud{"c1", "Local Profile 90", DatasetKind::CloudLinked, "sub", std::nullopt, false, "t"};
    const Case cases[] = {
        {"nothing yet", {local("default", "Default", true)}, 0, "Local Profile 1"},
        {"renamed to 41", {local("a", "Local Profile 41")}, 3, "Local Profile 42"},
        {"recorded is higher", {local("a", "Local Profile 2")}, 7, "Local Profile 8"},
        {"leading zero and lower case", {local("a", "Local Profile 041"), local("b", "local profile 9")}, 0,
         "Local Profile 1"},
        {"default and cloud labelled 90", {local("default", "Local Profile 90", true), cloud}, 0, "Local Profile 1"},
        {"unusable id does not count", {local("../x", "Local Profile 50")}, 0, "Local Profile 1"},
        {"no wrap at the top", {local("a", "Local Profile 4294967295")}, 0, "Local Profile 4294967295"},
    };
    for (const auto& c : cases) {
        fs::remove_all(root() / "datasets");
        write_entries(c.entries);
        // A recorded value of 0 stands for no sequence file. It must be removed here, since the
        // create call of the previous case wrote one and its number would leak into this case.
        if (c.recorded) ASSERT_TRUE(write_label_high_water(root(), c.recorded));
        else fs::remove(root() / "local-label-sequence.json");
        EXPECT_EQ(create_dataset_at(root(), *clock).value().label, c.next) << c.name;
    }
}

TEST_F(Registry, TheLabelSequenceReadsAsZeroWhenUnusable) {
    // Damage to this file is not an error for the caller. Negative, fractional and too large
    // numbers count as unusable just like broken JSON, and numbering then rests on the labels in
    // the registry.
    for (const char* text : {"", "not json", "{}", R"({"highest_issued":-1})", R"({"highest_issued":4294967296})",
                             R"({"highest_issued":1.5})", "[3]"}) {
        write_file(root() / "local-label-sequence.json", text);
        EXPECT_EQ(sequence(), 0u) << text;
    }
    write_file(root() / "local-label-sequence.json", R"({"other":1,"highest_issued":12})");
    EXPECT_EQ(sequence(), 12u);
}

TEST_F(Registry, AnOldRegistryRecordsItsHighestLabelWhenThatDatasetIsDeleted) {
    write_entries({local("default", "Default", true), local("five", "Local Profile 5")});
    fs::create_directories(root() / "datasets" / "five");
    // There is no sequence file at this point, so the entry is the sole evidence that 5 was used.
    // The delete has to record it, or the next create would start again at 1.
    ASSERT_TRUE(delete_dataset_at(root(), "five", std::nullopt, store));
    EXPECT_EQ(sequence(), 5u);
    EXPECT_EQ(create_dataset_at(root(), *clock).value().label, "Local Profile 6");
}

TEST_F(Registry, AFailedCreateRemovesItsFolderAndKeepsItsNumber) {
    write_entries({local("default", "Default", true)});
    // Kept to show that the failed create leaves the registry byte for byte as it was.
    const std::string before = slurp(root() / "datasets.json");
    // The registry write cannot create its temporary file.
    fs::create_directory(root() / "datasets.json.tmp");
    auto r = create_dataset_at(root(), *clock);
    ASSERT_FALSE(r);
    // Finding the prefix at position 0 means the message starts with it. The rest is left open
    // because it can depend on the system.
    EXPECT_EQ(r.error().message.rfind("Failed to write JSON temp file: ", 0), 0u) << r.error().message;
    EXPECT_EQ(slurp(root() / "datasets.json"), before);
    // The shared parent folder stays; the new dataset's own folder is gone.
    EXPECT_TRUE(fs::is_empty(root() / "datasets"));
    // The number is recorded before the registry is written, so the failure uses up 1 and the
    // retry below gets 2. A gap in the numbers is accepted, a repeated number is not.
    EXPECT_EQ(sequence(), 1u);
    fs::remove(root() / "datasets.json.tmp");
    EXPECT_EQ(create_dataset_at(root(), *clock).value().label, "Local Profile 2");
}

TEST_F(Registry, TakenIdsAreRefused) {
    const std::vector<Dataset> entries{local("a", "A")};
    // Either sign is enough to refuse. Here the id is in the list while its folder does not exist;
    // for "b" the folder exists without an entry, so data left on disk is not taken over by a new
    // dataset.
    EXPECT_EQ(reject_taken_id(entries, "a", root() / "nope").error().message, "Dataset a already exists");
    fs::create_directories(root() / "b");
    EXPECT_EQ(reject_taken_id(entries, "b", root() / "b").error().message, "Dataset b already exists");
    EXPECT_TRUE(reject_taken_id(entries, "c", root() / "c"));
}

TEST_F(Registry, RenameTrimsAndCountsCharacters) {
    write_entries({local("default", "Default", true),
                   Dataset{"c", "me@example.com", DatasetKind::CloudLinked, "sub", std::nullopt, false, "t"}});
    EXPECT_EQ(rename_dataset_at(root(), "default", "  Home \t").value().label, "Home");
    // Eighty characters but 160 bytes in UTF-8, so the limit would fail here if it counted bytes.
    const std::string e80 = [] {
        std::string s;
        for (int i = 0; i < 80; ++i) s += "é";
        return s;
    }();
    // The ideographic space and the no-break space are trimmed too. The input has 82 characters
    // and passes because the length is checked after trimming.
    EXPECT_EQ(rename_dataset_at(root(), "default", "\u3000" + e80 + "\u00a0").value().label, e80);

    // Blank labels are empty once trimmed and fall under the minimum of 1. Ids are compared with
    // their case, so "Default" is unknown although "default" exists.
    struct Refusal {
        std::string id, label, message, field;
    } refusals[] = {
        {"default", "   ", "A profile name must be between 1 and 80 characters", "label"},
        {"default", "\u2003\u3000", "A profile name must be between 1 and 80 characters", "label"},
        {"default", e80 + "é", "A profile name must be between 1 and 80 characters", "label"},
        {"Default", "X", "Unknown dataset: Default", "dataset_id"},
        {"missing", "X", "Unknown dataset: missing", "dataset_id"},
        {"c", "X", "A Tavio Cloud profile is named by its account", "dataset_id"},
    };
    // Taken after the two successful renames, so the comparison at the end covers just the refused
    // ones.
    const std::string before = slurp(root() / "datasets.json");
    for (const auto& r : refusals) {
        auto e = rename_dataset_at(root(), r.id, r.label);
        ASSERT_FALSE(e) << r.label;
        EXPECT_EQ(e.error().kind, AppError::Kind::Validation);
        EXPECT_EQ(e.error().message, r.message);
        EXPECT_EQ(e.error().field, r.field);
    }
    EXPECT_EQ(slurp(root() / "datasets.json"), before);
}

TEST_F(Registry, DeleteRefusesInOrder) {
    // Here the flag is set on an ordinary id, while the entry with the id "default" has it
    // cleared. Either one alone must protect a dataset from deletion.
    Dataset marked = local("marked", "Old default", true);
    Dataset cloud{"cloud", "me@example.com", DatasetKind::CloudLinked, "sub", std::nullopt, false, "t"};
    write_entries({local("default", "Default", false), marked, cloud, local("open", "Open"), local("../x", "Odd")});
    // Several cases break more than one rule, and the message tells which check ran first:
    // unusable id, the default id, the open dataset, a missing entry, and then the flag or the
    // kind. "default" is open as well, yet it gets the message about the Default profile.
    struct Case {
        std::string id;
        std::optional<std::string> open;
        std::string message;
    } cases[] = {
        {"../x", "../x", "Unknown dataset: ../x"},
        {"default", "default", "The Default profile cannot be deleted"},  // even with is_default false
        {"open", "open", "The profile you are using cannot be deleted"},
        {"gone", "gone", "The profile you are using cannot be deleted"},  // the open check comes first
        {"gone", std::nullopt, "Unknown dataset: gone"},
        {"marked", std::nullopt, "The Default profile cannot be deleted"},
        {"cloud", std::nullopt, "A Tavio Cloud profile cannot be deleted here"},
    };
    const std::string before = slurp(root() / "datasets.json");
    for (const auto& c : cases) {
        // The optional string is turned into an optional view by hand. The view points into the
        // case, which outlives the call.
        auto r = delete_dataset_at(root(), c.id, c.open ? std::optional<std::string_view>(*c.open) : std::nullopt, store);
        ASSERT_FALSE(r) << c.id;
        EXPECT_EQ(r.error().message, c.message) << c.id;
        EXPECT_EQ(r.error().field, "dataset_id");
    }
    EXPECT_EQ(slurp(root() / "datasets.json"), before);
}

TEST_F(Registry, DeleteRemovesTheFolderTheEntryAndTheCredentials) {
    write_entries({local("default", "Default", true)});
    const Dataset a = create_dataset_at(root(), *clock).value();
    const Dataset b = create_dataset_at(root(), *clock).value();
    const fs::path dir = root() / "datasets" / a.id;
    // A leftover write-ahead log and a subfolder make sure that the whole tree is removed, not
    // just the database file.
    write_file(dir / "tavio.db-wal", "w");
    fs::create_directories(dir / "imports");
    // Credentials are grouped by a service name made from the dataset id, so clearing one
    // dataset's service leaves the others alone.
    const std::string service = "tavio-" + a.id;
    store->put(service, "openai_api_key", "sk-1");
    store->put(service, "aws_region", "ca-central-1");
    store->put("tavio-" + b.id, "openai_api_key", "sk-2");

    ASSERT_TRUE(delete_dataset_at(root(), a.id, std::string_view("default"), store));
    EXPECT_FALSE(fs::exists(dir));
    EXPECT_EQ(registry().size(), 2u);
    EXPECT_EQ(store->size(), 1u);
    EXPECT_EQ(store->peek("tavio-" + b.id, "openai_api_key"), "sk-2");

    // A dataset whose folder is already gone is still removed from the registry.
    fs::remove_all(root() / "datasets" / b.id);
    ASSERT_TRUE(delete_dataset_at(root(), b.id, std::nullopt, store));
    EXPECT_EQ(registry().size(), 1u);
}

TEST_F(Registry, TheMostRecentCloudDatasetOfASubject) {
    auto cloud = [](std::string id, std::string sub, std::string created) {
        return Dataset{std::move(id), "x", DatasetKind::CloudLinked, std::move(sub), std::nullopt, false,
                       std::move(created)};
    };
    // Times are compared in whole UTC milliseconds. 02:00:00.123900 at +02:00 equals 00:00:00.123
    // UTC, so the two "same-ms" entries tie and the later one in the list wins. An unreadable time
    // ranks below every readable one. The 2031 entry has an unusable id and is passed over, as are
    // other subjects and local datasets.
    const std::vector<Dataset> entries{
        cloud("unreadable", "s1", "yesterday"),
        cloud("older", "s1", "2024-01-01T00:00:00.000+00:00"),
        cloud("same-ms-first", "s1", "2024-06-01T00:00:00.123+00:00"),
        cloud("same-ms-later", "s1", "2024-06-01T02:00:00.123900+02:00"),
        cloud("other-sub", "s2", "2030-01-01T00:00:00Z"),
        local("s1-local", "Local Profile 1"),
        cloud("../bad", "s1", "2031-01-01T00:00:00Z"),
    };
    EXPECT_EQ(most_recent_for_sub(entries, "s1")->id, "same-ms-later");
    // With no readable time at all the entries tie, and again the last one is taken.
    EXPECT_EQ(most_recent_for_sub({entries[0], cloud("also-unreadable", "s1", "")}, "s1")->id, "also-unreadable");
    EXPECT_EQ(most_recent_for_sub({entries[0], entries[1]}, "s1")->id, "older");
    EXPECT_FALSE(most_recent_for_sub(entries, "s3"));
}

TEST_F(Registry, FindOrCreateTheCloudDatasetOfAnAccount) {
    write_entries({local("default", "Default", true)});
    const Dataset made = find_or_create_cloud_dataset_at(root(), "sub-1", "me@example.com", *clock).value();
    EXPECT_EQ(made.kind, DatasetKind::CloudLinked);
    EXPECT_EQ(made.label, "me@example.com");
    EXPECT_EQ(made.cognito_sub, "sub-1");
    EXPECT_FALSE(made.linked_from);
    EXPECT_TRUE(fs::exists(root() / "datasets" / made.id / "tavio.db"));
    EXPECT_EQ(registry().back(), made);

    // Found again without a write, even when its folder is gone.
    fs::remove_all(root() / "datasets" / made.id);
    const std::string before = slurp(root() / "datasets.json");
    // The subject alone decides the match. The different label passed here does not rename the
    // existing dataset.
    EXPECT_EQ(find_or_create_cloud_dataset_at(root(), "sub-1", "other label", *clock).value(), made);
    EXPECT_EQ(slurp(root() / "datasets.json"), before);
}

// Sets up a local dataset that is open in the shared state with a row not yet in its main database
// file, which is the condition a migration has to cope with in a running program.
class CloudMigration : public Registry {
protected:
    void SetUp() override {
        // Must come first: it makes the credential store that the tests below fill.
        Registry::SetUp();
        write_entries({local("default", "Default", true)});
        source = create_dataset_at(root(), *clock).value();
        state = std::make_shared<db::DbState>();
        auto conn = db::init_db(root() / "datasets" / source.id).value();
        // A write that is still only in the write-ahead log.
        ASSERT_TRUE(conn.execute_batch("PRAGMA wal_autocheckpoint=0"));
        // With automatic checkpoints off, copying the main database file alone would miss this
        // row. The copy test looks for it to show that the log's content is carried over.
        ASSERT_TRUE(conn.execute("INSERT INTO config (key, value) VALUES ('marker', ?1)", std::string("kept")));
        auto g = state->lock().value();
        // The id says which dataset the connection belongs to. The copy step compares it with the
        // requested source, so id and connection must change together under the lock.
        g->id = source.id;
        // Moving the connection into the state keeps it open after SetUp. Closing the last
        // connection would make SQLite checkpoint the log, and the row would no longer be confined
        // to it.
        g->conn = std::move(conn);
    }
    Dataset source;
    std::shared_ptr<db::DbState> state;
};

TEST_F(CloudMigration, CopiesTheOpenDatabaseAndCredentialsIntoANewCloudDataset) {
    store->put("tavio-" + source.id, "openai_api_key", "sk-live");
    const Dataset made =
        migrate_to_cloud_dataset_at(root(), source.id, "sub-1", "me@example.com", copy_open_dataset(state, source.id), *clock, store)
            .value();
    EXPECT_EQ(made.linked_from, source.id);
    EXPECT_EQ(made.cognito_sub, "sub-1");
    auto copy = db::open_configured(root() / "datasets" / made.id / "tavio.db").value();
    EXPECT_EQ(copy.query_value<std::string>("SELECT value FROM config WHERE key = 'marker'").value(), "kept");
    EXPECT_EQ(store->peek("tavio-" + made.id, "openai_api_key"), "sk-live");
    // Credentials are copied, not moved, so the local dataset keeps working after the migration.
    EXPECT_EQ(store->peek("tavio-" + source.id, "openai_api_key"), "sk-live");

    // A second migration adds another entry, which becomes the subject's most recent.
    const Dataset again =
        migrate_to_cloud_dataset_at(root(), source.id, "sub-1", "me@example.com", copy_open_dataset(state, source.id), *clock, store)
            .value();
    EXPECT_NE(again.id, made.id);
    // Both entries may carry the same millisecond. The new one is appended, and the later entry
    // wins a tie, so the result does not depend on how fast the test runs.
    EXPECT_EQ(most_recent_for_sub(registry(), "sub-1")->id, again.id);
}

TEST_F(CloudMigration, RefusalsCreateNothing) {
    const Dataset other_cloud{"theirs", "them@example.com", DatasetKind::CloudLinked, "sub-2", std::nullopt, false,
                              "2024-01-01T00:00:00Z"};
    const Dataset own_cloud{"mine", "me@example.com", DatasetKind::CloudLinked, "sub-1", std::nullopt, false,
                            "2024-01-01T00:00:00Z"};
    // Starts from the entries made in SetUp, so the open source dataset stays registered next to
    // the two cloud ones.
    auto entries = registry();
    entries.push_back(other_cloud);
    entries.push_back(own_cloud);
    write_entries(entries);
    store->put("tavio-" + source.id, "aws_region", "ca-central-1");

    // "default" is registered and local, so it passes those checks and is stopped by the copy,
    // because the open dataset is the source. The cloud ones are not open either, yet they get the
    // message about their kind, so the kind is checked before the copy.
    struct Case {
        std::string source_id;
        std::string message;
    } cases[] = {
        {"missing", "Unknown dataset: missing"},
        // Not the open dataset any more: the copy refuses under the lock.
        {"default", "The profile you started migrating is no longer open. Please try again."},
        // A cloud dataset already belongs to an account: only local ones move.
        {"theirs", "Only a local profile can be moved into Tavio Cloud"},
        {"mine", "Only a local profile can be moved into Tavio Cloud"},
    };
    const std::string before = slurp(root() / "datasets.json");
    // A default-constructed directory iterator is the end marker, so the distance is the number of
    // folders. The same count afterwards shows that no new dataset folder was left behind.
    const auto folders = std::distance(fs::directory_iterator(root() / "datasets"), fs::directory_iterator());
    for (const auto& c : cases) {
        auto r = migrate_to_cloud_dataset_at(root(), c.source_id, "sub-1", "me@example.com",
                                             copy_open_dataset(state, c.source_id), *clock, store);
        ASSERT_FALSE(r) << c.source_id;
        EXPECT_EQ(r.error().message, c.message);
        EXPECT_EQ(r.error().field, "source_dataset_id");
    }
    EXPECT_EQ(slurp(root() / "datasets.json"), before);
    EXPECT_EQ(std::distance(fs::directory_iterator(root() / "datasets"), fs::directory_iterator()), folders);
    EXPECT_EQ(store->size(), 1u);
}

TEST_F(CloudMigration, AFailedCredentialCopyRemovesTheNewFolderAndItsCredentials) {
    store->put("tavio-" + source.id, "aws_access_key_id", "AKIA");
    store->put("tavio-" + source.id, "openai_api_key", "sk");
    // The hook is asked about each store operation: an error makes that operation fail, and
    // nullopt lets it go on.
    store->set_fault([](credentials::MemoryStore::Op op, std::string_view, std::string_view account)
                         -> std::optional<credentials::StoreError> {
        // Only writing this one account fails. Reads and the other credential's write succeed, so
        // the copy can break off halfway and has something to clean up.
        if (op == credentials::MemoryStore::Op::Set && account == "openai_api_key")
            return credentials::StoreError{credentials::StoreError::Kind::Failed, "write refused"};
        return std::nullopt;
    });
    const std::string before = slurp(root() / "datasets.json");
    auto r =
        migrate_to_cloud_dataset_at(root(), source.id, "sub-1", "me@example.com", copy_open_dataset(state, source.id), *clock, store);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, "Failed to copy AI credentials: write refused");
    EXPECT_EQ(slurp(root() / "datasets.json"), before);
    // The one folder left is the source's. The default dataset has none here because it lives in
    // the root itself.
    EXPECT_EQ(std::distance(fs::directory_iterator(root() / "datasets"), fs::directory_iterator()), 1);
    EXPECT_EQ(store->size(), 2u);  // the source's two entries; the copied one was cleared again
}
