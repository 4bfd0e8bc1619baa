// The spending-trends commands: the window is snapped to 3, 6 or 12 months by the store; the
// insight runs on the worker pool with the rows the interface sends back, reads no data and
// holds no lock while the AI answers.
#include "commands/spending_trends.hpp"

#include <fmt/format.h>

#include "ai/state.hpp"
#include "ai/trends_insight.hpp"
#include "commands/registry.hpp"
#include "db/spending_trends.hpp"
#include "services/hosted_ai.hpp"

namespace tavio::records {

// One comparison row as the interface got it: an object with the six keys, or an array of the six
// values in that order.
commands::Decoded decode_json(const commands::Json& v, CategoryCompareRow& out) {
    if (v.is_array()) {
        if (v.size() != 6)
            return std::unexpected(
                fmt::format("invalid length {}, expected struct CategoryCompareRow with 6 elements", v.size()));
        auto id = commands::decode<std::int64_t>(v[0]);
        if (!id) return std::unexpected(id.error());
        auto name = commands::decode<std::string>(v[1]);
        if (!name) return std::unexpected(name.error());
        auto avg = commands::decode<std::int64_t>(v[2]);
        if (!avg) return std::unexpected(avg.error());
        auto target = commands::decode<std::optional<std::int64_t>>(v[3]);
        if (!target) return std::unexpected(target.error());
        auto delta = commands::decode<std::optional<std::int32_t>>(v[4]);
        if (!delta) return std::unexpected(delta.error());
        auto status = commands::decode<std::string>(v[5]);
        if (!status) return std::unexpected(status.error());
        out = {*id, std::move(*name), *avg, *target, *delta, std::move(*status)};
        return {};
    }
    return commands::ObjectReader(v, "struct CategoryCompareRow")
        .required("category_id", out.category_id)
        .required("category_name", out.category_name)
        .required("avg_cents", out.avg_cents)
        .optional("target_cents", out.target_cents)
        .optional("delta_pct", out.delta_pct)
        .required("status", out.status)
        .result();
}

}  // namespace tavio::records

namespace tavio::commands {

namespace {

Result<records::TrendsInsightResponse> generate_trends_insight(App& app, std::int32_t months, std::string window_label,
                                                               std::string locale,
                                                               std::vector<records::CategoryCompareRow> categories) {
    auto shared = app.try_state<ai::SharedAiState>();
    if (!shared) return fail(AppError::database(std::string(ai::kAiStatePoisoned)));
    auto provider = TRY(ai::copy_provider(*shared));
    return ai::trends_insight::generate_trends_insight(
        services::hosted_ai::hosted_access(app),
        {months, std::move(window_label), std::move(locale), std::move(categories)}, std::move(provider));
}

}  // namespace

void register_spending_trends_commands(Registry& r) {
    r.sync_db("get_spending_trends", db::spending_trends::get_spending_trends, arg<std::int32_t>("months"));
    r.async("generate_trends_insight", generate_trends_insight, arg<std::int32_t>("months"),
            arg<std::string>("window_label"), arg<std::string>("locale"),
            arg<std::vector<records::CategoryCompareRow>>("categories"));
}

}  // namespace tavio::commands
