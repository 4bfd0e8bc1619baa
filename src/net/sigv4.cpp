/*
 * Computes an AWS Signature Version 4 for one request in a single pass with no shared state. sign
 * builds a canonical request from the method, path, query, headers and payload hash, hashes that
 * into a string to sign, and signs the string with a key derived from the secret. The timestamp
 * made first feeds the x-amz-date header, the scope and the key, so all three agree. The helpers
 * bring equivalent spellings of a query or header to one text, because a single differing byte
 * changes the signature.
 */
#include "net/sigv4.hpp"

#include <algorithm>
#include <ctime>

#include <fmt/format.h>

#include "net/codec.hpp"
#include "net/url.hpp"

namespace tavio::net::sigv4 {
namespace {

// Touches ASCII letters alone, so the result does not depend on the locale.
char ascii_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Takes an unsigned char so that bytes from 0x80 up fall outside every range and get escaped.
bool unreserved(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' || c == '.' ||
           c == '_' || c == '~';
}

// Header values are trimmed and their inner runs of blanks become one space.
std::string canonical_value(std::string_view v) {
    std::string out;
    bool blank = false;
    for (char c : v) {
        if (c == ' ' || c == '\t') {
            // A blank is only remembered here; whether it becomes a space depends on what follows.
            blank = true;
            continue;
        }
        // The space is written just before the next visible character, so trailing blanks vanish,
        // and the empty check drops leading ones: "  a \t b " gives "a b".
        if (blank && !out.empty()) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

}  // namespace

std::string amz_date(std::chrono::system_clock::time_point t) {
    const std::time_t secs = std::chrono::system_clock::to_time_t(t);
    std::tm tm{};
    // The text ends in a literal Z, so the fields must be UTC, not local time.
    gmtime_r(&secs, &tm);
    char buf[32];
    std::strftime(buf, sizeof buf, "%Y%m%dT%H%M%SZ", &tm);
    return buf;
}

std::string uri_encode(std::string_view s, bool keep_slash) {
    std::string out;
    out.reserve(s.size());
    for (unsigned char c : s) {
        if (unreserved(c) || (keep_slash && c == '/')) out += static_cast<char>(c);
        else out += fmt::format("%{:02X}", c);
    }
    return out;
}

// Expects a path that is already percent-encoded. With double_encode, "/a%20b" becomes "/a%2520b":
// the "%" is escaped again while the slashes stay as separators. An empty path counts as "/".
std::string canonical_uri(std::string_view path, bool double_encode) {
    if (path.empty()) return "/";
    if (!double_encode) return std::string(path);
    return uri_encode(path, /*keep_slash=*/true);
}

std::string canonical_query(std::string_view query) {
    if (query.empty()) return {};
    std::vector<std::pair<std::string, std::string>> params;
    std::size_t start = 0;
    // The bound includes query.size() so that the last piece is handled; amp is then the size
    // itself, and start moves one past it to end the loop.
    while (start <= query.size()) {
        const std::size_t amp = std::min(query.find('&', start), query.size());
        const std::string_view piece = query.substr(start, amp - start);
        if (!piece.empty()) {
            const std::size_t eq = piece.find('=');
            // Without "=", eq is npos and the whole piece is the name; the value is empty, so
            // "flag" comes out as "flag=".
            const std::string_view name = piece.substr(0, eq);
            const std::string_view value = eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
            // Decoding before encoding gives each byte one spelling: "%7e" becomes "~", and "%2f"
            // becomes "%2F". A "+" is not read as a space, so it becomes "%2B".
            params.emplace_back(uri_encode(percent_decode(name)), uri_encode(percent_decode(value)));
        }
        start = amp + 1;
    }
    // Sorting follows the encoding because the order is that of the encoded texts. Pairs compare
    // by name, then by value, so "b=2&a=3&a=1" gives "a=1&a=3&b=2".
    std::sort(params.begin(), params.end());
    std::string out;
    for (const auto& [k, v] : params) {
        if (!out.empty()) out += '&';
        out += k;
        out += '=';
        out += v;
    }
    return out;
}

// Each HMAC result keys the next one, which ties the key to one day, region and service. The date
// is the eight-digit form, and these inputs must equal the parts of the scope in sign.
std::string signing_key(std::string_view secret, std::string_view date, std::string_view region,
                        std::string_view service) {
    const std::string k_date = hmac_sha256("AWS4" + std::string(secret), date);
    const std::string k_region = hmac_sha256(k_date, region);
    const std::string k_service = hmac_sha256(k_region, service);
    return hmac_sha256(k_service, "aws4_request");
}

Signed sign(const Credentials& credentials, const Input& input) {
    Signed out;
    out.amz_date = amz_date(input.now);
    // The day is cut from the timestamp, "20150830" from "20150830T123600Z", rather than read from
    // the clock again, so the two cannot disagree around midnight.
    const std::string date = out.amz_date.substr(0, 8);

    std::vector<std::pair<std::string, std::string>> headers;
    headers.emplace_back("host", canonical_value(input.host));
    headers.emplace_back("x-amz-date", out.amz_date);
    if (credentials.session_token) headers.emplace_back("x-amz-security-token", *credentials.session_token);
    for (const auto& [name, value] : input.headers) {
        std::string lower(name);
        std::transform(lower.begin(), lower.end(), lower.begin(), ascii_lower);
        // The first two were added above and would be joined as duplicates; authorization is what
        // this function produces, so it cannot be part of its own input.
        if (lower == "host" || lower == "x-amz-date" || lower == "authorization") continue;
        headers.emplace_back(std::move(lower), canonical_value(value));
    }
    // The loop below merges neighbours only, so equal names must be adjacent. A stable sort keeps
    // their values in the order given.
    std::stable_sort(headers.begin(), headers.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::string canonical_headers;
    std::string signed_headers;
    for (std::size_t i = 0; i < headers.size(); ++i) {
        // Repeated names are joined into one line, their values separated by commas.
        if (i > 0 && headers[i].first == headers[i - 1].first) {
            // Removes the newline that ended the previous line, so "x:a\n" followed by a second x
            // of "b" becomes "x:a,b\n". The name is already in signed_headers and is not added
            // twice.
            canonical_headers.pop_back();
            canonical_headers += "," + headers[i].second + "\n";
            continue;
        }
        canonical_headers += headers[i].first + ":" + headers[i].second + "\n";
        if (!signed_headers.empty()) signed_headers += ';';
        signed_headers += headers[i].first;
    }

    const std::string payload_hash = hex_lower(sha256(input.payload));
    // canonical_headers ends in its own newline, so the one in the format leaves the blank line
    // that the standard requires before the signed header names.
    out.canonical_request = fmt::format("{}\n{}\n{}\n{}\n{}\n{}", input.method,
                                        canonical_uri(input.path, input.double_encode_path),
                                        canonical_query(input.query), canonical_headers, signed_headers, payload_hash);
    const std::string scope = fmt::format("{}/{}/{}/aws4_request", date, input.region, input.service);
    out.string_to_sign = fmt::format("AWS4-HMAC-SHA256\n{}\n{}\n{}", out.amz_date, scope,
                                     hex_lower(sha256(out.canonical_request)));
    // The key goes in as HMAC output and only the final signature is turned into hexadecimal.
    out.signature = hex_lower(
        hmac_sha256(signing_key(credentials.secret_access_key, date, input.region, input.service), out.string_to_sign));
    out.authorization = fmt::format("AWS4-HMAC-SHA256 Credential={}/{}, SignedHeaders={}, Signature={}",
                                    credentials.access_key_id, scope, signed_headers, out.signature);
    return out;
}

}  // namespace tavio::net::sigv4
