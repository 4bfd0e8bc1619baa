#include "records/auth.hpp"

#include <nlohmann/json.hpp>

namespace tavio::records {

void to_json(nlohmann::ordered_json& j, const AuthState& s) {
    j = nlohmann::ordered_json::object();
    switch (s.status) {
        case AuthState::Status::LoggedOut: j["status"] = "LoggedOut"; break;
        case AuthState::Status::LoggedIn:
            j["status"] = "LoggedIn";
            j["email"] = s.email;
            j["name"] = s.name ? nlohmann::ordered_json(*s.name) : nlohmann::ordered_json(nullptr);
            break;
        case AuthState::Status::SessionExpired: j["status"] = "SessionExpired"; break;
    }
}

}  // namespace tavio::records
