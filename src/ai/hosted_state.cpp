#include "ai/hosted_state.hpp"

namespace tavio::ai::hosted_state {

std::chrono::steady_clock::time_point Marker::now() const {
    return now_ ? now_() : std::chrono::steady_clock::now();
}

bool Marker::is_unavailable(std::string_view account) {
    const auto t = now();  // read before the lock: a mark set meanwhile counts as zero seconds old
    std::lock_guard lock(mu_);
    if (!mark_) return false;
    if (mark_->first != account) {
        mark_.reset();
        return false;
    }
    const auto elapsed = std::chrono::duration_cast<std::chrono::seconds>(t - mark_->second);
    if (elapsed < kHoldFor) return true;  // negative (marked after `t`) counts as zero
    mark_.reset();
    return false;
}

void Marker::mark_unavailable(std::string_view account) {
    std::lock_guard lock(mu_);
    mark_.emplace(std::string(account), now());
}

void Marker::clear() {
    std::lock_guard lock(mu_);
    mark_.reset();
}

Marker& marker() {
    static Marker m;
    return m;
}

bool is_unavailable(std::string_view account) { return marker().is_unavailable(account); }
void mark_unavailable(std::string_view account) { marker().mark_unavailable(account); }
void clear() { marker().clear(); }

}  // namespace tavio::ai::hosted_state
