#include "commands/registry.hpp"

#include <cassert>

namespace tavio::commands {

std::string describe_unexpected(const Json& v) {
    switch (v.type()) {
        case Json::value_t::null: return "null";
        case Json::value_t::boolean: return fmt::format("boolean `{}`", v.get<bool>());
        case Json::value_t::number_integer: return fmt::format("integer `{}`", v.get<std::int64_t>());
        case Json::value_t::number_unsigned: return fmt::format("integer `{}`", v.get<std::uint64_t>());
        case Json::value_t::number_float: return fmt::format("floating point `{}`", v.get<double>());
        case Json::value_t::string: return fmt::format("string {}", v.dump(-1, ' ', false, Json::error_handler_t::replace));
        case Json::value_t::array: return "sequence";
        case Json::value_t::object: return "map";
        default: return "value";
    }
}

std::string invalid_type(const Json& v, std::string_view expected) {
    return fmt::format("invalid type: {}, expected {}", describe_unexpected(v), expected);
}

ObjectReader::ObjectReader(const Json& v, std::string_view what) {
    if (v.is_object()) v_ = &v;
    else error_ = invalid_type(v, what);
}

Decoded ObjectReader::result() const {
    if (!error_.empty()) return std::unexpected(error_);
    return {};
}

std::string refusal_text(std::string_view key, std::string_view command, std::string_view description) {
    return fmt::format("invalid args `{}` for command `{}`: {}", key, command, description);
}

std::string missing_key_text(std::string_view key, std::string_view command) {
    return refusal_text(key, command, fmt::format("command {} missing required key {}", command, key));
}

void Registry::add(std::string name, Kind kind, std::function<void(App&, const shell::Invocation&)> run) {
    assert(!entries_.contains(name) && "command registered twice");
    Entry e{name, kind, std::move(run)};
    entries_.emplace(std::move(name), std::move(e));
}

const Entry* Registry::find(std::string_view name) const {
    auto it = entries_.find(name);
    return it == entries_.end() ? nullptr : &it->second;
}

std::vector<std::string> Registry::names() const {
    std::vector<std::string> out;
    for (const auto& [k, _] : entries_) out.push_back(k);
    return out;
}

bool Registry::dispatch(App& app, shell::Invocation inv) const {
    const Entry* e = find(inv.name);
    if (!e) return false;
    if (!inv.args) inv.args = std::make_shared<const Json>(Json::object());
    if (e->kind == Kind::Sync) {
        e->run(app, inv);
    } else {
        app.spawn([e, &app, inv = std::move(inv)] { e->run(app, inv); });
    }
    return true;
}

}  // namespace tavio::commands

namespace tavio::shell {
void Reply::reject_text(const std::string& text) {
    reject(nlohmann::json(text).dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}
}  // namespace tavio::shell
