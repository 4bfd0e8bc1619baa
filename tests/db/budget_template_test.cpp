// Budget templates against a real dataset database: the template check, applying, the export
// document and reading picked files.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include "rules/budget/template_defaults.hpp"
#include "db/budget_template.hpp"
#include "support/budget_db.hpp"
#include "support/log_capture.hpp"

using namespace tavio;
namespace fs = std::filesystem;
using namespace tavio::db::budget_template;
using records::ApplyBudgetTemplateResult;
using records::SystemBudgetTemplate;
using records::TemplateCategoryDef;
using records::TemplateGroupDef;

namespace {

// Errors are compared whole, kind and text together. An import answers with one of the first two;
// kTooLarge is the answer of an export whose budget breaks the same limits.
const AppError kInvalid = AppError::file("This file is not a valid Tavio budget template.");
const AppError kNewer = AppError::file("This template was created with a newer version of Tavio. Please update the app.");
const AppError kTooLarge = AppError::file(
    "Your budget is too large to share as a template. Templates support at most 100 categories, each with a name of "
    "100 characters or less.");

// The first built-in template. The tests below rely on its content: four groups in the order
// Housing, Transportation, Living, Savings, with 3, 2, 4 and 3 categories, 12 in all.
const SystemBudgetTemplate& starter() { return budget::template_defaults::system_templates()[0]; }

// The braces fill the members by position, so a change to the member order of SystemBudgetTemplate
// must be followed here. The leading 1 is the format version, the one value the check accepts.
SystemBudgetTemplate one_group(std::vector<TemplateCategoryDef> categories, std::string group = "G") {
    return {1, std::nullopt, "T", std::nullopt, {{std::move(group), std::move(categories)}}};
}

// The error of a result, or nothing when it succeeded.
template <class T>
std::optional<AppError> error_of(const Result<T>& r) {
    // Lets a table of cases list success and failure in one column: nullopt for a result that
    // holds a value, otherwise the exact error expected.
    if (r) return std::nullopt;
    return r.error();
}

std::string repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

class Templates : public test::BudgetDb {
protected:
    // "name|target|position" of each active category in group order, then position.
    std::vector<std::string> layout() {
        // Each line is built in SQL as "group:category|target|position", for example
        // "Living:Groceries|60000|0". The inner join means a group without active categories
        // leaves no line, and a category whose group is deleted is left out even if it is still
        // active itself.
        auto st = c().prepare(
                         "SELECT g.name || ':' || c.name || '|' || c.target_cents || '|' || c.sort_order FROM budget_categories c "
                         "JOIN budget_groups g ON g.id = c.group_id WHERE c.deleted_at IS NULL AND g.deleted_at IS NULL "
                         "ORDER BY g.sort_order, c.sort_order")
                      .value();
        return st.all([](const db::Row& r) { return r.get<std::string>(0); }).value();
    }
    fs::path write_file(const std::string& name, const std::string& bytes) {
        const fs::path p = dir_.path() / name;
        // The stream is a temporary, so it is flushed and closed at the end of this statement and
        // the file is complete before its path is returned. Binary mode keeps the bytes exactly as
        // given.
        std::ofstream(p, std::ios::binary) << bytes;
        return p;
    }
};

}  // namespace

