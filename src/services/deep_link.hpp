// The entry of every address that comes back from the browser (the URL scheme and the loopback
// listener).
#pragma once

#include <string_view>

namespace tavio {
class App;
}

namespace tavio::services::deep_link {

// Logs an address delivered by the URL scheme or the loopback listener (never its query or fragment) and
// keeps only the sign-in callback, whose completion it starts on the worker pool without waiting.
// `source`: "loopback", "on_open_url", "cold_start", "command".
void dispatch_deep_link_url(App& app, std::string_view url, std::string_view source);

}  // namespace tavio::services::deep_link
