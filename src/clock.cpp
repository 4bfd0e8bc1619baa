/*
 * Holds the process clock in one shared slot that clock() reads and set_clock() replaces, both
 * through atomic shared_ptr operations.
 */
#include "clock.hpp"

#include <atomic>
#include <ctime>

namespace tavio {
namespace {

class SystemClock final : public Clock {
public:
    std::chrono::system_clock::time_point now_utc() const override { return std::chrono::system_clock::now(); }
    std::chrono::year_month_day today_local() const override {
        std::time_t t = std::time(nullptr);
        std::tm tm{};
        // Fills the caller's own tm, so threads asking at once do not overwrite each other's
        // result.
        localtime_r(&t, &tm);
        // tm counts years from 1900 and months from 0: tm_year 125 with tm_mon 0 is January 2025.
        return std::chrono::year_month_day{std::chrono::year{tm.tm_year + 1900},
                                           std::chrono::month{static_cast<unsigned>(tm.tm_mon + 1)},
                                           std::chrono::day{static_cast<unsigned>(tm.tm_mday)}};
    }
};

std::shared_ptr<const Clock>& slot() {
    static std::shared_ptr<const Clock> current = std::make_shared<SystemClock>();
    return current;
}

}  // namespace

const Clock& clock() { return *std::atomic_load(&slot()); }

void set_clock(std::shared_ptr<const Clock> c) {
    std::atomic_store(&slot(), c ? std::move(c) : std::shared_ptr<const Clock>(std::make_shared<SystemClock>()));
}

}  // namespace tavio
