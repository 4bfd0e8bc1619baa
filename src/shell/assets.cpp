/*
 * Turns a request path into an unpacked file with its content type. find_asset derives candidate
 * keys from the path and tries them in order through load, which joins read_asset's bytes with
 * content_type_for's answer. Each lookup scans the given set and decompresses afresh, since
 * nothing is cached here. The overloads without a set use the embedded one.
 */
#include "shell/assets.hpp"

#include <brotli/decode.h>

#include "base/log.hpp"
#include "net/url.hpp"

TAVIO_LOG_TARGET("tavio_lib::shell::assets");

namespace tavio::shell {
namespace {

std::optional<std::string> unbrotli(const unsigned char* data, std::size_t size) {
    BrotliDecoderState* st = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
    if (!st) return std::nullopt;
    std::string out;
    size_t avail_in = size;
    const uint8_t* next_in = data;
    BrotliDecoderResult r = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
    unsigned char buf[65536];
    // The starting value of r forces a first pass. Each pass drains up to 64 KiB, and input that
    // ends early leaves the loop with a result other than success.
    while (r == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
        size_t avail_out = sizeof buf;
        uint8_t* next_out = buf;
        r = BrotliDecoderDecompressStream(st, &avail_in, &next_in, &avail_out, &next_out, nullptr);
        out.append(reinterpret_cast<char*>(buf), sizeof buf - avail_out);
    }
    BrotliDecoderDestroyInstance(st);
    // Bytes left over after a complete stream also count as damage.
    if (r != BROTLI_DECODER_RESULT_SUCCESS || avail_in != 0) return std::nullopt;
    return out;
}

std::optional<Asset> load(std::span<const AssetEntry> set, const std::string& key) {
    auto bytes = read_asset(set, key);
    if (!bytes) return std::nullopt;
    // The type follows the key that matched, so a router path answered by "/index.html" is sent as
    // HTML.
    return Asset{key, content_type_for(key), std::move(*bytes)};
}

}  // namespace

std::optional<std::string> read_asset(std::span<const AssetEntry> set, std::string_view key) {
    for (const auto& e : set)
        if (e.key == key) return unbrotli(e.data, e.size);
    return std::nullopt;
}

std::optional<std::string> read_asset(std::string_view key) { return read_asset(embedded_assets(), key); }

std::string content_type_for(std::string_view key) {
    auto ends = [&](std::string_view ext) { return key.size() >= ext.size() && key.substr(key.size() - ext.size()) == ext; };
    if (ends(".html")) return "text/html; charset=utf-8";
    if (ends(".js") || ends(".mjs")) return "text/javascript; charset=utf-8";
    if (ends(".css")) return "text/css; charset=utf-8";
    if (ends(".woff2")) return "font/woff2";
    if (ends(".svg")) return "image/svg+xml";
    if (ends(".png")) return "image/png";
    if (ends(".json")) return "application/json";
    return "application/octet-stream";
}

std::optional<Asset> find_asset(std::span<const AssetEntry> set, std::string_view request_path) {
    std::string_view p = request_path;
    // Cutting happens before decoding, so an encoded "%3F" stays part of the name.
    if (auto cut = p.find_first_of("?#"); cut != std::string_view::npos) p = p.substr(0, cut);
    if (!p.empty() && p.back() == '/') p.remove_suffix(1);
    std::string path = net::percent_decode(p);
    if (path.empty()) path = "index.html";
    else if (path.front() == '/') path.erase(0, 1);

    // "/docs/?x=1" becomes "docs" and tries "/docs", "/docs.html", "/docs/index.html", then
    // "/index.html".
    const std::string candidates[] = {"/" + path, "/" + path + ".html", "/" + path + "/index.html", "/index.html"};
    for (const auto& key : candidates) {
        // A damaged entry is passed over just like an absent one.
        if (auto a = load(set, key)) return a;
        LOG_DEBUG("asset {} not found, trying the next candidate", key);
    }
    return std::nullopt;
}

std::optional<Asset> find_asset(std::string_view request_path) { return find_asset(embedded_assets(), request_path); }

}  // namespace tavio::shell
