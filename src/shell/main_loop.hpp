// A minimal event loop for the browser shell: tasks posted from any thread run on the thread
// that calls run(), one at a time, in the order they were posted.
#pragma once

#include <condition_variable>
#include <deque>
#include <exception>
#include <functional>
#include <mutex>
#include <string>

#include "base/log.hpp"

namespace tavio::shell {

class MainLoop {
public:
    void post(std::function<void()> task) {
        {
            std::lock_guard lock(mu_);
            if (quit_) return;
            tasks_.push_back(std::move(task));
        }
        cv_.notify_one();
    }
    void run() {
        for (;;) {
            std::function<void()> task;
            {
                std::unique_lock lock(mu_);
                cv_.wait(lock, [&] { return quit_ || !tasks_.empty(); });
                if (quit_) return;
                task = std::move(tasks_.front());
                tasks_.pop_front();
            }
            // Commands answer their calls inside their own boundary; an exception of any other
            // task is logged here and the loop goes on.
            try {
                task();
            } catch (const std::exception& e) {
                report(e.what());
            } catch (...) {
                report("an exception of an unknown type");
            }
        }
    }
    void quit() {
        {
            std::lock_guard lock(mu_);
            quit_ = true;
            tasks_.clear();
        }
        cv_.notify_all();
    }

private:
    static void report(const char* what) noexcept {
        try {
            log::write(log::Level::Error, "tavio_lib::shell::browser",
                       std::string("A task of the main loop ended by an unexpected exception: ") + what);
        } catch (...) {
        }
    }

    std::mutex mu_;
    std::condition_variable cv_;
    std::deque<std::function<void()>> tasks_;
    bool quit_ = false;
};

}  // namespace tavio::shell
