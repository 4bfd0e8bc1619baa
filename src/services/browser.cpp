#include "services/browser.hpp"

#include <thread>

#include "net/http.hpp"
#include "shell/addons.hpp"

namespace tavio::services::browser {

namespace {

// The browser's part of a sign-in against a fake identity service: the sign-in page answers with
// a redirect, which leads to the loopback listener.
void follow(std::string url) {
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

}  // namespace

std::optional<std::string> open_in_browser(const std::string& url) {
    if (net::test_address("TAVIO_TEST_BROWSER") == "follow") {
        std::thread(follow, url).detach();
        return std::nullopt;
    }
    return shell::open_with_default_handler(url);
}

}  // namespace tavio::services::browser
