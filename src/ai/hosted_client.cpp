/*
 * Carries one AI request to the hosted service and reduces whatever happens to a single
 * HostedOutcome. invoke_with_auth gets a token, consults the availability marker and hands over to
 * post_invoke, which sends the POST. A 200 body flows piece by piece into StreamReader, where a
 * meta frame must precede deltas and end, and each delta goes both to the collected answer and to
 * the caller's receiver. The body of another status is gathered and read as an error. Whether meta
 * has arrived decides between a failure before output and one after it.
 */
#include "ai/hosted_client.hpp"

#include <cstdlib>

#include "ai/hosted_wire.hpp"
#include "base/log.hpp"
#include "net/http.hpp"
#include "base/text.hpp"

TAVIO_LOG_TARGET("tavio_lib::ai::hosted_bedrock");

namespace tavio::ai::hosted_bedrock {
namespace {

using backend::AiRequest;
using backend::DeltaReceiver;

// 1 << 20 is 1 MiB for the body of a rejected call; 256 << 20 is 256 MiB for the whole streamed
// reply, apart from the framer's own limit on buffered bytes.
constexpr std::size_t kMaxErrorBody = 1u << 20;
constexpr std::size_t kMaxStreamBytes = 256u << 20;

constexpr std::string_view kReauth = "Please sign in again to use Tavio Cloud AI.";

// Skips the three characters of "://" and keeps what precedes the next "/". Without a path, find
// answers npos and substr keeps the whole rest.
std::string_view default_host() {
    auto rest = kDefaultBaseUrl.substr(kDefaultBaseUrl.find("://") + 3);
    return rest.substr(0, rest.find('/'));
}

HostedOutcome unavailable(std::string message) { return HostedOutcome::before_output("hosted_unavailable", std::move(message)); }

HostedOutcome interrupted(bool committed, std::string_view operation) {
    LOG_ERROR("Hosted AI stream ended abnormally (operation={}, committed={})", operation, committed);
    if (committed) return HostedOutcome::after_output("hosted_unavailable", "The hosted AI response was interrupted.");
    return HostedOutcome::before_output("hosted_unavailable", "Hosted AI could not complete the request.");
}

// The frames of an accepted call, line by line as they arrive.
class StreamReader {
public:
    StreamReader(std::string_view operation, const DeltaReceiver& on_delta) : operation_(operation), on_delta_(on_delta) {}

    // False once the attempt has its outcome.
    bool take(std::string_view piece) {
        // The size is checked before any line is taken out, so the limit covers the unfinished
        // rest plus the entire new piece.
        if (framer_.append(piece) == LineFramer::Fed::Oversized) {
            LOG_ERROR("Hosted AI sent an oversized NDJSON line (operation={}, bytes={})", operation_, framer_.buffered());
            outcome_ = interrupted(committed_, operation_);
            return false;
        }
        while (auto line = framer_.next_line()) {
            if (!handle(*line)) return false;
        }
        return true;
    }

    // The outcome once the body has ended (cleanly or not).
    HostedOutcome finish(bool body_ok) {
        // An outcome already set by a frame or the size check wins, however the transfer itself
        // ended.
        if (outcome_) return std::move(*outcome_);
        // An answer needs a clean transfer, meta and end together. A body that closes normally
        // after a few deltas but without end still counts as interrupted.
        if (body_ok && committed_ && ended_) return HostedOutcome::answer(std::move(answer_));
        return interrupted(committed_, operation_);
    }

private:
    bool handle(const std::string& line) {
        auto frame = parse_frame(line);
        if (!frame) {
            LOG_ERROR("Hosted AI emitted an unparseable frame (operation={})", operation_);
            outcome_ = interrupted(committed_, operation_);
            return false;
        }
        if (std::holds_alternative<MetaFrame>(*frame)) {
            // From here on a failure is reported as after output, even when no text has come yet.
            committed_ = true;
            return true;
        }
        if (auto* delta = std::get_if<DeltaFrame>(&*frame)) {
            if (!committed_) {
                LOG_ERROR("Hosted AI sent a delta before meta (operation={})", operation_);
                outcome_ = interrupted(false, operation_);
                return false;
            }
            answer_ += delta->text;
            on_delta_(delta->text);
            return true;
        }
        if (std::holds_alternative<EndFrame>(*frame)) {
            if (!committed_) {
                LOG_ERROR("Hosted AI sent end before meta (operation={})", operation_);
                outcome_ = interrupted(false, operation_);
                return false;
            }
            // Reading goes on after end: a later error frame or unreadable line still replaces the
            // answer with a failure.
            ended_ = true;
            return true;
        }
        // parse_frame yields four kinds and three are handled above, so this get cannot throw.
        auto& error = std::get<ErrorFrame>(*frame);
        outcome_ = committed_ ? HostedOutcome::after_output(std::move(error.code), std::move(error.message))
                              : HostedOutcome::before_output(std::move(error.code), std::move(error.message));
        return false;
    }

