#include "services/selection.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "ai/config.hpp"
#include "ai/state.hpp"
#include "app.hpp"
#include "data_root/datasets.hpp"
#include "db/mod.hpp"
#include "base/log.hpp"
#include "base/text.hpp"

// Log lines keep the module name they have always had.
TAVIO_LOG_TARGET("tavio_lib::commands::datasets");

namespace tavio::services::selection {

namespace registry_ops = ::tavio::datasets;
using records::Dataset;

std::mutex& selection_lock() {
    static std::mutex mu;
    return mu;
}

Result<Dataset> find_registered(const std::vector<Dataset>& list, std::string_view id) {
    for (const Dataset& d : list)
        if (d.id == id) return d;
    return fail(AppError::validation(fmt::format("Unknown dataset: {}", text::echo(id)), "dataset_id"));
}

Result<void> swap_active(db::DbState& state, std::string id, db::Connection conn) {
    // On a poisoned lock the new connection and id are dropped here; the state stays as it was.
    auto guard = TRY(state.lock());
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
        auto guard = TRY(state->lock());
        if (guard->id && *guard->id == dataset_id) return {};
    }
    const auto registry = TRY(registry_ops::load_registry(app));
    const Dataset dataset = TRY(find_registered(registry, dataset_id));
    const auto root = TRY(registry_ops::global_root(app));
    const auto dir = TRY(registry_ops::dataset_dir_from_root(root, dataset.id));
    // Opened and migrated with no lock held: other commands keep the previous dataset meanwhile.
    db::Connection conn = TRY(db::init_db(dir));
    conn.set_clock(app.shared_clock());
    TRY_VOID(swap_active(*state, dataset.id, std::move(conn)));
    LOG_INFO("Active dataset is now {}", dataset.id);
    nlohmann::ordered_json payload = records::DatasetSwitchedPayload{dataset.id, dataset.kind};
    app.emit_text("dataset:switched", payload.dump());
    return {};
}

void refresh_ai_state(App& app, std::string_view dataset_id) {
    std::optional<ai::AiConfig> config;
    if (auto state = db::state_of(app)) {
        // A poisoned database lock counts as no open dataset: the AI state becomes empty.
        if (auto guard = state->lock(); guard && (*guard)->conn) config = ai::read_ai_config(*(*guard)->conn);
    }
    ai::AiState next = config ? ai::init_ai_client(app.credentials(), dataset_id, *config) : ai::AiState{};
    if (auto shared = app.try_state<ai::SharedAiState>()) {
        std::lock_guard lock(shared->mu);
        shared->value = std::move(next);
    }
}

Result<void> select_and_refresh(App& app, std::string_view dataset_id) {
    std::lock_guard lock(selection_lock());
    TRY_VOID(select_dataset_now(app, dataset_id));
    refresh_ai_state(app, dataset_id);
    return {};
}

}  // namespace tavio::services::selection
