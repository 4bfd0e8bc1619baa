// The built-in template table, name matching and the merge of edited targets.
#include <gtest/gtest.h>

#include <set>

#include "rules/budget/template_defaults.hpp"
#include "support/log_capture.hpp"

using namespace tavio;
using namespace tavio::budget::template_defaults;
using records::TemplateTargetOverride;

TEST(SystemTemplates, TheCanadianStarterBudget) {
    // An assertion that stops the test, because the next line indexes the first element.
    ASSERT_EQ(system_templates().size(), 1u);
    const auto& t = system_templates()[0];
    EXPECT_EQ(t.format_version, 1);
    EXPECT_EQ(t.id, "canadian-starter");
    EXPECT_EQ(t.name, "Canadian Starter Budget");
    EXPECT_EQ(t.description, "Common Canadian household categories with suggested monthly targets. Adjust every target "
                             "to match your situation.");
    // Flattens each group into one line of "Group: Category=cents", so a single comparison covers
    // names, order and amounts. value() throws for a category without a target, so a missing
    // amount fails here too.
    std::vector<std::string> layout;
    std::int64_t total = 0;
    for (const auto& g : t.groups) {
        std::string line = g.name + ":";
        for (const auto& c : g.categories) {
            line += " " + c.name + "=" + std::to_string(c.target_cents.value());
            total += *c.target_cents;
        }
        layout.push_back(line);
    }
    EXPECT_EQ(layout, (std::vector<std::string>{
                          "Housing: Rent / Mortgage=180000 Utilities (Hydro, Gas, Water)=20000 Home & Tenant Insurance=5000",
                          "Transportation: Car Payment & Insurance=45000 Gas & Transit=25000",
                          "Living: Groceries=60000 Phone & Internet=15000 Health & Pharmacy=10000 Dining & Entertainment=25000",
                          "Savings: TFSA Contribution=50000 RRSP Contribution=40000 Emergency Fund=25000",
                      }));
    // The groups add up to 205000 + 70000 + 110000 + 115000 cents.
    EXPECT_EQ(total, 500000);

    // The lookup returns a pointer to the table's own entry, not to a copy. Ids are compared
    // exactly, without the trimming and case folding that names get.
    EXPECT_EQ(find_system_template("canadian-starter"), &t);
    EXPECT_EQ(find_system_template("Canadian-Starter"), nullptr);
    EXPECT_EQ(find_system_template(" canadian-starter"), nullptr);
}

// Trimming and lower-casing reach beyond ASCII, but spaces inside a name count: they are neither
// collapsed nor ignored, so one space more or less makes another name.
TEST(SystemTemplates, NamesMatchTrimmedAndLowerCased) {
    struct Case {
        const char* a;
        const char* b;
        bool same;
    } cases[] = {
        {"SAVINGS", "Savings", true},
        {"  savings\t", "Savings", true},
        {"\xE2\x80\x83RENT / MORTGAGE\xC2\xA0", "Rent / Mortgage", true},  // em space and no-break space
        {"\xC3\x89PICERIE", "\xC3\xA9picerie", true},
        {"Saving", "Savings", false},
        {"Rent/Mortgage", "Rent / Mortgage", false},
        {"Rent  / Mortgage", "Rent / Mortgage", false},
    };
    for (const auto& c : cases) EXPECT_EQ(names_match(c.a, c.b), c.same) << c.a << " | " << c.b;
}

TEST(SystemTemplates, MergeTakesTheFirstMatchingOverride) {
    const auto& base = system_templates()[0];
    // The first two entries name the same category once trimmed and lower-cased, and the earlier
    // 70000 wins over 80000. The last two use the ends of the accepted range, 0 and 100000000
    // cents; the next test shows -1 and 100000001 refused.
    std::vector<TemplateTargetOverride> overrides{{" living ", "GROCERIES", 70000},
                                                  {"Living", "Groceries", 80000},
                                                  {"Savings", "Emergency Fund", 0},
                                                  {"Housing", "Rent / Mortgage", 100000000}};
    auto merged = merge_target_overrides(base, overrides);
    ASSERT_TRUE(merged) << merged.error().message;
    // Indexes follow the table's order: (2, 0) is Living / Groceries and (3, 2) is Savings /
    // Emergency Fund.
    auto target = [&](std::size_t g, std::size_t c) { return merged->groups[g].categories[c].target_cents; };
    EXPECT_EQ(target(2, 0), 70000);
    EXPECT_EQ(target(3, 2), 0);
    EXPECT_EQ(target(0, 0), 100000000);
    EXPECT_EQ(target(0, 1), 20000);  // untouched
    EXPECT_EQ(merged->groups[2].categories[0].name, "Groceries");  // names stay the template's
    EXPECT_EQ(merged->id, base.id);
}

