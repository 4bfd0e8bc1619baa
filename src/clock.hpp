// One injectable clock so tests can pin "now" and "today".
#pragma once

#include <chrono>
#include <memory>

namespace tavio {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point now_utc() const = 0;
    // The calendar date on the user's local clock.
    virtual std::chrono::year_month_day today_local() const = 0;
};

// The process clock: the system's, unless a test installed another.
const Clock& clock();
void set_clock(std::shared_ptr<const Clock> clock);  // nullptr restores the system clock

class FixedClock final : public Clock {
public:
    FixedClock(std::chrono::system_clock::time_point now, std::chrono::year_month_day today) : now_(now), today_(today) {}
    std::chrono::system_clock::time_point now_utc() const override { return now_; }
    std::chrono::year_month_day today_local() const override { return today_; }

private:
    std::chrono::system_clock::time_point now_;
    std::chrono::year_month_day today_;
};

}  // namespace tavio
