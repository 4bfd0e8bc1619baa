#include "ai/config.hpp"

#include "db/config.hpp"

namespace tavio::ai {

AiConfig read_ai_config(db::Connection& conn) {
    AiConfig c;
    c.configured = db::config::get(conn, "ai_configured") == "true";
    if (auto p = db::config::get(conn, "ai_provider")) c.provider = std::move(*p);
    return c;
}

}  // namespace tavio::ai
