/*
 * Writes the profile, its picture and the country and region entries as JSON objects. Optional
 * values pass through or_null, so a missing one keeps its key with null instead of dropping out.
 */
#include "records/profile.hpp"
#include "records/or_null.hpp"

#include <nlohmann/json.hpp>

namespace tavio::records {

// or_null looks only at whether a value is there: an empty first_name is written as "", not as
// null. The stored document has this same form, so renaming a key here also affects saved
// profiles.
void to_json(nlohmann::ordered_json& j, const UserProfile& v) {
    j = nlohmann::ordered_json{{"schema_version", v.schema_version},
                               {"cognito_sub", v.cognito_sub},
                               {"first_name", or_null(v.first_name)},
                               {"last_name", or_null(v.last_name)},
                               {"birth_date", or_null(v.birth_date)},
                               {"income_bracket", or_null(v.income_bracket)},
                               {"income_bracket_currency", or_null(v.income_bracket_currency)},
                               {"country_code", or_null(v.country_code)},
                               {"subdivision_code", or_null(v.subdivision_code)},
                               {"created_at", v.created_at},
                               {"updated_at", v.updated_at}};
}

void to_json(nlohmann::ordered_json& j, const Subdivision& v) {
    j = nlohmann::ordered_json{{"code", v.code}, {"name_en", v.name_en}, {"name_fr", or_null(v.name_fr)}};
}

void to_json(nlohmann::ordered_json& j, const Country& v) {
    j = nlohmann::ordered_json{{"code", v.code}, {"name_en", v.name_en}, {"name_fr", or_null(v.name_fr)}};
}

// image_base64 is text already and is copied as it stands; no encoding happens here.
void to_json(nlohmann::ordered_json& j, const UserAvatar& v) {
    j = nlohmann::ordered_json{
        {"mime_type", v.mime_type}, {"image_base64", v.image_base64}, {"uploaded_at", v.uploaded_at}};
}

}  // namespace tavio::records
