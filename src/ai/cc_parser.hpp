// Reading a credit-card statement with the AI: the request (the statement as an attachment, a
// system prompt with the budget's categories, groups and learned merchant mappings, one fixed user
// message), the JSON cut out of the answer, the strict reading of that JSON and the rows handed to
// the review.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "ai/hosted_client.hpp"
#include "ai/request.hpp"
#include "base/date.hpp"
#include "db/expense_import.hpp"
#include "base/error.hpp"
#include "records/budget.hpp"
#include "records/statement_import.hpp"

namespace tavio::ai {
struct AiProvider;
}

namespace tavio::ai::cc_parser {

using records::ParsedTransaction;
using records::ProposedCategory;

inline constexpr std::string_view kUserMessage = "Extract all transactions from this credit card statement.";
inline constexpr std::size_t kPromptHints = 30;
inline constexpr double kAutoConfidence = 0.8;

// One row as the model wrote it. `propose_category` is kept as it came and read later.
struct AiTransaction {
    std::string merchant;
    std::int64_t amount_cents = 0;
    std::string date;
    std::optional<std::int64_t> suggested_category_id;
    double confidence = 0.0;
    std::optional<nlohmann::json> propose_category;
};

struct AiResponse {
    std::vector<AiTransaction> transactions;
    std::vector<std::string> unreadable;
};

struct ParseResult {
    std::vector<ParsedTransaction> transactions;
    std::vector<std::string> unreadable;
    std::uint64_t flagged_count = 0;
    std::uint64_t auto_count = 0;
};

// The attachment for the lower-cased extension: pdf a PDF document, png a PNG image, jpg and jpeg
// a JPEG image; anything else the validation error "Unsupported statement file type: .{ext}" on
// `file_path`.
Result<backend::AiAttachment> attachment_for(std::string_view extension, std::string bytes);

// The statement prompt for `today` ("YYYY-MM-DD"), listing every category and group given and the
// first 30 hints.
std::string build_system_prompt(std::string_view today, const std::vector<records::BudgetCategory>& categories,
                                 const std::vector<records::BudgetGroup>& groups,
                                 const std::vector<db::expense::MerchantHint>& hints);

// The prompt lines of each list (no line feeds): `  - id: 4, name: "Food"` and
// `  - "shop" → category id 7 (used 3 times, 88% confidence)`.
std::vector<std::string> category_lines(const std::vector<records::BudgetCategory>& categories);
std::vector<std::string> group_lines(const std::vector<records::BudgetGroup>& groups);
std::vector<std::string> hint_lines(const std::vector<db::expense::MerchantHint>& hints, std::size_t limit);

// The answer read strictly: `transactions` required, every row's merchant, amount (a 64-bit
// integer), date and confidence (a number) required and of their type, `suggested_category_id`
// an integer or null, unknown keys skipped, a key twice refused, nothing but white space after
// the value; an object or the array of its values in key order. The refusal's description.
std::expected<AiResponse, std::string> read_response(std::string_view json_text);

// The proposal of a row: none when absent, null, not an object {name, group_id, group_name} (or the
// array of those three), or blank; the name and group name on one line (text::one_line), the group
// id kept above 0 only.
std::optional<ProposedCategory> parse_proposed_category(const std::optional<nlohmann::json>& value);

// The rows as the review gets them (merchant and date on one line, text::one_line), and the
// flagged (confidence below 0.8) and auto counts.
ParseResult to_result(AiResponse response);

// Reads the file, sends the statement_import request through the request path (answer pieces
// ignored) and reads the answer. The file is opened once; its type (a regular file) and size (at
// most 20 MiB, services::statement_files::kMaxStatementBytes: "File exceeds 20MB size limit") are
// checked on that handle and the bytes read through it, never more than the limit. Errors:
// "Cannot read file: {}" (file), the unsupported type,
// every error of the request path unchanged, and the ai_service error "Failed to parse the AI
// response: {}" (recoverable). Holds no lock.
Result<ParseResult> parse_cc_statement(const hosted_bedrock::HostedAccess& hosted, const std::filesystem::path& file_path,
                                       const std::vector<records::BudgetCategory>& categories,
                                       const std::vector<records::BudgetGroup>& groups,
                                       const std::vector<db::expense::MerchantHint>& hints,
                                       std::shared_ptr<const AiProvider> provider, date::Date today);

}  // namespace tavio::ai::cc_parser
