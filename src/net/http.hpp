// The one HTTP client of the backend (libcurl). Every network caller goes through it.
//
// - HTTPS only, verified against the system's trust store; plain HTTP only to a loopback address
//   (127.0.0.1, [::1], localhost), which is how tests point a caller at a fake server. A build
//   with tests (TAVIO_NET_LOOPBACK_ONLY) refuses every address but 127.0.0.1, so no test, nor
//   the binary it runs, can reach a real host.
// - Redirects are never followed: a 3xx answer is handed back like any other.
// - Each call has its own connection, a connect time-out, a total time-out and a cap on the body.
// - The answer's head (status and headers) reaches the caller before any byte of its body.
// - Failures say what went wrong: refused address, no connection, time-out, broken transfer,
//   HTTP status (fetch_ok only), body too large, or stopped by the caller.
// - Nothing here logs. Callers log the error's message, which never holds a header, a body or
//   a query string.
#pragma once

#include <chrono>
#include <cstddef>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tavio::net {

struct Header {
    std::string name;
    std::string value;
};

struct Request {
    std::string method = "GET";
    std::string url;
    std::vector<Header> headers;
    std::string body;  // sent as is; an empty body sends none
    std::chrono::milliseconds connect_timeout{10'000};
    std::chrono::milliseconds total_timeout{30'000};  // the whole exchange, body included
    std::size_t max_body_bytes = 8u << 20;
};

struct ResponseHead {
    int status = 0;
    std::vector<Header> headers;  // in the order received

    // The value of the first header of that name (ASCII case ignored), or nullopt.
    std::optional<std::string_view> header(std::string_view name) const;
    bool ok() const { return status >= 200 && status <= 299; }
    // The status with its reason phrase: "404 Not Found" (the number alone when it has none).
    std::string status_text() const;
};

struct Response {
    ResponseHead head;
    std::string body;
};

struct Error {
    enum class Kind {
        Refused,   // the address or request was refused before anything was sent
        Connect,   // no answer: name resolution, connection, TLS, or nothing received
        Timeout,   // the connect or total time-out passed
        Transfer,  // the answer broke off after its head (truncated body, reset)
        Status,    // fetch_ok only: a status outside 200-299; the body was not read
        TooLarge,  // the body went over max_body_bytes
        Aborted,   // a handler asked to stop
    };
    Kind kind = Kind::Connect;
    std::string message;  // the client's description; names no header, body or query
    std::optional<ResponseHead> head;  // present when the answer's head had arrived
};

template <class T>
using HttpResult = std::expected<T, Error>;

struct Handlers {
    // Called once, with the final answer's head, before any body bytes; false stops the call.
    std::function<bool(const ResponseHead&)> on_head;
    // Called with each piece of the body as it arrives; false stops the call.
    std::function<bool(std::string_view)> on_body;
};

// Sends the request and streams the answer through the handlers; answers the head once the body
// has ended. Any status is an answer here; the caller decides in on_head.
HttpResult<ResponseHead> send(const Request& request, const Handlers& handlers);

// The whole answer in memory, whatever its status.
HttpResult<Response> fetch(const Request& request);

// The whole answer of a status in 200-299; any other status is Error::Status (with the head)
// and its body is not read.
HttpResult<Response> fetch_ok(const Request& request);

// Why this client would refuse the address, or nullopt when it may be used.
std::optional<std::string> refusal_for(std::string_view url);
// The same rule with the test-build limit given: only 127.0.0.1 when `loopback_only`.
std::optional<std::string> address_refusal(std::string_view url, bool loopback_only);

// An address as libcurl's URL parser reads it: scheme and host lower-cased (an IPv6 literal keeps
// its brackets); the other parts as written, nullopt when absent.
struct AddressParts {
    std::string scheme;
    std::string host;
    std::optional<std::string> port;
    std::optional<std::string> user;
    std::optional<std::string> password;
    std::string path;
    std::optional<std::string> query;
    std::optional<std::string> fragment;
};
std::optional<AddressParts> parse_address(std::string_view url);

// True for the loopback hosts plain HTTP may reach: "127.0.0.1", "[::1]", "localhost".
bool is_loopback_host(std::string_view host);

// True in builds made for tests: only 127.0.0.1 can be reached.
bool loopback_only();

// In builds made for tests, the value of the environment variable `name` (a fake peer's address
// given to the real binary by a test); nullopt otherwise, and always in the product.
std::optional<std::string> test_address(const char* name);

}  // namespace tavio::net
