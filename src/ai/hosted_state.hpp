// The hosted-service availability marker: after the hosted AI service answered 503 for an account,
// every hosted attempt for that account fails at once for the next 60 seconds. One slot, held in
// memory only (empty at every launch); a mark for another account replaces it.
//
// Sign-out, a refused forced session refresh and a session lookup that finds no usable session
// clear it.
#pragma once

#include <chrono>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace tavio::ai::hosted_state {

inline constexpr std::chrono::seconds kHoldFor{60};

class Marker {
public:
    using Now = std::function<std::chrono::steady_clock::time_point()>;
    explicit Marker(Now now = {}) : now_(std::move(now)) {}

    // True while `account` was marked less than 60 whole seconds ago. A mark that is older, or
    // for another account, is dropped by the check.
    bool is_unavailable(std::string_view account);
    void mark_unavailable(std::string_view account);
    void clear();

private:
    std::chrono::steady_clock::time_point now() const;
    Now now_;
    std::mutex mu_;
    std::optional<std::pair<std::string, std::chrono::steady_clock::time_point>> mark_;
};

// The process's marker.
Marker& marker();

bool is_unavailable(std::string_view account);
void mark_unavailable(std::string_view account);
void clear();

}  // namespace tavio::ai::hosted_state
