/*
 * Runs the tool calls found in a chat reply and writes their results as text tables.
 * execute_tool_call picks the tool by name, reads its parameters and hands with_db a closure that
 * queries and formats. The expense search takes three steps: read_expense_query checks the JSON
 * types, expense_filters turns the record into search filters or a validation error, and
 * format_tool_result prints the rows with those filters. The maintenance tools read their
 * parameters one key at a time and more leniently: a value of the wrong type counts as absent.
 */
#include "chat/tools.hpp"

#include <charconv>
#include <limits>

#include <fmt/format.h>

#include "chat/context.hpp"
#include "db/vehicle_alert.hpp"
#include "base/json_text.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

TAVIO_LOG_TARGET("tavio_lib::commands::chat");

namespace tavio::chat {

namespace {

using Json = nlohmann::json;

// An optional sign and decimal digits only, within 64 bits.
std::optional<std::int64_t> parse_signed(std::string_view s) {
    if (s.empty()) return std::nullopt;
    bool negative = false;
    if (s.front() == '+' || s.front() == '-') {
        negative = s.front() == '-';
        s.remove_prefix(1);
    }
    if (s.empty()) return std::nullopt;
    for (char c : s)
        if (c < '0' || c > '9') return std::nullopt;
    std::uint64_t magnitude = 0;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), magnitude);
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    constexpr auto max = static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max());
    if (!negative) {
        if (magnitude > max) return std::nullopt;
        return static_cast<std::int64_t>(magnitude);
    }
    // The negative range reaches one further than the positive: "-9223372036854775808" has
    // magnitude max + 1 and is answered as min() directly, because no positive int64 exists to
    // negate. The same digits without the minus are refused above.
    if (magnitude > max + 1) return std::nullopt;
    return magnitude == max + 1 ? std::numeric_limits<std::int64_t>::min() : -static_cast<std::int64_t>(magnitude);
}

// nlohmann::json parses non-negative integers as unsigned and negative ones as signed, and
// is_number_integer is true for both, so the two kinds are split here. An unsigned value above the
// int64 maximum and a float such as 5.0 give nothing.
std::optional<std::int64_t> json_int64(const Json& v) {
    if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<std::int64_t>();
    if (v.is_number_unsigned()) {
        const auto u = v.get<std::uint64_t>();
        if (u <= static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max()))
            return static_cast<std::int64_t>(u);
    }
    return std::nullopt;
}

// The outer layer carries a type mismatch, the inner one an absent value: null is a success
// holding nothing, while 5 is an error.
std::expected<std::optional<std::string>, std::string> read_text(const Json& v) {
    if (v.is_null()) return std::optional<std::string>{};
    if (v.is_string()) return std::optional<std::string>(v.get<std::string>());
    return std::unexpected(json_text::invalid_type(v, "a string"));
}

// Text is kept as written, so "abc" passes here and is judged only in expense_filters. A float,
// boolean, array, object or integer beyond int64 is a mismatch.
std::expected<std::optional<LooseInt>, std::string> read_loose_int(const Json& v) {
    if (v.is_null()) return std::optional<LooseInt>{};
    if (auto i = json_int64(v)) return std::optional<LooseInt>(*i);
    if (v.is_string()) return std::optional<LooseInt>(v.get<std::string>());
    return std::unexpected(std::string(kLooseIntMismatch));
}

// Keeps a value of any type, so that expense_filters can answer a number with its own message
// about category_name instead of a reader's type error.
std::optional<Json> read_any(const Json& v) {
    if (v.is_null()) return std::nullopt;
    return v;
}

// The maintenance tools' integers: a JSON integer, or text that is wholly a signed integer.
std::optional<std::int64_t> maintenance_int(const Json& params, const char* key) {
    if (!params.is_object()) return std::nullopt;
    const auto it = params.find(key);
    if (it == params.end()) return std::nullopt;
    // Text is not trimmed here, unlike the expense limit: "12" gives 12, while " 12 " and "12.5"
    // give nothing.
    if (auto i = json_int64(*it)) return i;
    if (it->is_string()) return parse_signed(it->get_ref<const std::string&>());
    return std::nullopt;
}

// A missing key, null and a value of another type all give nothing, so the caller can't tell them
// apart.
std::optional<std::string> maintenance_text(const Json& params, const char* key) {
    if (!params.is_object()) return std::nullopt;
    const auto it = params.find(key);
    if (it == params.end() || !it->is_string()) return std::nullopt;
    return it->get<std::string>();
}

