/*
 * Carries out HTTP exchanges with libcurl, one fresh handle per call. send checks the address and
 * headers, sets up the handle and lets curl_easy_perform call on_header and on_write. Those two
 * share an Exchange with send: they pass the head and body pieces to the caller's handlers and
 * note why they stopped, and send turns the notes and curl's result code into a head or an Error.
 * fetch and fetch_ok are send with a handler that collects the body.
 */
#include "net/http.hpp"

#include <curl/curl.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <mutex>

#include <fmt/format.h>

namespace tavio::net {
namespace {

#ifdef TAVIO_NET_LOOPBACK_ONLY
constexpr bool kLoopbackOnly = true;
#else
constexpr bool kLoopbackOnly = false;
#endif

// call_once makes threads that arrive together wait until one of them has finished the
// process-wide set-up, which must precede other curl use.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Works without the locale, and bytes outside A to Z, negative chars included, pass unchanged.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// The sizes are compared first because std::equal reads as many characters from b as a has.
bool iequals(std::string_view a, std::string_view b) {
    return a.size() == b.size() &&
           std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) { return ascii_lower(x) == ascii_lower(y); });
}

std::string_view trim_spaces(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    // Line ends are stripped here too, which turns the "\r\n" that closes a head into the empty
    // line on_header looks for.
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r' || s.back() == '\n'))
        s.remove_suffix(1);
    return s;
}

// An empty view means the status has no phrase here; status_text then prints the number alone.
std::string_view reason_phrase(int status) {
    switch (status) {
        case 100: return "Continue";
        case 101: return "Switching Protocols";
        case 200: return "OK";
        case 201: return "Created";
        case 202: return "Accepted";
        case 204: return "No Content";
        case 206: return "Partial Content";
        case 301: return "Moved Permanently";
        case 302: return "Found";
        case 303: return "See Other";
        case 304: return "Not Modified";
        case 307: return "Temporary Redirect";
        case 308: return "Permanent Redirect";
        case 400: return "Bad Request";
        case 401: return "Unauthorized";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 406: return "Not Acceptable";
        case 408: return "Request Timeout";
        case 409: return "Conflict";
        case 410: return "Gone";
        case 413: return "Payload Too Large";
        case 415: return "Unsupported Media Type";
        case 422: return "Unprocessable Entity";
        case 429: return "Too Many Requests";
        case 500: return "Internal Server Error";
        case 501: return "Not Implemented";
        case 502: return "Bad Gateway";
        case 503: return "Service Unavailable";
        case 504: return "Gateway Timeout";
        default: return {};
    }
}

// One exchange: what the curl callbacks have seen so far.
struct Exchange {
    // Both are references to send's arguments, so an Exchange must not outlive that call.
    const Request& request;
    const Handlers& handlers;
    ResponseHead head;
    // Guards against a second on_head call, and later decides whether a failure counts as Transfer
    // or Connect and whether the Error carries the head.
    bool head_delivered = false;
    std::size_t received = 0;
    // This flag and `aborted` record why a callback returned 0, since curl reports the same write
    // error for both.
    bool too_large = false;
    bool aborted = false;

    // False when the caller stopped the exchange.
    bool deliver_head() {
        // Set before the handler is asked, so that a refused head still goes into the Error.
        // fetch_ok needs it there to report the status.
        head_delivered = true;
        if (handlers.on_head && !handlers.on_head(head)) {
            aborted = true;
            return false;
        }
        return true;
    }
};

// curl calls this once per header line; any result other than len makes it end the transfer.
std::size_t on_header(char* data, std::size_t size, std::size_t count, void* user) {
    auto& ex = *static_cast<Exchange*>(user);
    const std::size_t len = size * count;
    const std::string_view line = trim_spaces(std::string_view(data, len));
    if (line.starts_with("HTTP/")) {
        // A new head: an interim 1xx answer's head is replaced by the final one.
        ex.head = ResponseHead{};
        const auto space = line.find(' ');
        // Three characters must follow the first space: in "HTTP/1.1 404 Not Found" the space is
        // at 8 and the digits are at 9 to 11. Anything but digits leaves the status at 0.
        if (space != std::string_view::npos && space + 4 <= line.size()) {
            int status = 0;
            for (std::size_t i = space + 1; i < space + 4; ++i) {
                const char c = line[i];
                if (c < '0' || c > '9') {
                    status = 0;
                    break;
                }
                status = status * 10 + (c - '0');
            }
            ex.head.status = status;
        }
    } else if (line.empty()) {
        // The empty line ends a head. Interim answers below 200 are not delivered, and trailers
        // after the body cause no second delivery, though their lines still join ex.head, which
        // send returns.
        if (ex.head.status >= 200 && !ex.head_delivered && !ex.deliver_head()) return 0;
    } else if (const auto colon = line.find(':'); colon != std::string_view::npos && colon > 0) {
        // Only the first colon splits the line, so "X: a:b" gives the name "X" and the value
        // "a:b".
        ex.head.headers.push_back(
            Header{std::string(line.substr(0, colon)), std::string(trim_spaces(line.substr(colon + 1)))});
    }
    return len;
}