TEST(TemplateCheck, RulesInOrder) {
    const std::string hundred = repeat("\xC3\xA9", 100);  // 100 characters, 200 bytes
    // All hundred share the name "c": the check limits how many categories there are but does not
    // ask for distinct names.
    std::vector<TemplateCategoryDef> hundred_categories(100, TemplateCategoryDef{"c", std::nullopt});
    auto with_version = [](std::int32_t v) {
        auto t = one_group({{"c", 1}});
        t.format_version = v;
        return t;
    };
    // The cases sit on both sides of each limit: targets 0 and 100000000 pass while -1 and
    // 100000001 fail, and 100 characters pass while 101 fail. Lengths count characters after
    // trimming, so 200 bytes of accented letters with blanks around them are fine. The NUL case
    // gives its length, 5, because a plain literal would end at "Re".
    struct Case {
        std::string what;
        SystemBudgetTemplate t;
        std::optional<AppError> error;
    } cases[] = {
        {"starter", starter(), std::nullopt},
        {"version 2", with_version(2), kNewer},
        {"version 0", with_version(0), kInvalid},
        {"version -1", with_version(-1), kInvalid},
        {"no group", {1, std::nullopt, "T", std::nullopt, {}}, kInvalid},
        {"group without categories", one_group({}), kInvalid},
        {"blank group name", one_group({{"c", 1}}, " \t\xE2\x80\x83"), kInvalid},
        {"blank category name", one_group({{"\xC2\xA0", 1}}), kInvalid},
        {"target -1", one_group({{"c", -1}}), kInvalid},
        {"target 100000001", one_group({{"c", 100000001}}), kInvalid},
        {"targets 0, 100000000, none", one_group({{"a", 0}, {"b", 100000000}, {"c", std::nullopt}}), std::nullopt},
        {"100 accented letters", one_group({{hundred, 1}}, "  " + hundred + "  "), std::nullopt},
        {"101 characters", one_group({{hundred + "x", 1}}), kInvalid},
        // Names the budget's text rule refuses make the file invalid, not a field error later.
        {"tab in a group name", one_group({{"c", 1}}, "Home\tBills"), kInvalid},
        {"line break in a category name", one_group({{"Rent\nWater", 1}}), kInvalid},
        {"escape in a category name", one_group({{"\x1b[31mRent", 1}}), kInvalid},
        {"C1 control in a group name", one_group({{"c", 1}}, "Ho\xC2\x85me"), kInvalid},
        {"ill-formed UTF-8 in a category name", one_group({{"Rent\xFF", 1}}), kInvalid},
        {"NUL in a category name", one_group({{std::string("Re\0nt", 5), 1}}), kInvalid},
        {"blanks around a name are trimmed", one_group({{"\tRent\n", 1}}, "\r\nHome "), std::nullopt},
        {"100 categories", one_group(hundred_categories), std::nullopt},
        {"two groups of one name", {1, std::nullopt, "T", std::nullopt, {{"G", {{"a", 1}}}, {"G", {{"a", 1}}}}}, std::nullopt},
    };
    for (const auto& tc : cases) EXPECT_EQ(error_of(validate_budget_template(tc.t)), tc.error) << tc.what;
    // One category more than the hundred that passed above, so the count alone is what makes this
    // template invalid.
    auto over = hundred_categories;
    over.push_back({"c", std::nullopt});
    EXPECT_EQ(validate_budget_template(one_group(over)).error(), kInvalid);
    // A version above 1 is told apart even when everything else is wrong too.
    SystemBudgetTemplate newer{7, std::nullopt, "", std::nullopt, {}};
    EXPECT_EQ(validate_budget_template(newer).error(), kNewer);
}

TEST_F(Templates, StarterOnAnEmptyBudget) {
    auto r = apply_template_inner(c(), starter(), "system");
    ASSERT_TRUE(r) << r.error().message;
    // The result holds the groups created, the categories created and the names of the groups
    // skipped.
    EXPECT_EQ(*r, (ApplyBudgetTemplateResult{4, 12, {}}));
    EXPECT_EQ(layout(), (std::vector<std::string>{
                            "Housing:Rent / Mortgage|180000|0", "Housing:Utilities (Hydro, Gas, Water)|20000|1",
                            "Housing:Home & Tenant Insurance|5000|2", "Transportation:Car Payment & Insurance|45000|0",
                            "Transportation:Gas & Transit|25000|1", "Living:Groceries|60000|0",
                            "Living:Phone & Internet|15000|1", "Living:Health & Pharmacy|10000|2",
                            "Living:Dining & Entertainment|25000|3", "Savings:TFSA Contribution|50000|0",
                            "Savings:RRSP Contribution|40000|1", "Savings:Emergency Fund|25000|2"}));
    // Groups are numbered from 0 in template order. Category positions start again at 0 in each
    // group, as the layout above shows.
    EXPECT_EQ(c().query_value<std::string>("SELECT group_concat(sort_order, ',') FROM budget_groups").value(), "0,1,2,3");

    // Again: every group is skipped, and a second audit row says so.
    r = apply_template_inner(c(), starter(), "system");
    ASSERT_TRUE(r);
    EXPECT_EQ(*r, (ApplyBudgetTemplateResult{0, 0, {"Housing", "Transportation", "Living", "Savings"}}));
    // Applying a template that adds nothing still succeeds and is still recorded, with both counts
    // at 0.
    EXPECT_EQ(audit_rows(),
              (std::vector<std::string>{
                  R"(budget_template|0|apply|NULL|{"categories":12,"groups":4,"source":"system","template_id":"canadian-starter"})",
                  R"(budget_template|0|apply|NULL|{"categories":0,"groups":0,"source":"system","template_id":"canadian-starter"})"}));
}

