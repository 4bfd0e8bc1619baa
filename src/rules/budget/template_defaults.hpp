// The built-in budget templates and the rules that fold a user's edits into one.
#pragma once

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "base/error.hpp"
#include "records/budget_template.hpp"

namespace tavio::budget::template_defaults {

// The identifier of the Canadian starter budget, the one built-in template.
inline constexpr std::string_view kCanadianStarterId = "canadian-starter";

// The built-in templates, in the order they are listed. Constant for the life of the process.
std::span<const records::SystemBudgetTemplate> system_templates();

// The built-in template whose id is exactly `id` (byte for byte), or null.
const records::SystemBudgetTemplate* find_system_template(std::string_view id);

// The languages the built-in templates' group and category names come in.
enum class NameLanguage { English, French };

// The language a `locale` argument asks for: French for "fr" and "fr-…" (any case), English for
// anything else and when there is none.
NameLanguage name_language(const std::optional<std::string>& locale);

// `base` with its group and category names in `language`. Targets, id, name and description are
// unchanged; a name with no translation stays as it is.
records::SystemBudgetTemplate translated(const records::SystemBudgetTemplate& base, NameLanguage language);

// Whether two names name the same thing: both trimmed of Unicode white space and lower-cased with
// the full Unicode mapping, then compared exactly. Inner spacing and punctuation must agree.
bool names_match(std::string_view a, std::string_view b);

// The normal form names_match compares.
std::string name_key(std::string_view name);

// `base` with each category's target taken from the first override (in list order) naming its
// group and category. The first override that fails decides the error, and nothing is merged:
// a target outside 0..100000000 is "That budget amount is out of range." on `target_cents`; a
// group/category pair the template lacks is logged at WARN and refused with "One of the edited
// categories is not part of this template." on `overrides`.
Result<records::SystemBudgetTemplate> merge_target_overrides(const records::SystemBudgetTemplate& base,
                                                             std::span<const records::TemplateTargetOverride> overrides);

}  // namespace tavio::budget::template_defaults
