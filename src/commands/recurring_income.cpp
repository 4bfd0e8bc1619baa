/*
 * Registers the list, create, update and delete commands for recurring income templates and holds
 * the bodies of the three that write. Each body receives decoded arguments, takes the database
 * connection through with_db and hands the store call to money_write together with an entity name
 * and an action for the audit. Update and delete also pass the template id and a reader for the
 * stored JSON. The list needs no body here, because sync_db wraps the store function directly.
 */
#include "commands/recurring_income.hpp"

#include "commands/registry.hpp"
#include "db/money_write.hpp"
#include "db/recurring_income.hpp"

namespace tavio::commands {

namespace {

namespace money_write = db::money_write;
using money_write::Snapshot;
using db::recurring_income::TemplateInput;
using records::RecurringIncomeTemplate;

constexpr std::string_view kEntity = "recurring_income_template";

// The template's JSON before a change, as audit rows hold it.
constexpr auto* template_json = &money_write::json_by_id<db::recurring_income::get_template_by_id>;

// An account_id that is left out and one sent as null both arrive as nullopt, so a template can be
// created without naming an account.
Result<RecurringIncomeTemplate> create_recurring_income_template(App& app, std::int64_t source_id,
                                                                 std::int64_t amount_cents, std::int32_t day_of_month,
                                                                 std::optional<std::int64_t> account_id) {
    // The braces fill the fields by position, and source_id and amount_cents share a type, so this
    // order has to follow the order of the fields in TemplateInput.
    const TemplateInput input{source_id, amount_cents, day_of_month, account_id};
    return db::with_db(app, [&](db::Connection& c) {
        return money_write::create(c, {kEntity, "create", Snapshot::Never},
                                   [&](db::Connection& c) { return db::recurring_income::insert_template(c, input); });
    });
}

// The store cannot tell an omitted account_id from an explicit null, so a caller that means to
// keep the account should send it again.
Result<RecurringIncomeTemplate> update_recurring_income_template(App& app, std::int64_t id, std::int64_t source_id,
                                                                 std::int64_t amount_cents, std::int32_t day_of_month,
                                                                 std::optional<std::int64_t> account_id,
                                                                 bool is_active) {
    // The id and is_active travel beside the input, not in it, which lets create and update share
    // one input type.
    const TemplateInput input{source_id, amount_cents, day_of_month, account_id};
    return db::with_db(app, [&](db::Connection& c) {
        return money_write::change(c, {kEntity, "update", Snapshot::Never}, id, template_json,
                                   [&](db::Connection& c) {
                                       return db::recurring_income::update_template(c, id, input, is_active);
                                   });
    });
}

Result<void> delete_recurring_income_template(App& app, std::int64_t id) {
    return db::with_db(app, [&](db::Connection& c) {
        return money_write::change(c, {kEntity, "delete", Snapshot::Never}, id, template_json,
                                   [&](db::Connection& c) { return db::recurring_income::delete_template(c, id); });
    });
}

}  // namespace

// Argument order must match the parameter order of each body, and it also decides which refusal
// the caller sees: with both source_id and amount_cents missing, only source_id is reported.
void register_recurring_income_commands(Registry& r) {
    r.sync_db("get_recurring_income_templates", db::recurring_income::get_all_templates);
    r.sync("create_recurring_income_template", create_recurring_income_template, arg<std::int64_t>("source_id"),
           arg<std::int64_t>("amount_cents"), arg<std::int32_t>("day_of_month"),
           arg<std::optional<std::int64_t>>("account_id"));
    r.sync("update_recurring_income_template", update_recurring_income_template, arg<std::int64_t>("id"),
           arg<std::int64_t>("source_id"), arg<std::int64_t>("amount_cents"), arg<std::int32_t>("day_of_month"),
           arg<std::optional<std::int64_t>>("account_id"), arg<bool>("is_active"));
    r.sync("delete_recurring_income_template", delete_recurring_income_template, arg<std::int64_t>("id"));
}

}  // namespace tavio::commands
