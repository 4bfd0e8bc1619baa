// The budget template commands through the dispatcher: the built-in table, applying it, and the
// file export and import with their dialogs.
#include <gtest/gtest.h>

#include <fstream>

#include "base/clock.hpp"
#include "support/dataset.hpp"
#include "support/files.hpp"
#include "support/log_capture.hpp"

using namespace tavio;
namespace fs = std::filesystem;
using nlohmann::json;

namespace {

using test::kNotConfigured;
// Tests compare this with the whole answer text, so key order and wording count as well as the
// meaning.
const std::string kNotAvailable =
    R"({"field":"template_id","message":"That starter template is not available.","type":"validation"})";

class BudgetTemplates : public test::Dataset {
protected:
    // Null overrides leave the key out of the arguments altogether, so this helper cannot send an
    // explicit null. A test that needs one has to build its arguments and use call itself.
    test::Answer apply(json overrides = nullptr) {
        // The double braces matter: nlohmann reads a list made up of two-item arrays that start
        // with a string as an object, so this is {"template_id": ...} and not an array.
        json args{{"template_id", "canadian-starter"}};
        if (!overrides.is_null()) args["overrides"] = std::move(overrides);
        return call("apply_system_template", args);
    }
};

}  // namespace

TEST_F(BudgetTemplates, ListAndDetail) {
    auto list = call("list_system_templates");
    ASSERT_TRUE(list.ok);
    // Compared as raw text because the keys come in the order id, name, description. Parsing and
    // dumping would sort them and hide a change of order.
    EXPECT_EQ(list.text,
              R"([{"id":"canadian-starter","name":"Canadian Starter Budget","description":"Common Canadian household )"
              R"(categories with suggested monthly targets. Adjust every target to match your situation."}])");

    auto detail = call("get_system_template_detail", {{"template_id", "canadian-starter"}});
    ASSERT_TRUE(detail.ok);
    const json d = detail.json();
    EXPECT_EQ(d["groups"].size(), 4u);
    // dump() of a parsed value writes keys alphabetically, which is why categories comes before
    // name here. The order in the real answer is checked on detail.text just below.
    EXPECT_EQ(d["groups"][1].dump(),
              R"({"categories":[{"name":"Car Payment & Insurance","target_cents":45000},{"name":"Gas & Transit","target_cents":25000}],"name":"Transportation"})");
    EXPECT_TRUE(detail.text.starts_with(R"({"id":"canadian-starter","name":"Canadian Starter Budget","description":)"));
    // format_version belongs to the exported file, where ExportThenImportRoundTrip expects it as
    // the first key. The detail answer must not carry it.
    EXPECT_FALSE(d.contains("format_version"));

    test::LogCapture log;
    // Template ids match exactly: another case, a leading space and an empty id are each refused
    // with the same answer, unlike the group and category names in overrides.
    for (const char* id : {"Canadian-Starter", " canadian-starter", ""}) {
        auto r = call("get_system_template_detail", {{"template_id", id}});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.text, kNotAvailable) << id;
    }
    EXPECT_EQ(log.messages("WARN").front(), "Unknown system template detail requested: Canadian-Starter");
    // Neither read needs an open dataset.
    close_dataset();
    EXPECT_TRUE(call("list_system_templates").ok);
}

TEST_F(BudgetTemplates, ApplyWithOverrides) {
    // The lower-case "living" and the leading space in " Groceries" must still find their
    // category, so override names are matched without regard to case or outer spaces.
    auto r = apply(json::array({{{"group_name", "living"}, {"category_name", " Groceries"}, {"target_cents", 0}},
                                {{"group_name", "Savings"}, {"category_name", "TFSA Contribution"}, {"target_cents", 12345}}}));
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, R"({"groups_created":4,"categories_created":12,"skipped_groups":[]})");
    auto targets = db::with_db(app_, [](db::Connection& c) {
        return c.query_value<std::string>(
            "SELECT group_concat(name || '=' || target_cents, ';') FROM budget_categories WHERE name IN ('Groceries', "
            "'TFSA Contribution', 'Emergency Fund')");
    });
    // A target of 0 is accepted but stored as 100, the one-dollar minimum. 12345 is stored as
    // sent, and Emergency Fund, which no override names, keeps the template's 25000.
    EXPECT_EQ(targets.value(), "Groceries=100;TFSA Contribution=12345;Emergency Fund=25000");
    // An empty list and null are no edits.
    EXPECT_EQ(apply(json::array()).text, R"({"groups_created":0,"categories_created":0,"skipped_groups":["Housing","Transportation","Living","Savings"]})");
    // Sent through call because apply() would drop the null. The key is present here with a null
    // value, and that must be accepted like a missing key.
    EXPECT_TRUE(call("apply_system_template", {{"template_id", "canadian-starter"}, {"overrides", nullptr}}).ok);
}

