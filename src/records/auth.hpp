// The records of the cloud sign-in: the session state the interface receives and the intent of a
// sign-in (argument of start_login, payload of `auth:callback-received`).
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace tavio::records {

// {"status":"LoggedOut"}, {"status":"LoggedIn","email":...,"name":... or null} or
// {"status":"SessionExpired"}.
struct AuthState {
    enum class Status { LoggedOut, LoggedIn, SessionExpired };
    Status status = Status::LoggedOut;
    std::string email;                // LoggedIn only
    std::optional<std::string> name;  // LoggedIn only

    bool operator==(const AuthState&) const = default;
};

void to_json(nlohmann::ordered_json& j, const AuthState& s);

}  // namespace tavio::records
