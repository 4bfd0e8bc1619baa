// A fake identity service on 127.0.0.1, on top of FakeServer: the hosted sign-in pages
// (/oauth2/authorize and /signup answer with the redirect a real one gives once the user signed
// in) and the token endpoint (/oauth2/token) for the code grant, which checks PKCE, and the
// refresh grant. Failures are scripted with server().once("POST", "/oauth2/token", {...}).
//
// Tokens are unsigned JWTs whose payloads carry sub, email, name, aud (the client id), exp, iss
// (the service's address) and token_use.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fakes/fake_server.hpp"

namespace tavio::test {

class FakeIdentity {
public:
    struct Account {
        std::string sub = "0f8fad5b-d9cb-469f-a165-70867728950e";
        std::string email = "ada@example.com";
        std::optional<std::string> name = "Ada Lovelace";
    };
    struct Issued {
        std::string access_token;
        std::string id_token;
        std::string refresh_token;
    };

    explicit FakeIdentity(std::string client_id);
    ~FakeIdentity();

    std::string url() const { return server_.url(); }
    FakeServer& server() { return server_; }

    // The account the next sign-in or refresh is for.
    void set_account(Account a);
    // "Now" of the tokens' `exp` (seconds since the epoch; default: the system clock).
    void set_now(std::int64_t now);
    // The `expires_in` of every answer (default 3600).
    void set_expires_in(std::int64_t seconds);
    // Whether a refresh answer carries a new refresh token (default false: the old one stays valid).
    void set_rotate_refresh_tokens(bool rotate);
    // Holds the next refresh answers until the gate opens.
    void hold_refreshes(std::shared_ptr<Gate> gate);

    // Tokens for the current account, their refresh token valid at the token endpoint (to seed a
    // stored session without signing in).
    Issued issue();
    // An identity token with these claims (JSON object text), unsigned.
    static std::string token(std::string_view claims_json);

    // Token requests received, by grant type ("authorization_code", "refresh_token").
    int token_requests(std::string_view grant) const;
    // The code challenges received at the authorize page, in order.
    std::vector<std::string> challenges() const;

private:
    struct State;
    FakeServer server_;
    std::shared_ptr<State> state_;
};

// Does what the system browser does with a sign-in address: asks the (fake) authorize page, then
// follows its redirect to the loopback listener. Answers the listener's status, or nullopt when a
// step failed (`why` says which).
std::optional<int> follow_sign_in(const std::string& authorize_url, std::string* why = nullptr);

// The address the authorize page redirects to (the callback with its code and state), not visited.
std::optional<std::string> authorize_redirect(const std::string& authorize_url);

// One GET of a loopback address ("http://127.0.0.1:52847/callback?..."): the status, or nullopt
// when nothing answered.
std::optional<int> browser_get(const std::string& url);

// Text with every "%XY" decoded ("+" kept).
std::string percent_decode(std::string_view s);
// The value of `name` in a query or form text ("a=1&b=2"), decoded.
std::optional<std::string> form_value(std::string_view text, std::string_view name);

}  // namespace tavio::test
