// The clock: "now" and "today" come from a Clock object handed down from the application
// (App::clock) or the database connection (Connection::clock), so tests can pin them.
#pragma once

#include <chrono>
#include <memory>
#include <mutex>

namespace tavio {

class Clock {
public:
    virtual ~Clock() = default;
    virtual std::chrono::system_clock::time_point now_utc() const = 0;
    // The calendar date on the user's local clock.
    virtual std::chrono::year_month_day today_local() const = 0;
};

// The operating system's clock (one shared, stateless instance).
std::shared_ptr<const Clock> system_clock();

class FixedClock final : public Clock {
public:
    FixedClock(std::chrono::system_clock::time_point now, std::chrono::year_month_day today) : now_(now), today_(today) {}
    std::chrono::system_clock::time_point now_utc() const override { return now_; }
    std::chrono::year_month_day today_local() const override { return today_; }

private:
    std::chrono::system_clock::time_point now_;
    std::chrono::year_month_day today_;
};

// A clock that forwards to another, replaceable while in use: the application's clock, shared
// with the connections it opens, so a test that pins the application's clock pins theirs too.
class SwitchableClock final : public Clock {
public:
    SwitchableClock() : inner_(system_clock()) {}
    // nullptr restores the system clock.
    void set(std::shared_ptr<const Clock> clock);
    std::chrono::system_clock::time_point now_utc() const override { return current()->now_utc(); }
    std::chrono::year_month_day today_local() const override { return current()->today_local(); }

private:
    std::shared_ptr<const Clock> current() const;
    mutable std::mutex mu_;
    std::shared_ptr<const Clock> inner_;
};

}  // namespace tavio