TEST_F(Templates, SkipsTakenNamesAndKeepsWhatIsThere) {
    ASSERT_TRUE(c().execute("INSERT INTO budget_groups (name, sort_order) VALUES ('housing ', 0)"));
    // Must be read before the next insert on this connection, which would replace the id.
    const auto housing = c().last_insert_rowid();
    category(housing, "Rent", 99);
    const auto deleted = group("Living");
    soft_delete_group(deleted);  // never held a category: removed outright
    const auto savings = group("Savings");
    soft_delete_category(category(savings, "Old"));
    soft_delete_group(savings);  // held one: soft-deleted, its name free again
    auto r = apply_template_inner(c(), starter(), "system");
    ASSERT_TRUE(r) << r.error().message;
    // Of the four groups only Housing is taken: "housing " matches it although case and a trailing
    // blank differ. Its 3 categories are skipped with it, leaving 12 - 3 = 9, and the skipped name
    // is given as the template spells it.
    EXPECT_EQ(*r, (ApplyBudgetTemplateResult{3, 9, {"Housing"}}));
    auto l = layout();
    EXPECT_EQ(l.front(), "housing :Rent|99|0");  // the existing group gains nothing
    // Only the old Rent line may start with "housing". A second one would mean that categories
    // were added to the existing group.
    EXPECT_EQ(std::ranges::count_if(l, [](const std::string& s) { return s.starts_with("housing"); }), 1);
    // The new Savings comes after every group, the deleted one included.
    EXPECT_EQ(count("SELECT sort_order FROM budget_groups WHERE name = 'Savings' AND deleted_at IS NULL"),
              count("SELECT MAX(sort_order) FROM budget_groups"));
}

TEST_F(Templates, FileTemplatesGetDefaultTargetsAndSkipRepeatedNames) {
    // " Food " and "food\t" are the same name once trimmed and compared without case, so the
    // second group is skipped, together with its Cheese. Categories get no such check: " Bread "
    // and "Bread" both become rows. A missing target and a target of 0 are both stored as 100,
    // while 250 stays as it is.
    SystemBudgetTemplate t{1, std::nullopt, "Shared", std::nullopt,
                           {{" Food ", {{" Bread ", std::nullopt}, {"Bread", 0}, {"Milk", 250}}},
                            {"food\t", {{"Cheese", std::nullopt}}}}};
    auto r = apply_template_inner(c(), t, "import");
    ASSERT_TRUE(r) << r.error().message;
    // The second group collides with one created moments earlier in the same application, so taken
    // names must include those just added. It is reported trimmed, but in its own spelling.
    EXPECT_EQ(*r, (ApplyBudgetTemplateResult{1, 3, {"food"}}));
    EXPECT_EQ(layout(), (std::vector<std::string>{"Food:Bread|100|0", "Food:Bread|100|1", "Food:Milk|250|2"}));
    EXPECT_EQ(audit_rows().back(),
              R"(budget_template|0|apply|NULL|{"categories":3,"groups":1,"source":"import","template_id":null})");
}

TEST_F(Templates, RefusedOrFailedApplicationsLeaveNothing) {
    group("Mine");
    // Taken with one group already present, so the comparison proves both that nothing was added
    // and that the existing row is untouched.
    const auto before = budget_rows();
    auto bad = one_group({{"c", -1}});
    // The negative target is caught by the template check, so this refusal needs no rollback.
    EXPECT_EQ(apply_template_inner(c(), bad, "import").error(), kInvalid);

    // The third group's insert fails: the first two go with it, and no audit row is written.
    ASSERT_TRUE(c().execute_batch("CREATE TRIGGER no_living BEFORE INSERT ON budget_groups WHEN NEW.name = 'Living' "
                                  "BEGIN SELECT RAISE(ABORT, 'no living here'); END"));
    // Living is the third of the starter's groups, so Housing and Transportation are already
    // inserted when the trigger fires. RAISE(ABORT) undoes only its own statement; the other two
    // disappear only if the whole application runs in one transaction.
    auto r = apply_template_inner(c(), starter(), "system");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), AppError::database("no living here"));
    EXPECT_EQ(budget_rows(), before);
    EXPECT_TRUE(audit_rows().empty());
    // The failure must also close the transaction. If it stayed open, the next BEGIN on this
    // connection would fail.
    EXPECT_FALSE(c().in_transaction());
}

