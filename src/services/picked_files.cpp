/*
 * Keeps the set of picked paths on the App and answers whether a given path is in it. Writing and
 * asking both resolve the path first and only then take the set's own lock, so slow file system
 * work holds up no other caller. Asking never creates the set.
 */
#include "services/picked_files.hpp"

#include <memory>
#include <mutex>
#include <set>

#include "app.hpp"

namespace tavio::services::picked_files {

namespace {

struct PickedFiles {
    std::mutex mu;
    std::set<std::filesystem::path> paths;
};

// The managed state is made on first use; this lock keeps two first uses from making two.
std::mutex& creation_lock() {
    static std::mutex mu;
    return mu;
}

std::shared_ptr<PickedFiles> state_of(App& app) {
    std::lock_guard lock(creation_lock());
    auto s = app.try_state<PickedFiles>();
    if (!s) {
        s = std::make_shared<PickedFiles>();
        app.manage(s);
    }
    return s;
}

std::optional<std::filesystem::path> resolved(const std::filesystem::path& p) {
    std::error_code ec;
    auto c = std::filesystem::canonical(p, ec);
    if (ec) return std::nullopt;
    return c;
}

}  // namespace

void remember(App& app, const std::filesystem::path& picked) {
    if (picked.empty()) return;
    auto s = state_of(app);
    // canonical needs an existing file; otherwise the path is only tidied as text.
    const auto c = resolved(picked);
    std::lock_guard lock(s->mu);
    s->paths.insert(c ? *c : picked.lexically_normal());
}

std::optional<std::filesystem::path> picked(const App& app, const std::filesystem::path& path) {
    std::shared_ptr<PickedFiles> s;
    {
        std::lock_guard lock(creation_lock());
        s = app.try_state<PickedFiles>();
    }
    // A relative path is refused because it would resolve against the process's current directory.
    if (!s || path.empty() || !path.is_absolute()) return std::nullopt;
    const auto c = resolved(path);
    if (!c) return std::nullopt;
    std::lock_guard lock(s->mu);
    if (!s->paths.contains(*c)) return std::nullopt;
    return c;
}

}  // namespace tavio::services::picked_files
