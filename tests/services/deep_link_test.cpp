// The logging and filtering of delivered addresses.
#include "services/deep_link.hpp"

#include <gtest/gtest.h>

#include "app.hpp"
#include "support/log_capture.hpp"

using namespace tavio;
using tavio::services::deep_link::dispatch_deep_link_url;

// Feeds addresses into the deep link dispatcher and compares the log lines it leaves. An address
// is first logged with its source, its query cut off and three flags telling which parameters were
// present; one that is not the auth callback then gets a second line saying it was ignored. The
// captured log is the sole evidence here, so the workers are joined before it is read.
TEST(DeepLinks, AddressesAreLoggedWithoutTheirQueryAndOnlyTheCallbackIsKept) {
    test::LogCapture logs;
    App app(App::Hooks{}, 1);
    // Upper case and trailing slashes do not stop this from matching the callback, as no "ignored"
    // line follows. The flags look for exact parameter names: error_description is present, yet
    // error stays false.
    dispatch_deep_link_url(app, "TAVIO://Auth/Callback//?code=abc123&state=xyz&error_description=no", "on_open_url");
    dispatch_deep_link_url(app, "http://127.0.0.1:52847/callback?error=access_denied", "loopback");
    // An extra path segment is enough to be refused, so the callback path is matched whole and not
    // as a prefix.
    dispatch_deep_link_url(app, "tavio://auth/callback/extra?code=1", "cold_start");
    dispatch_deep_link_url(app, "tavio://auth/", "cold_start");
    // Waits for work handed to background threads, so that their lines are in the log before the
    // comparison.
    app.join_workers();
    EXPECT_EQ(logs.messages("INFO"),
              (std::vector<std::string>{
                  "Deep link received (source=on_open_url): TAVIO://Auth/Callback// [code=true, state=true, error=false]",
                  "Deep link received (source=loopback): http://127.0.0.1:52847/callback [code=false, state=false, "
                  "error=true]",
                  "Deep link received (source=cold_start): tavio://auth/callback/extra [code=true, state=false, error=false]",
                  "Deep link ignored: tavio://auth/callback/extra is not the auth callback",
                  "Deep link received (source=cold_start): tavio://auth/ [code=false, state=false, error=false]",
                  "Deep link ignored: tavio://auth/ is not the auth callback",
              }));
}

// A fragment can carry tokens (`#access_token=...`): the log shows only that one was there.
TEST(DeepLinks, AFragmentIsNeverLogged) {
    test::LogCapture logs;
    App app(App::Hooks{}, 1);
    dispatch_deep_link_url(app, "tavio://auth/callback#access_token=secret&id_token=secret", "on_open_url");
    // The question mark comes after the "#", so it belongs to the fragment. There is no query here
    // and the code flag stays false.
    dispatch_deep_link_url(app, "tavio://auth/other#x?code=secret", "cold_start");
    // Here the query comes first. Cutting the address at the "?" also removes the fragment, which
    // is why the logged form has no "#..." mark.
    dispatch_deep_link_url(app, "tavio://auth/other?state=1#access_token=secret", "cold_start");
    app.join_workers();
    const auto lines = logs.lines();
    // The search goes through the captured lines as a whole, not just the INFO messages compared
    // below.
    for (const auto& l : lines) EXPECT_EQ(l.find("secret"), std::string::npos) << l;
    // The first address has the callback path but is still ignored: the fragment makes it differ
    // from the accepted callback.
    EXPECT_EQ(logs.messages("INFO"),
              (std::vector<std::string>{
                  "Deep link received (source=on_open_url): tavio://auth/callback#... [code=false, state=false, error=false]",
                  "Deep link ignored: tavio://auth/callback#... is not the auth callback",
                  "Deep link received (source=cold_start): tavio://auth/other#... [code=false, state=false, error=false]",
                  "Deep link ignored: tavio://auth/other#... is not the auth callback",
                  "Deep link received (source=cold_start): tavio://auth/other [code=false, state=true, error=false]",
                  "Deep link ignored: tavio://auth/other is not the auth callback",
              }));
}
