// The application handle: data root, managed state, events, dialogs and the two executors.
#pragma once

#include <any>
#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <typeindex>
#include <unordered_map>

#include <nlohmann/json_fwd.hpp>

namespace tavio {

namespace shell {
class Dialogs;
}
namespace files {
struct Ops;
}
namespace credentials {
class SessionCache;
class CredentialStore;
}
class Clock;
class SwitchableClock;

class App {
public:
    struct Hooks {
        // Broadcasts an event to every window; the payload is JSON text.
        std::function<void(std::string_view event, std::string payload_json)> emit;
        // Runs a task on the main thread (the shell's event loop).
        std::function<void(std::function<void()>)> post_main;
        std::shared_ptr<shell::Dialogs> dialogs;
    };

    explicit App(Hooks hooks, unsigned worker_threads = 0);
    ~App();
    App(const App&) = delete;
    App& operator=(const App&) = delete;

    const std::filesystem::path& data_root() const { return data_root_; }
    void set_data_root(std::filesystem::path root) { data_root_ = std::move(root); }

    // Serialises the payload and broadcasts it; failures are ignored.
    void emit(std::string_view event, const nlohmann::json& payload) const;
    void emit_text(std::string_view event, std::string payload_json) const;

    // Runs `task` on the worker pool (asynchronous commands, start-up tasks).
    void spawn(std::function<void()> task);
    void post_main(std::function<void()> task) const;
    shell::Dialogs& dialogs() const { return *hooks_.dialogs; }
    bool has_dialogs() const { return hooks_.dialogs != nullptr; }

    // Managed state, registered during setup and looked up by type.
    template <class T>
    void manage(std::shared_ptr<T> state) {
        std::lock_guard lock(states_mu_);
        states_[std::type_index(typeid(T))] = std::static_pointer_cast<void>(std::move(state));
    }
    template <class T>
    std::shared_ptr<T> try_state() const {
        std::lock_guard lock(states_mu_);
        auto it = states_.find(std::type_index(typeid(T)));
        if (it == states_.end()) return nullptr;
        return std::static_pointer_cast<T>(it->second);
    }

    // Waits for every spawned task to finish (tests and shutdown).
    void join_workers();

    // ---- process-wide state, one of each per application (a test's App starts clean)

    // The file seam: the operating system's operations unless replaced (tests, before the calls
    // that should see the replacement).
    const files::Ops& files() const { return *files_; }
    void set_files(files::Ops ops);
    // Whether the profile picker was passed in this run: false at each launch, set by
    // mark_picker_passed.
    std::atomic<bool>& picker_passed() { return picker_passed_; }
    // The stored cloud session, read from the credential store once.
    credentials::SessionCache& session_cache() const { return *session_cache_; }
    // "Now" and "today": the system clock unless replaced (tests pin it). The connections this
    // application opens share it, so a replacement reaches them too.
    const Clock& clock() const;
    std::shared_ptr<const Clock> shared_clock() const;
    void set_clock(std::shared_ptr<const Clock> clock);  // nullptr restores the system clock
    // The credential store: the Secret Service in the product, selected at start-up; nullptr
    // until then (every entry then fails as unavailable).
    std::shared_ptr<credentials::CredentialStore> credentials() const;
    void set_credentials(std::shared_ptr<credentials::CredentialStore> store);

private:
    struct Pool;
    Hooks hooks_;
    std::filesystem::path data_root_;
    std::unique_ptr<Pool> pool_;
    mutable std::mutex states_mu_;
    std::unordered_map<std::type_index, std::shared_ptr<void>> states_;
    std::shared_ptr<const files::Ops> files_;
    std::atomic<bool> picker_passed_{false};
    std::unique_ptr<credentials::SessionCache> session_cache_;
    std::shared_ptr<SwitchableClock> clock_;
    mutable std::mutex credentials_mu_;
    std::shared_ptr<credentials::CredentialStore> credentials_;
};

}  // namespace tavio
