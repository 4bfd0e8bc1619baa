/*
 * Serialises the statement-import records to JSON whose keys keep the order written here, because
 * ordered_json stores insertion order. The overloads nest by argument type: the rows in
 * ImportComplete go through the ParsedTransaction overload, and a proposal inside a row goes
 * through the ProposedCategory one. Optional fields pass through or_null, so their keys stay in
 * the output even without a value.
 */
#include "records/statement_import.hpp"
#include "records/or_null.hpp"

#include <nlohmann/json.hpp>

namespace tavio::records {

void to_json(nlohmann::ordered_json& j, const ProposedCategory& v) {
    j = nlohmann::ordered_json{{"name", v.name}, {"group_id", or_null(v.group_id)}, {"group_name", or_null(v.group_name)}};
}

void to_json(nlohmann::ordered_json& j, const ParsedTransaction& v) {
    j = nlohmann::ordered_json{{"merchant", v.merchant},
                               {"amount_cents", v.amount_cents},
                               {"date", v.date},
                               {"suggested_category_id", or_null(v.suggested_category_id)},
                               {"confidence", v.confidence},
                               {"propose_category", or_null(v.propose_category)}};
}

void to_json(nlohmann::ordered_json& j, const ImportProgress& v) {
    j = nlohmann::ordered_json{{"stage", v.stage}, {"message", or_null(v.message)}};
}

// duplicate_indices point into the transactions array, so both are written in the order the record
// holds; reordering the rows here would make the indices name other rows.
void to_json(nlohmann::ordered_json& j, const ImportComplete& v) {
    j = nlohmann::ordered_json{{"transactions", v.transactions},
                               {"flagged_count", v.flagged_count},
                               {"auto_count", v.auto_count},
                               {"unreadable", v.unreadable},
                               {"duplicate_indices", v.duplicate_indices}};
}

void to_json(nlohmann::ordered_json& j, const ImportError& v) {
    j = nlohmann::ordered_json{{"message", v.message}, {"recoverable", v.recoverable}};
}

void to_json(nlohmann::ordered_json& j, const ConfirmResult& v) {
    // The inner braces make the one pair an object, {"imported_count": 3}; with a single level the
    // library would build the array ["imported_count", 3].
    j = nlohmann::ordered_json{{"imported_count", v.imported_count}};
}

void to_json(nlohmann::ordered_json& j, const FileValidationResult& v) {
    j = nlohmann::ordered_json{{"file_name", v.file_name}, {"file_path", v.file_path}, {"file_size", v.file_size}};
}

void to_json(nlohmann::ordered_json& j, const ClipboardImageSaveResult& v) {
    j = nlohmann::ordered_json{{"file_path", v.file_path}};
}

}  // namespace tavio::records
