// The statement import commands. import_cc_statement reads a statement with the AI (running on the
// worker pool, its progress and outcome sent as events); save_import_clipboard_image stages a
// pasted screenshot; validate_cc_file checks a chosen file. confirm_import stores the reviewed rows all or none in one
// transaction, then lets the merchant hints learn and writes one audit row; once the rows are
// committed nothing takes them back: a failing hint or audit write is logged and the count answered,
// so a retry cannot store them twice.
#include "commands/import.hpp"

#include <fmt/format.h>

#include "commands/registry.hpp"
#include "base/date.hpp"
#include "db/audit.hpp"
#include "db/expense_import.hpp"
#include "base/log.hpp"
#include "records/statement_import.hpp"
#include "services/hosted_ai.hpp"
#include "services/statement_files.hpp"
#include "services/statement_import.hpp"

TAVIO_LOG_TARGET("tavio_lib::commands::import");

namespace tavio::records {

// One reviewed row: an object with the four keys and the optional suggestion.
commands::Decoded decode_json(const commands::Json& v, ConfirmTransaction& out) {
    return commands::ObjectReader(v, "struct ConfirmTransaction")
        .required("merchant", out.merchant)
        .required("amount_cents", out.amount_cents)
        .required("budget_category_id", out.budget_category_id)
        .required("date", out.date)
        .optional("original_suggested_category_id", out.original_suggested_category_id)
        .result();
}

}  // namespace tavio::records

namespace tavio::commands {

namespace {

namespace store = db::expense;
namespace files = services::statement_files;
using records::ConfirmResult;
using records::ConfirmTransaction;

Result<ConfirmResult> confirm_rows(db::Connection& c, const std::vector<ConfirmTransaction>& rows) {
    const auto today = date::local_today(c.clock());
    std::vector<store::ImportedExpense> normalized;
    normalized.reserve(rows.size());
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        auto day = files::normalize_date(row.date, today);
        if (!day) return fail(AppError::validation(fmt::format("Row {}: {}", i + 1, day.error().message), "date"));
        normalized.push_back({row.merchant, row.amount_cents, row.budget_category_id, std::move(*day)});
    }
    const auto count = TRY(store::bulk_insert_imported_expenses(c, normalized));
    // The hints learn in one transaction of their own, after the rows' commit (one commit instead
    // of three per row): a row whose statement fails is logged and the other rows still learn.
    auto learning = db::Transaction::begin(c, db::Transaction::Behavior::Immediate);
    store::HintLearner learner(c);
    for (const auto& row : rows) {
        if (auto learned = learner.learn(row.merchant, row.budget_category_id, row.original_suggested_category_id);
            !learned)
            LOG_WARN("Failed to record merchant hint: {}", learned.error().to_string());
    }
    if (learning && c.in_transaction()) {
        if (auto kept = learning->commit(); !kept) LOG_WARN("Failed to record merchant hint: {}", kept.error().to_string());
    }
    db::audit::write_after_commit(c, "import", 0, "create", std::nullopt,
                                  fmt::format(R"({{"transaction_count":{},"source":"cc_import"}})", count));
    LOG_INFO("Confirmed import: {} transactions saved", count);
    return ConfirmResult{count};
}

Result<ConfirmResult> confirm_import(App& app, std::vector<ConfirmTransaction> rows) {
    return db::with_db(app, [&](db::Connection& c) { return confirm_rows(c, rows); });
}

// Only a file chosen in the open dialog in this run, or a pasted image of the open dataset.
Result<records::FileValidationResult> validate_cc_file(App& app, std::string file_path) {
    auto checked = TRY(files::validate_cc_file(file_path));
    TRY_VOID(files::require_chosen_file(app, TRY(files::active_imports_dir(app)), file_path));
    return checked;
}

Result<records::ClipboardImageSaveResult> save_import_clipboard_image(App& app, std::string bytes_base64,
                                                                      std::string extension) {
    return files::save_clipboard_image(app, bytes_base64, extension);
}

Result<void> import_cc_statement(App& app, std::string file_path) {
    return services::statement_import::run_import(app, services::hosted_ai::hosted_access(app), file_path,
                                                  date::local_today(app.clock()));
}

}  // namespace

void register_import_commands(Registry& r) {
    r.sync("validate_cc_file", validate_cc_file, arg<std::string>("file_path"));
    r.sync("save_import_clipboard_image", save_import_clipboard_image, arg<std::string>("bytes_base64"),
           arg<std::string>("extension"));
    r.async("import_cc_statement", import_cc_statement, arg<std::string>("file_path"));
    r.sync("confirm_import", confirm_import, arg<std::vector<ConfirmTransaction>>("transactions"));
}

}  // namespace tavio::commands
