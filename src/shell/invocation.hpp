// A call from the interface: a command name, its JSON argument object and a one-shot reply.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <utility>

#include <nlohmann/json_fwd.hpp>

namespace tavio::shell {

// Answered exactly once; later answers are ignored.
class Reply {
public:
    using Fn = std::function<void(bool ok, std::string json_text)>;
    explicit Reply(Fn fn) : fn_(std::move(fn)) {}

    void resolve(std::string json_text) { answer(true, std::move(json_text)); }
    void reject(std::string json_text) { answer(false, std::move(json_text)); }
    // Rejects with a plain text, sent as a JSON string.
    void reject_text(const std::string& text);
    bool answered() const { return done_.load(); }

private:
    void answer(bool ok, std::string text) {
        if (done_.exchange(true)) return;
        if (fn_) fn_(ok, std::move(text));
    }
    Fn fn_;
    std::atomic<bool> done_{false};
};

struct Invocation {
    std::string name;
    std::shared_ptr<const nlohmann::json> args;  // always a JSON object
    std::shared_ptr<Reply> reply;
};

}  // namespace tavio::shell
