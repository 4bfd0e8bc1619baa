#include "records/statement_import.hpp"

#include <nlohmann/json.hpp>

namespace tavio::records {

void to_json(nlohmann::ordered_json& j, const ConfirmResult& v) {
    j = nlohmann::ordered_json{{"imported_count", v.imported_count}};
}

void to_json(nlohmann::ordered_json& j, const FileValidationResult& v) {
    j = nlohmann::ordered_json{{"file_name", v.file_name}, {"file_path", v.file_path}, {"file_size", v.file_size}};
}

void to_json(nlohmann::ordered_json& j, const ClipboardImageSaveResult& v) {
    j = nlohmann::ordered_json{{"file_path", v.file_path}};
}

}  // namespace tavio::records
