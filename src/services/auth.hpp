// The signed-in account as the rest of the application sees it, and the state of a sign-in in
// progress.
#pragma once

#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.hpp"

namespace tavio {
class App;
}

namespace tavio::services::auth {

// The account's subject, through the session service (a near-expired session is refreshed). Not
// signed in, or the session expired: Auth "You need to be signed in to view your profile."; an
// unreadable token or an unusable subject: Auth "Your saved session could not be read. Please
// sign in again."; a failure of the credential store: its error. May wait on the network.
Result<std::string> current_subject(App& app);

// Subjects name files and folders (profiles): only 1 to 128 ASCII letters, digits, '-' and '_'.
bool is_valid_subject(std::string_view sub);

// What a sign-in is for: opening the account's cloud profile, or moving a local profile into it.
struct LoginIntent {
    enum class Kind { Login, Migrate };
    Kind kind = Kind::Login;
    std::string source_dataset_id;  // Migrate only

    bool operator==(const LoginIntent&) const = default;
};

// The sign-in attempt waiting for its callback: PKCE verifier and challenge, the anti-forgery
// state (43 base64url characters each) and the intent.
struct PendingAttempt {
    std::string verifier;
    std::string challenge;
    std::string state;
    LoginIntent intent;
};

// At most one attempt in the process; a new one replaces the old.
struct PendingLogin {
    std::mutex mu;
    std::optional<PendingAttempt> attempt;  // none at registration
};

// The loopback sign-in listener on 127.0.0.1:52847 (services/auth_listener.hpp); idle at
// registration.
struct ListenerState;
struct LoopbackListener {
    LoopbackListener();
    ~LoopbackListener();  // ends a waiting listener and closes the port
    std::mutex mu;
    std::unique_ptr<ListenerState> state;
    // How long one attempt waits for the browser.
    std::chrono::milliseconds wait_limit{std::chrono::seconds(300)};
};

// The browser opener: opens an address with the system's default handler (xdg-open, the address as
// one argument, never through a shell). Tests register their own to act as the browser.
struct Opener {
    // nullopt on success, else why not (never logged: it may carry the address).
    std::function<std::optional<std::string>(const std::string& url)> open;
};

}  // namespace tavio::services::auth
