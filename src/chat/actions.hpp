// The actions the assistant proposes and the user confirms: create_expense,
// create_budget_category, batch_actions, update_balance, create_account, update_asset_value.
// Each checks its parameters, turns names into ids, calls the domain's writer and answers one
// English sentence for the chat. No audit row and no snapshot here: the confirming command writes
// one audit row for the whole action.
#pragma once

#include <array>
#include <cstddef>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "db/sqlite.hpp"
#include "base/error.hpp"

namespace tavio::chat {

inline constexpr std::array<std::string_view, 6> kActionTypes = {"create_expense", "create_budget_category",
                                                                 "batch_actions",  "update_balance",
                                                                 "create_account", "update_asset_value"};
inline constexpr std::size_t kMaxBatchActions = 200;

inline constexpr std::string_view kActionFailedNote =
    "That action did not complete and nothing was changed. Ask the user for the missing or unclear detail, then "
    "propose a corrected action \u2014 do not repeat the same card.";
inline constexpr std::string_view kActionCancelledNote =
    "The user cancelled that action and nothing was changed. Do not propose the same action again unless they ask "
    "for it.";

bool is_action_type(std::string_view type);

// Runs one action on the open connection (the caller holds the lock); each writer commits its
// own changes. A batch runs its items one after the other; a failed item changes nothing and
// does not stop the others.
Result<std::string> run_chat_action(db::Connection& conn, std::string_view action_type, const nlohmann::json& params);

}  // namespace tavio::chat
