// The user profile and avatar commands run on the worker pool (the signed-in subject may need a
// session refresh over the network) and take no lock: the profile documents and the avatar
// database live outside every dataset. The country and region lists are synchronous reads of
// the built-in data.
#include "commands/profile.hpp"

#include <filesystem>
#include <string_view>

#include "commands/registry.hpp"
#include "db/avatar.hpp"
#include "net/codec.hpp"
#include "records/profile.hpp"
#include "services/auth.hpp"
#include "services/image.hpp"
#include "services/iso3166.hpp"
#include "services/picked_files.hpp"
#include "services/profile_store.hpp"

namespace tavio::commands {

namespace {

using OptText = std::optional<std::string>;

// The answer of both avatar commands: the stored row with its bytes in Base64.
records::UserAvatar encoded_avatar(db::avatar::StoredAvatar row) {
    const std::string_view bytes(reinterpret_cast<const char*>(row.image_bytes.data()), row.image_bytes.size());
    return {std::move(row.mime_type), net::base64_encode(bytes), std::move(row.uploaded_at)};
}

struct DerivedPicture {
    std::vector<std::uint8_t> bytes;
    std::string mime_type;
};

// The small picture of a picked image file: the file's checks (only a file the open dialog
// answered in this run is read; any other path is refused as unreadable), then the thumbnail.
Result<DerivedPicture> derive_from_file(const App& app, const std::string& file_path) {
    TRY(image::format_for_path(file_path));
    const auto picked = services::picked_files::picked(app, file_path);
    if (!picked) return fail(image::rejected("project_image_unreadable", "That file could not be read."));
    const auto file = TRY(image::read(*picked));
    auto thumb = image::thumbnail(file.bytes, file.format);
    if (!thumb)
        return fail(AppError::validation("That image could not be prepared as a profile picture.",
                                         "user_avatar_unprocessable"));
    return DerivedPicture{std::move(thumb->bytes), std::move(thumb->mime_type)};
}

Result<OJson> get_user_profile(App& app) {
    const std::string subject = TRY(services::auth::current_subject(app));
    const auto folder = TRY(profile_store::profiles_folder(app));
    const auto profile = TRY(profile_store::load_profile(folder, subject));
    return profile ? OJson(*profile) : OJson(nullptr);
}

Result<records::UserProfile> save_user_profile(App& app, OptText first_name, OptText last_name, OptText birth_date,
                                               OptText income_bracket, OptText income_bracket_currency,
                                               OptText country_code, OptText subdivision_code) {
    const records::UpdateUserProfileInput input{std::move(first_name),     std::move(last_name),
                                                std::move(birth_date),     std::move(income_bracket),
                                                std::move(income_bracket_currency), std::move(country_code),
                                                std::move(subdivision_code)};
    const std::string subject = TRY(services::auth::current_subject(app));
    const auto folder = TRY(profile_store::profiles_folder(app));
    return profile_store::save_profile(folder, subject, input, app.clock());
}

Result<std::vector<records::Country>> get_countries(App&) { return iso3166::countries(); }

Result<std::vector<records::Subdivision>> get_subdivisions(App&, std::string country_code) {
    return iso3166::subdivisions(country_code);
}

Result<OJson> get_user_avatar(App& app) {
    const std::string subject = TRY(services::auth::current_subject(app));
    const auto folder = TRY(profile_store::profiles_folder(app));
    auto row = TRY(db::avatar::load_avatar(folder, subject));
    return row ? OJson(encoded_avatar(std::move(*row))) : OJson(nullptr);
}

Result<records::UserAvatar> set_user_avatar(App& app, std::string file_path) {
    const std::string subject = TRY(services::auth::current_subject(app));
    const auto folder = TRY(profile_store::profiles_folder(app));
    TRY(profile_store::validate_sub(subject));
    const auto picture = TRY(derive_from_file(app, file_path));
    auto row = TRY(db::avatar::save_avatar(folder, subject, picture.bytes, picture.mime_type));
    return encoded_avatar(std::move(row));
}

}  // namespace

void register_profile_commands(Registry& r) {
    r.async("get_user_profile", get_user_profile);
    r.async("save_user_profile", save_user_profile, arg<OptText>("first_name"), arg<OptText>("last_name"),
            arg<OptText>("birth_date"), arg<OptText>("income_bracket"), arg<OptText>("income_bracket_currency"),
            arg<OptText>("country_code"), arg<OptText>("subdivision_code"));
    r.sync("get_countries", get_countries);
    r.sync("get_subdivisions", get_subdivisions, arg<std::string>("country_code"));
    r.async("get_user_avatar", get_user_avatar);
    r.async("set_user_avatar", set_user_avatar, arg<std::string>("file_path"));
}

}  // namespace tavio::commands
