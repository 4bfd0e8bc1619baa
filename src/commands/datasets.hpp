// The dataset commands (list, create, rename, delete, select, the open dataset, the launch
// picker) and the one path by which a dataset becomes the open one.
//
// Selections are serialised by selection_lock(): opening, swapping in and rebuilding the AI state
// of one selection complete before the next starts, and a deletion checks the open dataset and
// removes its target under the same lock, so it never races a selection of that dataset.
// Lock order: the selection lock, the registry lock, the database state, the AI state.
#pragma once

#include <atomic>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json_fwd.hpp>

#include "../datasets.hpp"  // the registry (this folder has its own datasets.hpp)
#include "db/sqlite.hpp"
#include "error.hpp"

namespace tavio {
class App;
}

namespace tavio::commands {
class Registry;
}

namespace tavio::commands::datasets {

// The payload of `dataset:switched`.
struct DatasetSwitchedPayload {
    std::string dataset_id;
    models::DatasetKind kind;
};
void to_json(nlohmann::ordered_json& j, const DatasetSwitchedPayload& p);

struct ActiveProfile {
    std::string dataset_id;
    models::DatasetKind kind;
    std::string label;
    bool is_signed_in = false;
};
void to_json(nlohmann::ordered_json& j, const ActiveProfile& p);

struct PickerGateStatus {
    bool needs_picker = true;
};
void to_json(nlohmann::ordered_json& j, const PickerGateStatus& p);

// False at each launch; set by mark_picker_passed and the cloud link, cleared at sign-out.
extern std::atomic<bool> PICKER_PASSED;

std::mutex& selection_lock();

// The first entry whose id equals `id` byte for byte, or "Unknown dataset: {}".
Result<models::Dataset> find_registered(const std::vector<models::Dataset>& list, std::string_view id);

// Puts the id and the connection into the database state, closing the previous connection.
Result<void> swap_active(db::DbState& state, std::string id, db::Connection conn);

// Makes the registered dataset the open one (no-op when it already is): opens and migrates its
// database with no lock held, swaps it in and emits `dataset:switched`. The caller holds
// selection_lock(). Does not touch the AI state.
Result<void> select_dataset_now(App& app, std::string_view dataset_id);

// Rebuilds the AI state from the open dataset's settings and `dataset_id`'s credentials. Never
// fails. The caller holds selection_lock().
void refresh_ai_state(App& app, std::string_view dataset_id);

// select_dataset_now then refresh_ai_state, under selection_lock() (for the cloud link).
Result<void> select_and_refresh(App& app, std::string_view dataset_id);

// The commands.
Result<std::vector<models::Dataset>> list_datasets(App& app);
Result<models::Dataset> create_dataset(App& app);
Result<models::Dataset> rename_dataset(App& app, std::string dataset_id, std::string label);
Result<void> delete_dataset(App& app, std::string dataset_id);
Result<void> select_dataset(App& app, std::string dataset_id);
Result<nlohmann::ordered_json> get_active_dataset_id(App& app);
Result<ActiveProfile> get_active_profile(App& app);
Result<void> mark_picker_passed(App& app);
Result<PickerGateStatus> check_picker_gate(App& app);

}  // namespace tavio::commands::datasets

namespace tavio::commands {
void register_dataset_commands(Registry& r);
}
