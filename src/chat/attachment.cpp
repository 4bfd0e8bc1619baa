/*
 * Checks the attachment's kind, then looks the path up among the picked files and returns the path
 * that lookup gives, not the caller's own.
 */
#include "chat/attachment.hpp"

#include "ai/attachment.hpp"
#include "services/picked_files.hpp"

namespace tavio::chat {

Result<std::filesystem::path> picked_attachment(const App& app, const std::filesystem::path& path) {
    TRY_VOID(ai::attachment::kind_for_path(path));
    auto picked = services::picked_files::picked(app, path);
    if (!picked) return fail(ai::attachment::rejected(ai::attachment::kUnreadable, "That file could not be read."));
    return *picked;
}

}  // namespace tavio::chat
