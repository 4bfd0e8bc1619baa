/*
 * Carries out one confirmed action, given as JSON, and answers with a sentence or an error.
 * run_chat_action picks a function by the action's name; that function reads its fields through
 * the small readers at the top, resolves names to ids where it needs them, and only then calls a
 * db function on the connection it was given. The readers return nothing for a field that is
 * absent or of the wrong type, and each action decides whether that means a default or a refusal.
 * batch_actions calls back into run_chat_action for its items and folds their errors into its own
 * message.
 */
#include "chat/actions.hpp"

#include <algorithm>
#include <limits>
#include <optional>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "chat/context.hpp"
#include "db/account.hpp"
#include "db/asset.hpp"
#include "db/budget.hpp"
#include "db/expense.hpp"
#include "base/json_text.hpp"
#include "base/money.hpp"
#include "base/text.hpp"

namespace tavio::chat {

namespace {

using Json = nlohmann::json;
using db::budget::NameMatch;

// The pointer refers into params and must not outlive it. Anything but an object, null included,
// acts as if it had no fields, which lets batch_actions pass null for an item without params.
const Json* param(const Json& params, const char* key) {
    if (!params.is_object()) return nullptr;
    const auto it = params.find(key);
    return it == params.end() ? nullptr : &*it;
}

std::optional<std::string> text_param(const Json& params, const char* key) {
    const Json* v = param(params, key);
    // A number is not converted to text: {"merchant": 5} reads as if merchant were absent.
    if (!v || !v->is_string()) return std::nullopt;
    return v->get<std::string>();
}

// Trimmed text, usable only when not empty.
std::optional<std::string> required_name(const Json& params, const char* key) {
    auto t = text_param(params, key);
    if (!t) return std::nullopt;
    const auto trimmed = text::trim_white_space(*t);
    if (trimmed.empty()) return std::nullopt;
    // trimmed views the local t, so it is copied before t goes away.
    return std::string(trimmed);
}

std::optional<std::int64_t> int_param(const Json& params, const char* key) {
    const Json* v = param(params, key);
    if (!v) return std::nullopt;
    // The JSON library also counts unsigned values as integers, hence the second test. Negative
    // numbers take this branch; parsed non-negative ones are stored unsigned and take the next.
    if (v->is_number_integer() && !v->is_number_unsigned()) return v->get<std::int64_t>();
    if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        // A value such as 9223372036854775808 fits only the unsigned type and would turn negative
        // in the cast, so it is treated as absent.
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(u);
    }
    // Fractions and quoted numbers end here too: 45.0 and "45" both give nullopt.
    return std::nullopt;
}

std::string in_quotes(std::string_view s) { return fmt::format("\"{}\"", text::echo(s)); }

// Amounts the backend keeps have at most 12 integer digits of dollars.
Result<std::int64_t> bounded(std::int64_t cents, const char* field) {
    TRY_VOID(money::check_limit(cents, field));
    return cents;
}

// Missing or null: 100. A JSON integer, or text that once trimmed is an optional sign and digits.
Result<std::int64_t> action_target_cents(const Json& params) {
    const Json* v = param(params, "target_cents");
    if (!v || v->is_null()) return 100;
    std::optional<std::int64_t> n;
    if (v->is_number_integer() && !v->is_number_unsigned()) n = v->get<std::int64_t>();
    else if (v->is_number_unsigned()) {
        const auto u = v->get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) n = static_cast<std::int64_t>(u);
    } else if (v->is_string()) {
        // get_ref gives the string held in the JSON value; a view of a temporary copy would
        // dangle.
        std::string_view s = text::trim_white_space(v->get_ref<const std::string&>());
        bool negative = false;
        if (!s.empty() && (s.front() == '+' || s.front() == '-')) {
            negative = s.front() == '-';
            s.remove_prefix(1);
        }
        // Nineteen digits is the length of the largest 64-bit signed value, and any such number
        // fits what stoull returns, so it cannot throw. A sign alone, "12.50" or "1,000" fails
        // this test.
        if (!s.empty() && s.size() <= 19 && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            const auto u = std::stoull(std::string(s));
            // 9999999999999999999 has nineteen digits but is too large, and n stays empty. Below
            // the limit the negation cannot overflow.
            if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
                n = negative ? -static_cast<std::int64_t>(u) : static_cast<std::int64_t>(u);
        }
    }
    // Every unusable form meets here: wrong type, unreadable text, too large, zero, or negative
    // such as "-5".
    if (!n || *n < 1)
        return fail(AppError::validation("target_cents must be a whole number of cents greater than 0", "target_cents"));
    return bounded(*n, "target_cents");
}

