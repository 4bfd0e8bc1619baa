// The built-in ISO 3166 country and region lists (generated at build time from the iso-codes
// package), parsed once per process on first use and read-only afterwards.
//
// Lookups compare the input, trimmed of white space at both ends, with the codes exactly (case
// included), in stored order. A document that does not parse is logged once and leaves the
// process with no countries: every lookup then finds nothing; nothing here ever fails.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/profile.hpp"

namespace tavio::iso3166 {

struct CountryEntry {
    std::string code;
    std::string name_en;
    std::optional<std::string> name_fr;
    std::vector<records::Subdivision> subdivisions;  // sorted by code; empty when it has none
    bool operator==(const CountryEntry&) const = default;
};

struct Iso3166Dataset {
    std::vector<CountryEntry> countries;  // sorted by code
    bool operator==(const Iso3166Dataset&) const = default;
};

// Reads a document: `countries`, each with `code` and `name_en` (required), `name_fr` (text or
// null, may be missing), `subdivisions` (may be missing), each with the same three keys; other
// keys are ignored. Absent with the reason when it does not have that shape.
std::optional<Iso3166Dataset> parse_dataset(std::string_view text, std::string* error = nullptr);

// The built-in data set, parsed on first use (concurrent first callers wait for the one parse).
const Iso3166Dataset& dataset();

// Every country, in stored order, without its regions.
std::vector<records::Country> countries();

// The country whose code equals `code` trimmed; nullptr when none does.
const CountryEntry* find_country(std::string_view code);

// The regions of the country whose code equals `country_code` trimmed, in stored order; empty for
// an unknown code or a country without regions.
std::vector<records::Subdivision> subdivisions(std::string_view country_code);

}  // namespace tavio::iso3166
