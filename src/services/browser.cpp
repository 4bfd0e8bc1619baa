/*
 * Opens addresses outside the application. open_in_browser() either plays the browser itself on a
 * detached thread or goes through open_url(), which starts xdg-open or, when net::loopback_only()
 * holds, only records the address. The record is shared between threads and guarded by its own
 * mutex.
 */
#include "services/browser.hpp"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstring>
#include <deque>
#include <mutex>
#include <thread>

#include <fmt/format.h>

#include "base/log.hpp"
#include "base/text.hpp"
#include "net/http.hpp"

extern char** environ;

TAVIO_LOG_TARGET("tavio_lib::services::browser");

namespace tavio::services::browser {

namespace {

// The browser's part of a sign-in against a fake identity service: the sign-in page answers with
// a redirect, which leads to the loopback listener.
void follow(std::string url) {
    // At most three requests, so a redirect loop ends. Anything but a 3xx with a Location header
    // stops earlier: 302 / 100 is 3, 200 / 100 is 2.
    for (int hop = 0; hop < 3; ++hop) {
        net::Request req;
        req.url = url;
        req.total_timeout = std::chrono::seconds(10);
        auto answer = net::fetch(req);
        if (!answer) return;
        auto location = answer->head.header("Location");
        if (answer->head.status / 100 != 3 || !location) return;
        url = std::string(*location);
    }
}

// What a build with tests was asked to open.
struct Opened {
    static constexpr std::size_t kKept = 1000;
    std::mutex mu;
    std::deque<std::string> urls;
};

Opened& opened() {
    static Opened o;
    return o;
}

std::optional<std::string> spawn_default_handler(const std::string& url) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The helper gets an empty standard input instead of sharing the application's.
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    pid_t pid = 0;
    // Returns the error number itself rather than setting errno. The address is a single argv
    // entry, so characters such as "&" keep no shell meaning.
    int rc = posix_spawnp(&pid, "xdg-open", &actions, nullptr, const_cast<char* const*>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (rc != 0) return fmt::format("failed to open url {}: {}", text::echo(url), std::strerror(rc));
    // Reap the helper whenever it ends; its status tells nothing the user has not seen.
    std::thread([pid] {
        // Without a waitpid() the ended helper would stay a zombie while the application runs. The
        // thread is detached so the caller need not wait.
        log::run_catching(kTavioLogTarget, "Waiting for xdg-open", [pid] {
            int status = 0;
            while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
            }
        });
    }).detach();
    return std::nullopt;
}

}  // namespace

std::optional<std::string> open_url(const std::string& url) {
    if (!net::loopback_only()) return spawn_default_handler(url);
    auto& o = opened();
    std::lock_guard lock(o.mu);
    o.urls.push_back(url);
    // The 1001st address pushes out the oldest.
    if (o.urls.size() > Opened::kKept) o.urls.pop_front();
    return std::nullopt;
}

std::vector<std::string> opened_urls() {
    auto& o = opened();
    std::lock_guard lock(o.mu);
    return {o.urls.begin(), o.urls.end()};
}

std::optional<std::string> open_in_browser(const std::string& url) {
    if (net::test_address("TAVIO_TEST_BROWSER") == "follow") {
        // Copies the address, since the thread outlives this call.
        std::thread([url] { log::run_catching(kTavioLogTarget, "Following an opened address", [&] { follow(url); }); })
            .detach();
        return std::nullopt;
    }
    return open_url(url);
}

}  // namespace tavio::services::browser
