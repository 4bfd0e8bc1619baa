// The user profile of a signed-in cloud account, its picture and the country and region lists,
// as the interface receives them (field order is the JSON order).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json_fwd.hpp>

namespace tavio::records {

// The stored profile document and the answer of the profile commands. Absent values are written
// as null.
struct UserProfile {
    std::uint32_t schema_version = 1;
    std::string cognito_sub;
    std::optional<std::string> first_name;
    std::optional<std::string> last_name;
    std::optional<std::string> birth_date;               // YYYY-MM-DD
    std::optional<std::string> income_bracket;           // one of the five bracket values
    std::optional<std::string> income_bracket_currency;  // one of the twenty codes, upper case
    std::optional<std::string> country_code;             // ISO 3166-1 alpha-2
    std::optional<std::string> subdivision_code;         // ISO 3166-2, of that country
    std::string created_at;                              // RFC 3339, UTC
    std::string updated_at;
    bool operator==(const UserProfile&) const = default;
};

// What a save submits, each value exactly as received (absent, blank or filled).
struct UpdateUserProfileInput {
    std::optional<std::string> first_name;
    std::optional<std::string> last_name;
    std::optional<std::string> birth_date;
    std::optional<std::string> income_bracket;
    std::optional<std::string> income_bracket_currency;
    std::optional<std::string> country_code;
    std::optional<std::string> subdivision_code;
    bool operator==(const UpdateUserProfileInput&) const = default;
};

// A state, province or region (ISO 3166-2, code with its country prefix).
struct Subdivision {
    std::string code;
    std::string name_en;
    std::optional<std::string> name_fr;
    bool operator==(const Subdivision&) const = default;
};

// A country (ISO 3166-1 alpha-2) without its regions.
struct Country {
    std::string code;
    std::string name_en;
    std::optional<std::string> name_fr;
    bool operator==(const Country&) const = default;
};

// The account's profile picture: its type, its bytes in padded standard Base64, and when it was
// stored (SQLite's UTC "YYYY-MM-DD HH:MM:SS").
struct UserAvatar {
    std::string mime_type;
    std::string image_base64;
    std::string uploaded_at;
    bool operator==(const UserAvatar&) const = default;
};

void to_json(nlohmann::ordered_json& j, const UserProfile& v);
void to_json(nlohmann::ordered_json& j, const Subdivision& v);
void to_json(nlohmann::ordered_json& j, const Country& v);
void to_json(nlohmann::ordered_json& j, const UserAvatar& v);

}  // namespace tavio::records