TEST_F(Templates, AFailedAuditRowDoesNotUndoTheApplication) {
    test::LogCapture log;
    ASSERT_TRUE(c().execute_batch("DROP TABLE audit_log"));
    // The audit row is written outside what the application commits, so its failure is logged and
    // the 4 groups and 12 categories stay.
    auto r = apply_template_inner(c(), starter(), "system");
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->groups_created, 4);
    EXPECT_EQ(layout().size(), 12u);
    ASSERT_EQ(log.messages("ERROR").size(), 1u);
    EXPECT_TRUE(log.messages("ERROR")[0].starts_with("Failed to write audit log: Database error: no such table: audit_log"))
        << log.messages("ERROR")[0];
    // The log line names the budget template module as its source, not the audit module in which
    // the insert failed.
    EXPECT_NE(log.lines()[0].find("tavio_lib::db::budget_template"), std::string::npos);
}

TEST_F(Templates, ExportDocument) {
    EXPECT_EQ(build_budget_template_export_json(c()).error(),
              AppError::file("There is nothing to export yet. Create at least one budget category first."));
    // A group without categories does not count as content, so the answer is the same as for an
    // empty budget.
    group("Empty");
    EXPECT_EQ(build_budget_template_export_json(c()).error().message,
              "There is nothing to export yet. Create at least one budget category first.");

    const auto home = group("  Home ");
    category(home, " Rent ", 150000);
    soft_delete_category(category(home, "Gone"));
    const auto old = group("Old");
    category(old, "Orphan");  // stays active while its group is deleted
    // The column is set directly so that Orphan stays active under a deleted group. The export has
    // to look at the group's state as well as the category's, or Orphan would appear in it.
    ASSERT_TRUE(c().execute("UPDATE budget_groups SET deleted_at = datetime('now') WHERE id = ?1", old));
    const auto food = group("Food");
    category(food, "Milk");
    category(food, "Bread");
    const auto id_of = [&](const char* name) {
        return c().query_value<std::int64_t>("SELECT id FROM budget_categories WHERE name = ?1", name).value();
    };
    // Milk was created first, so creation order and position now disagree. Bread coming first
    // below shows that the export follows the position.
    ASSERT_TRUE(db::budget::reorder_budget_categories(c(), food, std::vector<std::int64_t>{id_of("Bread"), id_of("Milk")}));
    auto doc = build_budget_template_export_json(c());
    ASSERT_TRUE(doc) << doc.error().message;
    // The document is read back with the reader for template files, so this checks the content and
    // also that an export can be imported. The target of 150000 is gone: categories are exported
    // without one. Empty, Gone and Old with its Orphan are left out, and names are trimmed.
    auto back = records::read_budget_template(*doc).value();
    EXPECT_EQ(back, (SystemBudgetTemplate{1, std::nullopt, "My Budget", std::nullopt,
                                          {{"Home", {{"Rent", std::nullopt}}},
                                           {"Food", {{"Bread", std::nullopt}, {"Milk", std::nullopt}}}}}));
    // The layout of the text is fixed too: two blanks of indent, format_version first, a null id
    // written out, and no line break at the end.
    EXPECT_TRUE(doc->starts_with("{\n  \"format_version\": 1,\n  \"id\": null,"));
    EXPECT_FALSE(doc->ends_with("\n"));
}

