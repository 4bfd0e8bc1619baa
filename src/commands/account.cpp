/*
 * Turns the account commands into database writes that leave an audit entry. Each write takes the
 * lock through with_db and names its entity, action and snapshot choice to money_write. Create,
 * edit and delete pass their store call to money_write as a callback, while the balance command
 * calls the store itself and reports the old and new figures afterwards. The listing needs none of
 * this and is registered straight from the store.
 */
#include "commands/account.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "commands/registry.hpp"
#include "db/account.hpp"
#include "db/money_write.hpp"
#include "db/project.hpp"

namespace tavio::commands {

namespace {

namespace money_write = db::money_write;
using money_write::Snapshot;
using records::Account;
using records::CreateAccountInput;

constexpr std::string_view kEntity = "account";

// The account's record JSON as audit rows hold it; absent when it cannot be read for any reason.
constexpr auto account_json = money_write::json_by_id<db::account::get_account_by_id>;

Result<Account> create_account(App& app, std::string name, std::string institution, std::string account_type,
                               std::string currency) {
    CreateAccountInput input{std::move(name), std::move(institution), std::move(account_type), std::move(currency)};
    return db::with_db(app, [&](db::Connection& c) {
        return money_write::create(c, {kEntity, "create", Snapshot::Always},
                                   [&](db::Connection& c) { return db::account::insert_account(c, input); });
    });
}

// Replaces all four descriptive fields together; the balance is not among them and changes only
// through update_account_balance.
Result<Account> update_account(App& app, std::int64_t id, std::string name, std::string institution,
                               std::string account_type, std::string currency) {
    CreateAccountInput input{std::move(name), std::move(institution), std::move(account_type), std::move(currency)};
    return db::with_db(app, [&](db::Connection& c) {
        // No snapshot: a new type or currency counts from the next money write on.
        return money_write::change(c, {kEntity, "update", Snapshot::Never}, id, account_json,
                                   [&](db::Connection& c) { return db::account::update_account(c, id, input); });
    });
}

Result<Account> update_account_balance(App& app, std::int64_t id, std::int64_t balance_cents) {
    return db::with_db(app, [&](db::Connection& c) -> Result<Account> {
        // The store hands back the old balance with the updated account, so the audit entry needs
        // no separate read. A failed update returns here, before after_commit, and so writes no
        // entry.
        auto set = TRY(db::account::update_account_balance(c, id, balance_cents));
        // Written even when the balance did not change: the user confirmed the figure.
        money_write::after_commit(c, {kEntity, "balance_update", Snapshot::Always}, id,
                                  db::audit::cents_text(set.old_balance_cents), db::audit::cents_text(balance_cents));
        // A member of a local is not moved on return by itself; without std::move the account
        // would be copied.
        return std::move(set.account);
    });
}

Result<void> delete_account(App& app, std::int64_t id) {
    return db::with_db(app, [&](db::Connection& c) {
        return money_write::change(c, {kEntity, "delete", Snapshot::Always}, id, account_json,
                                   [&](db::Connection& c) -> Result<void> {
            // Contributions forbid the delete in the schema; say which projects, in words.
            const auto projects = TRY(db::project::get_project_names_funded_by_account(c, id));
            // Looked up in the same callback as the delete, so the lock covers both. Projects
            // named Car and Roof give "set aside for: Car, Roof", and the delete below is not
            // reached.
            if (!projects.empty()) {
                return fail(AppError::validation(
                    fmt::format("This account still holds money set aside for: {}. Delete those contributions first.",
                                fmt::join(projects, ", ")),
                    "id"));
            }
            return db::account::delete_account(c, id);
        });
    });
}

}  // namespace

// The arg entries are matched to the handler's parameters by position. All four of these are
// strings, so two in the wrong order would still compile and store values in the wrong fields.
void register_account_commands(Registry& r) {
    r.sync("create_account", create_account, arg<std::string>("name"), arg<std::string>("institution"),
           arg<std::string>("account_type"), arg<std::string>("currency"));
    // Registered with sync_db because the store function works on a connection and not on the App.
    r.sync_db("get_accounts", db::account::get_all_accounts);
    r.sync("update_account_balance", update_account_balance, arg<std::int64_t>("id"),
           arg<std::int64_t>("balance_cents"));
    r.sync("update_account", update_account, arg<std::int64_t>("id"), arg<std::string>("name"),
           arg<std::string>("institution"), arg<std::string>("account_type"), arg<std::string>("currency"));
    r.sync("delete_account", delete_account, arg<std::int64_t>("id"));
}

}  // namespace tavio::commands
