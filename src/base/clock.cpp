/*
 * Supplies the system time and lets a running application swap its clock: SwitchableClock guards a
 * pointer with a mutex, and a time query copies that pointer before asking the clock behind it.
 */
#include "base/clock.hpp"

#include <ctime>

namespace tavio {
namespace {

class SystemClock final : public Clock {
public:
    std::chrono::system_clock::time_point now_utc() const override { return std::chrono::system_clock::now(); }
    std::chrono::year_month_day today_local() const override {
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        localtime_r(&t, &tm);
        // tm counts years from 1900 and months from 0: March 2025 arrives as 125 and 2.
        return std::chrono::year_month_day{std::chrono::year{tm.tm_year + 1900},
                                           std::chrono::month{static_cast<unsigned>(tm.tm_mon + 1)},
                                           std::chrono::day{static_cast<unsigned>(tm.tm_mday)}};
    }
};

}  // namespace

std::shared_ptr<const Clock> system_clock() {
    static const std::shared_ptr<const Clock> instance = std::make_shared<SystemClock>();
    return instance;
}

void SwitchableClock::set(std::shared_ptr<const Clock> clock) {
    std::lock_guard lock(mu_);
    inner_ = clock ? std::move(clock) : system_clock();
}

std::shared_ptr<const Clock> SwitchableClock::current() const {
    // The copy keeps the clock alive for the call made after the lock is released, even if set
    // replaces it meanwhile.
    std::lock_guard lock(mu_);
    return inner_;
}

}  // namespace tavio
