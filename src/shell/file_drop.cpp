/*
 * Turns the address list of a drop into the one event the page hears. take_file_drop() lets
 * file_drop_payload() split and classify the list, reads the resulting JSON back to see whether it
 * names a path, has a regular file remembered and then emits that same text. No state is kept
 * here, and an address that cannot be taken as a local path ends as kind "other", not as an error.
 */
#include "shell/file_drop.hpp"

#include <filesystem>
#include <system_error>
#include <vector>

#include <nlohmann/json.hpp>

#include "app.hpp"
#include "base/strict_json.hpp"
#include "base/text.hpp"
#include "net/url.hpp"
#include "services/picked_files.hpp"

namespace tavio::shell {
namespace {

namespace fs = std::filesystem;

bool same_ascii_case(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

// Percent-decodes a path; none for a malformed escape or one that stands for "/" or NUL (a name
// cannot hold either). Once the strict decoding has passed, every "%" of `s` opens an escape.
std::optional<std::string> unescape_path(std::string_view s) {
    auto out = net::percent_decode_strict(s);
    if (!out) return std::nullopt;
    // Scans the raw text, not the decoded one, where an escaped slash would look like a real
    // separator. "%2F" gives 2 * 16 + 15 = 47, which is "/", so "/tmp/a%2Fb" is refused. The
    // search resumes three characters on, behind the whole escape.
    for (std::size_t at = s.find('%'); at != std::string_view::npos; at = s.find('%', at + 3)) {
        const char c = static_cast<char>(net::hex_digit_value(s[at + 1]) * 16 + net::hex_digit_value(s[at + 2]));
        if (c == '/' || c == '\0') return std::nullopt;
    }
    return out;
}

}  // namespace

std::vector<std::string> uri_list_entries(std::string_view uri_list) {
    std::vector<std::string> out;
    size_t start = 0;
    // `start` may equal the size, which gives one last empty line; the step past `end` then ends
    // the loop. CRLF also yields an empty line between its two characters, and both are skipped.
    while (start <= uri_list.size()) {
        size_t end = uri_list.find_first_of("\r\n", start);
        if (end == std::string_view::npos) end = uri_list.size();
        std::string_view line = uri_list.substr(start, end - start);
        while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        if (!line.empty() && line.front() != '#') out.emplace_back(line);
        start = end + 1;
    }
    return out;
}

std::optional<std::string> local_path_of(std::string_view uri) {
    constexpr std::string_view kScheme = "file:";
    if (uri.size() < kScheme.size() || !same_ascii_case(uri.substr(0, kScheme.size()), kScheme)) return std::nullopt;
    std::string_view rest = uri.substr(kScheme.size());
    // Checked before decoding, so a file name may still contain these characters when they are
    // escaped, as in "%23" for "#".
    if (rest.find_first_of("?#") != std::string_view::npos) return std::nullopt;
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        const size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        const std::string_view host = rest.substr(0, slash);
        if (!host.empty() && !same_ascii_case(host, "localhost")) return std::nullopt;
        rest.remove_prefix(slash);
    }
    if (!rest.starts_with('/')) return std::nullopt;
    auto path = unescape_path(rest);
    // The path goes into JSON text, and nlohmann's dump() throws on invalid UTF-8.
    if (!path || !text::is_valid_utf8(*path)) return std::nullopt;
    return path;
}

std::string file_drop_payload(std::string_view uri_list) {
    const auto entries = uri_list_entries(uri_list);
    if (entries.size() > 1) return R"({"kind":"several"})";
    const auto path = entries.empty() ? std::nullopt : local_path_of(entries.front());
    if (!path) return R"({"kind":"other"})";
    std::error_code ec;
    // A failed query counts as "not a folder", so a path that does not exist is still reported as
    // a file.
    if (fs::is_directory(fs::path(*path), ec)) return R"({"kind":"folder"})";
    return nlohmann::json{{"kind", "file"}, {"path", *path}}.dump();
}

void take_file_drop(App& app, std::string_view uri_list) {
    std::string payload = file_drop_payload(uri_list);
    const auto dropped = strict_json::parse_lenient(payload);
    if (dropped.is_object() && dropped.contains("path")) {
        const fs::path path(dropped["path"].get<std::string>());
        std::error_code ec;
        // Only a regular file is remembered: nothing else can be read as a statement.
        if (fs::is_regular_file(path, ec)) services::picked_files::remember(app, path);
    }
    // Emitted after the path is remembered, so a page that reacts at once finds the file already
    // counted as chosen.
    app.emit_text(kFileDroppedEvent, std::move(payload));
}

}  // namespace tavio::shell
