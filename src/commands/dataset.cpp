// The dataset commands: list, create, rename, delete, select, the open dataset, the launch picker.
#include "commands/dataset.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app.hpp"
#include "commands/registry.hpp"
#include "data_root/datasets.hpp"
#include "base/log.hpp"
#include "services/auth.hpp"
#include "services/selection.hpp"
#include "secrets/session_store.hpp"

// Log lines keep the module name they have always had.
TAVIO_LOG_TARGET("tavio_lib::commands::datasets");

namespace tavio::commands {

namespace {

namespace registry_ops = ::tavio::datasets;
namespace selection = services::selection;
using records::Dataset;
using records::DatasetKind;

Result<std::vector<Dataset>> list_datasets(App& app) { return registry_ops::load_registry(app); }

Result<Dataset> create_dataset(App& app) {
    const auto root = TRY(registry_ops::global_root(app));
    return registry_ops::create_dataset_at(root, app.clock());
}

Result<Dataset> rename_dataset(App& app, std::string dataset_id, std::string label) {
    const auto root = TRY(registry_ops::global_root(app));
    return registry_ops::rename_dataset_at(root, dataset_id, label);
}

// On the worker pool: it waits for the selection lock, which a selection holds while it opens and
// migrates a database.
Result<void> delete_dataset(App& app, std::string dataset_id) {
    // Held across the open-dataset check and the removal, so the dataset cannot be selected
    // between the two.
    std::lock_guard lock(selection::selection_lock());
    std::optional<std::string> open_id;
    if (auto id = registry_ops::active_dataset_id(app)) open_id = std::move(*id);
    else if (id.error().kind != AppError::Kind::NotConfigured) return fail(std::move(id).error());
    const auto root = TRY(registry_ops::global_root(app));
    TRY_VOID(registry_ops::delete_dataset_at(root, dataset_id,
                                             open_id ? std::optional<std::string_view>(*open_id) : std::nullopt,
                                             app.credentials()));
    LOG_INFO("Deleted profile {}", dataset_id);
    return {};
}

Result<void> select_dataset(App& app, std::string dataset_id) {
    const auto registry = TRY(registry_ops::load_registry(app));
    const Dataset dataset = TRY(selection::find_registered(registry, dataset_id));
    if (dataset.kind == DatasetKind::CloudLinked) {
        // Any failure to learn the subject counts as not signed in; a local dataset never reads
        // the session.
        auto sub = services::auth::current_subject(app);
        if (!dataset.cognito_sub || !sub || *sub != *dataset.cognito_sub)
            return fail(AppError::auth(
                "This profile belongs to a different Tavio Cloud account. Sign in to that account to open it.", true));
    }
    return selection::select_and_refresh(app, dataset_id);
}

Result<nlohmann::ordered_json> get_active_dataset_id(App& app) {
    auto id = registry_ops::active_dataset_id(app);
    if (id) return nlohmann::ordered_json(*id);
    if (id.error().kind == AppError::Kind::NotConfigured) return nlohmann::ordered_json(nullptr);
    return fail(std::move(id).error());
}

Result<records::ActiveProfile> get_active_profile(App& app) {
    const std::string id = TRY(registry_ops::active_dataset_id(app));
    const auto registry = TRY(registry_ops::load_registry(app));
    const Dataset dataset = TRY(selection::find_registered(registry, id));
    bool signed_in = false;
    if (dataset.kind == DatasetKind::CloudLinked && dataset.cognito_sub) {
        auto sub = services::auth::current_subject(app);
        signed_in = sub && *sub == *dataset.cognito_sub;
    }
    return records::ActiveProfile{dataset.id, dataset.kind, dataset.label, signed_in};
}

Result<void> mark_picker_passed(App& app) {
    app.picker_passed().store(true);
    return {};
}

Result<records::PickerGateStatus> check_picker_gate(App& app) {
    return records::PickerGateStatus{!app.picker_passed().load()};
}

}  // namespace

void register_dataset_commands(Registry& r) {
    r.sync("list_datasets", list_datasets);
    r.sync("create_dataset", create_dataset);
    r.sync("rename_dataset", rename_dataset, arg<std::string>("dataset_id"), arg<std::string>("label"));
    r.async("delete_dataset", delete_dataset, arg<std::string>("dataset_id"));
    r.async("select_dataset", select_dataset, arg<std::string>("dataset_id"));
    r.sync("get_active_dataset_id", get_active_dataset_id);
    r.async("get_active_profile", get_active_profile);
    r.sync("mark_picker_passed", mark_picker_passed);
    r.sync("check_picker_gate", check_picker_gate);
}

}  // namespace tavio::commands
