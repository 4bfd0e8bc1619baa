// The signed-in account as the rest of the application sees it, and the state of a sign-in in
// progress.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>

#include "error.hpp"

namespace tavio::credentials {
class SessionCache;
}

namespace tavio::services::auth {

// The account's subject (the `sub` claim of the stored identity token). Not signed in, or the
// session expired: Auth "You need to be signed in to view your profile."; an unreadable token, an
// empty subject or one that fails is_valid_subject: Auth "Your saved session could not be read.
// Please sign in again."; a failure of the credential store: its error.
Result<std::string> current_subject(credentials::SessionCache& cache);

// Subjects name files and folders (profiles): only 1 to 128 ASCII letters, digits, '-' and '_'.
bool is_valid_subject(std::string_view sub);

// The `sub` claim of an identity token, read without verification (the session's expiry is
// judged from the stored session).
Result<std::string> subject_from_id_token(std::string_view id_token);

// The sign-in attempt waiting for its callback (filled in by the sign-in flow).
struct LoginAttempt;
struct PendingLogin {
    std::mutex mu;
    std::shared_ptr<LoginAttempt> attempt;  // none at registration
};

// The loopback sign-in listener (filled in by the sign-in flow); idle at registration.
struct ListenerState;
struct LoopbackListener {
    std::mutex mu;
    std::shared_ptr<ListenerState> state;
};

}  // namespace tavio::services::auth
