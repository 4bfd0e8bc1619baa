/*
 * Turns a completed sign-in into an open cloud dataset. resolve_intent() reads the identity from
 * the ID token, then finds or creates the account's dataset, or migrates the local one into it,
 * and activates the result. A migration works only while its source is still the open dataset.
 */
#include "services/cloud_link.hpp"

#include "app.hpp"
#include "data_root/datasets.hpp"
#include "db/mod.hpp"
#include "base/log.hpp"
#include "services/identity.hpp"
#include "services/selection.hpp"

TAVIO_LOG_TARGET("tavio_lib::commands::cloud_link");

namespace tavio::services::cloud_link {

namespace {

AppError no_longer_open() {
    return AppError::validation("The profile you started migrating is no longer open. Please try again.",
                                "source_dataset_id");
}

Result<void> activate(App& app, const records::Dataset& dataset) {
    TRY_VOID(selection::select_and_refresh(app, dataset.id));
    // Set only after the selection succeeded; a failure returns before it.
    app.picker_passed().store(true);
    LOG_INFO("Cloud sign-in landed on dataset {}", dataset.id);
    return {};
}

}  // namespace

Result<std::filesystem::path> checkpoint_active_source(App& app, const std::filesystem::path& root,
                                                       std::string_view source_dataset_id) {
    auto state = app.try_state<db::DbState>();
    if (!state) return fail(no_longer_open());
    TRY_VOID(db::with_active(*state, [&](db::ActiveDataset& a) -> Result<void> {
        // No open dataset and a different one get the same answer; the right one without a
        // connection is reported as not configured.
        if (!a.id || *a.id != source_dataset_id) return fail(no_longer_open());
        if (!a.conn) return fail(AppError::not_configured());
        return db::checkpoint(*a.conn);
    }));
    return datasets::dataset_db_path(root, source_dataset_id);
}

Result<void> resolve_intent(App& app, const auth::LoginIntent& intent, std::string_view id_token) {
    const auto who = TRY(identity::cloud_identity(id_token));
    // The subject names the account's profiles and files.
    if (!auth::is_valid_subject(who.sub)) return fail(identity::unreadable_session());
    const auto root = TRY(datasets::global_root(app));
    records::Dataset dataset;
    if (intent.kind == auth::LoginIntent::Kind::Login) {
        dataset = TRY(datasets::find_or_create_cloud_dataset_at(root, who.sub, who.email, app.clock()));
    } else {
        // The copy callback below takes this string by value but `app` and `root` by reference, so
        // it must not be kept beyond this call.
        const std::string source = intent.source_dataset_id;
        auto copy_open = datasets::copy_open_dataset(app.try_state<db::DbState>(), source);
        // The checkpoint and the copy each check, under the database lock, that the source is
        // still the open dataset; the copy itself is SQLite's online backup of the open connection.
        datasets::SourceCopy copy = [&app, &root, source, copy_open](const std::filesystem::path& dest) -> Result<void> {
            // Only success matters here, so the returned path is dropped; a failed checkpoint
            // stops the migration before anything is copied to `dest`.
            TRY(checkpoint_active_source(app, root, source));
            return copy_open(dest);
        };
        dataset = TRY(
            datasets::migrate_to_cloud_dataset_at(root, source, who.sub, who.email, copy, app.clock(), app.credentials()));
    }
    // Reached only once a dataset is at hand, so a failed lookup or migration returns without
    // selecting anything here.
    return activate(app, dataset);
}

}  // namespace tavio::services::cloud_link
