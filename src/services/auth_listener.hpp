// The loopback sign-in listener: a small HTTP server on 127.0.0.1:52847 (IPv4 loopback only, no
// SO_REUSEPORT), bound when a sign-in starts and closed as soon as that attempt ends. Each sign-in
// gets one wait on a thread of its own, until its deadline (300 s):
// - GET /callback (trailing "/" and ASCII case ignored) whose `state` matches the pending attempt
//   gets the "Sign-in complete" page; the port is closed, then the address goes to the callback
//   dispatch as "http://127.0.0.1:52847" + the request target, which ends the wait;
// - another method on /callback gets 405 (Allow: GET) and the wait goes on;
// - a callback whose `state` is missing or is not the pending attempt's is refused with 400 and
//   the wait goes on (a forged request cannot use up the genuine sign-in); so is one that comes
//   when no attempt is pending;
// - any other path gets 404 and the wait goes on.
// Every page carries Referrer-Policy: no-referrer (the callback's address holds the code).
// A newer sign-in supersedes the waiting one; at the deadline the pending attempt is discarded; an
// attempt that ends any other way (completed through the URL scheme or the command, sign-out, a
// browser that would not open) ends its wait through end_attempt. Once a wait ends nothing listens
// on the port.
#pragma once

#include <string_view>

#include "base/error.hpp"

namespace tavio {
class App;
}

namespace tavio::services::auth {
struct LoopbackListener;
}

namespace tavio::services::auth_listener {

inline constexpr int kPort = 52847;

// Ends the previous wait (its thread is joined and its port closed), binds the port afresh and
// starts the new wait, for the attempt whose anti-forgery state is `attempt`. A port that cannot
// be bound: WARN "Failed to bind the local sign-in listener: {}" and Auth "Could not start the
// local sign-in listener. Please try again." (recoverable).
Result<void> start(App& app, auth::LoopbackListener& listener, std::string_view attempt);

// The attempt whose state is `attempt` has ended: when the listener waits for it, the wait ends
// (INFO "Local sign-in listener closed: its sign-in attempt ended"), its thread is joined and the
// port is closed before this returns; a wait for another attempt is left alone. Never called on
// the listener's own thread.
void end_attempt(App& app, std::string_view attempt);

// Ends a waiting listener and closes the port (tests, shutdown). Safe when none was started.
void stop(App& app);

// The page the browser shows after a sign-in (status 200, text/html; charset=utf-8).
const char* success_page();

}  // namespace tavio::services::auth_listener