// Dumping as a JSON string adds the quotes and escapes any inside, so a merchant holding a comma
// or a quote can't be mistaken for the next filter.
std::string literal(const std::string& s) { return json_text::dump(Json(s)); }

std::string dash_or(const std::optional<std::string>& v) { return v ? *v : "-"; }
std::string dash_or(const std::optional<std::int64_t>& v) { return v ? std::to_string(*v) : "-"; }

}  // namespace

std::expected<AiExpenseQuery, std::string> read_expense_query(const Json& params) {
    AiExpenseQuery q;
    static constexpr const char* kKeys[] = {"date_from", "date_to",  "merchant", "category_name",
                                            "category_id", "limit", "sort"};
    const Json null_value;
    // Reads parameter i, its position in kKeys, from either shape. A missing key yields the shared
    // null, so it reads the same as an explicit one. The array branch indexes without a check, so
    // the length test below must run before the first call.
    auto field = [&](std::size_t i) -> const Json& {
        if (params.is_array()) return params[i];
        const auto it = params.find(kKeys[i]);
        return it == params.end() ? null_value : *it;
    };
    if (params.is_array()) {
        if (params.size() != 7)
            return std::unexpected(
                fmt::format("invalid length {}, expected struct AiExpenseQuery with 7 elements", params.size()));
    } else if (!params.is_object()) {
        return std::unexpected(json_text::invalid_type(params, "struct AiExpenseQuery"));
    }
    std::optional<std::string>* texts[] = {&q.date_from, &q.date_to, &q.merchant};
    for (std::size_t i = 0; i < 3; ++i) {
        auto t = read_text(field(i));
        if (!t) return std::unexpected(t.error());
        *texts[i] = std::move(*t);
    }
    q.category_name = read_any(field(3));
    q.category_id = read_any(field(4));
    auto limit = read_loose_int(field(5));
    if (!limit) return std::unexpected(limit.error());
    q.limit = std::move(*limit);
    auto sort = read_text(field(6));
    if (!sort) return std::unexpected(sort.error());
    q.sort = std::move(*sort);
    return q;
}

// A category_name decides alone, and category_id is then ignored whatever it holds. An id without
// a name is an error, since dropping it would leave the search with no category filter.
Result<db::expense::ExpenseSearchFilters> expense_filters(const AiExpenseQuery& q) {
    db::expense::ExpenseSearchFilters f;
    if (q.category_name) {
        if (!q.category_name->is_string())
            return fail(AppError::validation("category_name must be the category's name as text", "category_name"));
        const auto trimmed = text::trim_white_space(q.category_name->get_ref<const std::string&>());
        if (trimmed.empty())
            return fail(AppError::validation("category_name must not be blank; omit it to search every category",
                                             "category_name"));
        f.category_name = std::string(trimmed);
    } else if (q.category_id) {
        return fail(AppError::validation(
            "query_expenses has no category_id parameter; pass the category's name as category_name", "category_name"));
    }
    if (q.limit) {
        // Text is trimmed and parsed, so " 25 " becomes 25; text that is no integer, such as
        // "ten", leaves the limit unset instead of failing.
        if (const auto* i = std::get_if<std::int64_t>(&*q.limit)) f.limit = *i;
        else f.limit = parse_signed(text::trim_white_space(std::get<std::string>(*q.limit)));
    }
    f.date_from = q.date_from;
    f.date_to = q.date_to;
    f.merchant = q.merchant;
    f.sort = q.sort;
    return f;
}

std::string describe_applied_filters(const db::expense::ExpenseSearchFilters& f) {
    std::vector<std::string> parts;
    if (f.category_name) parts.push_back("category_name=" + literal(*f.category_name));
    if (f.merchant) parts.push_back("merchant=" + literal(*f.merchant));
    if (f.date_from) parts.push_back("date_from=" + literal(*f.date_from));
    if (f.date_to) parts.push_back("date_to=" + literal(*f.date_to));
    // Limit and sort are printed as resolved, not as sent: effective_search_limit gives the
    // number, and an unset or unknown sort reads as date_desc.
    parts.push_back(fmt::format("limit={}", db::expense::effective_search_limit(f.limit)));
    parts.push_back("sort=" + literal(f.sort == "date_asc" ? "date_asc" : "date_desc"));
    return fmt::format("{}", fmt::join(parts, ", "));
}

