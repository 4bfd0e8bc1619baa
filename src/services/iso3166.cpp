/*
 * Turns the built-in JSON document into an in-memory country list and answers lookups from it. The
 * queries go through dataset(), which runs parse_dataset once and keeps the result for the life of
 * the process, so later calls neither parse nor change anything. Parsing is all or nothing: the
 * first entry of the wrong shape ends it with a reason. check_place in the profile store relies on
 * find_country, so with an empty list it refuses any country code a user enters.
 */
#include "services/iso3166.hpp"

#include <nlohmann/json.hpp>

#include "base/log.hpp"
#include "base/text.hpp"

TAVIO_LOG_TARGET("tavio_lib::profile_store");

namespace tavio::iso3166 {

extern const std::string_view kDocument;  // generated from the iso-codes package

namespace {

using Json = nlohmann::json;

// Writes `error` only on failure; parse_dataset counts on it staying empty until something has
// gone wrong.
bool read_text(const Json& obj, const char* key, std::string& out, std::string& error) {
    auto it = obj.find(key);
    if (it == obj.end() || !it->is_string()) {
        error = std::string("missing or non-text `") + key + "`";
        return false;
    }
    out = it->get<std::string>();
    return true;
}

// A missing key and a null both succeed and leave `out` as it was, which in a fresh entry means
// absent.
bool read_optional_text(const Json& obj, const char* key, std::optional<std::string>& out, std::string& error) {
    auto it = obj.find(key);
    if (it == obj.end() || it->is_null()) return true;
    if (!it->is_string()) {
        error = std::string("non-text `") + key + "`";
        return false;
    }
    out = it->get<std::string>();
    return true;
}

}  // namespace

std::optional<Iso3166Dataset> parse_dataset(std::string_view text, std::string* error) {
    std::string why;
    auto fail = [&]() -> std::optional<Iso3166Dataset> {
        if (error) *error = why;
        return std::nullopt;
    };
    // The last argument turns exceptions off, so malformed text comes back as a discarded value.
    const Json doc = Json::parse(text, nullptr, false);
    if (doc.is_discarded()) {
        why = "not JSON";
        return fail();
    }
    // The contains test must come first: operator[] on a const object may not be given a missing
    // key.
    if (!doc.is_object() || !doc.contains("countries") || !doc["countries"].is_array()) {
        why = "no `countries` list";
        return fail();
    }
    Iso3166Dataset out;
    for (const auto& c : doc["countries"]) {
        if (!c.is_object()) {
            why = "a country that is not an object";
            return fail();
        }
        CountryEntry entry;
        if (!read_text(c, "code", entry.code, why) || !read_text(c, "name_en", entry.name_en, why) ||
            !read_optional_text(c, "name_fr", entry.name_fr, why))
            return fail();
        if (auto subs = c.find("subdivisions"); subs != c.end() && !subs->is_null()) {
            if (!subs->is_array()) {
                why = "non-list `subdivisions`";
                return fail();
            }
            for (const auto& s : *subs) {
                records::Subdivision sub;
                if (!s.is_object() || !read_text(s, "code", sub.code, why) || !read_text(s, "name_en", sub.name_en, why) ||
                    !read_optional_text(s, "name_fr", sub.name_fr, why)) {
                    // An empty reason here means no reader failed, so the element itself was not
                    // an object.
                    if (why.empty()) why = "a region that is not an object";
                    return fail();
                }
                entry.subdivisions.push_back(std::move(sub));
            }
        }
        out.countries.push_back(std::move(entry));
    }
    return out;
}

const Iso3166Dataset& dataset() {
    static const Iso3166Dataset parsed = [] {
        std::string why;
        if (auto d = parse_dataset(kDocument, &why)) return std::move(*d);
        LOG_ERROR("Failed to parse bundled iso3166.json: {}", why);
        return Iso3166Dataset{};
    }();
    return parsed;
}

std::vector<records::Country> countries() {
    std::vector<records::Country> out;
    out.reserve(dataset().countries.size());
    for (const auto& c : dataset().countries) out.push_back({c.code, c.name_en, c.name_fr});
    return out;
}

const CountryEntry* find_country(std::string_view code) {
    const auto wanted = text::trim_white_space(code);
    // The pointer returned leads into the static data set, so it stays valid until the process
    // ends.
    for (const auto& c : dataset().countries)
        if (c.code == wanted) return &c;
    return nullptr;
}

std::vector<records::Subdivision> subdivisions(std::string_view country_code) {
    const CountryEntry* c = find_country(country_code);
    return c ? c->subdivisions : std::vector<records::Subdivision>{};
}

}  // namespace tavio::iso3166