TEST_F(BudgetTemplates, FrenchNames) {
    // The detail in French, and English when the locale is absent, "en" or one the table lacks.
    auto fr = call("get_system_template_detail", {{"template_id", "canadian-starter"}, {"locale", "fr"}});
    ASSERT_TRUE(fr.ok) << fr.text;
    // Only the names are translated: the targets 45000 and 25000 are the same as in the English
    // detail in ListAndDetail.
    EXPECT_EQ(fr.json()["groups"][1].dump(),
              R"({"categories":[{"name":"Paiement et assurance auto","target_cents":45000},{"name":"Essence et transport en commun","target_cents":25000}],"name":"Transport"})");
    // A regional tag falls back to its language, so fr-CA must give the same bytes as fr.
    EXPECT_EQ(call("get_system_template_detail", {{"template_id", "canadian-starter"}, {"locale", "fr-CA"}}).text, fr.text);
    const std::string english = call("get_system_template_detail", {{"template_id", "canadian-starter"}}).text;
    for (const char* locale : {"en", "de"})
        EXPECT_EQ(call("get_system_template_detail", {{"template_id", "canadian-starter"}, {"locale", locale}}).text, english);

    // Overrides name what was shown: French names in French, and an English name is refused.
    json args{{"template_id", "canadian-starter"},
              {"locale", "fr"},
              {"overrides", {{{"group_name", "vie courante"}, {"category_name", "Épicerie"}, {"target_cents", 54321}}}}};
    // Runs before the successful apply on purpose. If this refused call had written any group, the
    // later apply would list that group as skipped and its counts would drop.
    EXPECT_EQ(call("apply_system_template", {{"template_id", "canadian-starter"},
                                             {"locale", "fr"},
                                             {"overrides", {{{"group_name", "Living"}, {"category_name", "Groceries"}, {"target_cents", 1}}}}})
                  .text,
              R"({"field":"overrides","message":"One of the edited categories is not part of this template.","type":"validation"})");
    // A group the budget already has under its French name is skipped.
    ASSERT_TRUE(call("create_budget_group", {{"name", "ÉPARGNE"}}).ok);
    auto r = call("apply_system_template", args);
    ASSERT_TRUE(r.ok) << r.text;
    // One of four groups is skipped along with its categories: 4 - 1 = 3 groups and 12 - 3 = 9
    // categories. The skipped name is given in the template's spelling, not as the user typed it.
    EXPECT_EQ(r.text, R"({"groups_created":3,"categories_created":9,"skipped_groups":["Épargne"]})");
    auto names = db::with_db(app_, [](db::Connection& c) {
        return c.query_value<std::string>(
            "SELECT group_concat(g.name || '/' || c.name || '=' || c.target_cents, ';') FROM budget_categories c "
            "JOIN budget_groups g ON g.id = c.group_id WHERE c.name IN ('Épicerie', 'Loyer / Hypothèque', 'Groceries')");
    });
    // The query also asks for 'Groceries', so its absence here proves that no English name was
    // stored. The override sent as "vie courante" lands in the group spelled "Vie courante".
    EXPECT_EQ(names.value(), "Logement/Loyer / Hypothèque=180000;Vie courante/Épicerie=54321");
    // The audit row is the same in both languages.
    auto audit = db::with_db(app_, [](db::Connection& c) {
        // FrenchNames expects the row of the latest apply, hence the descending id and the limit
        // of one.
        return c.query_value<std::string>(
            "SELECT new_value FROM audit_log WHERE entity_type = 'budget_template' ORDER BY id DESC LIMIT 1");
    });
    // Parsed and dumped again so that the stored key order does not matter. The counts are those
    // of what was created, 3 and 9, not the size of the template.
    EXPECT_EQ(json::parse(audit.value()).dump(), R"({"categories":9,"groups":3,"source":"system","template_id":"canadian-starter"})");
    // Applied again in English, every English group is new beside the French ones.
    EXPECT_EQ(apply().text, R"({"groups_created":4,"categories_created":12,"skipped_groups":[]})");
}

