/*
 * Writes the sign-in state as a JSON object tagged by status. Only LoggedIn adds email and name.
 */
#include "records/auth.hpp"
#include "records/or_null.hpp"

#include <nlohmann/json.hpp>

namespace tavio::records {

void to_json(nlohmann::ordered_json& j, const AuthState& s) {
    j = nlohmann::ordered_json::object();
    // There is no default branch: a new Status needs its own case, or the object goes out empty.
    switch (s.status) {
        case AuthState::Status::LoggedOut: j["status"] = "LoggedOut"; break;
        case AuthState::Status::LoggedIn:
            j["status"] = "LoggedIn";
            j["email"] = s.email;
            j["name"] = or_null(s.name);
            break;
        case AuthState::Status::SessionExpired: j["status"] = "SessionExpired"; break;
    }
}

}  // namespace tavio::records
