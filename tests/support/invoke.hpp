// Calls a command through the dispatcher and waits for its answer.
#pragma once

#include <chrono>
#include <future>
#include <memory>
#include <string>

#include <nlohmann/json.hpp>

#include "app.hpp"
#include "commands/registry.hpp"

namespace tavio::test {

// An unknown command leaves `text` empty, so json() throws on it; a timeout leaves a quoted JSON
// string, which still parses.
struct Answer {
    bool known = true;  // false: the dispatcher did not know the name
    bool ok = false;
    std::string text;
    nlohmann::json json() const { return nlohmann::json::parse(text); }
};

inline Answer call(const commands::Registry& reg, App& app, const std::string& name, nlohmann::json args) {
    // Shared with the reply callback, so an answer arriving after the timeout below still finds a
    // live promise.
    auto promise = std::make_shared<std::promise<std::pair<bool, std::string>>>();
    auto fut = promise->get_future();
    shell::Invocation inv{name, std::make_shared<const nlohmann::json>(std::move(args)),
                          std::make_shared<shell::Reply>([promise](bool ok, std::string t) {
                              // A promise takes one value, so a second reply to the same call
                              // would throw std::future_error here.
                              promise->set_value({ok, std::move(t)});
                          })};
    if (!reg.dispatch(app, std::move(inv))) return Answer{false, false, {}};
    // A timeout counts as a known command that failed, with `ok` false.
    if (fut.wait_for(std::chrono::seconds(30)) != std::future_status::ready) return Answer{true, false, "\"timeout\""};
    auto [ok, text] = fut.get();
    return Answer{true, ok, text};
}

}  // namespace tavio::test
