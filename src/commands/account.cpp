#include "commands/account.hpp"

#include <fmt/format.h>
#include <fmt/ranges.h>

#include "commands/registry.hpp"
#include "db/account.hpp"
#include "db/audit.hpp"
#include "db/mod.hpp"
#include "db/net_worth.hpp"
#include "db/projects.hpp"

namespace tavio::commands {

namespace account {

std::optional<std::string> get_account_json(db::Connection& conn, std::int64_t id) {
    auto a = db::account::get_account_by_id(conn, id);
    if (!a) return std::nullopt;
    return record_text(*a);
}

namespace {

constexpr std::string_view kEntity = "account";

Result<std::vector<Account>> get_accounts(App& app) {
    return db::with_db(app, [](db::Connection& c) { return db::account::get_all_accounts(c); });
}

Result<Account> create_account(App& app, std::string name, std::string institution, std::string account_type,
                               std::string currency) {
    return db::with_db(app, [&](db::Connection& c) -> Result<Account> {
        auto created = TRY(db::account::insert_account(
            c, CreateAccountInput{std::move(name), std::move(institution), std::move(account_type), std::move(currency)}));
        db::audit::write_after_commit(c, kEntity, created.id, "create", std::nullopt, record_text(created));
        db::net_worth::record_snapshot_after_commit(c);
        return created;
    });
}

Result<Account> update_account(App& app, std::int64_t id, std::string name, std::string institution,
                               std::string account_type, std::string currency) {
    return db::with_db(app, [&](db::Connection& c) -> Result<Account> {
        auto before = get_account_json(c, id);
        auto updated = TRY(db::account::update_account(
            c, id,
            CreateAccountInput{std::move(name), std::move(institution), std::move(account_type), std::move(currency)}));
        // No snapshot: a new type or currency counts from the next money write on.
        db::audit::write_after_commit(c, kEntity, id, "update", before, record_text(updated));
        return updated;
    });
}

Result<Account> update_account_balance(App& app, std::int64_t id, std::int64_t balance_cents) {
    return db::with_db(app, [&](db::Connection& c) -> Result<Account> {
        auto set = TRY(db::account::update_account_balance(c, id, balance_cents));
        // Written even when the balance did not change: the user confirmed the figure.
        db::audit::write_after_commit(c, kEntity, id, "balance_update", db::audit::cents_text(set.old_balance_cents),
                                      db::audit::cents_text(balance_cents));
        db::net_worth::record_snapshot_after_commit(c);
        return std::move(set.account);
    });
}

Result<void> delete_account(App& app, std::int64_t id) {
    return db::with_db(app, [&](db::Connection& c) -> Result<void> {
        auto before = get_account_json(c, id);
        // Contributions forbid the delete in the schema; say which projects, in words.
        const auto projects = TRY(db::projects::get_project_names_funded_by_account(c, id));
        if (!projects.empty()) {
            return fail(AppError::validation(
                fmt::format("This account still holds money set aside for: {}. Delete those contributions first.",
                            fmt::join(projects, ", ")),
                "id"));
        }
        TRY_VOID(db::account::delete_account(c, id));
        db::audit::write_after_commit(c, kEntity, id, "delete", before, std::nullopt);
        db::net_worth::record_snapshot_after_commit(c);
        return {};
    });
}

}  // namespace
}  // namespace account

void register_account_commands(Registry& r) {
    using namespace account;
    r.sync("create_account", create_account, arg<std::string>("name"), arg<std::string>("institution"),
           arg<std::string>("account_type"), arg<std::string>("currency"));
    r.sync("get_accounts", get_accounts);
    r.sync("update_account_balance", update_account_balance, arg<std::int64_t>("id"),
           arg<std::int64_t>("balance_cents"));
    r.sync("update_account", update_account, arg<std::int64_t>("id"), arg<std::string>("name"),
           arg<std::string>("institution"), arg<std::string>("account_type"), arg<std::string>("currency"));
    r.sync("delete_account", delete_account, arg<std::int64_t>("id"));
}

}  // namespace tavio::commands
