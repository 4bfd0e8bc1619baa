// The records of the statement import: the rows the review confirms, the confirmation's answer and
// the checked statement file.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace tavio::records {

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

void to_json(nlohmann::ordered_json& j, const ConfirmResult& v);
void to_json(nlohmann::ordered_json& j, const FileValidationResult& v);
void to_json(nlohmann::ordered_json& j, const ClipboardImageSaveResult& v);

}  // namespace tavio::records
