/*
 * Plays an OAuth sign-in service on a local server, together with the browser that would visit it.
 * The authorize route checks the query and redirects back with a one-use code tied to the PKCE
 * challenge; the token route trades that code and its verifier for tokens, and later trades
 * refresh tokens for new ones. Settings, codes, counters and live refresh tokens sit in one shared
 * state behind a mutex, because requests arrive on other threads than the test's. The free
 * functions at the end walk the redirects as a browser would.
 */
#include "fakes/fake_identity.hpp"

#include <chrono>
#include <map>
#include <mutex>
#include <set>

#include <httplib.h>
#include <nlohmann/json.hpp>
#include <openssl/sha.h>

#include "support/base64url.hpp"

namespace tavio::test {

namespace {

// Returns the value of a hex digit in either case, or -1 for any other character, which
// percent_decode uses as its test.
int hex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The PKCE challenge is the base64url form of the 32 raw digest bytes, not of their hex text.
std::string s256(std::string_view verifier) {
    unsigned char digest[SHA256_DIGEST_LENGTH];
    SHA256(reinterpret_cast<const unsigned char*>(verifier.data()), verifier.size(), digest);
    return b64url(std::string_view(reinterpret_cast<const char*>(digest), sizeof digest));
}

Scripted json_answer(int status, const nlohmann::json& body) { return Scripted{.status = status, .body = body.dump()}; }

Scripted oauth_error(const char* code) { return json_answer(400, {{"error", code}}); }

// "http://127.0.0.1:PORT" and the target of an address.
std::optional<std::pair<std::string, std::string>> split_url(const std::string& url) {
    constexpr std::string_view scheme = "http://";
    // Plain http only: the helpers below give up on any other scheme without sending a request.
    if (!url.starts_with(scheme)) return std::nullopt;
    const auto slash = url.find('/', scheme.size());
    // An address without a path asks for the root.
    if (slash == std::string::npos) return std::pair{url, std::string("/")};
    return std::pair{url.substr(0, slash), url.substr(slash)};
}

}  // namespace

std::string percent_decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // Both digits must lie inside the text and be valid; otherwise the percent sign is kept as
        // it stands. "%41" gives 4 * 16 + 1 = 65, the letter A, while "%4" at the end stays "%4".
        // A plus sign is not turned into a space.
        if (s[i] == '%' && i + 2 < s.size() && hex(s[i + 1]) >= 0 && hex(s[i + 2]) >= 0) {
            out += static_cast<char>(hex(s[i + 1]) * 16 + hex(s[i + 2]));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Finds a field in a query string or form body. The text is split before decoding, so an encoded
// "&" inside a value does not end it. If a name is repeated the last value wins, and a piece
// without "=" is passed over; an absent field is nullopt, which differs from an empty one.
std::optional<std::string> form_value(std::string_view text, std::string_view name) {
    std::optional<std::string> found;
    std::size_t pos = 0;
    while (pos <= text.size()) {
        auto amp = text.find('&', pos);
        if (amp == std::string_view::npos) amp = text.size();
        const auto piece = text.substr(pos, amp - pos);
        const auto eq = piece.find('=');
        if (eq != std::string_view::npos && piece.substr(0, eq) == name) found = percent_decode(piece.substr(eq + 1));
        // After the last piece this is one past the size, which ends the loop.
        pos = amp + 1;
    }
    return found;
}

// Shared by the FakeIdentity object and its request handlers. The mutex guards everything except
// the client id and the issuer, which are set before the routes exist and do not change
// afterwards.
struct FakeIdentity::State {
    std::string client_id;
    std::string issuer;
    mutable std::mutex mu;
    Account account;
    // When set, this replaces the system clock, so that a test can choose the exact expiry times.
    std::optional<std::int64_t> now;
    std::int64_t expires_in = 3600;
    bool rotate = false;
    std::shared_ptr<Gate> refresh_gate;
    // Codes and tokens draw from the same counter: a first sign-in yields code-1 and then
    // refresh-2.
    int serial = 0;
    struct Code {
        std::string challenge;
        std::string redirect_uri;
        // A redeemed code stays in the map with this mark, so a second attempt finds it and is
        // refused.
        bool used = false;
    };
    std::map<std::string, Code> codes;
    std::set<std::string> refresh_tokens;
    std::map<std::string, int> grants;
    std::vector<std::string> challenges;

    // Reads the pinned time, so the caller has to hold the mutex.
    std::int64_t now_seconds() const {
        if (now) return *now;
        return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count();
    }

    // Under mu.
    Issued issue_locked() {
        // The number goes into both tokens as a claim, which keeps two sets issued within the same
        // second different.
        const int n = ++serial;
        // With the clock pinned at 1000 and the usual 3600 seconds, the tokens expire at 4600.
        const std::int64_t exp = now_seconds() + expires_in;
        nlohmann::json id{{"sub", account.sub}, {"email", account.email}, {"aud", client_id}, {"exp", exp},
                          {"iss", issuer},      {"token_use", "id"},    {"n", n}};
        // An account without a name gets no name claim at all, rather than a null one.
        if (account.name) id["name"] = *account.name;
        nlohmann::json access{{"sub", account.sub},
                              {"client_id", client_id},
                              {"exp", exp},
                              {"iss", issuer},
                              {"token_use", "access"},
                              {"scope", "openid email profile tavio-api/ai.invoke"},
                              {"n", n}};
        Issued out{token(access.dump()), token(id.dump()), "refresh-" + std::to_string(n)};
        // From here on the token endpoint accepts this refresh token, also when the set came from
        // issue() and no sign-in took place.
        refresh_tokens.insert(out.refresh_token);
        return out;
    }

    Scripted authorize(const Recorded& r) {
        const auto q = r.target.find('?');
        const std::string query = q == std::string::npos ? std::string() : r.target.substr(q + 1);
        const auto redirect = form_value(query, "redirect_uri");
        const auto challenge = form_value(query, "code_challenge");
        const auto state = form_value(query, "state");
        // A missing field compares unequal to any text, so absent and wrong values are refused
        // alike. Only the S256 challenge method is accepted.
        if (form_value(query, "response_type") != "code" || form_value(query, "client_id") != client_id || !redirect ||
            !challenge || challenge->empty() || form_value(query, "code_challenge_method") != "S256")
            return Scripted{.status = 400, .body = "bad authorize request", .content_type = "text/plain"};
        std::lock_guard lock(mu);
        const std::string code = "code-" + std::to_string(++serial);
        // The challenge and the redirect address are kept with the code, because the exchange has
        // to prove the first and repeat the second.
        codes[code] = Code{*challenge, *redirect};
        challenges.push_back(*challenge);
        std::string location = *redirect + "?code=" + code;
        if (state) location += "&state=" + *state;
        return Scripted{.status = 302, .headers = {{"Location", location}}, .body = "", .content_type = "text/plain"};
    }

    Scripted token_endpoint(const Recorded& r) {
        const auto grant = form_value(r.body, "grant_type").value_or("");
        std::shared_ptr<Gate> gate;
        {
            std::lock_guard lock(mu);
            // Counted before anything is checked, so refused requests are part of the number a
            // test reads.
            ++grants[grant];
            if (grant == "refresh_token") gate = refresh_gate;
        }
        // The wait happens with the mutex released. If it were held, every setter, counter and
        // other request would block until the gate opened or the 20 seconds ran out.
        if (gate) gate->wait_for(std::chrono::seconds(20));
        if (form_value(r.body, "client_id") != client_id) return oauth_error("invalid_client");
        std::lock_guard lock(mu);
        if (grant == "authorization_code") {
            // A request without a code looks up the empty string, finds nothing and is refused
            // like an unknown one.
            auto it = codes.find(form_value(r.body, "code").value_or(""));
            if (it == codes.end() || it->second.used) return oauth_error("invalid_grant");
            // The code is spent before the redirect address and the verifier are compared, so a
            // failed exchange uses it up and cannot be tried again with better values.
            it->second.used = true;
            if (form_value(r.body, "redirect_uri") != it->second.redirect_uri) return oauth_error("invalid_grant");
            const auto verifier = form_value(r.body, "code_verifier");
            // Hashing the verifier must give the challenge sent at the start, which ties the
            // exchange to the client that began the sign-in.
            if (!verifier || s256(*verifier) != it->second.challenge) return oauth_error("invalid_grant");
            const Issued t = issue_locked();
            return json_answer(200, {{"id_token", t.id_token},
                                     {"access_token", t.access_token},
                                     {"refresh_token", t.refresh_token},
                                     {"expires_in", expires_in},
                                     {"token_type", "Bearer"}});
        }
        if (grant == "refresh_token") {
            const auto presented = form_value(r.body, "refresh_token").value_or("");
            if (!refresh_tokens.contains(presented)) return oauth_error("invalid_grant");
            Issued t = issue_locked();
            // Issuing registers a new refresh token every time. It is withdrawn at once, because
            // without rotation the answer does not mention it and the presented token stays valid.
            refresh_tokens.erase(t.refresh_token);
            nlohmann::json body{{"id_token", t.id_token},
                                {"access_token", t.access_token},
                                {"expires_in", expires_in},
                                {"token_type", "Bearer"}};
            if (rotate) {
                // With rotation the presented token stops working and the new one takes its place.
                // If refresh-2 is presented and refresh-3 issued, a second request with refresh-2
                // gets invalid_grant.
                refresh_tokens.erase(presented);
                refresh_tokens.insert(t.refresh_token);
                body["refresh_token"] = t.refresh_token;
            }
            return json_answer(200, body);
        }
        return oauth_error("unsupported_grant_type");
    }
};

FakeIdentity::FakeIdentity(std::string client_id) : state_(std::make_shared<State>()) {
    state_->client_id = std::move(client_id);
    // The server already knows its address here, and the issuer has to be set before the first
    // route can hand out a token.
    state_->issuer = server_.url();
    // Each handler holds its own share of the state, so the state exists for as long as a handler
    // does.
    auto authorize = [s = state_](const Recorded& r) { return s->authorize(r); };
    server_.on("GET", "/oauth2/authorize", authorize);
    // Signing up behaves exactly like signing in and leads back with a code.
    server_.on("GET", "/signup", authorize);
    server_.on("POST", "/oauth2/token", [s = state_](const Recorded& r) { return s->token_endpoint(r); });
}

// Lets a held refresh finish at once; otherwise it could keep its handler waiting for up to 20
// seconds while the server shuts down. The body runs before the members are destroyed, so the
// server is still whole at this point. The gate is opened after the mutex is released, since the
// woken handler needs that mutex to go on.
FakeIdentity::~FakeIdentity() {
    std::shared_ptr<Gate> gate;
    {
        std::lock_guard lock(state_->mu);
        gate = state_->refresh_gate;
    }
    if (gate) gate->open();
}

void FakeIdentity::set_account(Account a) {
    std::lock_guard lock(state_->mu);
    // Applies to tokens issued from now on; those already handed out keep their claims.
    state_->account = std::move(a);
}

void FakeIdentity::set_now(std::int64_t now) {
    std::lock_guard lock(state_->mu);
    state_->now = now;
}

void FakeIdentity::set_expires_in(std::int64_t seconds) {
    std::lock_guard lock(state_->mu);
    // A negative value makes tokens that have already expired: at 1000 with -10 they end at 990.
    state_->expires_in = seconds;
}

void FakeIdentity::set_rotate_refresh_tokens(bool rotate) {
    std::lock_guard lock(state_->mu);
    state_->rotate = rotate;
}

void FakeIdentity::hold_refreshes(std::shared_ptr<Gate> gate) {
    std::lock_guard lock(state_->mu);
    // A null pointer lifts the hold for later requests. One that is already waiting keeps the gate
    // it copied.
    state_->refresh_gate = std::move(gate);
}

// Gives a test a working session without a browser or a request, so the grant counters do not
// move.
FakeIdentity::Issued FakeIdentity::issue() {
    std::lock_guard lock(state_->mu);
    return state_->issue_locked();
}

std::string FakeIdentity::token(std::string_view claims_json) {
    // The header and the claims are encoded properly, but the third part is the same fixed text in
    // every token and is not computed from them. Such a token can be read by a client but does not
    // pass a signature check.
    return b64url(R"({"alg":"RS256","kid":"fake"})") + "." + b64url(claims_json) + ".c2lnbmF0dXJl";
}

int FakeIdentity::token_requests(std::string_view grant) const {
    std::lock_guard lock(state_->mu);
    // Looked up with find rather than the index operator, so asking about a grant that was never
    // used adds no entry.
    auto it = state_->grants.find(std::string(grant));
    return it == state_->grants.end() ? 0 : it->second;
}

std::vector<std::string> FakeIdentity::challenges() const {
    std::lock_guard lock(state_->mu);
    // Returns a copy made under the lock, in the order of the authorize requests.
    return state_->challenges;
}

// An HTTP error status is still an answer and is returned as such; nullopt means that the address
// was unusable or nothing replied within the time limits.
std::optional<int> browser_get(const std::string& url) {
    auto parts = split_url(url);
    if (!parts) return std::nullopt;
    httplib::Client client(parts->first);
    client.set_connection_timeout(std::chrono::seconds(5));
    client.set_read_timeout(std::chrono::seconds(10));
    auto res = client.Get(parts->second);
    if (!res) return std::nullopt;
    return res->status;
}

// Stops at the redirect and hands back its address unopened, so a test can inspect or change it
// before the application's listener sees it.
std::optional<std::string> authorize_redirect(const std::string& authorize_url) {
    auto parts = split_url(authorize_url);
    if (!parts) return std::nullopt;
    httplib::Client client(parts->first);
    client.set_follow_location(false);
    auto res = client.Get(parts->second);
    if (!res || res->status != 302 || !res->has_header("Location")) return std::nullopt;
    return res->get_header_value("Location");
}

std::optional<int> follow_sign_in(const std::string& authorize_url, std::string* why) {
    // Records the reason, if the caller wants one, and gives the empty result, so each failing
    // step is a single return.
    auto note = [&](const char* text) -> std::optional<int> {
        if (why) *why = text;
        return std::nullopt;
    };
    auto parts = split_url(authorize_url);
    if (!parts) return note("the sign-in address is not a loopback http address");
    httplib::Client client(parts->first);
    // The redirect is taken by hand so that a refusal by the authorize page can be told apart from
    // a listener that does not answer.
    client.set_follow_location(false);
    auto res = client.Get(parts->second);
    if (!res) return note("the authorize page did not answer");
    if (res->status != 302 || !res->has_header("Location")) return note("the authorize page refused the request");
    // The second request delivers the code to the application's own listener, and its status is
    // the result, whether it reports success or an error.
    const auto status = browser_get(res->get_header_value("Location"));
    if (!status) return note("the loopback listener did not answer");
    return status;
}

}  // namespace tavio::test
