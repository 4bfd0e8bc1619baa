/*
 * Manages the registered datasets and switches the application from one to another. A selection
 * checks the account for a cloud-linked dataset, then under the selection lock opens the database,
 * swaps it into the shared state, announces the switch and rebuilds the AI state. Deletion takes
 * the same lock, while the listing, creating and renaming handlers do not. Sign-in status is
 * looked up when needed, and the picker flag lives in memory only.
 */
#include "commands/datasets.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ai/config.hpp"
#include "ai/state.hpp"
#include "app.hpp"
#include "commands/auth.hpp"
#include "commands/registry.hpp"
#include "db/mod.hpp"
#include "log.hpp"

TAVIO_LOG_TARGET("tavio_lib::commands::datasets");

namespace tavio::commands::datasets {

namespace registry_ops = ::tavio::datasets;
using models::Dataset;
using models::DatasetKind;

std::atomic<bool> PICKER_PASSED{false};

void to_json(nlohmann::ordered_json& j, const DatasetSwitchedPayload& p) {
    j = nlohmann::ordered_json::object();
    j["dataset_id"] = p.dataset_id;
    // The kind is sent as its name, not as the enum's number.
    j["kind"] = std::string(models::kind_name(p.kind));
}

void to_json(nlohmann::ordered_json& j, const ActiveProfile& p) {
    j = nlohmann::ordered_json::object();
    j["dataset_id"] = p.dataset_id;
    j["kind"] = std::string(models::kind_name(p.kind));
    j["label"] = p.label;
    j["is_signed_in"] = p.is_signed_in;
}

void to_json(nlohmann::ordered_json& j, const PickerGateStatus& p) {
    j = nlohmann::ordered_json::object();
    j["needs_picker"] = p.needs_picker;
}

// A function-local static is built on first use, and safely so across threads. The mutex is not
// recursive: code already holding it must call select_dataset_now and refresh_ai_state itself, not
// select_and_refresh.
std::mutex& selection_lock() {
    static std::mutex mu;
    return mu;
}

Result<Dataset> find_registered(const std::vector<Dataset>& list, std::string_view id) {
    for (const Dataset& d : list)
        if (d.id == id) return d;
    return fail(AppError::validation(fmt::format("Unknown dataset: {}", id), "dataset_id"));
}

Result<void> swap_active(db::DbState& state, std::string id, db::Connection conn) {
    // On a poisoned lock the new connection and id are dropped here; the state stays as it was.
    auto guard = TRY(state.lock());
    // Id and connection change under one guard, so whoever takes the lock sees a matching pair.
    // The old connection is closed before the new one goes in.
    guard->id.reset();
    guard->conn.reset();  // closes the previous connection
    guard->id = std::move(id);
    guard->conn = std::move(conn);
    return {};
}

Result<void> select_dataset_now(App& app, std::string_view dataset_id) {
    auto state = db::state_of(app);
    if (!state) return fail(AppError::not_configured());
    {
        // The inner scope releases the state lock before the slow work below; swap_active takes it
        // again. If the dataset is already open, nothing is reopened and no event is sent.
        auto guard = TRY(state->lock());
        if (guard->id && *guard->id == dataset_id) return {};
    }
    // Every step that can fail comes before the swap, so an unknown id or a failed migration
    // leaves the previous dataset open.
    const auto registry = TRY(registry_ops::load_registry(app));
    const Dataset dataset = TRY(find_registered(registry, dataset_id));
    const auto root = TRY(registry_ops::global_root(app));
    const auto dir = TRY(registry_ops::dataset_dir_from_root(root, dataset.id));
    // Opened and migrated with no lock held: other commands keep the previous dataset meanwhile.
    db::Connection conn = TRY(db::init_db(dir));
    TRY_VOID(swap_active(*state, dataset.id, std::move(conn)));
    LOG_INFO("Active dataset is now {}", dataset.id);
    // Sent after the swap, so a listener that asks for the open dataset gets the new one.
    nlohmann::ordered_json payload = DatasetSwitchedPayload{dataset.id, dataset.kind};
    app.emit_text("dataset:switched", payload.dump());
    return {};
}

// Settings are read under the database lock, which is released before the client is built and the
// AI lock taken; the two are not held together here.
void refresh_ai_state(App& app, std::string_view dataset_id) {
    std::optional<ai::AiConfig> config;
    if (auto state = db::state_of(app)) {
        // A poisoned database lock counts as no open dataset: the AI state becomes empty.
        if (auto guard = state->lock(); guard && (*guard)->conn) config = ai::read_ai_config(*(*guard)->conn);
    }
    // Without settings an empty state still replaces the old one, so the previous dataset's client
    // does not linger.
    ai::AiState next = config ? ai::init_ai_client(dataset_id, *config) : ai::AiState{};
    if (auto shared = app.try_state<ai::SharedAiState>()) {
        std::lock_guard lock(shared->mu);
        shared->value = std::move(next);
    }
}

Result<void> select_and_refresh(App& app, std::string_view dataset_id) {
    std::lock_guard lock(selection_lock());
    // A failed selection returns here and leaves the AI state alone. Selecting the dataset that is
    // already open succeeds without a swap, yet still rebuilds the AI state from its current
    // settings.
    TRY_VOID(select_dataset_now(app, dataset_id));
    refresh_ai_state(app, dataset_id);
    return {};
}

// ---------------------------------------------------------------- commands

Result<std::vector<Dataset>> list_datasets(App& app) { return registry_ops::load_registry(app); }

Result<Dataset> create_dataset(App& app) {
    const auto root = TRY(registry_ops::global_root(app));
    return registry_ops::create_dataset_at(root);
}

Result<Dataset> rename_dataset(App& app, std::string dataset_id, std::string label) {
    const auto root = TRY(registry_ops::global_root(app));
    return registry_ops::rename_dataset_at(root, dataset_id, label);
}

Result<void> delete_dataset(App& app, std::string dataset_id) {
    // Held across the open-dataset check and the removal, so the dataset cannot be selected
    // between the two.
    std::lock_guard lock(selection_lock());
    std::optional<std::string> open_id;
    // NotConfigured means that no dataset is open, so the deletion goes on with an empty id. Other
    // errors stop it, since it would then be unknown whether the target is the open one.
    if (auto id = registry_ops::active_dataset_id(app)) open_id = std::move(*id);
    else if (id.error().kind != AppError::Kind::NotConfigured) return fail(std::move(id).error());
    const auto root = TRY(registry_ops::global_root(app));
    TRY_VOID(registry_ops::delete_dataset_at(root, dataset_id,
                                         open_id ? std::optional<std::string_view>(*open_id) : std::nullopt));
    LOG_INFO("Deleted profile {}", dataset_id);
    return {};
}

Result<void> select_dataset(App& app, std::string dataset_id) {
    // This lookup serves the account check and runs before the selection lock is taken;
    // select_dataset_now loads the registry again under it.
    const auto registry = TRY(registry_ops::load_registry(app));
    const Dataset dataset = TRY(find_registered(registry, dataset_id));
    if (dataset.kind == DatasetKind::CloudLinked) {
        // Any failure to learn the subject counts as not signed in; a local dataset never reads
        // the session.
        auto sub = auth::current_subject();
        // The order matters: both optionals are known to hold a value before they are compared. A
        // cloud-linked entry with no stored subject is refused too.
        if (!dataset.cognito_sub || !sub || *sub != *dataset.cognito_sub)
            return fail(AppError::auth(
                "This profile belongs to a different Tavio Cloud account. Sign in to that account to open it.", true));
    }
    return select_and_refresh(app, dataset_id);
}

// No open dataset is a normal answer here, sent as JSON null; other errors are passed on.
Result<nlohmann::ordered_json> get_active_dataset_id(App& app) {
    auto id = registry_ops::active_dataset_id(app);
    if (id) return nlohmann::ordered_json(*id);
    if (id.error().kind == AppError::Kind::NotConfigured) return nlohmann::ordered_json(nullptr);
    return fail(std::move(id).error());
}

Result<ActiveProfile> get_active_profile(App& app) {
    // Unlike get_active_dataset_id, this returns an error when no dataset is open.
    const std::string id = TRY(registry_ops::active_dataset_id(app));
    const auto registry = TRY(registry_ops::load_registry(app));
    const Dataset dataset = TRY(find_registered(registry, id));
    bool signed_in = false;
    if (dataset.kind == DatasetKind::CloudLinked && dataset.cognito_sub) {
        auto sub = auth::current_subject();
        // A failed session lookup reads as not signed in instead of failing the command; a local
        // dataset skips it and reports false.
        signed_in = sub && *sub == *dataset.cognito_sub;
    }
    return ActiveProfile{dataset.id, dataset.kind, dataset.label, signed_in};
}

Result<void> mark_picker_passed(App&) {
    PICKER_PASSED.store(true);
    return {};
}

// The answer is the flag inverted: true at launch, false once mark_picker_passed has run.
Result<PickerGateStatus> check_picker_gate(App&) { return PickerGateStatus{!PICKER_PASSED.load()}; }

}  // namespace tavio::commands::datasets

namespace tavio::commands {

// The two async commands are the ones that may read the session through auth::current_subject.
void register_dataset_commands(Registry& r) {
    using namespace datasets;
    r.sync("list_datasets", list_datasets);
    r.sync("create_dataset", create_dataset);
    r.sync("rename_dataset", rename_dataset, arg<std::string>("dataset_id"), arg<std::string>("label"));
    r.sync("delete_dataset", delete_dataset, arg<std::string>("dataset_id"));
    r.async("select_dataset", select_dataset, arg<std::string>("dataset_id"));
    r.sync("get_active_dataset_id", get_active_dataset_id);
    r.async("get_active_profile", get_active_profile);
    r.sync("mark_picker_passed", mark_picker_passed);
    r.sync("check_picker_gate", check_picker_gate);
}

}  // namespace tavio::commands
