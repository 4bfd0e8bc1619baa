/*
 * Turns a Range header value and a file size into one choice: whole file, one part, or
 * unsatisfiable. choose_range splits the value at commas; each non-empty item is parsed without
 * regard to the size, then resolved against it. The two steps stay apart because a syntax error
 * discards the entire header, while a well-formed range outside the file only fails to count as
 * satisfiable.
 */
#include "shell/browser/ranges.hpp"

#include <algorithm>
#include <limits>
#include <optional>

namespace tavio::shell::browser {
namespace {

constexpr std::size_t kHuge = std::numeric_limits<std::size_t>::max();

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

// Digits only; a value too large for size_t saturates (it then lies past any file's end).
std::optional<std::size_t> number(std::string_view s) {
    if (s.empty()) return std::nullopt;
    std::size_t v = 0;
    for (char c : s) {
        if (c < '0' || c > '9') return std::nullopt;
        const auto d = static_cast<std::size_t>(c - '0');
        // The test comes before the multiplication, so nothing wraps. Once v is kHuge it stays
        // there, while later characters are still checked as digits.
        v = v > (kHuge - d) / 10 ? kHuge : v * 10 + d;
    }
    return v;
}

struct Spec {
    std::optional<std::size_t> first, last;  // "-n": no first, last = n
};

std::optional<Spec> parse_spec(std::string_view s) {
    const auto dash = s.find('-');
    if (dash == std::string_view::npos) return std::nullopt;
    const auto a = s.substr(0, dash), b = s.substr(dash + 1);
    Spec spec;
    if (!a.empty() && !(spec.first = number(a))) return std::nullopt;
    if (!b.empty() && !(spec.last = number(b))) return std::nullopt;
    // A lone "-" has neither bound; resolve relies on last being set whenever first is not.
    if (!spec.first && !spec.last) return std::nullopt;
    if (spec.first && spec.last && *spec.first > *spec.last) return std::nullopt;
    return spec;
}

// The part of the file a spec covers, or nullopt when it lies wholly outside.
std::optional<RangeChoice> resolve(const Spec& s, std::size_t size) {
    // Also keeps size - 1 below from wrapping.
    if (size == 0) return std::nullopt;
    if (!s.first) {  // the last n bytes
        if (*s.last == 0) return std::nullopt;
        const std::size_t n = std::min(*s.last, size);
        return RangeChoice{RangeChoice::Kind::part, size - n, n};
    }
    if (*s.first >= size) return std::nullopt;
    // With size 1000, "900-2000" gives last 999 and length 100.
    const std::size_t last = s.last ? std::min(*s.last, size - 1) : size - 1;
    return RangeChoice{RangeChoice::Kind::part, *s.first, last - *s.first + 1};
}

bool starts_with_bytes_unit(std::string_view h) {
    constexpr std::string_view unit = "bytes=";
    if (h.size() < unit.size()) return false;
    for (std::size_t i = 0; i < unit.size(); ++i) {
        const char c = h[i] >= 'A' && h[i] <= 'Z' ? static_cast<char>(h[i] - 'A' + 'a') : h[i];
        if (c != unit[i]) return false;
    }
    return true;
}

}  // namespace

RangeChoice choose_range(std::string_view header, std::size_t size) {
    const RangeChoice whole{RangeChoice::Kind::whole, 0, size};
    header = trim(header);
    if (!starts_with_bytes_unit(header)) return whole;
    std::string_view rest = header.substr(6);

    std::size_t specs = 0, satisfiable = 0;
    RangeChoice first_part;
    while (true) {
        const auto comma = rest.find(',');
        const auto item = trim(rest.substr(0, comma));
        if (!item.empty()) {
            auto spec = parse_spec(item);
            if (!spec) return whole;  // not a valid range set: ignored
            ++specs;
            if (auto part = resolve(*spec, size)) {
                if (satisfiable++ == 0) first_part = *part;
            }
        }
        // Must come before remove_prefix: npos + 1 wraps to 0, and the loop would never end.
        if (comma == std::string_view::npos) break;
        rest.remove_prefix(comma + 1);
    }
    if (specs == 0) return whole;
    if (satisfiable == 0) return RangeChoice{RangeChoice::Kind::unsatisfiable, 0, 0};
    // Counts all specs, not just satisfiable ones: for 100 bytes, "0-9,500-" has one satisfiable
    // range of two and gets the whole file.
    return specs == 1 ? first_part : whole;
}

}  // namespace tavio::shell::browser