std::size_t on_write(char* data, std::size_t size, std::size_t count, void* user) {
    auto& ex = *static_cast<Exchange*>(user);
    const std::size_t len = size * count;
    // Catches a head that on_header held back, such as one with an unreadable status, so that
    // on_head still comes before the body.
    if (!ex.head_delivered && !ex.deliver_head()) return 0;
    ex.received += len;
    // The piece that crosses the cap is not handed on: with a cap of 10 and two pieces of 6, the
    // first is delivered and the second, making 12, stops the transfer. Exactly 10 bytes would
    // pass.
    if (ex.received > ex.request.max_body_bytes) {
        ex.too_large = true;
        return 0;
    }
    if (ex.handlers.on_body && !ex.handlers.on_body(std::string_view(data, len))) {
        ex.aborted = true;
        return 0;
    }
    return len;
}

// A header line as HTTP allows it: a name without control characters or colon, a value whose only
// control character may be the horizontal tab.
bool header_is_clean(const Header& h) {
    auto control = [](char ch) {
        // Without this cast, bytes from 0x80 up could be negative, fall below 0x20 and make UTF-8
        // values fail.
        const auto c = static_cast<unsigned char>(ch);
        return c < 0x20 || c == 0x7F;
    };
    // Carriage return and line feed must not get through: they would end the line early, and the
    // rest of the value would go out as further header lines.
    auto bad_in_value = [&](char c) { return c != '\t' && control(c); };
    return !h.name.empty() && std::none_of(h.name.begin(), h.name.end(), control) &&
           h.name.find(':') == std::string::npos && std::none_of(h.value.begin(), h.value.end(), bad_in_value);
}

// The upper bound of 2^30 ms, about 12 days, fits a 32-bit long. Zero and negative durations
// become 1.
long clamp_ms(std::chrono::milliseconds d) {
    // curl reads 0 as "no time-out": the shortest time-out is 1 ms.
    return static_cast<long>(std::clamp<std::int64_t>(d.count(), 1, 1LL << 30));
}

// The head is attached only once it has been delivered, so a half-read or interim head never shows
// up in an Error.
Error make_error(Error::Kind kind, std::string message, const Exchange* ex = nullptr) {
    Error e{kind, std::move(message), std::nullopt};
    if (ex && ex->head_delivered) e.head = ex->head;
    return e;
}

}  // namespace

// The view points into this head's own strings and is valid only while they stay unchanged.
std::optional<std::string_view> ResponseHead::header(std::string_view name) const {
    for (const auto& h : headers)
        if (iequals(h.name, name)) return std::string_view(h.value);
    return std::nullopt;
}

std::string ResponseHead::status_text() const {
    const auto reason = reason_phrase(status);
    // 404 gives "404 Not Found"; 418, which has no phrase above, gives "418".
    return reason.empty() ? std::to_string(status) : fmt::format("{} {}", status, reason);
}

// An exact comparison, so the host must come as parse_address returns it: lower-cased, with
// brackets around IPv6.
bool is_loopback_host(std::string_view host) { return host == "127.0.0.1" || host == "[::1]" || host == "localhost"; }