Result<std::string> create_expense(db::Connection& conn, const Json& params) {
    const auto name = required_name(params, "category_name");
    if (!name) return fail(AppError::validation("category_name is required", "category_name"));
    // A missing or shared name is reported as a kind, not as an error, so both must be ruled out
    // before match.id is used.
    const NameMatch match = TRY(db::budget::resolve_active_category_id_by_name(conn, *name));
    if (match.kind == NameMatch::Kind::NotFound)
        return fail(AppError::validation("No active budget category named " + in_quotes(*name), "category_name"));
    if (match.kind == NameMatch::Kind::Ambiguous)
        return fail(AppError::validation("More than one active budget category is named " + in_quotes(*name) +
                                             " \u2014 ask for a more specific category",
                                         "category_name"));
    records::CreateExpenseInput input;
    // These fields are not checked here: absent or wrongly typed ones go to insert_expense as
    // empty text or 0.
    input.merchant = text_param(params, "merchant").value_or("");
    input.amount_cents = int_param(params, "amount_cents").value_or(0);
    input.budget_category_id = match.id;
    input.date = text_param(params, "date").value_or("");
    const auto expense = TRY(db::expense::insert_expense(conn, input));
    // The sentence quotes the record the insert returned, not the parameters.
    return fmt::format("Done. {} expense added for {}.", dollars(expense.amount_cents), expense.merchant);
}

Result<std::string> create_budget_category(db::Connection& conn, const Json& params) {
    const auto name = required_name(params, "category_name");
    if (!name) return fail(AppError::validation("category_name is required", "category_name"));
    const NameMatch existing = TRY(db::budget::resolve_active_category_id_by_name(conn, *name));
    // An existing category is a success and nothing is written. The test comes before group_name
    // is read, so repeating a confirmed action succeeds whatever group or target it names.
    if (existing.kind == NameMatch::Kind::Found) return in_quotes(*name) + " already exists in your budget.";
    if (existing.kind == NameMatch::Kind::Ambiguous)
        return fail(
            AppError::validation("More than one budget category is already named " + in_quotes(*name), "category_name"));
    const auto group = required_name(params, "group_name");
    if (!group)
        return fail(AppError::validation("group_name is required \u2014 ask which budget group to use", "group_name"));
    const NameMatch g = TRY(db::budget::resolve_group_id_by_name(conn, *group));
    if (g.kind == NameMatch::Kind::NotFound)
        return fail(AppError::validation(
            "No budget group named " + in_quotes(*group) + " \u2014 ask the user which existing group to use", "group_name"));
    if (g.kind == NameMatch::Kind::Ambiguous)
        return fail(AppError::validation(
            "More than one budget group is named " + in_quotes(*group) + " \u2014 ask for a more specific group",
            "group_name"));
    // The target is read before the write, so a bad one creates no category.
    const std::int64_t target = TRY(action_target_cents(params));
    const auto created = TRY(db::budget::create_budget_category(conn, g.id, *name, target));
    return fmt::format("Done. Category {} added with a {} target.", in_quotes(created.name), dollars(created.target_cents));
}

Result<std::string> update_balance(db::Connection& conn, const Json& params) {
    const auto id = int_param(params, "account_id");
    if (!id) return fail(AppError::validation("account_id is required", "account_id"));
    const auto balance = int_param(params, "balance_cents");
    // Testing the optional, not the number, keeps a balance of 0 valid and refuses only an absent
    // or unusable one.
    if (!balance) return fail(AppError::validation("balance_cents is required", "balance_cents"));
    TRY_VOID(bounded(*balance, "balance_cents"));
    const auto set = TRY(db::account::update_account_balance(conn, *id, *balance));
    return fmt::format("Done. {} balance updated to {}.", set.account.name, dollars(set.account.balance_cents));
}

