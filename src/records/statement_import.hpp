// The records of the statement import: the parsed rows and the events that carry them to the
// review, the rows the review confirms, the confirmation's answer and the checked statement file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tavio::records {

// A new budget category the AI proposes for a row: the name trimmed and never empty, an existing
// group (above 0) or the trimmed name of a new group, or neither.
struct ProposedCategory {
    std::string name;
    std::optional<std::int64_t> group_id;
    std::optional<std::string> group_name;
    bool operator==(const ProposedCategory&) const = default;
};

// One statement row as the AI read it: the amount exactly as the model wrote it, the merchant and
// date on one line (tabs and line breaks as spaces, trimmed).
struct ParsedTransaction {
    std::string merchant;
    std::int64_t amount_cents = 0;
    std::string date;
    std::optional<std::int64_t> suggested_category_id;
    double confidence = 0.0;  // 0.0 for a row that carries a proposal
    std::optional<ProposedCategory> propose_category;
    bool operator==(const ParsedTransaction&) const = default;
};

// The payload of import:progress: stage "uploading", "extracting", "categorizing" or "done".
struct ImportProgress {
    std::string stage;
    std::optional<std::string> message;  // null for "done"
    bool operator==(const ImportProgress&) const = default;
};

// The payload of import:complete.
struct ImportComplete {
    std::vector<ParsedTransaction> transactions;
    std::uint64_t flagged_count = 0;  // confidence below 0.8
    std::uint64_t auto_count = 0;
    std::vector<std::string> unreadable;
    std::vector<std::uint64_t> duplicate_indices;  // ascending positions in transactions
    bool operator==(const ImportComplete&) const = default;
};

// The payload of import:error.
struct ImportError {
    std::string message;
    bool recoverable = true;
    bool operator==(const ImportError&) const = default;
};

// One reviewed row to store as an expense.
struct ConfirmTransaction {
    std::string merchant;
    std::int64_t amount_cents = 0;
    std::int64_t budget_category_id = 0;
    std::string date;  // any form normalize_date reads
    std::optional<std::int64_t> original_suggested_category_id;  // the AI's suggestion, for the hints
    bool operator==(const ConfirmTransaction&) const = default;
};

struct ConfirmResult {
    std::int64_t imported_count = 0;
    bool operator==(const ConfirmResult&) const = default;
};

struct FileValidationResult {
    std::string file_name;
    std::string file_path;
    std::uint64_t file_size = 0;
    bool operator==(const FileValidationResult&) const = default;
};

struct ClipboardImageSaveResult {
    std::string file_path;
    bool operator==(const ClipboardImageSaveResult&) const = default;
};

void to_json(nlohmann::ordered_json& j, const ProposedCategory& v);
void to_json(nlohmann::ordered_json& j, const ParsedTransaction& v);
void to_json(nlohmann::ordered_json& j, const ImportProgress& v);
void to_json(nlohmann::ordered_json& j, const ImportComplete& v);
void to_json(nlohmann::ordered_json& j, const ImportError& v);
void to_json(nlohmann::ordered_json& j, const ConfirmResult& v);
void to_json(nlohmann::ordered_json& j, const FileValidationResult& v);
void to_json(nlohmann::ordered_json& j, const ClipboardImageSaveResult& v);

}  // namespace tavio::records