std::string format_tool_result(const db::expense::ExpenseSearchFilters& filters,
                               std::span<const db::expense::ExpenseSearchResult> rows) {
    const std::string applied = describe_applied_filters(filters);
    if (rows.empty())
        return fmt::format("Tool result for query_expenses (applied filters: {}): No expenses found matching the query.",
                           applied);
    // With an effective limit of 20, 20 rows add the note and 19 do not. Exactly 20 matches add it
    // too, hence "may".
    const bool reached = static_cast<std::int64_t>(rows.size()) >= db::expense::effective_search_limit(filters.limit);
    std::string out = fmt::format("Tool result for query_expenses (applied filters: {}): {} expense(s) found{}:\n",
                                  applied, rows.size(), reached ? " (limit reached, more may exist)" : "");
    out += "| Date | Merchant | Amount | Category |\n";
    out += "|------|----------|--------|----------|\n";
    for (const auto& r : rows)
        out += fmt::format("| {} | {} | {} | {} |\n", r.date, r.merchant, dollars(r.amount_cents), r.category_name);
    return out;
}

std::string format_maintenance_status_result(std::span<const records::MaintenanceStatusRow> rows) {
    if (rows.empty()) return "Tool result: No maintenance data found matching the query.";
    std::string out = fmt::format("Tool result: {} maintenance task(s) found:\n", rows.size());
    out += "| Vehicle | Task | Status | Next Due Date | Next Due Km | Km Remaining | Days Remaining |\n";
    out += "|---------|------|--------|---------------|-------------|--------------|----------------|\n";
    for (const auto& r : rows)
        out += fmt::format("| {} | {} | {} | {} | {} | {} | {} |\n", r.vehicle_nickname, r.task_type_key, r.status,
                           dash_or(r.next_due_date), dash_or(r.next_due_odometer_km), dash_or(r.km_remaining),
                           dash_or(r.days_remaining));
    return out;
}

std::string format_maintenance_history_result(std::span<const records::MaintenanceHistoryRow> rows) {
    if (rows.empty()) return "Tool result: No service history found.";
    std::string out = fmt::format("Tool result: {} service log(s) found:\n", rows.size());
    out += "| Date | Task | Odometer (km) | Notes |\n";
    out += "|------|------|---------------|-------|\n";
    for (const auto& r : rows)
        out += fmt::format("| {} | {} | {} | {} |\n", r.service_date, r.label, r.odometer_km, dash_or(r.notes));
    return out;
}

Result<std::string> execute_tool_call(const WithDb& with_db, const ToolCallRequest& call, date::Date today) {
    if (call.tool == "query_expenses") {
        auto query = read_expense_query(call.params);
        if (!query) return fail(AppError::validation("query_expenses params are not valid: " + query.error()));
        // Built before with_db and captured by reference, the same filters drive both the search
        // and the printed result.
        const auto filters = TRY(expense_filters(*query));
        return with_db([&](db::Connection& c) -> Result<std::string> {
            const auto rows = TRY(db::expense::search_expenses(c, filters));
            LOG_INFO("Tool query_expenses returned {} results", rows.size());
            return format_tool_result(filters, rows);
        });
    }
    if (call.tool == "query_maintenance_status") {
        const auto vehicle_id = maintenance_int(call.params, "vehicle_id");
        const auto status = maintenance_text(call.params, "status_filter");
        return with_db([&](db::Connection& c) -> Result<std::string> {
            const auto rows = TRY(db::vehicle_alert::query_maintenance_status(c, vehicle_id, status, today));
            LOG_INFO("Tool query_maintenance_status returned {} results", rows.size());
            return format_maintenance_status_result(rows);
        });
    }
    if (call.tool == "query_maintenance_history") {
        const auto vehicle_id = maintenance_int(call.params, "vehicle_id");
        // A missing id and an unreadable one, such as 2.5, give the same error; past this test the
        // closure can dereference vehicle_id.
        if (!vehicle_id)
            return fail(AppError::validation("vehicle_id is required for query_maintenance_history", "vehicle_id"));
        const auto key = maintenance_text(call.params, "task_type_key");
        const auto limit = maintenance_int(call.params, "limit");
        return with_db([&](db::Connection& c) -> Result<std::string> {
            const auto rows = TRY(db::vehicle_alert::query_maintenance_history(c, *vehicle_id, key, limit));
            LOG_INFO("Tool query_maintenance_history returned {} results", rows.size());
            return format_maintenance_history_result(rows);
        });
    }
    // The name is whatever the reply held, so it goes through text::echo before it is printed.
    return fmt::format("Tool result: Unknown tool '{}'", text::echo(call.tool));
}

}  // namespace tavio::chat