    std::string_view operation_;
    // A reference, so the receiver must outlive the reader; post_invoke keeps the reader local to
    // the call.
    const DeltaReceiver& on_delta_;
    LineFramer framer_;
    std::string answer_;
    bool committed_ = false;
    bool ended_ = false;
    std::optional<HostedOutcome> outcome_;
};

HostedOutcome post_invoke(const HostedAccess& access, const AiRequest& request, const DeltaReceiver& on_delta,
                          const std::string& base, const std::string& token, const std::string& subject) {
    const std::string_view operation = backend::operation_name(request.operation);
    net::Request http;
    http.method = "POST";
    http.url = base + std::string(kInvokePath);
    http.headers.push_back({"Authorization", "Bearer " + token});
    http.headers.push_back({"Content-Type", "application/json"});
    http.body = wire_body(request);
    // One deadline for everything; the connection has no shorter limit of its own.
    http.connect_timeout = access.total_timeout;
    http.total_timeout = access.total_timeout;
    http.max_body_bytes = kMaxStreamBytes;

    // Stays 0 until the response head arrives, and steers everything after: 0 means a transport
    // failure, 200 sends the body to the reader, any other value sends it to error_body.
    int status = 0;
    std::string error_body;
    bool error_body_cut = false;
    StreamReader reader(operation, on_delta);
    net::Handlers handlers;
    handlers.on_head = [&](const net::ResponseHead& head) {
        status = head.status;
        // Marked as soon as the head arrives, so a 503 counts even if its body is never read to
        // the end.
        if (status == 503) access.marker->mark_unavailable(subject);
        return true;
    };
    handlers.on_body = [&](std::string_view piece) {
        if (status != 200) {
            // Tested before appending, so error_body never grows past the limit. The flag keeps
            // the truncated text from being parsed below.
            if (error_body.size() + piece.size() > kMaxErrorBody) {
                error_body_cut = true;
                return false;
            }
            error_body.append(piece);
            return true;
        }
        return reader.take(piece);
    };
    auto sent = net::send(http, handlers);
    if (status == 0) {
        const bool timeout = !sent && sent.error().kind == net::Error::Kind::Timeout;
        LOG_ERROR("Hosted AI invoke transport failure (operation={}, timeout={})", operation, timeout);
        return unavailable("Hosted AI could not be reached.");
    }
    if (status != 200) {
        std::optional<WireError> body;
        // Only a body received whole is parsed. Otherwise, or when it lacks the expected shape,
        // the code comes from the status: 429 gives "quota_exhausted".
        if (sent && !error_body_cut) body = parse_error_body(error_body);
        WireError e = body ? std::move(*body)
                           : WireError{std::string(code_for_status(status)), "Hosted AI rejected the request."};
        LOG_ERROR("Hosted AI invoke rejected (operation={}, status={}, code={})", operation, status, log_safe(e.code));
        return HostedOutcome::before_output(std::move(e.code), std::move(e.message));
    }
    return reader.finish(sent.has_value());
}

}  // namespace

std::string log_safe(std::string_view s) {
    std::string out;
    for (char c : s) {
        if (out.size() == 40) break;
        // Other characters are dropped, not replaced, and only kept ones count towards the 40: "a
        // b!c" gives "abc".
        if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-')
            out += c;
    }
    return out;
}

std::optional<std::string> base_url_from(const char* value) {
    if (!value || !text::is_valid_utf8(value)) return std::string(kDefaultBaseUrl);
    std::string url(text::trim_white_space(value));
    while (!url.empty() && url.back() == '/') url.pop_back();
    if (url.empty()) return std::string(kDefaultBaseUrl);

    auto refuse = [] {
        LOG_ERROR("Ignoring {} : hosted AI requires https, or http only on loopback", kBaseUrlVariable);
        return std::nullopt;
    };
    const bool https = url.starts_with("https://");
    if (!https && !url.starts_with("http://")) return refuse();
    const auto parts = net::parse_address(url);
    if (!parts || parts->user || parts->password || parts->query || parts->fragment) return refuse();
    if (parts->scheme != (https ? "https" : "http")) return refuse();
    const bool loopback = net::is_loopback_host(parts->host);
    // A loopback host passes with either scheme. Any other host needs both https and an exact
    // match with the built-in host, so plain http to the built-in host is refused.
    if (!loopback && !(https && parts->host == default_host())) return refuse();
    return url;
}

// getenv needs a terminated string, which a string_view does not promise, hence the copy.
std::optional<std::string> base_url() { return base_url_from(std::getenv(std::string(kBaseUrlVariable).c_str())); }

HostedOutcome invoke_with_auth(const HostedAccess& access, const AiRequest& request, const DeltaReceiver& on_delta,
                               bool force_refresh) {
    // Calling an empty std::function would throw, so a missing token source has to be caught
    // before the next step.
    if (!access.base_url || !access.tokens) return HostedOutcome::not_attempted();
    HostedAuth auth = access.tokens(force_refresh);
    // Done ahead of the switch, because kinds that return early, such as NotSignedIn, can carry
    // this flag too.
    if (auth.clear_marker) access.marker->clear();
    switch (auth.kind) {
        case HostedAuth::Kind::Authorized: break;
        case HostedAuth::Kind::NotSignedIn: return HostedOutcome::not_attempted();
        case HostedAuth::Kind::MissingScope:
        case HostedAuth::Kind::Failed:
            return HostedOutcome::before_output("reauthentication_required", std::string(kReauth));
    }
    // The marker is keyed by account, so this check has to wait for the subject that comes with
    // the token. A hit ends the attempt without sending anything.
    if (access.marker->is_unavailable(auth.subject)) return unavailable("Hosted AI is temporarily unavailable.");
    return post_invoke(access, request, on_delta, *access.base_url, auth.access_token, auth.subject);
}

}  // namespace tavio::ai::hosted_bedrock
