#include "commands/settings.hpp"

#include "ai/config.hpp"
#include "ai/provider.hpp"
#include "ai/state.hpp"
#include "commands/registry.hpp"
#include "secrets/credentials.hpp"
#include "data_root/datasets.hpp"
#include "base/log.hpp"
#include "services/selection.hpp"
#include "base/stored_values.hpp"
#include "base/text.hpp"

TAVIO_LOG_TARGET("tavio_lib::commands::settings");

namespace tavio::commands {

namespace {

constexpr std::string_view kProfileChanged = "The active profile changed; please try again.";

Result<ai::SharedAiState*> ai_state(App& app) {
    auto shared = app.try_state<ai::SharedAiState>();
    // Registered at start-up before any command; its absence is a broken start.
    if (!shared) return fail(AppError::database(std::string(ai::kAiStatePoisoned)));
    return shared.get();
}

// Stores the checked credentials for `dataset_id`, writes the settings rows and puts the provider
// in the AI state, all under the selection lock, so no dataset switch can come in between. A
// switch that happened while the credentials were checked refuses the save before anything is
// written.
Result<void> commit_save(App& app, const std::string& dataset_id,
                         const std::function<credentials::StoreResult<void>()>& store_keys,
                         const std::function<Result<void>(db::Connection&)>& write_rows,
                         std::shared_ptr<const ai::AiProvider> provider) {
    std::lock_guard selecting(services::selection::selection_lock());
    const std::string now_open = TRY(datasets::active_dataset_id(app));
    if (now_open != dataset_id) {
        LOG_WARN("AI credentials not saved: the active profile changed while they were checked");
        return fail(AppError::ai_service(std::string(kProfileChanged), true));
    }
    if (auto stored = store_keys(); !stored) return fail(AppError::ai_service(stored.error().text, false));
    TRY_VOID(db::with_db(app, write_rows));
    ai::SharedAiState* shared = TRY(ai_state(app));
    return ai::replace_provider(*shared, std::move(provider));
}

Result<records::AiConfigResponse> get_ai_config(App& app) {
    return db::with_db(app, [](db::Connection& c) -> Result<records::AiConfigResponse> {
        return ai::read_ai_settings(c);
    });
}

Result<void> save_openai_credentials(App& app, std::string api_key) {
    // A key goes into a request header as it stands: one holding a control character is no key.
    if (text::has_control_character(api_key)) return fail(AppError::invalid_credentials());
    const std::string dataset_id = TRY(datasets::active_dataset_id(app));
    auto provider = ai::openai_provider(api_key);
    if (!ai::probe(*provider)) return fail(AppError::invalid_credentials());
    return commit_save(
        app, dataset_id, [&] { return credentials::store_openai_key(app.credentials(), dataset_id, api_key); },
        [](db::Connection& c) { return ai::write_openai_settings(c); }, std::move(provider));
}

Result<void> save_aws_credentials(App& app, std::string access_key, std::string secret_key, std::string region) {
    TRY_VOID(text::check_line(region, "region"));  // kept in the dataset's settings
    const std::string dataset_id = TRY(datasets::active_dataset_id(app));
    auto provider = ai::bedrock_provider(region, access_key, secret_key, "tavio-user");
    if (!ai::probe(*provider)) return fail(AppError::invalid_credentials());
    return commit_save(
        app, dataset_id,
        [&] { return credentials::store_aws_credentials(app.credentials(), dataset_id, {access_key, secret_key, region}); },
        [&](db::Connection& c) { return ai::write_bedrock_settings(c, region); }, std::move(provider));
}

Result<records::TestConnectionResponse> test_ai_connection(App& app) {
    ai::SharedAiState* shared = TRY(ai_state(app));
    const auto provider = TRY(ai::copy_provider(*shared));
    if (!provider) return fail(AppError::not_configured());
    if (!ai::probe(*provider)) return fail(AppError::unavailable());
    return records::TestConnectionResponse{"ok", std::string(provider->name())};
}

Result<void> clear_ai_credentials(App& app) {
    // Under the selection lock, so the entries, the row and the state all belong to one dataset.
    // On the worker pool, as that lock waits for any selection in progress.
    std::lock_guard selecting(services::selection::selection_lock());
    const std::string dataset_id = TRY(datasets::active_dataset_id(app));
    credentials::clear_credentials(app.credentials(), dataset_id);
    TRY_VOID(db::with_db(app, [](db::Connection& c) { return ai::write_cleared_settings(c); }));
    ai::SharedAiState* shared = TRY(ai_state(app));
    return ai::replace_provider(*shared, nullptr);
}

}  // namespace

void register_settings_commands(Registry& r) {
    r.sync("get_ai_config", get_ai_config);
    r.async("save_openai_credentials", save_openai_credentials, arg<std::string>("api_key"));
    r.async("save_aws_credentials", save_aws_credentials, arg<std::string>("access_key"), arg<std::string>("secret_key"),
            arg<std::string>("region"));
    r.async("test_ai_connection", test_ai_connection);
    r.async("clear_ai_credentials", clear_ai_credentials);
}

}  // namespace tavio::commands
