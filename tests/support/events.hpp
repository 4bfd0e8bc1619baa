// What an application handle emitted, in order, for tests: the handle's emit hook records into it
// from any thread.
//
//     test::EventLog events_;
//     App app_{App::Hooks{.emit = events_.hook(), .post_main = {}, .dialogs = {}}, 1};
//     ...
//     EXPECT_EQ(events_.lines(), (std::vector<std::string>{"recurring:applied 2"}));
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavio::test {

class EventLog {
public:
    using Event = std::pair<std::string, std::string>;

    // The emit hook for App::Hooks; the log must outlive the handle.
    std::function<void(std::string_view, std::string)> hook() {
        return [this](std::string_view name, std::string payload) {
            {
                std::lock_guard lock(mu_);
                events_.emplace_back(name, std::move(payload));
            }
            cv_.notify_all();
        };
    }

    // Every event so far as "name payload".
    std::vector<std::string> lines() const {
        std::lock_guard lock(mu_);
        std::vector<std::string> out;
        out.reserve(events_.size());
        for (const auto& [name, payload] : events_) out.push_back(name + " " + payload);
        return out;
    }

    // Every event so far; the log starts again empty.
    std::vector<Event> take() {
        std::lock_guard lock(mu_);
        return std::exchange(events_, {});
    }

    void clear() { take(); }

    // The payload of the first event of that name, waiting up to `limit` for it (nullopt: none came).
    std::optional<std::string> wait_for(const std::string& name,
                                        std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        std::unique_lock lock(mu_);
        std::optional<std::string> found;
        cv_.wait_for(lock, limit, [&] {
            for (const auto& [e, p] : events_)
                if (e == name) {
                    found = p;
                    return true;
                }
            return false;
        });
        return found;
    }

private:
    mutable std::mutex mu_;
    std::condition_variable cv_;
    std::vector<Event> events_;
};

}  // namespace tavio::test
