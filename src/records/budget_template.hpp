// Budget templates: the shape of a budget without its history. One type serves the built-in
// templates and the template files users export and import. Field order is the JSON order.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tavio::records {

struct TemplateCategoryDef {
    std::string name;
    std::optional<std::int64_t> target_cents;  // none, or 0 and below: the default target on apply
    bool operator==(const TemplateCategoryDef&) const = default;
};

struct TemplateGroupDef {
    std::string name;
    std::vector<TemplateCategoryDef> categories;
    bool operator==(const TemplateGroupDef&) const = default;
};

struct SystemBudgetTemplate {
    std::int32_t format_version = 1;
    std::optional<std::string> id;  // built-in templates only; files may carry none
    std::string name;
    std::optional<std::string> description;
    std::vector<TemplateGroupDef> groups;
    bool operator==(const SystemBudgetTemplate&) const = default;
};

// A monthly target the user edited before applying a built-in template.
struct TemplateTargetOverride {
    std::string group_name;
    std::string category_name;
    std::int64_t target_cents = 0;
    bool operator==(const TemplateTargetOverride&) const = default;
};

struct SystemBudgetTemplateSummary {
    std::string id;
    std::string name;
    std::optional<std::string> description;
};

struct TemplateCategoryDetail {
    std::string name;
    std::optional<std::int64_t> target_cents;
};

struct TemplateGroupDetail {
    std::string name;
    std::vector<TemplateCategoryDetail> categories;
};

struct SystemBudgetTemplateDetail {
    std::string id;
    std::string name;
    std::optional<std::string> description;
    std::vector<TemplateGroupDetail> groups;
};

struct ApplyBudgetTemplateResult {
    std::int32_t groups_created = 0;
    std::int32_t categories_created = 0;
    std::vector<std::string> skipped_groups;  // trimmed, case kept, in template order
    bool operator==(const ApplyBudgetTemplateResult&) const = default;
};

struct BudgetTemplateExportResult {
    std::string path;
};

// Every key is written, an absent value as null.
void to_json(nlohmann::ordered_json& j, const TemplateCategoryDef& v);
void to_json(nlohmann::ordered_json& j, const TemplateGroupDef& v);
void to_json(nlohmann::ordered_json& j, const SystemBudgetTemplate& v);
void to_json(nlohmann::ordered_json& j, const TemplateTargetOverride& v);
void to_json(nlohmann::ordered_json& j, const SystemBudgetTemplateSummary& v);
void to_json(nlohmann::ordered_json& j, const TemplateCategoryDetail& v);
void to_json(nlohmann::ordered_json& j, const TemplateGroupDetail& v);
void to_json(nlohmann::ordered_json& j, const SystemBudgetTemplateDetail& v);
void to_json(nlohmann::ordered_json& j, const ApplyBudgetTemplateResult& v);
void to_json(nlohmann::ordered_json& j, const BudgetTemplateExportResult& v);

// Reads a template document with the strict JSON reader. Refused: a missing required key, a key
// given twice, a value of the wrong type (null only for `id`, `description` and `target_cents`;
// `format_version` an integer within 32 bits, `target_cents` within 64 bits), anything but white
// space after the object. Unknown keys are skipped. No bound is set on lengths, counts, amounts or
// the version: the template check does that. The refusal text names the problem and where.
std::expected<SystemBudgetTemplate, std::string> read_budget_template(std::string_view text);

// The template as a template file holds it: two spaces of indentation, no final line break.
std::string pretty_budget_template(const SystemBudgetTemplate& t);

}  // namespace tavio::records
