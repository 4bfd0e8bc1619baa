/*
 * Resolves the signed-in account's subject through the session service, and holds the length and
 * character check for subjects.
 */
#include "services/auth.hpp"

#include <algorithm>

#include "services/session.hpp"

namespace tavio::services::auth {

bool is_valid_subject(std::string_view sub) {
    if (sub.empty() || sub.size() > 128) return false;
    // Explicit ASCII ranges, because std::isalnum would follow the C locale.
    return std::all_of(sub.begin(), sub.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '_';
    });
}

Result<std::string> current_subject(App& app) {
    const auto env = TRY(session::env(app));
    return session::current_subject(env);
}

}  // namespace tavio::services::auth
