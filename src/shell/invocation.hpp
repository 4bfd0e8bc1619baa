// A call from the interface: a command name, its JSON argument object and a one-shot reply.
#pragma once

#include <atomic>
#include <exception>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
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

// The error object of a call whose command ended by an exception instead of an answer.
inline constexpr std::string_view kInternalErrorObject =
    R"({"message":"Something went wrong inside Tavio. Please try again, or restart Tavio if it keeps happening.","type":"internal"})";

// Logs at ERROR that the command `name` ended by an exception (`what`, or null for one that is not a
// std::exception) and rejects `reply` with kInternalErrorObject. Never throws.
void command_threw(std::string_view name, Reply& reply, const char* what) noexcept;

// The boundary every command runs inside, in both shells, on the main thread and on the worker pool:
// an exception that escapes `body` (a bad_alloc, a JSON or file-system exception) answers the call
// with the internal error object and is logged, and the process goes on serving.
template <class F>
void run_command(std::string_view name, Reply& reply, F&& body) noexcept {
    try {
        std::forward<F>(body)();
    } catch (const std::exception& e) {
        command_threw(name, reply, e.what());
    } catch (...) {
        command_threw(name, reply, nullptr);
    }
}

}  // namespace tavio::shell