std::optional<AddressParts> parse_address(std::string_view url) {
    global_init();
    std::unique_ptr<CURLU, decltype(&curl_url_cleanup)> u(curl_url(), curl_url_cleanup);
    if (!u) return std::nullopt;
    // The copy supplies the terminating zero that a string_view need not have. With flags 0, curl
    // rejects an address without a scheme instead of guessing one.
    if (curl_url_set(u.get(), CURLUPART_URL, std::string(url).c_str(), 0) != CURLUE_OK) return std::nullopt;
    // Copies the part out and releases curl's string, so the results outlive the URL handle. An
    // absent part makes curl_url_get fail and becomes nullopt.
    auto part = [&](CURLUPart which) -> std::optional<std::string> {
        char* p = nullptr;
        if (curl_url_get(u.get(), which, &p, 0) != CURLUE_OK || !p) return std::nullopt;
        std::string s(p);
        curl_free(p);
        return s;
    };
    auto scheme = part(CURLUPART_SCHEME);
    auto host = part(CURLUPART_HOST);
    if (!scheme || !host || host->empty()) return std::nullopt;
    AddressParts out;
    out.scheme = std::move(*scheme);
    out.host = std::move(*host);
    std::transform(out.scheme.begin(), out.scheme.end(), out.scheme.begin(), ascii_lower);
    std::transform(out.host.begin(), out.host.end(), out.host.begin(), ascii_lower);
    // Present only when the address spells it out; the scheme's default port is not filled in.
    out.port = part(CURLUPART_PORT);
    out.user = part(CURLUPART_USER);
    out.password = part(CURLUPART_PASSWORD);
    out.path = part(CURLUPART_PATH).value_or("/");
    out.query = part(CURLUPART_QUERY);
    out.fragment = part(CURLUPART_FRAGMENT);
    return out;
}

bool loopback_only() { return kLoopbackOnly; }

std::optional<std::string> test_address(const char* name) {
    // Without the test limit the environment is not even read, so a variable left set has no
    // effect on the product.
    if constexpr (!kLoopbackOnly) {
        (void)name;
        return std::nullopt;
    } else {
        const char* v = std::getenv(name);
        // A variable set to nothing counts as not set.
        if (!v || !*v) return std::nullopt;
        return std::string(v);
    }
}

std::optional<std::string> refusal_for(std::string_view url) { return address_refusal(url, kLoopbackOnly); }

std::optional<std::string> address_refusal(std::string_view url, bool loopback_only) {
    global_init();
    const auto parsed = parse_address(url);
    if (!parsed) return std::string("not a usable address");
    // Comes before the scheme rules, so it binds HTTPS addresses too. It is narrower than
    // is_loopback_host: "localhost" and "[::1]" are refused here.
    if (loopback_only && parsed->host != "127.0.0.1")
        return fmt::format("{} is not 127.0.0.1, the only host a test build may reach", parsed->host);
    if (parsed->scheme == "https") return std::nullopt;
    if (parsed->scheme == "http") {
        if (is_loopback_host(parsed->host)) return std::nullopt;
        return fmt::format("plain HTTP to {} is not allowed; only HTTPS leaves this computer", parsed->host);
    }
    return fmt::format("the scheme {} is not allowed", parsed->scheme);
}

