/*
 * Builds the backend's errors and renders each one for its readers. The factory functions fill an
 * AppError by kind; the rendering methods then switch on that kind to decide which members appear,
 * so a member the kind does not use stays out of the result. Three kinds get no text from their
 * factories and receive a fixed one while rendering. The JSON form goes to the interface, while
 * to_string() and diagnostic() produce plain text, the latter with its strings quoted.
 */
#include "base/error.hpp"

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/json_text.hpp"

namespace tavio {

// The braces fill the members by position: kind, message, field, code, recoverable. Reordering the
// struct can put texts in the wrong member without a compile error, since message and code are
// both strings.
AppError AppError::validation(std::string message, std::optional<std::string> field) {
    return {Kind::Validation, std::move(message), std::move(field), {}, false};
}
AppError AppError::database(std::string message) { return {Kind::Database, std::move(message), {}, {}, false}; }
AppError AppError::ai_service(std::string message, bool recoverable) {
    return {Kind::AiService, std::move(message), {}, {}, recoverable};
}
AppError AppError::auth(std::string message, bool recoverable) {
    return {Kind::Auth, std::move(message), {}, {}, recoverable};
}
// The parameters come as code, then message, but the struct holds message first, so the two change
// places in the braces.
AppError AppError::hosted_ai(std::string code, std::string message, bool recoverable) {
    return {Kind::HostedAi, std::move(message), {}, std::move(code), recoverable};
}
AppError AppError::file(std::string message) { return {Kind::File, std::move(message), {}, {}, false}; }
AppError AppError::not_configured() { return {Kind::NotConfigured, {}, {}, {}, false}; }
AppError AppError::invalid_credentials() { return {Kind::InvalidCredentials, {}, {}, {}, false}; }
// The message stays empty, which makes the renderers fall back to the fixed text. Code that sets
// `message` afterwards gets its own text from to_object() and to_string().
AppError AppError::unavailable() { return {Kind::Unavailable, {}, {}, {}, false}; }

namespace {
// to_object() and to_string() share these texts, so the interface and the log word the same
// failure alike.
constexpr const char* kNotConfigured = "AI provider not configured";
constexpr const char* kInvalidCredentials = "AI credentials are invalid";
constexpr const char* kUnavailable = "AI service unreachable";
constexpr const char* kSetupUrl = "/settings";

const char* boolean(bool b) { return b ? "true" : "false"; }
}  // namespace

std::string debug_quoted(std::string_view s) {
    std::string out = "\"";
    // Reading the bytes as unsigned keeps those from 0x80 up out of the `c < 0x20` test, so UTF-8
    // text passes through unchanged.
    for (unsigned char c : s) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7f) out += fmt::format("\\u{{{:x}}}", c);
                else out += static_cast<char>(c);
        }
    }
    return out + "\"";
}

// The switch has no default, so a compiler that warns about unhandled enumerators points here when
// a kind is added.
const char* AppError::type() const {
    switch (kind) {
        case Kind::Validation: return "validation";
        case Kind::Database: return "database";
        case Kind::AiService: return "ai_service";
        case Kind::Auth: return "auth";
        case Kind::HostedAi: return "hosted_ai";
        case Kind::File: return "file";
        case Kind::NotConfigured: return "not_configured";
        case Kind::InvalidCredentials: return "invalid_credentials";
        case Kind::Unavailable: return "unavailable";
    }
    // Reached only when `kind` holds a value outside the enum; the answer matches the default of
    // the `kind` member.
    return "database";
}

nlohmann::json AppError::to_object() const {
    // nlohmann::json keeps object keys sorted, which is exactly the order the interface expects.
    nlohmann::json o = nlohmann::json::object();
    o["type"] = type();
    switch (kind) {
        case Kind::Validation:
            o["message"] = message;
            if (field) o["field"] = *field;
            break;
        case Kind::Database:
        case Kind::File: o["message"] = message; break;
        // `recoverable` is sent just for the kinds whose factory takes it; elsewhere the factories
        // set it to false and it is left out.
        case Kind::AiService:
        case Kind::Auth:
            o["message"] = message;
            o["recoverable"] = recoverable;
            break;
        case Kind::HostedAi:
            o["code"] = code;
            o["message"] = message;
            o["recoverable"] = recoverable;
            break;
        case Kind::NotConfigured:
            o["message"] = kNotConfigured;
            o["setup_url"] = kSetupUrl;
            break;
        case Kind::InvalidCredentials:
            o["message"] = kInvalidCredentials;
            o["setup_url"] = kSetupUrl;
            break;
        case Kind::Unavailable: o["message"] = message.empty() ? kUnavailable : message; break;
    }
    return o;
}

// Goes through json_text::dump so that a message with broken UTF-8 still gives JSON text instead
// of an exception.
std::string AppError::to_object_text() const { return json_text::dump(to_object()); }

// Leaves out `field` and `recoverable`. For HostedAi the code is kept: code "quota" with message
// "used up" gives "Hosted AI error (quota): used up".
std::string AppError::to_string() const {
    switch (kind) {
        case Kind::Validation: return "Validation error: " + message;
        case Kind::Database: return "Database error: " + message;
        case Kind::AiService: return "AI service error: " + message;
        case Kind::Auth: return "Authentication error: " + message;
        case Kind::HostedAi: return fmt::format("Hosted AI error ({}): {}", code, message);
        case Kind::File: return "File error: " + message;
        case Kind::NotConfigured: return kNotConfigured;
        case Kind::InvalidCredentials: return kInvalidCredentials;
        case Kind::Unavailable: return message.empty() ? kUnavailable : message;
    }
    return message;
}

// Texts go through debug_quoted(), so line breaks in them stay visible as escapes.
// validation("bad", "amount") gives: Validation { message: "bad", field: Some("amount") }.
std::string AppError::diagnostic() const {
    switch (kind) {
        case Kind::Validation:
            return fmt::format("Validation {{ message: {}, field: {} }}", debug_quoted(message),
                               field ? "Some(" + debug_quoted(*field) + ")" : std::string("None"));
        case Kind::Database: return fmt::format("Database {{ message: {} }}", debug_quoted(message));
        case Kind::AiService:
            return fmt::format("AiService {{ message: {}, recoverable: {} }}", debug_quoted(message),
                               boolean(recoverable));
        case Kind::Auth:
            return fmt::format("Auth {{ message: {}, recoverable: {} }}", debug_quoted(message),
                               boolean(recoverable));
        case Kind::HostedAi:
            return fmt::format("HostedAi {{ code: {}, message: {}, recoverable: {} }}", debug_quoted(code),
                               debug_quoted(message), boolean(recoverable));
        case Kind::File: return fmt::format("File {{ message: {} }}", debug_quoted(message));
        case Kind::NotConfigured: return "NotConfigured";
        case Kind::InvalidCredentials: return "InvalidCredentials";
        case Kind::Unavailable: return "Unavailable";
    }
    return {};
}

}  // namespace tavio
