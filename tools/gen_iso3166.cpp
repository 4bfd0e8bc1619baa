// Build-time tool: turns the ISO 3166 lists of the iso-codes package (its JSON files and its
// French message catalogues) into the country and region document the application embeds, and
// writes it as a C++ source.
//
// Usage: gen_iso3166 <iso-codes version> <iso_3166-1.json> <iso_3166-2.json>
//                    <fr iso_3166-1.mo> <fr iso_3166-2.mo> <out.cpp>
//
// Countries are sorted by alpha-2 code, each with its regions (every ISO 3166-2 entry whose code
// starts with the country's code and a hyphen) sorted by code. A French name comes from the
// catalogue entry whose original text is the English name; an empty translation is left out.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace {

std::string read_file(const char* path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "gen_iso3166: cannot read %s\n", path);
        std::exit(1);
    }
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// A GNU message catalogue (.mo): original text -> translation, empty translations and the
// header entry dropped.
std::map<std::string, std::string> read_catalogue(const char* path) {
    const std::string mo = read_file(path);
    auto word = [&](std::size_t at, bool swap) -> std::uint32_t {
        if (at + 4 > mo.size()) {
            std::fprintf(stderr, "gen_iso3166: %s is cut short\n", path);
            std::exit(1);
        }
        std::uint32_t v;
        std::memcpy(&v, mo.data() + at, 4);
        if (swap) v = __builtin_bswap32(v);
        return v;
    };
    const std::uint32_t magic = word(0, false);
    bool swap = false;
    if (magic == 0xde120495u) swap = true;
    else if (magic != 0x950412deu) {
        std::fprintf(stderr, "gen_iso3166: %s is not a message catalogue\n", path);
        std::exit(1);
    }
    const std::uint32_t count = word(8, swap);
    const std::uint32_t originals = word(12, swap);
    const std::uint32_t translations = word(16, swap);
    auto text = [&](std::uint32_t table, std::uint32_t i) {
        const std::uint32_t len = word(table + 8 * i, swap);
        const std::uint32_t off = word(table + 8 * i + 4, swap);
        if (std::size_t(off) + len > mo.size()) {
            std::fprintf(stderr, "gen_iso3166: %s has an entry outside the file\n", path);
            std::exit(1);
        }
        return mo.substr(off, len);
    };
    std::map<std::string, std::string> out;
    for (std::uint32_t i = 0; i < count; ++i) {
        std::string id = text(originals, i);
        std::string tr = text(translations, i);
        if (id.empty() || tr.empty()) continue;
        // Plural forms hold their variants separated by NUL: the first is the singular.
        if (auto nul = tr.find('\0'); nul != std::string::npos) tr.resize(nul);
        if (auto nul = id.find('\0'); nul != std::string::npos) id.resize(nul);
        if (!tr.empty()) out.emplace(std::move(id), std::move(tr));
    }
    return out;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 7) {
        std::fprintf(stderr,
                     "usage: gen_iso3166 <version> <iso_3166-1.json> <iso_3166-2.json> <fr 3166-1.mo> "
                     "<fr 3166-2.mo> <out.cpp>\n");
        return 2;
    }
    const std::string version = argv[1];
    const auto part1 = nlohmann::json::parse(read_file(argv[2])).at("3166-1");
    const auto part2 = nlohmann::json::parse(read_file(argv[3])).at("3166-2");
    const auto fr1 = read_catalogue(argv[4]);
    const auto fr2 = read_catalogue(argv[5]);

    struct Entry {
        std::string code, name;
    };
    std::vector<Entry> countries;
    for (const auto& c : part1) countries.push_back({c.at("alpha_2").get<std::string>(), c.at("name").get<std::string>()});
    std::sort(countries.begin(), countries.end(), [](const Entry& a, const Entry& b) { return a.code < b.code; });
    std::map<std::string, std::vector<Entry>> regions;
    for (const auto& s : part2) {
        std::string code = s.at("code").get<std::string>();
        const auto dash = code.find('-');
        if (dash == std::string::npos) continue;
        regions[code.substr(0, dash)].push_back({code, s.at("name").get<std::string>()});
    }

    nlohmann::ordered_json doc;
    doc["_source"] = "iso-codes " + version +
                     ": iso_3166-1.json and iso_3166-2.json, French names from the fr message catalogues "
                     "iso_3166-1 and iso_3166-2 matched by the English name";
    doc["_source_retrieved_at"] = "iso-codes " + version;
    doc["_generated_by"] = "tools/gen_iso3166.cpp";
    auto& list = doc["countries"] = nlohmann::ordered_json::array();
    std::size_t region_count = 0, regions_without_fr = 0, countries_without_fr = 0;
    for (const auto& c : countries) {
        nlohmann::ordered_json entry;
        entry["code"] = c.code;
        entry["name_en"] = c.name;
        if (auto it = fr1.find(c.name); it != fr1.end()) entry["name_fr"] = it->second;
        else {
            entry["name_fr"] = nullptr;
            ++countries_without_fr;
        }
        if (auto it = regions.find(c.code); it != regions.end()) {
            auto subs = it->second;
            std::sort(subs.begin(), subs.end(), [](const Entry& a, const Entry& b) { return a.code < b.code; });
            auto& out = entry["subdivisions"] = nlohmann::ordered_json::array();
            for (const auto& s : subs) {
                nlohmann::ordered_json sub;
                sub["code"] = s.code;
                sub["name_en"] = s.name;
                if (auto f = fr2.find(s.name); f != fr2.end()) sub["name_fr"] = f->second;
                else ++regions_without_fr;
                out.push_back(std::move(sub));
                ++region_count;
            }
        }
        list.push_back(std::move(entry));
    }
    const std::string text = doc.dump();
    if (text.find(")iso\"") != std::string::npos) {
        std::fprintf(stderr, "gen_iso3166: the document holds the raw literal's delimiter\n");
        return 1;
    }

    std::ostringstream out;
    out << "// Generated by tools/gen_iso3166.cpp from iso-codes " << version << ". Do not edit.\n"
        << "// " << countries.size() << " countries, " << regions.size() << " with regions, " << region_count
        << " regions (" << regions_without_fr << " without a French name), " << countries_without_fr
        << " countries without a French name.\n"
        << "#include <string_view>\n\nnamespace tavio::iso3166 {\n\nextern const std::string_view kDocument;\n"
        << "const std::string_view kDocument =\n";
    // Raw literals of at most 4 KiB each, concatenated by the compiler.
    constexpr std::size_t kChunk = 4096;
    for (std::size_t at = 0; at < text.size(); at += kChunk)
        out << "    R\"iso(" << text.substr(at, kChunk) << ")iso\"\n";
    out << "    ;\n\n}  // namespace tavio::iso3166\n";

    std::ofstream file(argv[6], std::ios::binary | std::ios::trunc);
    file << out.str();
    if (!file) {
        std::fprintf(stderr, "gen_iso3166: cannot write %s\n", argv[6]);
        return 1;
    }
    return 0;
}