// The dataset is closed before the first case, so an answer other than kNotConfigured shows that
// the arguments were judged before the database was needed.
TEST_F(BudgetTemplates, ApplyRefusals) {
    close_dataset();
    test::LogCapture log;
    // Answers come in two shapes: a validation object for values that parse but are refused, and a
    // plain JSON string for arguments that cannot be decoded, such as 1.5 for an integer or a
    // missing category_name.
    struct Case {
        json args;
        std::string answer;
    } cases[] = {
        {{{"template_id", "Canadian-Starter"}}, kNotAvailable},
        {{{"template_id", "canadian-starter"}, {"overrides", {{{"group_name", "Living"}, {"category_name", "Groceries"}, {"target_cents", -1}}}}},
         R"({"field":"target_cents","message":"That budget amount is out of range.","type":"validation"})"},
        {{{"template_id", "canadian-starter"}, {"overrides", {{{"group_name", "Living"}, {"category_name", "Rent / Mortgage"}, {"target_cents", 1}}}}},
         R"({"field":"overrides","message":"One of the edited categories is not part of this template.","type":"validation"})"},
        // Valid arguments reach the lock: no dataset is open.
        {{{"template_id", "canadian-starter"}}, kNotConfigured},
        {{{"template_id", "canadian-starter"}, {"overrides", {{{"group_name", "Living"}, {"category_name", "Groceries"}, {"target_cents", 1.5}}}}},
         R"("invalid args `overrides` for command `apply_system_template`: invalid type: floating point `1.5`, expected i64")"},
        {{{"template_id", "canadian-starter"}, {"overrides", {{{"group_name", "Living"}, {"target_cents", 1}}}}},
         R"("invalid args `overrides` for command `apply_system_template`: missing field `category_name`")"},
    };
    for (const auto& c : cases) {
        auto r = call("apply_system_template", c.args);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.text, c.answer) << c.args.dump();
    }
    // The full list is compared, so the other four cases must log no warning. In the second
    // message the group is "Living" and the category "Rent / Mortgage"; the same separator joins
    // them.
    EXPECT_EQ(log.messages("WARN"), (std::vector<std::string>{"Unknown system template id requested: Canadian-Starter",
                                                              "Template override does not match any category: Living / Rent / Mortgage"}));
}

TEST_F(BudgetTemplates, ExportThenImportRoundTrip) {
    test::LogCapture log;
    // The suggested file name contains the current day, so the day is pinned. March 5 also shows
    // that month and day are padded to two digits.
    pin_clock(std::make_shared<FixedClock>(std::chrono::system_clock::now(),
                                           std::chrono::year_month_day{std::chrono::year{2026}, std::chrono::March,
                                                                       std::chrono::day{5}}));
    ASSERT_TRUE(apply().ok);
    // Chosen without an extension: the command has to add .json itself and report the completed
    // path, not the one the dialog returned.
    const fs::path chosen = outside() / "plan";
    dialogs_->answer(chosen);
    auto exported = call("export_budget_template");
    ASSERT_TRUE(exported.ok) << exported.text;
    const fs::path written = outside() / "plan.json";
    EXPECT_EQ(exported.json(), json({{"path", written.string()}}));
    auto calls = dialogs_->calls();
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].kind, "save");
    EXPECT_EQ(calls[0].suggested, "budget-template-my-budget-2026-03-05.json");
    ASSERT_EQ(calls[0].filters.size(), 1u);
    EXPECT_EQ(calls[0].filters[0].name, "Tavio Budget Template");
    EXPECT_EQ(calls[0].filters[0].extensions, std::vector<std::string>{"json"});
    const std::string file = test::slurp(written);
    // Targets are kept as keys with a null value instead of being left out. The space after the
    // colon is part of the match, so the file must stay pretty-printed.
    EXPECT_NE(file.find("\"target_cents\": null"), std::string::npos);
    // 180000 is the template's own target for rent, which apply() has just stored, so it would
    // appear here if amounts were exported.
    EXPECT_EQ(file.find("180000"), std::string::npos);  // no amount leaves through a template

    // Back into the same budget: every group is already there.
    dialogs_->answer(written);
    auto same = call("import_budget_template");
    ASSERT_TRUE(same.ok) << same.text;
    EXPECT_EQ(same.text, R"({"groups_created":0,"categories_created":0,"skipped_groups":["Housing","Transportation","Living","Savings"]})");

    // Into another profile's empty budget: every category starts at one dollar.
    open("other");
    dialogs_->answer(written);
    auto fresh = call("import_budget_template");
    ASSERT_TRUE(fresh.ok) << fresh.text;
    EXPECT_EQ(fresh.text, R"({"groups_created":4,"categories_created":12,"skipped_groups":[]})");
    // The file holds null targets, and each one becomes 100 cents, the same minimum that an
    // override of 0 gets in ApplyWithOverrides.
    EXPECT_EQ(rows("budget_categories WHERE target_cents = 100"), 12);
    auto audit = db::with_db(app_, [](db::Connection& c) {
        // No ordering is needed: this profile has seen a single import, and the earlier apply was
        // recorded in the other profile.
        return c.query_value<std::string>("SELECT new_value FROM audit_log WHERE entity_type = 'budget_template'");
    });
    // Here the stored text is compared as it is, so the key order counts. An import has no
    // built-in template behind it, so template_id is null.
    EXPECT_EQ(audit.value(), R"({"categories":12,"groups":4,"source":"import","template_id":null})");
    const auto info = log.messages("INFO");
    EXPECT_NE(std::ranges::find(info, "Budget template exported to " + written.string()), info.end());
    EXPECT_NE(std::ranges::find(info, "Budget template imported: 4 groups, 12 categories, 0 skipped"), info.end());

    // An existing file is overwritten; a name already ending in .JSON is kept.
    const fs::path upper = outside() / "Plan.JSON";
    { std::ofstream(upper) << std::string(5000, 'x'); }
    // The 5000 characters already in the file would leave a tail of x behind a shorter export if
    // the file were not truncated; the ends_with check below catches that.
    dialogs_->answer(upper);
    auto again = call("export_budget_template");
    ASSERT_TRUE(again.ok) << again.text;
    // The extension test ignores case, otherwise the path would come back as Plan.JSON.json.
    EXPECT_EQ(again.json()["path"], upper.string());
    EXPECT_TRUE(test::slurp(upper).starts_with("{\n  \"format_version\": 1,"));
    EXPECT_TRUE(test::slurp(upper).ends_with("}"));
}

