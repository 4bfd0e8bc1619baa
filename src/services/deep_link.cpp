/*
 * Decides what happens to one address that came back from the browser. The address is split once
 * into a base and a query; a form without query or fragment goes to the log, and the base, its
 * trailing slashes removed, is compared with the two callback addresses. A match is handed to the
 * sign-in service as a worker task, and anything else ends at a log line.
 */
#include "services/deep_link.hpp"

#include <algorithm>
#include <string>

#include "app.hpp"
#include "base/log.hpp"
#include "services/sign_in.hpp"

// Log lines keep the module name they have always had.
TAVIO_LOG_TARGET("tavio_lib::commands::auth");

namespace tavio::services::deep_link {

namespace {

constexpr std::string_view kCallbackScheme = "tavio://auth/callback";
constexpr std::string_view kCallbackLoopback = "http://127.0.0.1:52847/callback";

bool equals_ignoring_ascii_case(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
               return lower(x) == lower(y);
           });
}

// Tells whether a parameter is present without exposing its value. The name must open a piece and
// be followed by "=", so "code=" counts while "code" and "xcode=1" do not. Names are compared as
// raw text, without percent-decoding.
bool query_has(std::string_view query, std::string_view name) {
    std::size_t pos = 0;
    while (pos <= query.size()) {
        const std::size_t amp = query.find('&', pos);
        const std::string_view piece = query.substr(pos, amp == std::string_view::npos ? std::string_view::npos : amp - pos);
        if (piece.size() > name.size() && piece.starts_with(name) && piece[name.size()] == '=') return true;
        if (amp == std::string_view::npos) break;
        pos = amp + 1;
    }
    return false;
}

}  // namespace

void dispatch_deep_link_url(App& app, std::string_view url, std::string_view source) {
    // The query runs from the first "?" to the fragment; a "?" inside the fragment starts none.
    const auto fragment = url.find('#');
    auto q = url.find('?');
    // npos is the largest value, so without a "#" this never fires, and without a "?" it changes
    // nothing.
    if (q > fragment) q = std::string_view::npos;
    const std::string_view base = url.substr(0, q);
    const std::string_view query = q == std::string_view::npos ? std::string_view{}
                                   : fragment == std::string_view::npos ? url.substr(q + 1)
                                                                        : url.substr(q + 1, fragment - q - 1);
    // A fragment can carry tokens as a query does: the log shows neither, only that a fragment was cut.
    const auto hash = base.find('#');
    const std::string logged =
        hash == std::string_view::npos ? std::string(base) : std::string(base.substr(0, hash)) + "#...";
    LOG_INFO("Deep link received (source={}): {} [code={}, state={}, error={}]", source, logged,
             query_has(query, "code"), query_has(query, "state"), query_has(query, "error"));
    std::string_view trimmed = base;
    while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
    if (!equals_ignoring_ascii_case(trimmed, kCallbackScheme) && !equals_ignoring_ascii_case(trimmed, kCallbackLoopback)) {
        LOG_INFO("Deep link ignored: {} is not the auth callback", logged);
        return;
    }
    // The task can run after this call has returned, so it takes owned copies of both views; `app`
    // is held by reference and must outlive it.
    app.spawn([&app, url = std::string(url), source = std::string(source)]() mutable {
        sign_in::complete_and_report(app, std::move(url), std::move(source));
    });
}

}  // namespace tavio::services::deep_link
