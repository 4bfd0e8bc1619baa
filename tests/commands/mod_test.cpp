// The backend's command table against the interface's typed command map (ui/src/shell/client.ts):
// every registered command must be in the map with exactly the argument keys the backend reads.
// Commands of the map that the backend does not offer yet are counted, not failed.
#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "commands/mod.hpp"

namespace {

using Keys = std::set<std::string>;

// A file that cannot be opened gives an empty string, not an error. `command_map` then finds no
// map in it and returns an empty one, which the size check in the test catches.
std::string read_file(const std::string& path) {
    std::ifstream in(path);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Comments go first because the later searches look for bare brackets, semicolons and keywords,
// which prose can contain as well. The newline that ends a `//` comment is kept: `named_types`
// needs it to tell where a declaration's line stops.
std::string strip_comments(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size();) {
        if (s.substr(i, 2) == "//") {
            i = s.find('\n', i);
            if (i == std::string_view::npos) break;
        } else if (s.substr(i, 2) == "/*") {
            const auto end = s.find("*/", i + 2);
            i = end == std::string_view::npos ? s.size() : end + 2;
        } else {
            out += s[i++];
        }
    }
    return out;
}

// The result is a view into the caller's text, so it must not outlive that text. Input of nothing
// but whitespace gives an empty view.
std::string_view trim(std::string_view s) {
    const auto b = s.find_first_not_of(" \t\r\n");
    if (b == std::string_view::npos) return {};
    return s.substr(b, s.find_last_not_of(" \t\r\n") - b + 1);
}

// All four bracket kinds share one counter, so callers learn how deep they are but not whether an
// opening bracket meets its own kind.
int depth_change(char c) {
    if (c == '{' || c == '<' || c == '(' || c == '[') return 1;
    if (c == '}' || c == '>' || c == ')' || c == ']') return -1;
    return 0;
}

// `s` cut at every separator that is not nested in brackets of any kind.
std::vector<std::string_view> split_top(std::string_view s, std::string_view separators) {
    std::vector<std::string_view> parts;
    int depth = 0;
    std::size_t start = 0;
    for (std::size_t i = 0; i < s.size(); ++i) {
        // In `f: (x: A) => void; g: B` the counter would otherwise drop to -1 at the arrow, and
        // the `;` after it would no longer be seen as top level.
        if (s[i] == '>' && i > 0 && s[i - 1] == '=') continue;  // an arrow, not a bracket
        depth += depth_change(s[i]);
        if (depth == 0 && separators.find(s[i]) != std::string_view::npos) {
            parts.push_back(trim(s.substr(start, i - start)));
            start = i + 1;
        }
    }
    // What follows the last separator is a part too. Empty parts are dropped afterwards, so `a: T;
    // b: U;` gives two fields and not a third, nameless one.
    parts.push_back(trim(s.substr(start)));
    std::erase_if(parts, [](std::string_view p) { return p.empty(); });
    return parts;
}

// The text between the bracket at `open` and its partner.
std::string_view inside(std::string_view s, std::size_t open) {
    // The counter starts at zero and the bracket at `open` raises it to one, so the first return
    // to zero is at its partner. Text that ends before that gives an empty view.
    int depth = 0;
    for (std::size_t i = open; i < s.size(); ++i) {
        depth += depth_change(s[i]);
        if (depth == 0) return s.substr(open + 1, i - open - 1);
    }
    return {};
}

// Field names of an object type body: "a: T; b?: U".
Keys field_names(std::string_view body) {
    Keys keys;
    for (auto field : split_top(body, ";,")) {
        // A field without a colon is taken whole as the name. The `?` of an optional field is cut
        // off, so optional and required keys compare alike.
        auto name = trim(field.substr(0, field.find(':')));
        if (name.ends_with('?')) name.remove_suffix(1);
        keys.emplace(name);
    }
    return keys;
}

// Named object types of the file: `interface X { ... }` and `type X = { ... };`.
std::map<std::string, Keys, std::less<>> named_types(std::string_view src) {
    std::map<std::string, Keys, std::less<>> out;
    for (std::string_view intro : {"interface ", "type "}) {
        for (auto at = src.find(intro); at != std::string_view::npos; at = src.find(intro, at + 1)) {
            // The keyword must start the text or follow a space or newline, so the tail of a
            // longer word such as `subtype ` is not taken for a declaration.
            if (at > 0 && src[at - 1] != '\n' && src[at - 1] != ' ') continue;
            const auto brace = src.find('{', at);
            const auto line_end = src.find('\n', at);
            const auto name_end = src.find_first_of(" =<{", at + intro.size());
            // The opening brace must be on the keyword's own line. Without this, `type Id =
            // number;` would take the body of the next object type as its own.
            if (brace == std::string_view::npos || brace > line_end) continue;
            const std::string name(src.substr(at + intro.size(), name_end - at - intro.size()));
            out[name] = field_names(inside(src, brace));
        }
    }
    // Set by hand, replacing whatever the scan found, so that `Cmd<NoArgs, ...>` adds no keys
    // instead of being reported as an unknown type.
    out["NoArgs"] = {};
    return out;
}

struct MapEntry {
    Keys keys;
    std::string problem;  // why the argument type could not be read
};

// Parsing works on views into the local `src`. The returned map owns its strings, so nothing in it
// points into `src` once the function returns.
std::map<std::string, MapEntry> command_map(const std::string& path) {
    const std::string src = strip_comments(read_file(path));
    const auto types = named_types(src);
    std::map<std::string, MapEntry> out;
    const auto head = src.find("interface CommandMap {");
    if (head == std::string::npos) return out;
    for (auto entry : split_top(inside(src, src.find('{', head)), ";")) {
        const auto colon = entry.find(':');
        const std::string name(trim(entry.substr(0, colon)));
        const auto type = trim(entry.substr(colon + 1));
        MapEntry e;
        // A `Read<...>` entry is stored with no keys, so the test fails if the backend reads an
        // argument for that command.
        if (type.starts_with("Read<")) {
            out[name] = e;
            continue;
        }
        if (!type.starts_with("Cmd<")) {
            e.problem = "neither Read<...> nor Cmd<...>";
            out[name] = e;
            continue;
        }
        // Only the first type parameter describes the arguments. It may be an intersection: `Cmd<{
        // id: number } & Paging, R>` yields `id` plus the keys of `Paging`, provided that is a
        // named object type of the file.
        const auto params = split_top(inside(type, type.find('<')), ",");
        for (auto part : split_top(params.empty() ? std::string_view{} : params.front(), "&")) {
            if (part.starts_with('{')) {
                e.keys.merge(field_names(inside(part, 0)));
            } else if (auto it = types.find(part); it != types.end()) {
                e.keys.insert(it->second.begin(), it->second.end());
            } else {
                e.problem = "unknown argument type " + std::string(part);
            }
        }
        out[name] = e;
    }
    return out;
}

std::string joined(const Keys& keys) {
    std::string s;
    for (const auto& k : keys) s += (s.empty() ? "" : ", ") + k;
    return "{" + s + "}";
}

}  // namespace

