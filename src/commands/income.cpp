/*
 * Runs the income commands and adds them to the registry. Reads are bound straight to the store,
 * while writes take a connection through with_db and hand their store call to money_write as a
 * lambda, which pairs it with the audit rows. Updates and deletes also hand over a reader that
 * gives the record's JSON by id. Source writes pass Snapshot::Never; entry writes leave the
 * snapshot setting at its default, because an entry has an amount and may name an account.
 */
#include "commands/income.hpp"

#include "commands/registry.hpp"
#include "db/income.hpp"
#include "db/money_write.hpp"

namespace tavio::commands {

namespace {

namespace money_write = db::money_write;
using money_write::Snapshot;
using records::CreateIncomeEntryInput;
using records::CreateIncomeSourceInput;
using records::IncomeEntry;
using records::IncomeSource;

// The entity texts keep sources and entries apart in the audit rows, where an id alone would not:
// source 5 and entry 5 can both exist.
constexpr std::string_view kSource = "income_source";
constexpr std::string_view kEntry = "income_entry";

// The records' JSON before a change, as audit rows hold it.
constexpr auto* source_json = &money_write::json_by_id<db::income::get_income_source_by_id>;
// Must stay paired with kEntry, as source_json is with kSource; the other reader would look the id
// up among the wrong records.
constexpr auto* entry_json = &money_write::json_by_id<db::income::get_income_entry_by_id>;

// ---------------------------------------------------------------- sources

Result<IncomeSource> create_income_source(App& app, std::string name, std::string income_type) {
    // Built before with_db, so the texts are moved once and the lambdas refer to an input that
    // outlives the call.
    const CreateIncomeSourceInput input{std::move(name), std::move(income_type)};
    return db::with_db(app, [&](db::Connection& c) {
        // Creating a source credits no account, so no snapshot of the day is asked for.
        return money_write::create(c, {kSource, "create", Snapshot::Never},
                                   [&](db::Connection& c) { return db::income::insert_income_source(c, input); });
    });
}

Result<IncomeSource> update_income_source(App& app, std::int64_t id, std::string name, std::string income_type) {
    const CreateIncomeSourceInput input{std::move(name), std::move(income_type)};
    return db::with_db(app, [&](db::Connection& c) {
        // Changes the source's own name and type, hence Snapshot::Never again.
        return money_write::change(c, {kSource, "update", Snapshot::Never}, id, source_json,
                                   [&](db::Connection& c) { return db::income::update_income_source(c, id, input); });
    });
}

// The source's entries and templates go with it; the balances they credited stay as they are.
Result<void> delete_income_source(App& app, std::int64_t id) {
    return db::with_db(app, [&](db::Connection& c) {
        // Because no balance moves with the deletion, net worth stays the same and the day's
        // snapshot is not asked for.
        return money_write::change(c, {kSource, "delete", Snapshot::Never}, id, source_json,
                                   [&](db::Connection& c) { return db::income::delete_income_source(c, id); });
    });
}

// ---------------------------------------------------------------- entries

Result<IncomeEntry> create_income_entry(App& app, std::int64_t source_id, std::int64_t amount_cents, std::string date,
                                        std::optional<std::int64_t> account_id) {
    // Set by position: source, amount, date, account. The first two have the same type, so a swap
    // would go unnoticed by the compiler.
    const CreateIncomeEntryInput input{source_id, amount_cents, std::move(date), account_id};
    return db::with_db(app, [&](db::Connection& c) {
        return money_write::create(c, {kEntry, "create"}, [&](db::Connection& c) {
            // The insert is shared with entries that come from a template; std::nullopt marks this
            // one as entered without any.
            return db::income::insert_income_entry_from_template(c, input, std::nullopt);
        });
    });
}

// Replaces the entry's fields as a whole: the command takes the full set again, so an absent
// account_id means an entry without an account, not one left unchanged.
Result<IncomeEntry> update_income_entry(App& app, std::int64_t id, std::int64_t source_id, std::int64_t amount_cents,
                                        std::string date, std::optional<std::int64_t> account_id) {
    const CreateIncomeEntryInput input{source_id, amount_cents, std::move(date), account_id};
    return db::with_db(app, [&](db::Connection& c) {
        // No Snapshot::Never here, unlike the source writes: a new amount or account can move
        // balances.
        return money_write::change(c, {kEntry, "update"}, id, entry_json,
                                   [&](db::Connection& c) { return db::income::update_income_entry(c, id, input); });
    });
}

Result<void> delete_income_entry(App& app, std::int64_t id) {
    return db::with_db(app, [&](db::Connection& c) {
        // entry_json reads the entry by id, which works only while the row still exists.
        return money_write::change(c, {kEntry, "delete"}, id, entry_json,
                                   [&](db::Connection& c) { return db::income::delete_income_entry(c, id); });
    });
}

}  // namespace

// The names in quotes are what callers use, and the arg list of a command must keep the order of
// its function's parameters.
void register_income_commands(Registry& r) {
    r.sync_db("get_income_sources", db::income::get_all_income_sources);
    r.sync("create_income_source", create_income_source, arg<std::string>("name"), arg<std::string>("income_type"));
    r.sync("update_income_source", update_income_source, arg<std::int64_t>("id"), arg<std::string>("name"),
           arg<std::string>("income_type"));
    r.sync("delete_income_source", delete_income_source, arg<std::int64_t>("id"));
    r.sync("create_income_entry", create_income_entry, arg<std::int64_t>("source_id"),
           arg<std::int64_t>("amount_cents"), arg<std::string>("date"), arg<std::optional<std::int64_t>>("account_id"));
    r.sync("update_income_entry", update_income_entry, arg<std::int64_t>("id"), arg<std::int64_t>("source_id"),
           arg<std::int64_t>("amount_cents"), arg<std::string>("date"), arg<std::optional<std::int64_t>>("account_id"));
    r.sync("delete_income_entry", delete_income_entry, arg<std::int64_t>("id"));
    // An absent source_id is a valid call, so the source is a filter that callers may leave out.
    r.sync_db("get_income_entries", db::income::get_income_entries, arg<std::optional<std::int64_t>>("source_id"));
    // Year and month go to the store as given; nothing here checks their range.
    r.sync_db("get_income_entries_by_month", db::income::get_income_entries_by_month, arg<std::int32_t>("year"),
              arg<std::uint32_t>("month"));
    r.sync_db("get_income_total", db::income::get_income_total, arg<std::int32_t>("year"), arg<std::uint32_t>("month"));
    r.sync_db("get_income_source_year_totals", db::income::get_income_source_year_totals, arg<std::int32_t>("year"));
}

}  // namespace tavio::commands
