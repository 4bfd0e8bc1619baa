/*
 * Assembles the start-up settings from compiled-in constants and the defaults of the config
 * structs. build_context() checks the development address, writes the add-on settings as JSON
 * text, parses the version and points the window icon at bytes built into the executable. A
 * malformed address or version throws, so the caller never receives a half-filled context.
 * parse_semver() keeps no state and reports bad text as nullopt.
 */
#include "shell/config.hpp"

#include <charconv>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace tavio::shell {
namespace {

constexpr unsigned char kWindowIcon[] = {
#include "shell/config_window_icon.inc"
};
static_assert(sizeof kWindowIcon == 32 * 32 * 4);

// Verifies update packages (minisign public key, Base64 of its two-line text); a build setting.
#ifndef TAVIO_UPDATER_PUBKEY
#error "TAVIO_UPDATER_PUBKEY must be set by the build"
#endif
constexpr std::string_view kUpdaterPubkey = TAVIO_UPDATER_PUBKEY;
constexpr std::string_view kUpdaterEndpoint = "https://releases.pelvaro.org/tavio/releases/latest/download/latest.json";

// Accepts only decimal digits that fill the whole text and fit 64 bits: from_chars stops at the
// first other character, so "3x" ends short and fails. "0" passes, "07" does not. `out` may
// already be written when the answer is false.
bool numeric_identifier(std::string_view s, std::uint64_t& out) {
    if (s.empty() || (s.size() > 1 && s[0] == '0')) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc{} && p == s.data() + s.size();
}

bool dot_separated_identifiers(std::string_view s) {
    if (s.empty()) return false;
    size_t start = 0;
    for (;;) {
        size_t dot = s.find('.', start);
        std::string_view part = s.substr(start, dot == std::string_view::npos ? std::string_view::npos : dot - start);
        if (part.empty()) return false;
        for (char c : part)
            if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-')) return false;
        if (dot == std::string_view::npos) return true;
        // After a trailing dot `start` equals the text's size, where substr still gives an empty
        // part, so "rc." is refused on the next round.
        start = dot + 1;
    }
}

// The development address must at least be an absolute http(s) address with a host.
bool plausible_url(std::string_view url) {
    for (std::string_view scheme : {"http://", "https://"}) {
        if (url.starts_with(scheme)) {
            auto rest = url.substr(scheme.size());
            return !rest.empty() && rest.front() != '/' && rest.find_first_of(" \t\r\n") == std::string_view::npos;
        }
    }
    return false;
}

}  // namespace

std::optional<SemVer> parse_semver(std::string_view text) {
    SemVer v;
    // The build part is cut off first because it may hold dashes itself: in "1.0.0+a-b" the dash
    // belongs to the build and starts no pre-release.
    if (auto plus = text.find('+'); plus != std::string_view::npos) {
        v.build = std::string(text.substr(plus + 1));
        if (!dot_separated_identifiers(v.build)) return std::nullopt;
        text = text.substr(0, plus);
    }
    if (auto dash = text.find('-'); dash != std::string_view::npos) {
        v.pre = std::string(text.substr(dash + 1));
        if (!dot_separated_identifiers(v.pre)) return std::nullopt;
        text = text.substr(0, dash);
    }
    auto d1 = text.find('.');
    if (d1 == std::string_view::npos) return std::nullopt;
    auto d2 = text.find('.', d1 + 1);
    if (d2 == std::string_view::npos) return std::nullopt;
    if (!numeric_identifier(text.substr(0, d1), v.major) || !numeric_identifier(text.substr(d1 + 1, d2 - d1 - 1), v.minor) ||
        !numeric_identifier(text.substr(d2 + 1), v.patch))
        return std::nullopt;
    return v;
}

AppContext build_context() {
    AppContext ctx;
    AppConfig& c = ctx.config;
    c.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png", "icons/icon.icns", "icons/icon.ico"};
    if (!plausible_url(c.build.dev_url)) throw std::runtime_error("the development address is not a URL");

    // nlohmann::json objects keep their keys sorted.
    nlohmann::json deep_link = {{"desktop", {{"schemes", {c.url_scheme}}}}};
    nlohmann::json updater = {{"endpoints", {std::string(kUpdaterEndpoint)}}, {"pubkey", std::string(kUpdaterPubkey)}};
    // With the default scheme the text is {"desktop":{"schemes":["tavio"]}}; the braces around the
    // scheme make it a one-element array.
    c.addons.emplace("deep-link", deep_link.dump());
    c.addons.emplace("updater", updater.dump());

    auto version = parse_semver(c.version);
    if (!version) throw std::runtime_error("the version is not a semantic version");
    ctx.package.version = *version;

    // The span only points at the static array, so copies of the context share the pixels, which
    // last as long as the process.
    ctx.default_window_icon = WindowIcon{std::span<const unsigned char>(kWindowIcon, sizeof kWindowIcon), 32, 32};
    return ctx;
}

}  // namespace tavio::shell
