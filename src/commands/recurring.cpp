// The recurring expense template commands: list, create, edit (pause and resume included) and
// delete, each audited after its write; and the manual apply of every active template to a month.
#include "commands/recurring.hpp"

#include "commands/registry.hpp"
#include "db/money_write.hpp"
#include "db/recurring.hpp"

namespace tavio::commands {

namespace {

namespace money_write = db::money_write;
namespace store = db::recurring;
using money_write::Snapshot;
using records::RecurringExpenseTemplate;

// Templates move no money: their writes are audited without a snapshot.
constexpr std::string_view kEntity = "recurring_template";

// The stored template's audit text; absent when it cannot be read.
constexpr auto template_json = money_write::json_by_id<store::get_template_by_id>;

// The dispatcher has already decoded every argument, so the body starts with typed values it owns,
// and the lambdas below can borrow them by reference while the call lasts. Decoding checks only
// type and integer width: a day_of_month of 40 is a valid i32 and reaches the store as it is.
Result<RecurringExpenseTemplate> create_recurring_template(App& app, std::string merchant, std::int64_t amount_cents,
                                                           std::int64_t budget_category_id, std::int32_t day_of_month) {
    return db::with_db(app, [&](db::Connection& c) {
        return money_write::create(c, {kEntity, "create", Snapshot::Never}, [&](db::Connection& c) {
            return store::insert_template(c, merchant, amount_cents, budget_category_id, day_of_month);
        });
    });
}

// Every field is a required argument, so pausing means sending the whole template again with
// is_active false; a call that carries only id and is_active is refused at the first missing key,
// merchant.
Result<RecurringExpenseTemplate> update_recurring_template(App& app, std::int64_t id, std::string merchant,
                                                           std::int64_t amount_cents, std::int64_t budget_category_id,
                                                           std::int32_t day_of_month, bool is_active) {
    return db::with_db(app, [&](db::Connection& c) {
        // The reader is passed as a function with the id, not as ready text, so the stored
        // template can be read on the connection the write uses.
        return money_write::change(c, {kEntity, "update", Snapshot::Never}, id, template_json, [&](db::Connection& c) {
            return store::update_template(c, id, merchant, amount_cents, budget_category_id, day_of_month, is_active);
        });
    });
}

// With no value to return, success is answered as the JSON text null.
Result<void> delete_recurring_template(App& app, std::int64_t id) {
    return db::with_db(app, [&](db::Connection& c) {
        return money_write::change(c, {kEntity, "delete", Snapshot::Never}, id, template_json,
                                   [&](db::Connection& c) { return store::delete_template(c, id); });
    });
}

}  // namespace

// Keys pair with parameters by position, not by name. Swapping amount_cents and budget_category_id
// would still compile, since both are 64-bit integers, and would store each under the other's
// meaning.
void register_recurring_commands(Registry& r) {
    r.sync_db("get_recurring_templates", store::get_all_templates);
    r.sync("create_recurring_template", create_recurring_template, arg<std::string>("merchant"),
           arg<std::int64_t>("amount_cents"), arg<std::int64_t>("budget_category_id"), arg<std::int32_t>("day_of_month"));
    r.sync("update_recurring_template", update_recurring_template, arg<std::int64_t>("id"),
           arg<std::string>("merchant"), arg<std::int64_t>("amount_cents"), arg<std::int64_t>("budget_category_id"),
           arg<std::int32_t>("day_of_month"), arg<bool>("is_active"));
    r.sync("delete_recurring_template", delete_recurring_template, arg<std::int64_t>("id"));
    // The month is read as u32, so -1 is refused before the lock is taken, while 13 passes
    // decoding and reaches the store.
    r.sync_db("apply_recurring_expenses", store::apply_recurring_for_month, arg<std::int32_t>("year"),
              arg<std::uint32_t>("month"));
}

}  // namespace tavio::commands
