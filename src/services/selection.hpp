// The one path by which a dataset becomes the open one, used by the dataset commands, the start-up
// and the cloud link; and the launch picker's flag.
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

#include "db/mod.hpp"
#include "base/error.hpp"
#include "records/dataset.hpp"

namespace tavio {
class App;
}

namespace tavio::services::selection {

std::mutex& selection_lock();

// The first entry whose id equals `id` byte for byte, or "Unknown dataset: {}".
Result<records::Dataset> find_registered(const std::vector<records::Dataset>& list, std::string_view id);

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

}  // namespace tavio::services::selection
