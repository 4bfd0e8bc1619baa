// AWS Signature Version 4 for requests signed in a header (AWS4-HMAC-SHA256).
//
// The signer sees the request as it goes on the wire: the path and query exactly as sent
// (already percent-encoded), the Host header's value, and the payload. Nothing here logs: the
// canonical request and the string to sign are handed back for tests only.
#pragma once

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavio::net::sigv4 {

struct Credentials {
    std::string access_key_id;
    std::string secret_access_key;
    std::optional<std::string> session_token;  // sent as X-Amz-Security-Token and signed
};

struct Input {
    std::string method;
    std::string host;   // the Host header's value (with ":port" when not the default)
    std::string path;   // as sent, percent-encoded, starting with "/"
    std::string query;  // as sent, without the "?"; may be empty
    // Further headers to sign (and send); Host and X-Amz-Date are added by the signer.
    std::vector<std::pair<std::string, std::string>> headers;
    std::string_view payload;
    std::string region;
    std::string service;
    std::chrono::system_clock::time_point now;
    // Services other than S3 sign the path encoded once more (each segment, "%" included).
    bool double_encode_path = true;
};

struct Signed {
    std::string amz_date;       // "20150830T123600Z"
    std::string authorization;  // the Authorization header's value
    std::string canonical_request;
    std::string string_to_sign;
    std::string signature;  // lower-case hexadecimal
};

Signed sign(const Credentials& credentials, const Input& input);

// The pieces of the computation, for the signer and for peers that check a signature.
std::string amz_date(std::chrono::system_clock::time_point t);
// Each byte but A-Z a-z 0-9 - . _ ~ as "%XX" (upper-case digits); "/" too unless `keep_slash`.
std::string uri_encode(std::string_view s, bool keep_slash = false);
std::string canonical_uri(std::string_view path, bool double_encode);
std::string canonical_query(std::string_view query);
std::string signing_key(std::string_view secret, std::string_view date, std::string_view region,
                        std::string_view service);

}  // namespace tavio::net::sigv4
