/*
 * Keeps the command table and routes each call by name to its entry, on the calling thread for
 * synchronous commands and on the app's worker pool for the others. It also builds the refusal
 * texts for arguments that fail to read and the last-resort answer for a command that throws.
 */
#include "commands/registry.hpp"

#include <cstdio>
#include <cstdlib>

#include "base/json_text.hpp"
#include "base/log.hpp"

TAVIO_LOG_TARGET("tavio_lib::commands");

namespace tavio::commands {

// A value that is not an object leaves v_ null and the error set, which turns later field reads
// into no-ops. The reader only points at the JSON, so the value must outlive it.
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

// A missing id for command x gives: invalid args `id` for command `x`: command x missing required
// key id.
std::string missing_key_text(std::string_view key, std::string_view command) {
    return refusal_text(key, command, fmt::format("command {} missing required key {}", command, key));
}

void Registry::add(std::string name, Kind kind, std::vector<std::string> arg_keys,
                   std::function<void(App&, const shell::Invocation&)> run,
                   std::function<std::optional<std::string>(const Json&, const std::string&)> read_args) {
    if (entries_.contains(name)) {
        std::fprintf(stderr, "command registered twice: %s\n", name.c_str());
        std::abort();
    }
    // The name is copied here because the next line still moves it into the map key.
    Entry e{name, kind, std::move(arg_keys), std::move(run), std::move(read_args)};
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
    // The runner dereferences args, so a call without them gets an empty object: required keys are
    // then refused as missing and optional ones read as nullopt.
    if (!inv.args) inv.args = std::make_shared<const Json>(Json::object());
    if (e->kind == Kind::Sync) {
        shell::run_command(e->name, *inv.reply, [&] { e->run(app, inv); });
    } else {
        // The task may outlive this call, so it owns the invocation; the entry and the app are
        // only borrowed and must outlast it.
        app.spawn([e, &app, inv = std::move(inv)] { shell::run_command(e->name, *inv.reply, [&] { e->run(app, inv); }); });
    }
    return true;
}

}  // namespace tavio::commands

namespace tavio::shell {
// Encodes the plain text as a JSON string, quotes and escapes included, before it is passed to
// reject.
void Reply::reject_text(const std::string& text) {
    reject(json_text::dump(nlohmann::json(text)));
}

void command_threw(std::string_view name, Reply& reply, const char* what) noexcept {
    // Even the report may fail (memory may be what ran out): the answer matters more than the line.
    try {
        if (what) LOG_ERROR("Command {} ended by an unexpected exception: {}", name, what);
        else LOG_ERROR("Command {} ended by an unexpected exception of an unknown type", name);
    } catch (...) {
    }
    // A separate try, so a failed log line does not skip the answer; an exception leaving this
    // noexcept function would end the process.
    try {
        reply.reject(std::string(kInternalErrorObject));
    } catch (...) {
    }
}
}  // namespace tavio::shell
