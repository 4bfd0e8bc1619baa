/*
 * Carries a browser sign-in from start to stored session. Starting one makes random secrets,
 * starts a loopback listener, keeps the attempt in the App's PendingLogin and opens the authorize
 * page. A returning address is matched to that attempt by its state; the attempt is then taken,
 * its code exchanged for tokens, the tokens checked, the session stored and the cloud link asked
 * to accept it. PendingLogin is shared between threads, so its attempt is read and changed under
 * its mutex, which is released before the listener is closed or the network used.
 */
#include "services/sign_in.hpp"

#include <openssl/rand.h>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "app.hpp"
#include "base/clock.hpp"
#include "secrets/credentials.hpp"
#include "base/log.hpp"
#include "net/http.hpp"
#include "net/url.hpp"
#include "services/auth_listener.hpp"
#include "services/browser.hpp"
#include "services/cloud_link.hpp"
#include "services/session.hpp"
#include "secrets/session_store.hpp"
#include "base/text.hpp"

// Log lines keep the module name they have always had.
TAVIO_LOG_TARGET("tavio_lib::commands::auth");

namespace tavio::services::sign_in {

namespace {

using auth::LoginIntent;
using auth::PendingAttempt;
using auth::PendingLogin;

// Used as both the connect and the total limit, so a slow connect eats into the same 15 seconds
// instead of adding to them.
constexpr auto kTokenTimeout = std::chrono::seconds(15);

// Serves for both the PKCE verifier and the state. 32 bytes are 256 bits, which take 43 base64url
// characters at 6 bits each, the shortest verifier PKCE allows; fewer bytes would make it too
// short.
std::string random_text() {
    unsigned char bytes[32];
    if (RAND_bytes(bytes, sizeof bytes) != 1) std::abort();  // no secure randomness: never sign in with less
    return identity::base64url(std::string_view(reinterpret_cast<const char*>(bytes), sizeof bytes));
}

// Returned when a piece of App state that the sign-in needs is not registered. Trying again cannot
// change that, hence the false for recoverable.
AppError unavailable() { return AppError::auth("Sign-in is unavailable. Please restart tavio.", false); }

// The raw `code`, `state` and `error` members of a callback's query (percent-decoded; a value that
// is not UTF-8 once decoded is kept raw; a later repetition wins). nullopt: no query, or an empty one.
struct RawCallback {
    std::optional<std::string> code;
    std::optional<std::string> state;
    std::optional<std::string> error;
};

// For example "%C3%A9" becomes "é", while "%FF" would decode to a lone byte that is not UTF-8 and
// so stays the three characters "%FF".
std::string decode_value(std::string_view raw) {
    std::string out = net::percent_decode(raw);
    return text::is_valid_utf8(out) ? out : std::string(raw);
}

// Splits at '&' and '=' before decoding, so an encoded separator stays inside its value:
// "code=a%26b&state=s" gives the code "a&b" and the state "s". Names are compared as they arrive,
// undecoded.
std::optional<RawCallback> read_query(std::string_view url) {
    const auto q = url.find('?');
    if (q == std::string_view::npos || q + 1 == url.size()) return std::nullopt;
    const std::string_view query = url.substr(q + 1);
    RawCallback out;
    std::size_t pos = 0;
    // The last piece sets pos to size + 1, which ends the loop. After a trailing '&' pos equals
    // size, and one more, empty piece is read and skipped for want of '='.
    while (pos <= query.size()) {
        auto amp = query.find('&', pos);
        if (amp == std::string_view::npos) amp = query.size();
        const std::string_view piece = query.substr(pos, amp - pos);
        pos = amp + 1;
        const auto eq = piece.find('=');
        // A bare "error" is therefore not an error, but "error=" is: it stores an empty string,
        // and parse_callback tests only whether the member is present.
        if (eq == std::string_view::npos) continue;
        const std::string_view name = piece.substr(0, eq);
        std::string value = decode_value(piece.substr(eq + 1));
        if (name == "code") out.code = std::move(value);
        else if (name == "state") out.state = std::move(value);
        else if (name == "error") out.error = std::move(value);
    }
    return out;
}

AppError incomplete() { return AppError::auth("The sign-in response was incomplete. Please sign in again.", true); }
AppError rejected() {
    return AppError::auth("This sign-in response could not be verified and was rejected for your security.", false);
}

std::string form_pair(std::string_view name, std::string_view value) {
    return fmt::format("{}={}", name, net::percent_encode(value));
}

// Trades the one-time code for tokens. Each way to fail gets its own message: the request could
// not be made, the service was not reached, it answered with an OAuth error, or its answer was
// unreadable. Log lines carry the status or a sanitised error code, not the body, the code or the
// verifier.
Result<identity::TokenResponse> exchange_code_for_tokens(const identity::Settings& settings, std::string_view code,
                                                         std::string_view verifier) {
    net::Request req;
    req.method = "POST";
    req.url = settings.base_url + "/oauth2/token";
    req.headers.push_back({"Content-Type", "application/x-www-form-urlencoded"});
    // The redirect address must equal the one build_authorize_url sent, which is why both use the
    // same constant. The verifier is revealed here for the first time, letting the service check
    // it against the challenge it got earlier. Values are percent-encoded so that a '&' or '=' in
    // the code cannot split the form.
    req.body = form_pair("grant_type", "authorization_code") + "&" + form_pair("client_id", settings.client_id) + "&" +
               form_pair("code", code) + "&" + form_pair("code_verifier", verifier) + "&" +
               form_pair("redirect_uri", identity::kRedirectUri);
    req.connect_timeout = kTokenTimeout;
    req.total_timeout = kTokenTimeout;
    req.max_body_bytes = 1u << 20;
    if (net::refusal_for(req.url))
        return fail(AppError::auth("Could not start the sign-in request. Please try again.", true));
    auto answer = net::fetch(req);
    if (!answer) {
        const auto& e = answer.error();
        if (e.head || e.kind == net::Error::Kind::TooLarge) {
            // An answer over the size limit was read in part: the service answered, oddly.
            LOG_ERROR("Cognito token response could not be deserialized (status {})",
                      e.head ? std::to_string(e.head->status) : std::string("unknown"));
            return fail(AppError::auth("The sign-in service returned an unexpected response. Please try again.", true));
        }
        // Refused means the request was not made, so the user gets the same message as for the
        // check before the fetch and not advice about the connection.
        if (e.kind == net::Error::Kind::Refused)
            return fail(AppError::auth("Could not start the sign-in request. Please try again.", true));
        LOG_ERROR("Cognito token exchange transport failure (timeout={})", e.kind == net::Error::Kind::Timeout);
        return fail(
            AppError::auth("Could not reach the sign-in service. Check your connection and try again.", true));
    }
    const int status = answer->head.status;
    // The error body is read for its OAuth code alone. When it has none, the mapping still runs on
    // nullopt and supplies the message.
    if (!answer->head.ok()) {
        const auto code_text = identity::read_token_error(answer->body);
        LOG_ERROR("Cognito token exchange returned status {} (error={})", status,
                  code_text ? identity::sanitize_error_code(*code_text) : std::string("none"));
        return fail(identity::oauth_error_to_app_error(code_text));
    }
    auto parsed = identity::read_token_response(answer->body);
    if (!parsed) {
        LOG_ERROR("Cognito token response could not be deserialized (status {})", status);
        return fail(AppError::auth("The sign-in service returned an unexpected response. Please try again.", true));
    }
    return std::move(*parsed);
}

// Removes the new session when the cloud link failed; announces the sign-in when it worked.
Result<void> settle_callback(App& app, const session::Env& env, const LoginIntent& intent, std::string_view id_token) {
    // The session is already stored at this point, so a failed link has to take it out again or
    // the user would be signed in without a profile. The result of that removal is dropped on
    // purpose: the caller needs the link's error.
    if (auto linked = cloud_link::resolve_intent(app, intent, id_token); !linked) {
        (void)credentials::clear_cognito_session(env.cache, *env.store);
        LOG_ERROR("Auth callback rolled back: the cloud profile could not be activated");
        return linked;
    }
    LOG_INFO("Auth callback completed; session stored and its cloud profile activated");
    nlohmann::json payload{{"kind", intent.kind == LoginIntent::Kind::Login ? "Login" : "Migrate"}};
    // The source dataset has meaning for a migration only, so a Login payload leaves the key out.
    if (intent.kind == LoginIntent::Kind::Migrate) payload["source_dataset_id"] = intent.source_dataset_id;
    app.emit("auth:callback-received", payload);
    return {};
}

}  // namespace

// The verifier stays in the attempt until the exchange; only the challenge derived from it and the
// state go into the browser address. Nothing is stored here, that is left to start_login.
PendingAttempt begin_attempt(std::optional<LoginIntent> intent) {
    PendingAttempt a;
    a.verifier = random_text();
    a.challenge = identity::pkce_challenge(a.verifier);
    a.state = random_text();
    a.intent = intent.value_or(LoginIntent{});
    return a;
}

std::string build_authorize_url(const identity::Settings& settings, AuthorizeEntry entry, std::string_view challenge,
                                std::string_view state) {
    using net::percent_encode;
    // Each variable query value is encoded, since the redirect address holds ':' and '/' and a
    // scope list is separated by spaces. The sign-in and sign-up pages take the same query and
    // differ in path alone.
    return fmt::format(
        "{}{}?response_type=code&client_id={}&redirect_uri={}&scope={}&code_challenge={}&code_challenge_method=S256&"
        "state={}",
        settings.base_url, entry == AuthorizeEntry::SignIn ? "/oauth2/authorize" : "/signup",
        percent_encode(settings.client_id), percent_encode(identity::kRedirectUri), percent_encode(identity::kScopes),
        percent_encode(challenge), percent_encode(state));
}

void discard_pending_attempt(App& app) {
    auto pending = app.try_state<PendingLogin>();
    if (!pending) return;
    std::lock_guard lock(pending->mu);
    pending->attempt.reset();
}

// Does nothing when no attempt is pending or when `only` names another one, so a late caller
// cannot end an attempt that has since replaced its own.
void end_pending_attempt(App& app, std::optional<std::string_view> only) {
    auto pending = app.try_state<PendingLogin>();
    if (!pending) return;
    std::string ended;
    {
        // The state is moved out under the lock and the listener closed after it is released. The
        // listener's own thread takes this mutex too, so waiting for it with the lock held could
        // deadlock.
        std::lock_guard lock(pending->mu);
        if (!pending->attempt || (only && pending->attempt->state != *only)) return;
        ended = std::move(pending->attempt->state);
        pending->attempt.reset();
    }
    auth_listener::end_attempt(app, ended);
}

// The listener starts before the browser opens, so that a quick redirect finds it there, and the
// attempt is stored before the browser opens, so that the callback finds something to match. Every
// failure after the listener has started closes it again.
Result<void> start_login(App& app, std::optional<LoginIntent> intent, AuthorizeEntry entry) {
    PendingAttempt attempt = begin_attempt(std::move(intent));
    const std::string url = build_authorize_url(identity::settings(), entry, attempt.challenge, attempt.state);
    // Copied because the attempt is moved into PendingLogin below, while the failure paths still
    // need its state to name the listener.
    const std::string state = attempt.state;
    auto listener = app.try_state<auth::LoopbackListener>();
    if (!listener) return fail(unavailable());
    // A failed start also drops an attempt left pending by an earlier sign-in, so no older state
    // can still be matched afterwards.
    if (auto started = auth_listener::start(app, *listener, state); !started) {
        discard_pending_attempt(app);
        return started;
    }
    auto pending = app.try_state<PendingLogin>();
    if (!pending) {
        auth_listener::end_attempt(app, state);
        return fail(unavailable());
    }
    {
        // Replaces an earlier attempt, if there is one. From here on a callback with the earlier
        // state is rejected.
        std::lock_guard lock(pending->mu);
        pending->attempt = std::move(attempt);
    }
    LOG_INFO("Opening the Cognito Hosted UI in the system browser (entry={})",
             entry == AuthorizeEntry::SignIn ? "sign_in" : "sign_up");
    auto opener = app.try_state<auth::Opener>();
    // An opener registered in the App takes the place of the system browser. Either way a truthy
    // result means that opening failed.
    const auto refused = opener && opener->open ? opener->open(url) : browser::open_in_browser(url);
    if (refused) {
        LOG_ERROR("Failed to open the system browser for sign-in");
        // Passing the state limits this to the attempt made here; if another sign-in has replaced
        // it meanwhile, that one goes on.
        end_pending_attempt(app, state);
        return fail(AppError::auth("Could not open your browser to sign in. Please try again.", true));
    }
    return {};
}

Result<CallbackParams> parse_callback(std::string_view url) {
    const auto raw = read_query(url);
    if (!raw) return fail(incomplete());
    // The error is looked at before the code, so an address with both counts as a failure. The
    // state is passed through unchecked: matching it is the work of complete_auth_callback.
    if (raw->error) {
        LOG_INFO("Auth callback carried an OAuth error (error={})", identity::sanitize_error_code(*raw->error));
        return fail(identity::oauth_error_to_app_error(raw->error));
    }
    if (!raw->code || raw->code->empty())
        return fail(AppError::auth("The sign-in response was missing its authorization code. Please sign in again.", true));
    return CallbackParams{*raw->code, raw->state};
}

// Only looks: the attempt stays pending even on Matches. Its answer can be out of date once the
// lock is released, so complete_auth_callback compares again under its own lock.
CallbackCheck check_callback_state(App& app, std::string_view url) {
    auto pending = app.try_state<PendingLogin>();
    if (!pending) return CallbackCheck::NoAttempt;
    const auto raw = read_query(url);
    std::lock_guard lock(pending->mu);
    if (!pending->attempt) return CallbackCheck::NoAttempt;
    if (!raw || !raw->state || !identity::constant_time_equals(*raw->state, pending->attempt->state))
        return CallbackCheck::Refused;
    return CallbackCheck::Matches;
}

Result<void> complete_auth_callback(App& app, std::string_view url, std::string_view source) {
    auto pending = app.try_state<PendingLogin>();
    if (!pending) return fail(unavailable());
    const auto raw = read_query(url);
    if (!raw) return fail(incomplete());

    PendingAttempt attempt;
    {
        std::lock_guard lock(pending->mu);
        if (!pending->attempt) {
            LOG_INFO("Auth callback ignored: no pending sign-in attempt");
            return fail(AppError::auth("This sign-in link is no longer valid. Please sign in again.", true));
        }
        // Checked before the attempt is taken: a forged or stale callback leaves it for the real one.
        if (!raw->state || !identity::constant_time_equals(*raw->state, pending->attempt->state))
            return fail(rejected());
        // Comparing and taking happen under one lock, so when the same callback arrives twice only
        // one caller gets the attempt and the code is sent once. The other finds none pending.
        attempt = std::move(*pending->attempt);
        pending->attempt.reset();
    }
    // The attempt is used up, whatever comes of its code: its listener closes now.
    auth_listener::end_attempt(app, attempt.state);
    // Parsed after the state matched, so an address with an OAuth error also has to belong to this
    // attempt before it can end it. By now the attempt is gone, and any failure below means
    // starting the sign-in afresh.
    const CallbackParams params = TRY(parse_callback(url));

    const auto env = TRY(session::env(app));
    auto tokens = TRY(exchange_code_for_tokens(env.identity, params.code, attempt.verifier));
    // A token answer may leave these two out, so presence and emptiness are both tested. Without
    // the refresh token the session could not be renewed once the access token runs out.
    if (!tokens.id_token || tokens.id_token->empty() || !tokens.refresh_token || tokens.refresh_token->empty()) {
        LOG_ERROR("Cognito token response omitted the id_token or the refresh_token");
        return fail(AppError::auth("Sign-in completed but the session was incomplete. Please sign in again.", true));
    }
    if (tokens.access_token.empty()) {
        LOG_ERROR("Cognito token response carried an empty access_token");
        return fail(AppError::auth("Sign-in completed but the session was incomplete. Please sign in again.", true));
    }
    // Read after the exchange and used for both the identity token check and the expiry, so the
    // two rest on the same moment.
    const std::int64_t now = identity::unix_seconds(env.clock.now_utc());
    if (auto why = identity::check_identity_token(*tokens.id_token, env.identity.client_id, now)) {
        LOG_ERROR("Cognito token response carried an unusable identity token: {}", *why);
        return fail(AppError::auth("The sign-in service returned an unexpected response. Please try again.", true));
    }
    if (auto why = identity::check_token_pair(*tokens.id_token, tokens.access_token, env.identity.issuer, std::nullopt)) {
        LOG_ERROR("Cognito token response carried foreign tokens: {}", *why);
        return fail(AppError::auth("The sign-in service returned an unexpected response. Please try again.", true));
    }
    // Built only after all token checks have passed, so a refused answer leaves whatever session
    // was stored before untouched.
    const credentials::CognitoSession session{tokens.access_token, *tokens.id_token, *tokens.refresh_token,
                                              identity::expires_at(now, tokens.expires_in)};
    TRY_VOID(credentials::store_cognito_session(env.cache, *env.store, session));

    // Any other source falls back to a plain Login, even when the attempt asked for a migration.
    const LoginIntent intent = source == "loopback" ? attempt.intent : LoginIntent{};
    return settle_callback(app, env, intent, session.id_token);
}

void complete_and_report(App& app, std::string url, std::string source) {
    auto done = complete_auth_callback(app, url, source);
    // Success needs no report here, since settle_callback has already emitted its own event.
    if (done) return;
    const AppError& e = done.error();
    LOG_ERROR("Deep link auth callback failed: {}", e.to_string());
    // Validation and Auth messages are worded for the user and shown as they are. Other kinds may
    // hold technical detail, which goes to the log while the interface gets the fixed text.
    const bool own = e.kind == AppError::Kind::Validation || e.kind == AppError::Kind::Auth;
    app.emit("auth:cloud-link-failed",
             nlohmann::json(own ? e.message
                 : std::string("Your Tavio Cloud profile could not be prepared, so you have not been signed in. Please "
                               "try again.")));
}

}  // namespace tavio::services::sign_in
