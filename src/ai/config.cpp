/*
 * Maps a dataset's AI choice to rows of its settings table and back. The readers fill in missing
 * rows with defaults; the writers set one row at a time, and TRY returns the first error without
 * going on.
 */
#include "ai/config.hpp"

#include "db/config.hpp"

namespace tavio::ai {

AiConfig read_ai_config(db::Connection& conn) {
    AiConfig c;
    c.configured = db::config::get(conn, kConfiguredKey) == "true";
    if (auto p = db::config::get(conn, kProviderKey)) c.provider = std::move(*p);
    return c;
}

records::AiConfigResponse read_ai_settings(db::Connection& conn) {
    records::AiConfigResponse r;
    r.provider = db::config::get(conn, kProviderKey);
    r.configured = db::config::get(conn, kConfiguredKey) == "true";
    if (auto region = db::config::get(conn, kRegionKey)) r.region = std::move(*region);
    return r;
}

Result<void> write_openai_settings(db::Connection& conn) {
    TRY(db::config::set(conn, kProviderKey, "openai"));
    TRY(db::config::set(conn, kConfiguredKey, "true"));
    return {};
}

Result<void> write_bedrock_settings(db::Connection& conn, const std::string& region) {
    TRY(db::config::set(conn, kProviderKey, "bedrock"));
    TRY(db::config::set(conn, kRegionKey, region));
    // Written last, so a failure on the provider or region row returns before this save marks the
    // dataset configured.
    TRY(db::config::set(conn, kConfiguredKey, "true"));
    return {};
}

Result<void> write_cleared_settings(db::Connection& conn) {
    TRY(db::config::set(conn, kConfiguredKey, "false"));
    return {};
}

}  // namespace tavio::ai
