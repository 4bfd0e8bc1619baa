// The statement import's store: the learned merchant hints, the duplicate marking of parsed
// statement rows, and the all-or-none insert of confirmed rows.
//
// Every function takes the open connection; the caller holds the database lock.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "base/error.hpp"

namespace tavio::db::expense {

// One learned merchant-to-category mapping (never sent to the interface).
struct MerchantHint {
    std::string merchant;  // lower-cased, trimmed
    std::int64_t budget_category_id = 0;
    double confidence_score = 1.0;
    std::int64_t usage_count = 1;
    bool operator==(const MerchantHint&) const = default;
};

// A parsed statement row as the duplicate test sees it.
struct DuplicateProbe {
    std::string merchant;
    std::string date;
    std::int64_t amount_cents = 0;
};

// A confirmed row, its date already normalised to YYYY-MM-DD.
struct ImportedExpense {
    std::string merchant;  // as received; stored trimmed
    std::int64_t amount_cents = 0;
    std::int64_t budget_category_id = 0;
    std::string date;
};

// At most 50 hints, the highest confidence × use first. Read-only.
Result<std::vector<MerchantHint>> get_merchant_category_hints(Connection& conn);

// The ascending 0-based positions of the rows that some stored expense matches: merchant equal
// up to SQLite's LOWER (ASCII only), date text and amount exactly equal. Nothing is trimmed. The
// first failure is answered, never a partial list. Read-only.
Result<std::vector<std::size_t>> find_duplicate_indices(Connection& conn, const std::vector<DuplicateProbe>& rows);

// Validates every row before writing any, numbering rows from 1, first failure only:
// "Row {}: merchant name is required" (merchant, trimmed), "Row {}: " and the text rule's refusal
// (merchant, trimmed: one line, at most 200 characters), "Row {}: amount must be greater than 0"
// (amount_cents), an amount above 12 integer digits (amount_cents), "Row {}: budget category not
// found (id={})" (budget_category_id, active categories only). Then stores every row with source
// "import", no account, the merchant trimmed, in one transaction: all or none. Answers the count.
Result<std::int64_t> bulk_insert_imported_expenses(Connection& conn, const std::vector<ImportedExpense>& rows);

// The learning rule for one confirmed row: a merchant shorter than 3 bytes once trimmed learns
// nothing; the key is the merchant lower-cased (full Unicode) and trimmed. A first confirmation
// stores the pair, then a changed suggestion (suggested given and different from chosen) resets the
// chosen pair to confidence 1.0 with one more use and lowers the merchant's other pairs (× 0.7,
// floor 0.1); otherwise the chosen pair gains one use and 0.1 confidence (at most 1.0). Each
// statement runs alone (no transaction); the first failure is answered.
Result<void> learn_merchant_hint(Connection& conn, std::string_view merchant, std::int64_t chosen_category_id,
                                 std::optional<std::int64_t> suggested_category_id);

// The same rule for many rows, each statement prepared once (on first use) for all of them.
class HintLearner {
public:
    explicit HintLearner(Connection& conn) : conn_(conn) {}
    Result<void> learn(std::string_view merchant, std::int64_t chosen_category_id,
                       std::optional<std::int64_t> suggested_category_id);

private:
    Result<void> run(std::optional<Statement>& slot, std::string_view sql, const std::string& key, std::int64_t category);
    Connection& conn_;
    std::optional<Statement> insert_, chosen_reset_, others_lowered_, kept_raised_;
};

}  // namespace tavio::db::expense
