// The budget template commands. The two reads of the built-in table take no lock; applying one
// holds the lock for the whole application; the file commands never hold it while a dialog is
// open.
#include "commands/budget_template.hpp"

#include <filesystem>

#include <fmt/format.h>

#include "app.hpp"
#include "rules/budget/template_defaults.hpp"
#include "base/clock.hpp"
#include "base/date.hpp"
#include "db/backup.hpp"
#include "db/budget_template.hpp"
#include "db/mod.hpp"
#include "base/log.hpp"
#include "shell/dialogs.hpp"

TAVIO_LOG_TARGET("tavio_lib::commands::budget_template");

namespace tavio::records {

// The `overrides` argument of apply_system_template.
commands::Decoded decode_json(const commands::Json& v, TemplateTargetOverride& out) {
    return commands::ObjectReader(v, "struct TemplateTargetOverride")
        .required("group_name", out.group_name)
        .required("category_name", out.category_name)
        .required("target_cents", out.target_cents)
        .result();
}

}  // namespace tavio::records

namespace tavio::commands {

namespace {

namespace fs = std::filesystem;
namespace defaults = budget::template_defaults;
namespace store = db::budget_template;
using records::ApplyBudgetTemplateResult;
using records::SystemBudgetTemplate;

constexpr std::string_view kNotAvailable = "That starter template is not available.";

const std::vector<shell::DialogFilter>& template_filters() {
    static const std::vector<shell::DialogFilter> filters{{"Tavio Budget Template", {"json"}}};
    return filters;
}

std::vector<records::SystemBudgetTemplateSummary> list_system_templates() {
    std::vector<records::SystemBudgetTemplateSummary> out;
    for (const auto& t : defaults::system_templates()) out.push_back({t.id.value_or(""), t.name, t.description});
    return out;
}

// The group and category names come in the language `locale` asks for (English when absent);
// applying takes the same `locale`, so the overrides name what the user was shown.
Result<records::SystemBudgetTemplateDetail> get_system_template_detail(std::string template_id,
                                                                       std::optional<std::string> locale) {
    const SystemBudgetTemplate* found = defaults::find_system_template(template_id);
    if (!found) {
        LOG_WARN("Unknown system template detail requested: {}", template_id);
        return fail(AppError::validation(std::string(kNotAvailable), "template_id"));
    }
    const SystemBudgetTemplate t = defaults::translated(*found, defaults::name_language(locale));
    records::SystemBudgetTemplateDetail d{t.id.value_or(""), t.name, t.description, {}};
    for (const auto& g : t.groups) {
        records::TemplateGroupDetail gd{g.name, {}};
        for (const auto& c : g.categories) gd.categories.push_back({c.name, c.target_cents});
        d.groups.push_back(std::move(gd));
    }
    return d;
}

Result<ApplyBudgetTemplateResult> apply_system_template(App& app, std::string template_id,
                                                        std::optional<std::vector<records::TemplateTargetOverride>> overrides,
                                                        std::optional<std::string> locale) {
    // Only the starter budget can be applied, whatever else the table may list one day.
    const SystemBudgetTemplate* base =
        template_id == defaults::kCanadianStarterId ? defaults::find_system_template(template_id) : nullptr;
    if (!base) {
        LOG_WARN("Unknown system template id requested: {}", template_id);
        return fail(AppError::validation(std::string(kNotAvailable), "template_id"));
    }
    // Checked before the lock: these answers need no open dataset. The overrides and the groups
    // already in the budget are compared with the names in the language asked for.
    const SystemBudgetTemplate shown = defaults::translated(*base, defaults::name_language(locale));
    SystemBudgetTemplate t = overrides && !overrides->empty() ? TRY(defaults::merge_target_overrides(shown, *overrides)) : shown;
    return db::with_db(app, [&](db::Connection& c) { return store::apply_template_inner(c, t, "system"); });
}

Result<OJson> export_budget_template(App& app) {
    if (!app.dialogs().can_open()) return fail(shell::no_dialog_error());
    const std::string document = TRY(db::with_db(app, [](db::Connection& c) { return store::build_budget_template_export_json(c); }));
    const std::string today = date::text(date::local_today(app.clock()));
    // The dialog waits for the user without the lock.
    auto chosen = shell::local_file(
        app.dialogs().save_file("", store::export_template_file_name("My Budget", today), template_filters()));
    if (!chosen) return OJson(nullptr);
    const fs::path path = store::ensure_json_extension(*chosen);
    TRY_VOID(store::write_template_file(path, document));
    records::BudgetTemplateExportResult result{db::backup::path_text(path)};
    LOG_INFO("Budget template exported to {}", result.path);
    return OJson(result);
}

Result<OJson> import_budget_template(App& app) {
    if (!app.dialogs().can_open()) return fail(shell::no_dialog_error());
    auto picked = shell::local_file(app.dialogs().pick_file("", template_filters()));
    if (!picked) return OJson(nullptr);
    const auto result = TRY(db::with_db(app, [&](db::Connection& c) { return store::import_budget_template_from_path(c, *picked); }));
    LOG_INFO("Budget template imported: {} groups, {} categories, {} skipped", result.groups_created,
             result.categories_created, result.skipped_groups.size());
    return OJson(result);
}

}  // namespace

void register_budget_template_commands(Registry& r) {
    r.sync("list_system_templates", [](App&) -> Result<std::vector<records::SystemBudgetTemplateSummary>> {
        return list_system_templates();
    });
    r.sync("get_system_template_detail",
           [](App&, std::string id, std::optional<std::string> locale) {
               return get_system_template_detail(std::move(id), std::move(locale));
           },
           arg<std::string>("template_id"), arg<std::optional<std::string>>("locale"));
    r.sync("apply_system_template", apply_system_template, arg<std::string>("template_id"),
           arg<std::optional<std::vector<records::TemplateTargetOverride>>>("overrides"),
           arg<std::optional<std::string>>("locale"));
    r.async("export_budget_template", export_budget_template);
    r.async("import_budget_template", import_budget_template);
}

}  // namespace tavio::commands
