// The one error type of the backend and the Result/TRY idiom built on it.
#pragma once

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <nlohmann/json_fwd.hpp>

namespace tavio {

struct AppError {
    // Declaration order matters for the diagnostic form only.
    enum class Kind : std::uint8_t {
        Validation,
        Database,
        AiService,
        Auth,
        HostedAi,
        File,
        NotConfigured,
        InvalidCredentials,
        Unavailable,
    };

    Kind kind = Kind::Database;
    std::string message;
    std::optional<std::string> field;  // Validation only
    std::string code;                  // HostedAi only
    bool recoverable = false;          // AiService, Auth, HostedAi

    static AppError validation(std::string message, std::optional<std::string> field = std::nullopt);
    static AppError database(std::string message);
    static AppError ai_service(std::string message, bool recoverable);
    static AppError auth(std::string message, bool recoverable);
    static AppError hosted_ai(std::string code, std::string message, bool recoverable);
    static AppError file(std::string message);
    static AppError not_configured();
    static AppError invalid_credentials();
    static AppError unavailable();

    // "validation", "database", ... as the interface sees it.
    const char* type() const;
    // The error object: keys in ascending order, `field` omitted when absent.
    nlohmann::json to_object() const;
    std::string to_object_text() const;
    // One English line, used by every log line that reports a failure.
    std::string to_string() const;
    // Debug-style form printed after fatal start-up texts.
    std::string diagnostic() const;

    bool operator==(const AppError&) const = default;
};

// Debug-style quoting of a text (double quotes, backslash escapes), as diagnostics and log
// lines print messages, identifiers and paths.
std::string debug_quoted(std::string_view s);

// A value or the error that kept it from being made. Dropping one unread is a compile error
// (-Werror=unused-result): a failure must be answered, logged or deliberately discarded with (void).
template <class T>
class [[nodiscard]] Result : public std::expected<T, AppError> {
    using Base = std::expected<T, AppError>;

public:
    using Base::Base;
    constexpr Result() = default;
    constexpr Result(const Base& b) : Base(b) {}
    constexpr Result(Base&& b) : Base(std::move(b)) {}
};

inline std::unexpected<AppError> fail(AppError e) { return std::unexpected<AppError>(std::move(e)); }

}  // namespace tavio

// Early return of the error. Works for Result<T> and Result<void>.
#define TRY(expr)                                                                    \
    ({                                                                               \
        auto&& tavio_try_r_ = (expr);                                                \
        if (!tavio_try_r_) return ::std::unexpected(std::move(tavio_try_r_).error()); \
        std::move(tavio_try_r_).value();                                             \
    })

// Same, for expressions of type Result<void> used as statements.
#define TRY_VOID(expr)                                                              \
    do {                                                                            \
        auto&& tavio_try_r_ = (expr);                                               \
        if (!tavio_try_r_) return ::std::unexpected(std::move(tavio_try_r_).error()); \
    } while (0)
