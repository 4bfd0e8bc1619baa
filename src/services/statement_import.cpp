/*
 * Turns one picked statement file into rows with likely duplicates marked and sends them to the
 * interface as events. The dataset lock is taken twice, once to read the lists and hints the AI
 * needs and once to look for duplicates, and is left free during the slow AI read between them.
 * Inputs carries the dataset's id and connection serial from the first hold to the second, where
 * they decide whether the rows still belong to the open dataset.
 */
#include "services/statement_import.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ai/cc_parser.hpp"
#include "ai/state.hpp"
#include "app.hpp"
#include "data_root/datasets.hpp"
#include "db/budget.hpp"
#include "db/expense_import.hpp"
#include "db/mod.hpp"
#include "base/json_text.hpp"
#include "base/log.hpp"
#include "records/statement_import.hpp"
#include "services/statement_files.hpp"

TAVIO_LOG_TARGET("tavio_lib::commands::import");

namespace tavio::services::statement_import {

namespace {

namespace files = services::statement_files;

// The payload is turned into JSON by the library's conversion for its type, so each event record
// needs one. ordered_json keeps the members in the order that conversion writes them.
template <class T>
void emit(App& app, std::string_view event, const T& payload) {
    app.emit_text(event, json_text::dump(nlohmann::ordered_json(payload)));
}

void progress(App& app, std::string stage, std::optional<std::string> message) {
    emit(app, kProgressEvent, records::ImportProgress{std::move(stage), std::move(message)});
}

// What the import read under the lock, and which open dataset it read it from.
struct Inputs {
    std::string dataset_id;
    std::uint64_t connection = 0;  // the connection's serial: a reopened dataset counts as changed
    std::vector<records::BudgetCategory> categories;
    std::vector<records::BudgetGroup> groups;
    std::vector<db::expense::MerchantHint> hints;
};

// Import failed after the read began: logged, sent as import:error, answered.
std::unexpected<AppError> failed(App& app, AppError error) {
    // Taken before the error is moved into the answer, so the log, the event and the answer
    // describe the same failure.
    const std::string text = error.to_string();
    LOG_ERROR("Import failed: {}", text);
    emit(app, kErrorEvent, records::ImportError{text, true});
    return fail(std::move(error));
}

}  // namespace

Result<void> run_import(App& app, const ai::hosted_bedrock::HostedAccess& hosted, const std::string& file_path,
                        date::Date today) {
    progress(app, "uploading", "Preparing file...");

    auto inputs = TRY(db::with_active(app, [](db::ActiveDataset& a) -> Result<Inputs> {
        if (!a.id || !a.conn) return fail(AppError::not_configured());
        Inputs in{*a.id, a.conn->serial(), {}, {}, {}};
        in.categories = TRY(db::budget::get_all_budget_categories(*a.conn));
        in.groups = TRY(db::budget::get_budget_groups(*a.conn));
        in.hints = TRY(db::expense::get_merchant_category_hints(*a.conn));
        return in;
    }));

    const auto root = TRY(datasets::global_root(app));
    TRY_VOID(files::reject_import_source_outside_active_dataset(root, inputs.dataset_id, file_path));
    // The folder is built from the dataset id read above, not from whichever dataset is open by
    // now, so both file checks judge the path against the same dataset.
    const auto dataset_dir = TRY(datasets::dataset_dir_from_root(root, inputs.dataset_id));
    TRY_VOID(files::require_chosen_file(app, dataset_dir / "imports", file_path));

    auto shared = app.try_state<ai::SharedAiState>();
    if (!shared) return fail(AppError::database(std::string(ai::kAiStatePoisoned)));
    auto provider = TRY(ai::copy_provider(*shared));

    progress(app, "extracting", "AI is reading your statement...");
    LOG_INFO("Starting AI extraction for the selected statement");
    auto parsed = ai::cc_parser::parse_cc_statement(hosted, file_path, inputs.categories, inputs.groups, inputs.hints,
                                                    std::move(provider), today);
    if (!parsed) return failed(app, std::move(parsed).error());

    // The rows belong to the dataset the import started with: checked, and marked against it,
    // under one hold of the lock.
    std::vector<db::expense::DuplicateProbe> probes;
    // One probe for each transaction, in the same order, so an index the duplicate check answers
    // also points at the right transaction in the event.
    probes.reserve(parsed->transactions.size());
    for (const auto& t : parsed->transactions) probes.push_back({t.merchant, t.date, t.amount_cents});
    bool changed = false;
    auto duplicates = db::with_active(app, [&](db::ActiveDataset& a) -> Result<std::vector<std::size_t>> {
        if (!a.conn || a.id != inputs.dataset_id || a.conn->serial() != inputs.connection) {
            // The callback cannot end the import itself, so it leaves word in `changed`. The empty
            // list it returns would otherwise read as no duplicates, which is why `changed` is
            // tested before `duplicates`.
            changed = true;
            return std::vector<std::size_t>{};
        }
        return db::expense::find_duplicate_indices(*a.conn, probes);
    });
    if (changed) {
        LOG_WARN("Import stopped: the active profile changed during the AI read");
        return failed(app, AppError::ai_service(std::string(kDatasetChanged), true));
    }

    progress(app, "categorizing", fmt::format("Categorized {} transactions...", parsed->transactions.size()));
    records::ImportComplete complete;
    // A failed check does not stop the import: the rows still go out, with duplicate_indices left
    // empty, just as when nothing matched.
    if (!duplicates) {
        LOG_ERROR("Duplicate check failed (non-blocking): {}", duplicates.error().to_string());
    } else {
        complete.duplicate_indices.assign(duplicates->begin(), duplicates->end());
        if (!duplicates->empty()) LOG_INFO("{} potential duplicate(s) found", duplicates->size());
    }
    complete.transactions = std::move(parsed->transactions);
    complete.flagged_count = parsed->flagged_count;
    complete.auto_count = parsed->auto_count;
    complete.unreadable = std::move(parsed->unreadable);

    progress(app, "done", std::nullopt);
    emit(app, kCompleteEvent, complete);
    LOG_INFO("Import complete");
    return {};
}

}  // namespace tavio::services::statement_import
