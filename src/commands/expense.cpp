// The expense commands. Each write runs through the audited write (db::money_write): the store's
// transaction, then the expense's audit row, one row per account whose balance moved and the
// day's snapshot when a balance moved.
#include "commands/expense.hpp"

#include "commands/registry.hpp"
#include "db/expense.hpp"
#include "db/money_write.hpp"

namespace tavio::commands {

namespace {

namespace money_write = db::money_write;
namespace store = db::expense;
using records::CreateExpenseInput;
using records::Expense;

// All three writes pass this one text as the entity of their audit rows, so an expense's creation,
// edits and deletion are recorded under the same name.
constexpr std::string_view kEntity = "expense";

// The stored expense's audit text; absent when it cannot be read.
constexpr auto expense_json = money_write::json_by_id<store::get_expense_by_id>;

// Builds the input that create and update share. The fields are set by position, and
// CreateExpenseInput takes the account before the date while the commands take the date first, so
// the swap belongs here.
CreateExpenseInput input_of(std::string merchant, std::int64_t amount_cents, std::int64_t budget_category_id,
                            std::string date, std::optional<std::int64_t> account_id) {
    return CreateExpenseInput{std::move(merchant), amount_cents, budget_category_id, account_id, std::move(date)};
}

// The latest expense, or null when there is none.
Result<OJson> latest_expense(db::Connection& c) {
    // A failed read returns as an error at this point, so the null below means that the read
    // worked and found no expense.
    const auto latest = TRY(store::get_latest_expense(c));
    return latest ? OJson(*latest) : OJson(nullptr);
}

// Answers the stored expense as the store's insert returns it through money_write::create.
Result<Expense> create_expense(App& app, std::string merchant, std::int64_t amount_cents,
                               std::int64_t budget_category_id, std::string date,
                               std::optional<std::int64_t> account_id) {
    const auto input = input_of(std::move(merchant), amount_cents, budget_category_id, std::move(date), account_id);
    return db::with_db(app, [&](db::Connection& c) {
        return money_write::create(c, {kEntity, "create"}, [&](db::Connection& c) {
            // "manual" is passed as the expense's source. This insert is the variant that also
            // reports the balance changes, from which the audited write makes its row for each
            // account that moved.
            return store::insert_expense_with_source_with_balance_changes(c, input, "manual");
        });
    });
}

Result<Expense> update_expense(App& app, std::int64_t id, std::string merchant, std::int64_t amount_cents,
                               std::int64_t budget_category_id, std::string date,
                               std::optional<std::int64_t> account_id) {
    const auto input = input_of(std::move(merchant), amount_cents, budget_category_id, std::move(date), account_id);
    return db::with_db(app, [&](db::Connection& c) {
        // change gets the id and expense_json besides the store call, so that it can read the
        // expense's text for the audit row.
        return money_write::change(c, {kEntity, "update"}, id, expense_json,
                                   [&](db::Connection& c) { return store::update_expense(c, id, input); });
    });
}

Result<void> delete_expense(App& app, std::int64_t id) {
    return db::with_db(app, [&](db::Connection& c) {
        // The reader matters most here: once the row is deleted its text can no longer be read by
        // id.
        return money_write::change(c, {kEntity, "delete"}, id, expense_json,
                                   [&](db::Connection& c) { return store::delete_expense(c, id); });
    });
}

}  // namespace

// The arg list of a command follows its handler's parameters after the App or Connection. Amount
// and category are both std::int64_t, so swapping two such names would still compile and would
// store the values in each other's place.
void register_expense_commands(Registry& r) {
    // sync_db binds functions that take a Connection, sync binds those that take the App and open
    // with_db themselves.
    r.sync_db("get_expenses", store::get_expenses_by_month, arg<std::int32_t>("year"), arg<std::uint32_t>("month"));
    r.sync_db("get_latest_expense", latest_expense);
    r.sync("create_expense", create_expense, arg<std::string>("merchant"), arg<std::int64_t>("amount_cents"),
           arg<std::int64_t>("budget_category_id"), arg<std::string>("date"),
           arg<std::optional<std::int64_t>>("account_id"));
    r.sync("update_expense", update_expense, arg<std::int64_t>("id"), arg<std::string>("merchant"),
           arg<std::int64_t>("amount_cents"), arg<std::int64_t>("budget_category_id"), arg<std::string>("date"),
           arg<std::optional<std::int64_t>>("account_id"));
    r.sync("delete_expense", delete_expense, arg<std::int64_t>("id"));
}

}  // namespace tavio::commands
