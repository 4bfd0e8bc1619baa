// The assistant's read-only tools: the expense search and the two maintenance queries, their
// parameters as the model writes them, and the plain-text results the model reads back.
#pragma once

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>

#include <nlohmann/json.hpp>

#include "chat/reply.hpp"
#include "base/date.hpp"
#include "db/expense.hpp"
#include "db/sqlite.hpp"
#include "base/error.hpp"
#include "records/vehicle.hpp"

namespace tavio::chat {

// An integer the model may write as a number or as text; which one stays known.
using LooseInt = std::variant<std::int64_t, std::string>;

// The parameters of query_expenses, read from an object by key or from a seven-element array in
// this order. Null counts as absent.
struct AiExpenseQuery {
    std::optional<std::string> date_from;
    std::optional<std::string> date_to;
    std::optional<std::string> merchant;
    std::optional<nlohmann::json> category_name;
    std::optional<nlohmann::json> category_id;
    std::optional<LooseInt> limit;
    std::optional<std::string> sort;
};

inline constexpr std::string_view kLooseIntMismatch = "data did not match any variant of untagged enum LooseInt";

// The record, or the reader's reason for the first mismatch.
std::expected<AiExpenseQuery, std::string> read_expense_query(const nlohmann::json& params);
// The search filters, or the validation error on category_name (blank, not text, an id alone).
Result<db::expense::ExpenseSearchFilters> expense_filters(const AiExpenseQuery& query);

// "category_name=..., merchant=..., date_from=..., date_to=..., limit=N, sort=..." (texts as JSON
// string literals; limit and sort always).
std::string describe_applied_filters(const db::expense::ExpenseSearchFilters& filters);
std::string format_tool_result(const db::expense::ExpenseSearchFilters& filters,
                               std::span<const db::expense::ExpenseSearchResult> rows);
std::string format_maintenance_status_result(std::span<const records::MaintenanceStatusRow> rows);
std::string format_maintenance_history_result(std::span<const records::MaintenanceHistoryRow> rows);

// Runs `f` on the open connection under the database lock (the caller decides which lock).
using WithDb = std::function<Result<std::string>(const std::function<Result<std::string>(db::Connection&)>&)>;

// Checks the parameters (before any lock), then runs the query under `with_db` and answers the
// text for the model. An unknown tool name is no error: "Tool result: Unknown tool '...'".
Result<std::string> execute_tool_call(const WithDb& with_db, const ToolCallRequest& call, date::Date today);

}  // namespace tavio::chat