Result<std::string> create_account(db::Connection& conn, const Json& params) {
    records::CreateAccountInput input;
    input.name = text_param(params, "name").value_or("");
    input.institution = text_param(params, "institution").value_or("");
    // The default replaces an absent or non-text value; an empty string that was sent is passed on
    // as it is.
    input.account_type = text_param(params, "account_type").value_or("chequing");
    input.currency = text_param(params, "currency").value_or("CAD");
    const auto account = TRY(db::account::insert_account(conn, input));
    return fmt::format("Done. Account {} created.", in_quotes(account.name));
}

Result<std::string> update_asset_value(db::Connection& conn, const Json& params) {
    const auto id = int_param(params, "asset_id");
    if (!id) return fail(AppError::validation("asset_id is required", "asset_id"));
    const auto value = int_param(params, "value_cents");
    if (!value) return fail(AppError::validation("value_cents is required", "value_cents"));
    TRY_VOID(bounded(*value, "value_cents"));
    const auto updated = TRY(db::asset::update_asset_value(conn, *id, *value));
    // The update returns a pair, and the message takes its name and value from the second element.
    return fmt::format("Done. {} value updated to {}.", updated.second.name, dollars(updated.second.value_cents));
}

Result<std::string> batch_actions(db::Connection& conn, const Json& params) {
    const Json* actions = param(params, "actions");
    if (!actions || !actions->is_array() || actions->empty())
        return fail(AppError::validation("actions must be a non-empty array", "actions"));
    // Checked before the loop, so an oversized batch runs none of its items.
    if (actions->size() > kMaxBatchActions)
        return fail(AppError::validation(fmt::format("A batch may contain at most {} actions", kMaxBatchActions),
                                         "actions"));
    std::size_t done = 0;
    std::vector<std::string> failures;
    for (std::size_t i = 0; i < actions->size(); ++i) {
        const Json& item = (*actions)[i];
        // Items are numbered from 1 in messages.
        const std::size_t number = i + 1;
        const auto type = text_param(item, "action_type");
        // An item that is not an object also lands here, since text_param finds no field in it.
        if (!type || type->empty()) {
            failures.push_back(fmt::format("#{}: action_type is required", number));
            continue;
        }
        // Refusing nesting keeps the recursion one level deep and makes kMaxBatchActions the limit
        // for the whole request.
        if (*type == "batch_actions") {
            failures.push_back(fmt::format("#{}: a batch cannot contain another batch", number));
            continue;
        }
        const Json* item_params = param(item, "params");
        // Without params the item gets null, and the chosen action reads every field as absent.
        auto r = run_chat_action(conn, *type, item_params ? *item_params : Json());
        if (r) ++done;
        else failures.push_back(fmt::format("#{} ({}): {}", number, text::echo(*type), r.error().to_string()));
    }
    // The batch returns a success even when items failed; the failures are in the text, as in
    // "Done. 2 of 3 action(s) completed. Failed: #2 (update_balance): ...".
    std::string message = fmt::format("Done. {} of {} action(s) completed.", done, actions->size());
    if (!failures.empty()) message += fmt::format(" Failed: {}", fmt::join(failures, "; "));
    return message;
}

}  // namespace

bool is_action_type(std::string_view type) {
    // This list and the comparisons in run_chat_action are separate, so a new action type must be
    // added to both.
    return std::find(kActionTypes.begin(), kActionTypes.end(), type) != kActionTypes.end();
}

Result<std::string> run_chat_action(db::Connection& conn, std::string_view action_type, const Json& params) {
    if (action_type == "create_expense") return create_expense(conn, params);
    if (action_type == "create_budget_category") return create_budget_category(conn, params);
    if (action_type == "batch_actions") return batch_actions(conn, params);
    if (action_type == "update_balance") return update_balance(conn, params);
    if (action_type == "create_account") return create_account(conn, params);
    if (action_type == "update_asset_value") return update_asset_value(conn, params);
    // The unknown name comes from the request, so echo shortens it and escapes its control
    // characters.
    return fail(AppError::validation(fmt::format("Unknown action type: {}", text::echo(action_type))));
}

}  // namespace tavio::chat
