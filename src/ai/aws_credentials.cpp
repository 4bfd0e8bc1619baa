/*
 * Finds AWS keys by trying sources in a fixed order and answering the first that holds both a key
 * id and a secret. The environment is read through the passed function, and files are read whole
 * and handed to the section parser. A source that is missing, unreadable or incomplete is passed
 * over without an error, and keys from two sources are not combined, so a session token comes from
 * the same place as its pair.
 */
#include "ai/aws_credentials.hpp"

#include <cstdlib>
#include <fstream>
#include <map>

namespace tavio::ai::aws {
namespace {

constexpr std::size_t kMaxFileBytes = 1u << 20;

// The carriage return is cut only at the end, which is where files with CRLF line ends leave it.
std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t' || s.back() == '\r')) s.remove_suffix(1);
    return s;
}

std::optional<std::string> read_small_file(const std::filesystem::path& p) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(p, ec)) return std::nullopt;
    std::ifstream in(p, std::ios::binary);
    if (!in) return std::nullopt;
    // One byte more than the limit is asked for, so a file that fills the buffer is known to be
    // too large and is treated as absent.
    std::string text(kMaxFileBytes + 1, '\0');
    in.read(text.data(), static_cast<std::streamsize>(text.size()));
    text.resize(static_cast<std::size_t>(in.gcount()));
    if (text.size() > kMaxFileBytes) return std::nullopt;
    return text;
}

}  // namespace

Env process_env() {
    return [](const char* name) -> std::optional<std::string> {
        if (const char* v = std::getenv(name)) return std::string(v);
        return std::nullopt;
    };
}

std::optional<net::sigv4::Credentials> profile_keys(std::string_view file_text, std::string_view section) {
    std::map<std::string, std::string, std::less<>> keys;
    bool inside = false;
    std::size_t start = 0;
    while (start < file_text.size()) {
        // A last line without a line feed makes find answer npos, which min turns into the end of
        // the text.
        const std::size_t end = std::min(file_text.find('\n', start), file_text.size());
        const std::string_view line = trim(file_text.substr(start, end - start));
        start = end + 1;
        if (line.empty() || line.front() == '#' || line.front() == ';') continue;
        if (line.front() == '[') {
            const auto close = line.find(']');
            // "[ profile work ]" yields "profile work"; a header without its closing bracket ends
            // the current section.
            inside = close != std::string_view::npos && trim(line.substr(1, close - 1)) == section;
            continue;
        }
        if (!inside) continue;
        const auto eq = line.find('=');
        if (eq == std::string_view::npos) continue;
        const std::string_view key = trim(line.substr(0, eq));
        // The first value of a key stands, even an empty one, also when the section appears again
        // further down.
        if (!keys.contains(key)) keys.emplace(std::string(key), std::string(trim(line.substr(eq + 1))));
    }
    auto id = keys.find("aws_access_key_id");
    auto secret = keys.find("aws_secret_access_key");
    if (id == keys.end() || secret == keys.end() || id->second.empty() || secret->second.empty()) return std::nullopt;
    net::sigv4::Credentials c{id->second, secret->second, std::nullopt};
    if (auto token = keys.find("aws_session_token"); token != keys.end() && !token->second.empty())
        c.session_token = token->second;
    return c;
}

std::optional<net::sigv4::Credentials> default_chain(const Env& env) {
    auto id = env("AWS_ACCESS_KEY_ID");
    auto secret = env("AWS_SECRET_ACCESS_KEY");
    if (id && secret && !id->empty() && !secret->empty()) {
        net::sigv4::Credentials c{*id, *secret, std::nullopt};
        if (auto token = env("AWS_SESSION_TOKEN"); token && !token->empty()) c.session_token = *token;
        return c;
    }
    const std::string profile = env("AWS_PROFILE").value_or("default");
    const auto home = env("HOME");
    auto file_of = [&](const char* var, const char* name) -> std::optional<std::filesystem::path> {
        if (auto v = env(var); v && !v->empty()) return std::filesystem::path(*v);
        if (home && !home->empty()) return std::filesystem::path(*home) / ".aws" / name;
        return std::nullopt;
    };
    if (auto path = file_of("AWS_SHARED_CREDENTIALS_FILE", "credentials"))
        if (auto text = read_small_file(*path))
            if (auto c = profile_keys(*text, profile)) return c;
    // "work" is looked up as "profile work" in this file, but "default" stays bare.
    if (auto path = file_of("AWS_CONFIG_FILE", "config"))
        if (auto text = read_small_file(*path))
            if (auto c = profile_keys(*text, profile == "default" ? std::string("default") : "profile " + profile))
                return c;
    return std::nullopt;
}

}  // namespace tavio::ai::aws
