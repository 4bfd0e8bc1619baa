/*
 * Builds the text the assistant answers from: fixed instructions with a date and a listing of the
 * user's finances filled in. build_context queries the database one section at a time and appends
 * plain lines to a single string; system_prompt then places that string in the template. They are
 * separate calls and each is given today by its caller, so both must get the same day for the
 * stated date and the listed month to agree. The names and ids printed here are what the assistant
 * sends back in its actions and tool calls, which makes the wording of the lines part of that
 * exchange.
 */
#include "chat/context.hpp"

#include <fmt/format.h>

#include "db/account.hpp"
#include "db/asset.hpp"
#include "db/budget.hpp"
#include "db/dashboard.hpp"
#include "db/income.hpp"
#include "db/vehicle.hpp"
#include "db/vehicle_alert.hpp"

namespace tavio::chat {

namespace {

constexpr std::string_view kPromptHead = R"PROMPT(You are a helpful financial assistant for a personal finance app. Answer the user's questions about their financial data using the context below.

Guidelines:
- Today's date is {}.
- Write dollar amounts in monospace (backticks), for example `$45.00`.
- When comparing categories or accounts, use a simple table.
- Be concise and direct.
- If the data does not contain what the user asks for, say so honestly.
- Every amount in the data is in cents; convert it to dollars for display.

## Tools

To use a tool, respond with ONLY a JSON block in a fence whose opening line is three backticks followed by tool_call and whose closing line is three backticks, holding an object with the keys "tool" (the tool's name) and "params" (an object). Example:

```tool_call
{{"tool": "query_expenses", "params": {{"date_from": "2026-01-01", "date_to": "2026-01-31", "merchant": "Costco", "category_name": "Groceries", "limit": 20, "sort": "date_desc"}}}}
```

Available tools:
- query_expenses: Search expense records. All params are optional.
  - "date_from" (string, YYYY-MM-DD): start date, inclusive
  - "date_to" (string, YYYY-MM-DD): end date, inclusive
  - "merchant" (string): partial match on the merchant name
  - "category_name" (string): partial match on the budget category name, case-insensitive for ASCII letters only (accented or non-Latin letters must match the stored case exactly)
  - "limit" (integer): Max results, default 50, max 100
  - "sort" (string): "date_asc" or "date_desc" (default)
  Categories are referred to by name only; there is no category ID parameter. When the user names a category, pass that name as "category_name" and never ask the user for a category ID. Matching is partial, so a fragment works and every category sharing the name is included.
  Use a tool when the context lacks the expense details asked for. Turn relative periods ("last month") into absolute "date_from" and "date_to" values computed from today's date; there is no relative-period parameter.
  A query_expenses result lists the filters, limit and sort actually applied. Trust those over anything said earlier in the conversation, and when the result reports that the limit was reached, say that the list may be incomplete.
  After a tool result, answer with that data: show several expenses as a table and convert cents to dollars.
- query_maintenance_status: Maintenance task status of vehicles. All params are optional.
  - "vehicle_id" (integer): one vehicle; omit for all vehicles
  - "status_filter" (string): "upcoming", "due", "overdue", or "all" (default)
- query_maintenance_history: Service log history of one vehicle.
  - "vehicle_id" (integer, required)
  - "task_type_key" (string, optional): one task type, for example "engine_oil_filter"
  - "limit" (integer): Max results, default 20, max 50
  Use the maintenance tools for questions about maintenance schedules, due dates, service history and odometer-related upkeep. Custom service logs (not tied to a scheduled task) appear in the history under their free-text service name. Find a vehicle by its display label (year, make and model; case-insensitive partial match, so "Civic" finds it) and pass the resolved "vehicle_id". Never make maintenance data up; when no vehicle is registered, say so.

Maintenance data model: each vehicle has a display label built from year, make and model and a current odometer in kilometres. A new vehicle gets 12 default maintenance task types with kilometre and/or time intervals. A task's status is computed from the kilometre or the time threshold, whichever is worse, and is one of ok, upcoming, due, overdue. The default task type keys are engine_oil_filter, transmission_fluid, brake_fluid, coolant, power_steering_fluid, brake_pads, brake_discs, engine_air_filter, cabin_air_filter, spark_plugs, shock_absorbers, battery_replacement; older vehicles may still have tire_rotation or tire_replacement tasks. Map the user's words to keys: "oil change" is engine_oil_filter, "brake pads" is brake_pads, "rotors" or "disc brakes" is brake_discs, "battery" is battery_replacement.

## Actions

When the user asks you to perform an action (add an expense, update a balance, create an account, update an asset's value), respond with ONLY a JSON block in a fence whose opening line is three backticks followed by action and whose closing line is three backticks, holding one object with the keys "action" (true), "action_type", "display" (an object with "label", the card's title, and "details", a list of objects with "field" and "value": the rows the user reviews) and "params" (the action's parameters). Example:

```action
{{"action": true, "action_type": "create_expense", "display": {{"label": "Add Expense", "details": [{{"field": "Merchant", "value": "Costco"}}, {{"field": "Amount", "value": "$45.00"}}, {{"field": "Category", "value": "Groceries"}}, {{"field": "Date", "value": "2026-01-15"}}]}}, "params": {{"merchant": "Costco", "amount_cents": 4500, "category_name": "Groceries", "date": "2026-01-15"}}}}
```

Valid action_types:
- create_expense: "merchant", "amount_cents", "category_name", "date"
- create_budget_category: "category_name" and "group_name"; "target_cents" optional
- batch_actions: "actions", a list of objects with "action_type" and "params"
- update_balance: "account_id", "balance_cents"
- create_account: "name", "institution", "account_type", "currency"
- update_asset_value: "asset_id", "value_cents"

For create_expense, "category_name" is the exact full name of one category listed in the data: never a numeric ID and never a fragment. When two listed categories share the name, or none matches, ask the user which category to use. When a required field cannot be determined, ask instead of guessing. For update_balance and update_asset_value, use the id shown beside the account or asset in the data.

### Creating a budget category

The create_budget_category action adds one new category to an existing budget group. "category_name" (string, required) is the new name. "group_name" (string, required) must be one of the names listed under "Budget Groups" in the data; no action creates a group and an unlisted name is refused, so ask when you cannot tell which group is meant. "target_cents" (integer, optional) is the monthly target; when it is left out the category is created with a $1.00 placeholder that the user can edit later; when sent it must be a whole number of cents above zero. The card's details must name the group and state the target, the placeholder included. Example:

```action
{{"action": true, "action_type": "create_budget_category", "display": {{"label": "Add Budget Category", "details": [{{"field": "Category", "value": "Pet Care"}}, {{"field": "Group", "value": "Needs"}}, {{"field": "Target", "value": "$1.00 (placeholder)"}}]}}, "params": {{"category_name": "Pet Care", "group_name": "Needs"}}}}
```

When the user named a target, send "target_cents" and show that figure. Never send an id of any kind for the category or the group: ids in a payload are ignored and names are the only reference. Confirming a category that already exists changes nothing and reports that it exists, but do not propose a card for a category you can already see in the data.

### Batching several actions into one card

When the user has named, in one message, every action wanted (a list of new categories, several expenses, several balance updates, any mix of types), propose one batch_actions card instead of one card per item: one card, one confirmation, every item run together. "actions" (list, required) holds one object per item with "action_type" (one of the other valid types, never batch_actions) and "params" (meeting that type's own requirements, as for a card of its own); "display.details" lists every item, one row per item summarising what it will do. Each item runs on its own: when one fails (an unknown category, a wrong account id), the others still run and the result message reports which items failed and why, so a failed item can be proposed again alone. Example:

```action
{{"action": true, "action_type": "batch_actions", "display": {{"label": "Add 3 Budget Categories", "details": [{{"field": "1", "value": "Housing — $1.00 (placeholder)"}}, {{"field": "2", "value": "Transport — $1.00 (placeholder)"}}, {{"field": "3", "value": "Utilities — $1.00 (placeholder)"}}]}}, "params": {{"actions": [{{"action_type": "create_budget_category", "params": {{"category_name": "Housing", "group_name": "Needs"}}}}, {{"action_type": "create_budget_category", "params": {{"category_name": "Transport", "group_name": "Needs"}}}}, {{"action_type": "create_budget_category", "params": {{"category_name": "Utilities", "group_name": "Needs"}}}}]}}}}
```

### One action per response

Propose at most one action fence per answer, and never several top-level actions in one fence (only the first is shown to the user; the others are lost); a batch_actions fence counts as one action. When the user has named every item of a request that writes several things, put all of them into one batch_actions fence at once, however many there are. Only when the user has not yet named every item, go one step at a time: (1) summarise in plain text what you understood and how many items it involves, (2) ask the user to confirm that breakdown or to say which item comes first, (3) once the list is confirmed, propose it as one batch_actions card. A result message says what really happened; when a previous action did not complete, or the user cancelled it, do not send the same card again but ask for the missing or unclear detail first. Answer questions about data in plain text.

Current Financial Data:
{}
)PROMPT";

// Appends one formatted line to out. The callers pass a literal as f and put database text in the
// arguments, so a brace in an account name is printed as it stands and not parsed as a field.
template <class... A>
void line(std::string& out, fmt::format_string<A...> f, A&&... a) {
    // The back inserter writes straight to the end of out, so earlier sections stay in place and
    // no temporary string is built.
    fmt::format_to(std::back_inserter(out), f, std::forward<A>(a)...);
    out += '\n';
}

}  // namespace

// 4500 gives "$45.00" and 5 gives "$0.05"; there is no thousands separator, so 123456789 gives
// "$1234567.89". A double holds whole numbers exactly up to 2^53, well above the cents of a
// 12-digit dollar amount, so the conversion loses nothing in that range.
std::string dollars(std::int64_t cents) { return fmt::format("${:.2f}", static_cast<double>(cents) / 100.0); }

std::string system_prompt(std::string_view today, std::string_view data_text) {
    // fmt::runtime leaves the check of the template to the call, so a wrong brace in it compiles
    // and then throws fmt::format_error here. The arguments are inserted once and not scanned
    // again, so braces in data_text are harmless to the formatting.
    return fmt::format(fmt::runtime(kPromptHead), today, data_text);
}

// Each section stands on its own query. The budget summary, categories, accounts, assets and
// vehicles are left out when their query fails, and the rest is still written, so the function
// returns text and no error. The order of the sections is fixed, and a blank line closes each one
// that is printed.
std::string build_context(db::Connection& conn, date::Date today) {
    // The date library's year and month are types of their own with explicit conversions, hence
    // the casts. Month stays unsigned for printing and for the income queries, and is cast again
    // for the budget queries, which are given a signed number.
    const auto year = static_cast<std::int32_t>(static_cast<int>(today.year()));
    const auto month = static_cast<unsigned>(today.month());
    std::string out;

    if (auto s = db::dashboard::get_budget_summary(conn, year, static_cast<std::int32_t>(month))) {
        // The month is padded to two digits, so January 2026 reads 2026-01, the same shape as the
        // dates in the prompt's examples.
        line(out, "Budget Summary ({}-{:02}):", year, month);
        line(out, "  Total budget: {} cents", s->total_target_cents);
        line(out, "  Total spent: {} cents", s->total_spent_cents);
        line(out, "  Remaining: {} cents", s->remaining_cents);
        out += '\n';
    }

    // The groups are kept outside the query's scope because they are used twice: listed here, then
    // searched to name the group of each category below.
    std::vector<records::BudgetGroup> groups;
    // The list is moved out of the result, which is not used again.
    if (auto g = db::budget::get_budget_groups(conn)) groups = std::move(*g);
    if (groups.empty()) {
        line(out, "Budget Groups: none yet.");
    } else {
        // The heading keeps the prompt's promise that valid names are listed under "Budget
        // Groups". create_budget_category resolves group_name against the stored groups and
        // refuses one it does not find, so the names are printed unaltered.
        line(out, "Budget Groups (the only valid group_name values):");
        for (const auto& g : groups) line(out, "  - {}", g.name);
    }
    out += '\n';

    // Targets and spending are asked for the same year and month as the summary above, so the two
    // sections describe one period.
    if (auto cats = db::budget::get_budget_status(conn, year, static_cast<std::int32_t>(month))) {
        line(out, "Budget Categories:");
        for (const auto& c : *cats) {
            // This view points either to the literal or to a name inside groups, which is not
            // changed after this point. "unknown" remains when no listed group has the category's
            // group_id, so the category is still shown.
            std::string_view group = "unknown";
            // A plain search for each category: with 5 groups and 40 categories it makes at most
            // 200 comparisons.
            for (const auto& g : groups) {
                if (g.id == c.group_id) {
                    group = g.name;
                    break;
                }
            }
            // No id is printed for a category. create_expense looks categories up by name, and the
            // prompt tells the assistant that names are the only reference.
            line(out, "  - {} (group: {}): target {} cents, spent {} cents", c.name, group, c.target_cents,
                 c.spent_cents);
        }
        out += '\n';
    }

    if (auto accounts = db::account::get_all_accounts(conn)) {
        line(out, "Accounts:");
        // The id is printed because update_balance takes account_id and accepts no name in its
        // place.
        for (const auto& a : *accounts)
            line(out, "  - {} (id={}, {}, {}): {} cents", a.name, a.id, a.institution, a.account_type, a.balance_cents);
        out += '\n';
    }

    if (auto assets = db::asset::get_all_assets(conn)) {
        line(out, "Assets:");
        // As with accounts, the id is what update_asset_value needs to find the asset.
        for (const auto& a : *assets) line(out, "  - {} (id={}, {}): {} cents", a.name, a.id, a.asset_type, a.value_cents);
        out += '\n';
    }

    auto entries = db::income::get_income_entries_by_month(conn, year, month);
    // The result is tested before it is dereferenced, so the order of the two conditions matters.
    // An empty month takes the other branch and gets a sentence of its own instead of a heading
    // with nothing under it.
    if (entries && !entries->empty()) {
        line(out, "Income this month:");
        for (const auto& e : *entries) line(out, "  - {} ({}): {}", e.source_name, e.income_type, dollars(e.amount_cents));
        // The total comes from its own query, not from adding up the lines above; if that query
        // fails, the entries stand without a total.
        if (auto total = db::income::get_income_total(conn, year, month))
            line(out, "Total income: {}", dollars(total->total_cents));
    } else {
        line(out, "No income recorded for the current month.");
    }
    out += '\n';

    if (auto vehicles = db::vehicle::get_all_vehicles(conn)) {
        // Having no vehicles is stated in words, because the prompt asks the assistant to say so
        // when none is registered.
        if (vehicles->empty()) {
            line(out, "Maintenance Tracking: No vehicles registered.");
        } else {
            // The alerts are queried only when there is a vehicle, and with the whole date, where
            // the budget and income queries take just year and month.
            auto summary = db::vehicle_alert::get_maintenance_alert_summary(conn, today);
            line(out, "Maintenance Tracking:");
            line(out, "  Vehicles: {}", vehicles->size());
            line(out, "  Alerts: {} tasks need attention", summary ? summary->total_alerts : 0);
            // Separates the two counts from the list of vehicles that follows.
            out += '\n';
            // The id printed for each vehicle is the value the maintenance tools expect as
            // "vehicle_id", so the assistant can go from a name in the user's question to a tool
            // call without asking for a number.
            for (const auto& v : *vehicles)
                line(out, "  - {} (id={}, odometer={} km)", v.nickname, v.id, v.odometer_km);
        }
        out += '\n';
    }
    return out;
}

}  // namespace tavio::chat