TEST_F(Templates, ExportOfABudgetTooLargeToShare) {
    test::LogCapture log;
    const auto g = group("Big");
    for (int i = 0; i < 100; ++i) category(g, "c" + std::to_string(i));
    // Exactly 100 categories can still be shared, and this successful export must add no WARN
    // record, since the list checked below holds just one.
    ASSERT_TRUE(build_budget_template_export_json(c()));
    const auto extra = category(g, "c100");
    // The user is told that the budget is too large, while the log keeps the reason from the
    // template check, which speaks of an invalid file.
    EXPECT_EQ(build_budget_template_export_json(c()).error(), kTooLarge);
    EXPECT_EQ(log.messages("WARN"),
              std::vector<std::string>{"Budget is not exportable as a template: File error: This file is not a valid "
                                       "Tavio budget template."});
    // Back to 100 categories, so that each refusal from here on can come only from the length of a
    // name.
    soft_delete_category(extra);

    // Names count after trimming: 100 characters with blanks around pass (written trimmed), 101 do not.
    auto rename = [&](const char* table, const std::string& name, const std::string& where) {
        // Writes the name straight into the table, blanks and excess length included. Only the
        // name is a bound value; the table and the condition are pasted into the SQL. The lambda
        // returns nothing because ASSERT_TRUE needs a void function.
        ASSERT_TRUE(c().execute("UPDATE " + std::string(table) + " SET name = ?1 WHERE " + where, name));
    };
    rename("budget_categories", "  " + repeat("a", 100) + " ", "name = 'c0'");
    auto doc = build_budget_template_export_json(c());
    ASSERT_TRUE(doc) << doc.error().message;
    // The closing quote right after the hundredth letter proves that the blanks were cut, and the
    // comma that another field follows the name.
    EXPECT_NE(doc->find("\"name\": \"" + repeat("a", 100) + "\",\n"), std::string::npos);
    // The row is no longer called c0, so it is found by its run of letters, which no other
    // category has.
    rename("budget_categories", repeat("a", 101), "name LIKE '%aaa%'");
    EXPECT_EQ(build_budget_template_export_json(c()).error(), kTooLarge);
    // The category gets a short name again before the group gets a long one; otherwise the last
    // refusal would not show that group names are checked as well.
    rename("budget_categories", "c0", "name LIKE '%aaa%'");
    rename("budget_groups", repeat("b", 101), "name = 'Big'");
    EXPECT_EQ(build_budget_template_export_json(c()).error(), kTooLarge);
}

TEST(TemplateFiles, SuggestedNameAndExtensionRule) {
    // The name is lowered, each run of characters other than ASCII letters and digits becomes one
    // hyphen, and hyphens at the ends are dropped. In the second case the accented letters fall
    // away and " & " shrinks to a hyphen, leaving "t-co". If nothing is left, "budget" stands in,
    // as for "***". The date is appended as given.
    EXPECT_EQ(export_template_file_name("My Budget", "2026-03-05"), "budget-template-my-budget-2026-03-05.json");
    EXPECT_EQ(export_template_file_name(" \xC3\x89t\xC3\xA9 & Co. ", "d"), "budget-template-t-co-d.json");
    EXPECT_EQ(export_template_file_name("***", "d"), "budget-template-budget-d.json");
    EXPECT_EQ(export_template_file_name("Rent--2024!!x", "d"), "budget-template-rent-2024-x-d.json");

    // The extension is matched without regard to case and added rather than replaced, so
    // "plan.txt" becomes "plan.txt.json". A bare ".json" counts as having it, although
    // std::filesystem sees no extension there; "json" without a dot does not. A name that is not
    // valid UTF-8 gets the extension again even when it already ends in it.
    struct Case {
        fs::path in;
        fs::path out;
    } cases[] = {
        {"/t/plan", "/t/plan.json"},
        {"/t/Plan.JSON", "/t/Plan.JSON"},
        {"/t/plan.txt", "/t/plan.txt.json"},
        {"/t/.json", "/t/.json"},
        {"/t/json", "/t/json.json"},
        {"/t/dir/", "/t/dir/.json"},
        {"/t/bad\xFF.json", "/t/bad\xFF.json.json"},
    };
    for (const auto& c : cases) EXPECT_EQ(ensure_json_extension(c.in), c.out) << c.in;
}

