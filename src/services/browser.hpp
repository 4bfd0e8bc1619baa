// Opening a sign-in address in the user's browser.
#pragma once

#include <optional>
#include <string>

namespace tavio::services::browser {

// Opens `url` with the system's default handler: xdg-open with the address as its one argument,
// never through a shell. nullopt on success, else why not (the text may hold the address: never
// log it).
//
// A build with tests given TAVIO_TEST_BROWSER=follow acts as the browser instead: it asks the
// (fake, 127.0.0.1) sign-in page and follows its redirect to the loopback listener, on a thread of
// its own, as a user who signs in at once would.
std::optional<std::string> open_in_browser(const std::string& url);

}  // namespace tavio::services::browser
