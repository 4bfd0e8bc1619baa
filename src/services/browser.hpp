// Opening addresses in the user's programs: the link opener and the sign-in page.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace tavio::services::browser {

// Hands `url` to the desktop's default handler without waiting for it: xdg-open with the address as
// its one argument, never through a shell. nullopt on success, else why not. Callers check the
// opener's allow-list first.
//
// A build with tests runs nothing: it records the address (opened_urls), so no test ever starts a
// program on the machine that runs it.
std::optional<std::string> open_url(const std::string& url);

// A build with tests: every address open_url was given, in order (the last 1,000). Empty in a
// release build.
std::vector<std::string> opened_urls();

// Opens a sign-in address in the user's browser (open_url). nullopt on success, else why not (the
// text may hold the address: never log it).
//
// A build with tests given TAVIO_TEST_BROWSER=follow acts as the browser instead: it asks the
// (fake, 127.0.0.1) sign-in page and follows its redirect to the loopback listener, on a thread of
// its own, as a user who signs in at once would.
std::optional<std::string> open_in_browser(const std::string& url);

}  // namespace tavio::services::browser