TEST_F(Templates, ReadingPickedFiles) {
    // A small template the check accepts. The cases below spoil it in one respect each, so the
    // error can be traced to that change.
    const std::string good = R"({"format_version":1,"name":"T","groups":[{"name":"G","categories":[{"name":"c"}]}]})";
    // Padded with trailing blanks to an exact size.
    auto padded = [&](std::size_t size) { return good + std::string(size - good.size(), ' '); };
    // The size limit is inclusive, and any number of leading byte-order marks is shown to pass by
    // two of them. "version 1.0" fails because the version must be written as an integer. "version
    // 2" also has no groups, yet answers kNewer, since the version is judged first. The last case
    // repeats a category 100 times and adds one more, 101 in all.
    struct Case {
        std::string what;
        std::string bytes;
        std::optional<AppError> error;
    } cases[] = {
        {"exactly the limit", padded(kMaxTemplateFileBytes), std::nullopt},
        {"one byte over", padded(kMaxTemplateFileBytes + 1), kInvalid},
        {"byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBF" + good, std::nullopt},
        {"not UTF-8", R"({"format_version":1,"name":"T)" "\xFF" R"(","groups":[]})", kInvalid},
        {"not JSON", "hello", kInvalid},
        {"empty", "", kInvalid},
        {"duplicate key", R"({"format_version":1,"format_version":1,"name":"T","groups":[{"name":"G","categories":[{"name":"c"}]}]})", kInvalid},
        {"version 2", R"({"format_version":2,"name":"T","groups":[]})", kNewer},
        {"version 1.0", R"({"format_version":1.0,"name":"T","groups":[{"name":"G","categories":[{"name":"c"}]}]})", kInvalid},
        {"second value", good + good, kInvalid},
        {"a tab in a group name", R"({"format_version":1,"name":"T","groups":[{"name":"G\tH","categories":[{"name":"c"}]}]})", kInvalid},
        {"a line break in a category name", R"({"format_version":1,"name":"T","groups":[{"name":"G","categories":[{"name":"c\nd"}]}]})", kInvalid},
        {"over the count", R"({"format_version":1,"name":"T","groups":[{"name":"G","categories":[)" +
                               repeat(R"({"name":"c"},)", 100) + R"({"name":"c"}]}]})", kInvalid},
    };
    int n = 0;
    for (const auto& tc : cases) {
        // A fresh capture for each case keeps one case's records out of the next.
        test::LogCapture log;
        // Taken anew in each round because the accepted cases do write: the first creates group G,
        // and the later one finds G taken, skips it and still succeeds with an audit row of its
        // own.
        const auto before = budget_rows();
        const auto audits = audit_rows().size();
        auto r = import_budget_template_from_path(c(), write_file("t" + std::to_string(n++) + ".json", tc.bytes));
        EXPECT_EQ(error_of(r), tc.error) << tc.what;
        if (tc.error) {
            EXPECT_EQ(budget_rows(), before) << tc.what;
            EXPECT_EQ(audit_rows().size(), audits) << tc.what;
            EXPECT_TRUE(log.lines().empty()) << tc.what;  // the parse failure is a DEBUG record, never written
        }
    }

    // Failures of the file system keep the system's own words after a fixed prefix, so the user
    // can tell an unreadable file from one with bad content.
    EXPECT_EQ(import_budget_template_from_path(c(), dir_.path() / "missing.json").error(),
              AppError::file("Failed to read template file: No such file or directory"));
    EXPECT_EQ(import_budget_template_from_path(c(), dir_.path()).error(),
              AppError::file("Failed to read template file: Is a directory"));
    // Opening a pipe for reading normally waits for a writer, and there is none here. The reader
    // has to refuse it without waiting, or this test would hang.
    const fs::path fifo = dir_.path() / "pipe.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_EQ(import_budget_template_from_path(c(), fifo).error(),
              AppError::file("Failed to read template file: not a regular file"));
    // Root may read a file whatever its permission bits say, so the refusal can be seen only as
    // another user.
    if (::geteuid() != 0) {
        const auto locked = write_file("locked.json", good);
        fs::permissions(locked, fs::perms::none);
        EXPECT_EQ(import_budget_template_from_path(c(), locked).error(),
                  AppError::file("Failed to read template file: Permission denied"));
    }
    // A symbolic link is followed.
    const auto target = write_file("real.json", R"({"format_version":1,"name":"T","groups":[{"name":"Linked","categories":[{"name":"c"}]}]})");
    fs::create_symlink(target, dir_.path() / "link.json");
    auto linked = import_budget_template_from_path(c(), dir_.path() / "link.json");
    ASSERT_TRUE(linked) << linked.error().message;
    // The name Linked is used nowhere else in this test, so a count of 1 shows that the content
    // came from the link's target.
    EXPECT_EQ(linked->groups_created, 1);
}