// Overrides are checked in list order. The last two rows hold the same two bad entries in opposite
// order, and the error changes with whichever comes first. A category must also be found under the
// group it was given with.
TEST(SystemTemplates, MergeRefusalsFirstFailureDecides) {
    const auto& base = system_templates()[0];
    const std::string out_of_range = "That budget amount is out of range.";
    const std::string not_part = "One of the edited categories is not part of this template.";
    struct Case {
        std::vector<TemplateTargetOverride> overrides;
        std::string message;
        std::string field;
    } cases[] = {
        {{{"Living", "Groceries", 100000001}}, out_of_range, "target_cents"},
        {{{"Living", "Groceries", -1}}, out_of_range, "target_cents"},
        {{{"Living", "Rent / Mortgage", 100}}, not_part, "overrides"},  // exists, but in Housing
        {{{"Living", "Groceries", -1}, {"Nope", "Nothing", 5}}, out_of_range, "target_cents"},
        {{{"Nope", "Nothing", 5}, {"Living", "Groceries", -1}}, not_part, "overrides"},
    };
    for (const auto& c : cases) {
        // Declared inside the loop so that each case counts its own warnings.
        test::LogCapture log;
        auto r = merge_target_overrides(base, c.overrides);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), AppError::validation(c.message, c.field));
        // An unmatched name leaves one warning in the log; an amount out of range is refused
        // without one.
        EXPECT_EQ(log.messages("WARN").size(), c.message == not_part ? 1u : 0u);
    }
    test::LogCapture log;
    (void)merge_target_overrides(base, std::vector<TemplateTargetOverride>{{" Living", "Rent / Mortgage", 5}});
    // The warning quotes the names as they were given, so the leading space of " Living" gives the
    // two spaces after the colon.
    EXPECT_EQ(log.messages("WARN"),
              std::vector<std::string>{"Template override does not match any category:  Living / Rent / Mortgage"});
}

TEST(SystemTemplates, FrenchNamesForEveryGroupAndCategory) {
    struct Case {
        std::optional<std::string> locale;
        NameLanguage language;
    } cases[] = {{std::nullopt, NameLanguage::English}, {"en", NameLanguage::English}, {"fr", NameLanguage::French},
                 {"FR-ca", NameLanguage::French},       {"fry", NameLanguage::English}, {"", NameLanguage::English}};
    // The language part of the locale decides, whatever its case: "FR-ca" is French, while "fry"
    // merely begins with the same letters and falls back to English, as an absent or empty locale
    // does.
    for (const auto& c : cases) EXPECT_EQ(name_language(c.locale), c.language) << c.locale.value_or("(none)");

    const auto& english = *find_system_template(kCanadianStarterId);
    // Translation changes group and category names. The id, the template's own name, the targets
    // and the order are carried over, which lets the loops below compare both templates index by
    // index.
    const auto french = translated(english, NameLanguage::French);
    EXPECT_EQ(french.id, english.id);
    EXPECT_EQ(french.name, english.name);
    ASSERT_EQ(french.groups.size(), english.groups.size());
    // Groups and categories share this set, so a French group name may not have the same key as a
    // category name either. insert() reports false in `second` when the key is already there.
    std::set<std::string> names;
    for (std::size_t g = 0; g < english.groups.size(); ++g) {
        // Every name has its own translation, and the French names stay distinct.
        EXPECT_NE(french.groups[g].name, english.groups[g].name);
        EXPECT_TRUE(names.insert(name_key(french.groups[g].name)).second) << french.groups[g].name;
        ASSERT_EQ(french.groups[g].categories.size(), english.groups[g].categories.size());
        for (std::size_t c = 0; c < english.groups[g].categories.size(); ++c) {
            EXPECT_NE(french.groups[g].categories[c].name, english.groups[g].categories[c].name);
            EXPECT_EQ(french.groups[g].categories[c].target_cents, english.groups[g].categories[c].target_cents);
            EXPECT_TRUE(names.insert(name_key(french.groups[g].categories[c].name)).second);
        }
    }
    EXPECT_EQ(french.groups[0].name, "Logement");
    EXPECT_EQ(french.groups[3].categories[0].name, "Cotisation au CELI");
    EXPECT_EQ(translated(english, NameLanguage::English).groups[0].name, "Housing");
}