TEST_F(BudgetTemplates, CancelledDialogsChangeNothing) {
    ASSERT_TRUE(apply().ok);
    // Taken before the dialogs so that the comparison after the cancelled import can show the
    // budget is unchanged.
    const auto before = groups();
    dialogs_->answer(std::nullopt);
    auto e = call("export_budget_template");
    EXPECT_TRUE(e.ok);
    // A cancel is a success with a null result, not an error, so callers must tell it apart from a
    // path or an import summary.
    EXPECT_EQ(e.text, "null");
    dialogs_->answer(fs::path("relative/plan.json"));  // not a local file: a cancel
    EXPECT_EQ(call("export_budget_template").text, "null");
    EXPECT_TRUE(fs::is_empty(outside()));
    dialogs_->answer(std::nullopt);
    auto i = call("import_budget_template");
    EXPECT_TRUE(i.ok);
    EXPECT_EQ(i.text, "null");
    EXPECT_EQ(groups(), before);

    // A cancelled import answers null even when no dataset is open: the database is not touched.
    close_dataset();
    dialogs_->answer(std::nullopt);
    EXPECT_EQ(call("import_budget_template").text, "null");
}

TEST_F(BudgetTemplates, ExportAndImportFailures) {
    // Nothing to export: the dialog never opens.
    auto nothing = call("export_budget_template");
    EXPECT_FALSE(nothing.ok);
    EXPECT_EQ(nothing.text,
              R"({"message":"There is nothing to export yet. Create at least one budget category first.","type":"file"})");
    // The check for categories comes before the dialog, so the user is not asked for a file name
    // that would lead nowhere.
    EXPECT_TRUE(dialogs_->calls().empty());

    ASSERT_TRUE(apply().ok);
    dialogs_->answer(outside() / "missing-folder" / "plan.json");
    auto unwritable = call("export_budget_template");
    EXPECT_FALSE(unwritable.ok);
    // The system's own error text is appended to the message, so the end of this string depends on
    // the platform.
    EXPECT_EQ(unwritable.text, R"({"message":"Failed to write template file: No such file or directory","type":"file"})");

    // Exports carry format_version 1, so 2 stands for a later format. The version is reported even
    // though the group list is empty too.
    const fs::path bad = outside() / "bad.json";
    { std::ofstream(bad) << R"({"format_version":2,"name":"x","groups":[]})"; }
    dialogs_->answer(bad);
    auto newer = call("import_budget_template");
    EXPECT_EQ(newer.text,
              R"({"message":"This template was created with a newer version of Tavio. Please update the app.","type":"file"})");

    close_dataset();
    EXPECT_EQ(call("export_budget_template").text, kNotConfigured);
    dialogs_->answer(bad);
    // The same file that gave the version error now gives kNotConfigured: once a file is chosen,
    // the closed dataset is reported ahead of any problem with its content.
    EXPECT_EQ(call("import_budget_template").text, kNotConfigured);
}

TEST_F(BudgetTemplates, APoisonedLockIsAnsweredAfterTheArguments) {
    poison();
    EXPECT_EQ(err("apply_system_template", {{"template_id", "canadian-starter"}}), test::kPoisoned);
    // An unknown template id still gets its validation answer, because the arguments are checked
    // before the lock is taken.
    EXPECT_EQ(err("apply_system_template", {{"template_id", "x"}}), kNotAvailable);
    EXPECT_EQ(err("export_budget_template"), test::kPoisoned);
    // This test never creates plan.json. An import that read the file before taking the lock would
    // answer with a file error instead of kPoisoned.
    dialogs_->answer(outside() / "plan.json");
    EXPECT_EQ(err("import_budget_template"), test::kPoisoned);
}