TEST(CommandTable, MatchesTheInterfacesCommandMap) {
    const auto map = command_map(std::string(TAVIO_SOURCE_DIR) + "/ui/src/shell/client.ts");
    // An empty map would let the loop below pass without checking anything, so a wrong path or a
    // renamed `CommandMap` has to stop the test here.
    ASSERT_GT(map.size(), 100u) << "the command map could not be read";
    for (const auto& [name, e] : map) EXPECT_TRUE(e.problem.empty()) << name << ": " << e.problem;

    const auto& table = tavio::commands::registry();
    for (const auto& name : table.names()) {
        const auto it = map.find(name);
        if (it == map.end()) {
            ADD_FAILURE() << "registered command `" << name << "` is missing from the interface's command map";
            continue;
        }
        const auto& read = table.find(name)->arg_keys;
        const Keys backend(read.begin(), read.end());
        // The set drops duplicates, so it is smaller than `arg_keys` exactly when a key is listed
        // more than once.
        EXPECT_EQ(backend.size(), read.size()) << name << " reads a key twice";
        EXPECT_EQ(backend, it->second.keys)
            << "`" << name << "`: the backend reads " << joined(backend) << ", the interface sends "
            << joined(it->second.keys);
    }

    std::size_t pending = 0;
    // The comparison adds one for a name the registry lacks and zero otherwise.
    for (const auto& [name, _] : map) pending += table.find(name) == nullptr;
    RecordProperty("map_commands_not_registered", static_cast<int>(pending));
    std::printf("command map: %zu commands, %zu registered, %zu not registered yet\n", map.size(),
                map.size() - pending, pending);
}
