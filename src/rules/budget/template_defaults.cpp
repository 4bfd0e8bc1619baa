/*
 * Holds the built-in budget template and the operations on it: lookup by id, translation of its
 * names and merging of edited targets. Templates live in one static table, and callers get views
 * or pointers into it; translated and merge_target_overrides work on copies, so the table keeps
 * its English names and suggested amounts. Names serve as keys throughout. Translation looks them
 * up by exact spelling, while merging compares them through name_key, which ignores case and
 * surrounding white space.
 */
#include "rules/budget/template_defaults.hpp"

#include <algorithm>

#include "base/log.hpp"
#include "base/text.hpp"

TAVIO_LOG_TARGET("tavio_lib::budget::template_defaults");

namespace tavio::budget::template_defaults {

using records::SystemBudgetTemplate;
using records::TemplateCategoryDef;
using records::TemplateGroupDef;

namespace {

// The limit itself is accepted: 100000000 passes and 100000001 is refused.
constexpr std::int64_t kMaxOverrideCents = 100'000'000;  // one million dollars

// The suggested targets are in cents and add up to 500000, or $5,000 a month: 205000 for Housing,
// 70000 for Transportation, 110000 for Living and 115000 for Savings.
SystemBudgetTemplate canadian_starter() {
    // The parameter type is spelled out because a braced list has no type of its own for an auto
    // parameter to deduce.
    auto group = [](const char* name, std::initializer_list<TemplateCategoryDef> categories) {
        return TemplateGroupDef{name, categories};
    };
    return SystemBudgetTemplate{
        .format_version = 1,
        .id = std::string(kCanadianStarterId),
        .name = "Canadian Starter Budget",
        .description =
            "Common Canadian household categories with suggested monthly targets. Adjust every target to match your "
            "situation.",
        .groups = {
            group("Housing", {{"Rent / Mortgage", 180000},
                              {"Utilities (Hydro, Gas, Water)", 20000},
                              {"Home & Tenant Insurance", 5000}}),
            group("Transportation", {{"Car Payment & Insurance", 45000}, {"Gas & Transit", 25000}}),
            group("Living", {{"Groceries", 60000},
                             {"Phone & Internet", 15000},
                             {"Health & Pharmacy", 10000},
                             {"Dining & Entertainment", 25000}}),
            group("Savings", {{"TFSA Contribution", 50000}, {"RRSP Contribution", 40000}, {"Emergency Fund", 25000}}),
        },
    };
}

// The French names of the starter budget's groups and categories, keyed by their English name.
struct NamePair {
    std::string_view english;
    std::string_view french;
};
// One flat list serves groups and categories alike. The English side must repeat the spelling used
// in canadian_starter exactly; a name changed there but not here stays English without any error.
constexpr NamePair kFrenchNames[] = {
    {"Housing", "Logement"},
    {"Rent / Mortgage", "Loyer / Hypothèque"},
    {"Utilities (Hydro, Gas, Water)", "Services publics (électricité, gaz, eau)"},
    {"Home & Tenant Insurance", "Assurance habitation et locataire"},
    {"Transportation", "Transport"},
    {"Car Payment & Insurance", "Paiement et assurance auto"},
    {"Gas & Transit", "Essence et transport en commun"},
    {"Living", "Vie courante"},
    {"Groceries", "Épicerie"},
    {"Phone & Internet", "Téléphone et Internet"},
    {"Health & Pharmacy", "Santé et pharmacie"},
    {"Dining & Entertainment", "Restaurants et sorties"},
    {"Savings", "Épargne"},
    {"TFSA Contribution", "Cotisation au CELI"},
    {"RRSP Contribution", "Cotisation au REER"},
    {"Emergency Fund", "Fonds d’urgence"},
};

std::string in_language(const std::string& english, NameLanguage language) {
    if (language == NameLanguage::English) return english;
    for (const auto& pair : kFrenchNames)
        if (pair.english == english) return std::string(pair.french);
    // A name outside the table is returned unchanged, so translating an already French template
    // does no harm.
    return english;
}

}  // namespace

// A missing locale means English. "fr", "FR" and "fr-CA" give French; the hyphen in the prefix
// keeps other codes that begin with the same letters, such as "frr", in English.
NameLanguage name_language(const std::optional<std::string>& locale) {
    if (!locale) return NameLanguage::English;
    const std::string lowered = text::to_lower(*locale);
    return lowered == "fr" || lowered.starts_with("fr-") ? NameLanguage::French : NameLanguage::English;
}

// Changes group and category names in a copy; the template's id, own name, description and targets
// stay as they are. Overrides merged into the result must then use the translated names, because
// merging compares against the names its base holds.
SystemBudgetTemplate translated(const SystemBudgetTemplate& base, NameLanguage language) {
    SystemBudgetTemplate out = base;
    for (auto& g : out.groups) {
        g.name = in_language(g.name, language);
        for (auto& c : g.categories) c.name = in_language(c.name, language);
    }
    return out;
}

std::span<const SystemBudgetTemplate> system_templates() {
    // Built on the first call and kept until the program ends, which is what keeps the returned
    // span, and the pointers from find_system_template, valid. A non-static table would leave them
    // dangling.
    static const SystemBudgetTemplate table[] = {canadian_starter()};
    return table;
}

const SystemBudgetTemplate* find_system_template(std::string_view id) {
    for (const auto& t : system_templates())
        if (t.id && *t.id == id) return &t;
    return nullptr;
}

// The comparison form of a name, not for display: " Groceries " and "groceries" share one key.
std::string name_key(std::string_view name) { return text::to_lower(text::trim_white_space(name)); }

bool names_match(std::string_view a, std::string_view b) { return name_key(a) == name_key(b); }

// Works in two passes: the first checks the overrides and fails on the first bad one, the second
// applies them to a copy. No partly merged template is ever returned, and an empty list gives an
// unchanged copy.
Result<SystemBudgetTemplate> merge_target_overrides(const SystemBudgetTemplate& base,
                                                    std::span<const records::TemplateTargetOverride> overrides) {
    for (const auto& o : overrides) {
        if (o.target_cents < 0 || o.target_cents > kMaxOverrideCents)
            return fail(AppError::validation("That budget amount is out of range.", "target_cents"));
        // Group and category must match together within the same group: Housing with Groceries is
        // refused although both names exist in the starter budget.
        const bool known = std::ranges::any_of(base.groups, [&](const TemplateGroupDef& g) {
            return names_match(g.name, o.group_name) &&
                   std::ranges::any_of(g.categories,
                                       [&](const TemplateCategoryDef& c) { return names_match(c.name, o.category_name); });
        });
        if (!known) {
            LOG_WARN("Template override does not match any category: {} / {}", o.group_name, o.category_name);
            return fail(AppError::validation("One of the edited categories is not part of this template.", "overrides"));
        }
    }
    SystemBudgetTemplate merged = base;
    for (auto& g : merged.groups) {
        for (auto& c : g.categories) {
            // The first match wins: with 50000 and then 70000 for Groceries, the target becomes
            // 50000, though the second entry still had to pass the checks. Categories without an
            // override keep the base target.
            auto first = std::ranges::find_if(overrides, [&](const records::TemplateTargetOverride& o) {
                return names_match(o.group_name, g.name) && names_match(o.category_name, c.name);
            });
            if (first != overrides.end()) c.target_cents = first->target_cents;
        }
    }
    return merged;
}

}  // namespace tavio::budget::template_defaults
