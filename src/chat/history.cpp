/*
 * Folds the rows into turns in one pass, growing the last turn while its role repeats, and trims
 * the ends only afterwards.
 */
#include "chat/history.hpp"

namespace tavio::chat {

std::vector<ai::backend::AiTurn> history_turns(std::span<const records::ChatMessage> rows) {
    using ai::backend::Role;
    std::vector<ai::backend::AiTurn> turns;
    for (const auto& row : rows) {
        Role role;
        if (row.role == "user") role = Role::User;
        else if (row.role == "assistant") role = Role::Assistant;
        else continue;
        if (!turns.empty() && turns.back().role == role) {
            turns.back().text += "\n\n";
            turns.back().text += row.content;
        } else {
            turns.push_back({role, row.content});
        }
    }
    // Merging has left no two neighbours of one role, so removing one turn at each end is enough.
    if (!turns.empty() && turns.front().role == Role::Assistant) turns.erase(turns.begin());
    if (!turns.empty() && turns.back().role == Role::Assistant) turns.pop_back();
    return turns;
}

}  // namespace tavio::chat
