/*
 * Answers a file dialog with the next unused entry of a JSON list on disk, holding one
 * process-wide lock while it reads the list and moves the position.
 */
#include "shell/dialogs.hpp"

#include <fstream>
#include <mutex>
#include <sstream>

#include <nlohmann/json.hpp>

#include "base/strict_json.hpp"

namespace tavio::shell {

namespace {
std::mutex g_queue_mu;
}

std::optional<std::filesystem::path> QueuedDialogs::next() {
    std::lock_guard lock(g_queue_mu);
    if (!file_) return std::nullopt;
    // Re-read each time so a test can rewrite the file between dialogs.
    std::ifstream in(*file_);
    if (!in) return std::nullopt;
    std::stringstream ss;
    ss << in.rdbuf();
    auto list = strict_json::parse_lenient(ss.str());
    if (!list.is_array() || consumed_ >= list.size()) return std::nullopt;
    // The position moves before the type check, so a null entry is used up as one cancel and the
    // next call continues after it.
    const auto& answer = list[consumed_++];
    if (!answer.is_string()) return std::nullopt;
    return std::filesystem::path(answer.get<std::string>());
}

}  // namespace tavio::shell