// Blocks until the exchange is over. The handlers run inside this call, so what they capture need
// only live that long.
HttpResult<ResponseHead> send(const Request& request, const Handlers& handlers) {
    global_init();
    if (auto refusal = refusal_for(request.url)) return std::unexpected(make_error(Error::Kind::Refused, *refusal));
    if (!std::all_of(request.headers.begin(), request.headers.end(), header_is_clean))
        return std::unexpected(make_error(Error::Kind::Refused, "a request header holds a control character"));
    const auto parsed = parse_address(request.url);  // cannot fail after refusal_for

    std::unique_ptr<CURL, decltype(&curl_easy_cleanup)> curl(curl_easy_init(), curl_easy_cleanup);
    if (!curl) return std::unexpected(make_error(Error::Kind::Connect, "the HTTP client could not be created"));
    CURL* h = curl.get();

    curl_slist* raw_headers = nullptr;
    for (const auto& hd : request.headers) {
        // curl sends a header with an empty value only when it is written "Name;". The form
        // "Name:" would instead remove the header.
        const std::string line = hd.value.empty() ? hd.name + ";" : hd.name + ": " + hd.value;
        raw_headers = curl_slist_append(raw_headers, line.c_str());
    }
    // No "Expect: 100-continue" round trip before a body.
    if (!request.body.empty()) raw_headers = curl_slist_append(raw_headers, "Expect:");
    // curl keeps only a pointer to the list, so its owner has to live until curl_easy_perform has
    // returned.
    std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)> header_list(raw_headers, curl_slist_free_all);

    Exchange ex{request, handlers, {}};
    // Starts empty, so that a failure curl does not describe can be told apart below and given the
    // general text of its code.
    char errbuf[CURL_ERROR_SIZE] = {0};

    curl_easy_setopt(h, CURLOPT_URL, request.url.c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, parsed->scheme.c_str());
    // A followed redirect would lead to an address that refusal_for has not checked.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // Keeps curl from using signals for time-outs, which does not go with calls from several
    // threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 1L);
    // The two checks belong together: this one verifies the certificate chain, the next that the
    // certificate names the host being called.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // Otherwise a proxy's own 200 answer to CONNECT would reach on_header and be delivered as the
    // final head.
    curl_easy_setopt(h, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, clamp_ms(request.connect_timeout));
    curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, clamp_ms(request.total_timeout));
    // Lets curl give up as soon as an announced length is over the cap. on_write still counts, for
    // bodies that announce none.
    curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(request.max_body_bytes));
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, errbuf);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, &ex);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, on_write);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, &ex);
    // A loopback peer is reached directly, never through a proxy named in the environment.
    if (kLoopbackOnly || is_loopback_host(parsed->host)) curl_easy_setopt(h, CURLOPT_PROXY, "");
    if (header_list) curl_easy_setopt(h, CURLOPT_HTTPHEADER, header_list.get());

    if (request.method == "GET") {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    } else if (request.method == "HEAD") {
        // Besides sending HEAD, this tells curl not to wait for a body, whatever length the
        // answer's headers state.
        curl_easy_setopt(h, CURLOPT_NOBODY, 1L);
    } else {
        // Replaces only the method's name in the request; whether a body is sent is decided by the
        // options below.
        if (request.method != "POST") curl_easy_setopt(h, CURLOPT_CUSTOMREQUEST, request.method.c_str());
        // An empty POST must go through here too: without these options curl would send a GET.
        if (request.method == "POST" || !request.body.empty()) {
            // The explicit size lets the body contain zero bytes. curl does not copy the data, so
            // request.body must stay as it is until the transfer ends.
            curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
            curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
        }
    }

    const CURLcode rc = curl_easy_perform(h);
    if (rc == CURLE_OK) {
        // The last chance to deliver a head that neither callback has passed on, for example one
        // without a readable status and without a body. on_head is thus asked before any success.
        if (!ex.head_delivered && !ex.deliver_head())
            return std::unexpected(make_error(Error::Kind::Aborted, "stopped by the receiver", &ex));
        return ex.head;
    }
    // The callbacks' own notes are looked at before curl's code, which would show just a write
    // error.
    if (ex.aborted) return std::unexpected(make_error(Error::Kind::Aborted, "stopped by the receiver", &ex));
    if (ex.too_large || rc == CURLE_FILESIZE_EXCEEDED)
        return std::unexpected(make_error(Error::Kind::TooLarge,
                                          fmt::format("the answer's body is over {} bytes", request.max_body_bytes),
                                          &ex));
    std::string message = errbuf[0] ? std::string(errbuf) : std::string(curl_easy_strerror(rc));
    if (rc == CURLE_OPERATION_TIMEDOUT) return std::unexpected(make_error(Error::Kind::Timeout, std::move(message), &ex));
    return std::unexpected(
        make_error(ex.head_delivered ? Error::Kind::Transfer : Error::Kind::Connect, std::move(message), &ex));
}

HttpResult<Response> fetch(const Request& request) {
    std::string body;
    Handlers handlers;
    // on_head stays unset, so a 404 or 500 is collected like any other answer. If send fails, the
    // part of the body gathered so far is dropped.
    handlers.on_body = [&](std::string_view piece) {
        body.append(piece);
        return true;
    };
    auto head = send(request, handlers);
    if (!head) return std::unexpected(std::move(head).error());
    return Response{std::move(*head), std::move(body)};
}

HttpResult<Response> fetch_ok(const Request& request) {
    std::string body;
    Handlers handlers;
    // Saying no at the head ends the transfer before any of an error answer's body is collected.
    handlers.on_head = [](const ResponseHead& head) { return head.ok(); };
    handlers.on_body = [&](std::string_view piece) {
        body.append(piece);
        return true;
    };
    auto head = send(request, handlers);
    if (!head) {
        Error e = std::move(head).error();
        // on_body never stops the call here, so an abort comes from the on_head check above. A 404
        // thus arrives as Aborted with its head and leaves as Status with the message "404 Not
        // Found".
        if (e.kind == Error::Kind::Aborted && e.head && !e.head->ok()) {
            e.kind = Error::Kind::Status;
            e.message = e.head->status_text();
        }
        return std::unexpected(std::move(e));
    }
    return Response{std::move(*head), std::move(body)};
}

}  // namespace tavio::net
