// The interface files compiled into the executable, Brotli-compressed, and the lookup rules.
#pragma once

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace tavio::shell {

struct AssetEntry {
    std::string_view key;  // path below the origin, starting with "/"
    const unsigned char* data;
    std::size_t size;
};

// Generated at build time from the interface build.
std::span<const AssetEntry> embedded_assets();

struct Asset {
    std::string key;
    std::string content_type;
    std::string bytes;  // unpacked
};

// Unpacks the file stored under `key`; nullopt when absent or when its stream is damaged.
std::optional<std::string> read_asset(std::string_view key);
std::optional<std::string> read_asset(std::span<const AssetEntry> set, std::string_view key);

// Finds the file for a request path (origin removed): exact key, then ".html", then "/index.html",
// then the start page, so every router path receives the start page.
std::optional<Asset> find_asset(std::string_view request_path);
std::optional<Asset> find_asset(std::span<const AssetEntry> set, std::string_view request_path);

std::string content_type_for(std::string_view key);

// The page renders AI-written text; it gets nothing but its own origin.
inline constexpr std::string_view kContentSecurityPolicy =
    "default-src 'none'; script-src 'self'; style-src 'self' 'unsafe-inline'; font-src 'self'; "
    "img-src 'self' data: blob:; connect-src 'self'; base-uri 'none'; form-action 'none'; "
    "frame-ancestors 'none'; object-src 'none'";

}  // namespace tavio::shell
