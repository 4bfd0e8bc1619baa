/*
 * Routes an AI request to the hosted service first and, when that gives no output, to the user's
 * own OpenAI or Bedrock provider. invoke checks the attachment and makes the hosted call; settle
 * turns its outcome into an answer, an error, one repeated hosted call or the fallback. Once
 * hosted output has gone out there is no fallback, so two answers do not mix. The paths to the own
 * providers reject text that is not UTF-8 before calling out, and turn failed calls into fixed
 * messages.
 */
#include "ai/backend.hpp"

#include <nlohmann/json.hpp>

#include "ai/provider.hpp"
#include "base/log.hpp"
#include "net/codec.hpp"
#include "base/text.hpp"

TAVIO_LOG_TARGET("tavio_lib::ai::backend");

namespace tavio::ai::backend {
namespace {

using hosted_bedrock::HostedOutcome;

constexpr std::string_view kUnreachable = "The AI provider could not be reached.";
constexpr std::string_view kNoText = "No text response from the AI provider.";

AppError unreachable() { return AppError::ai_service(std::string(kUnreachable), true); }
AppError no_text() { return AppError::ai_service(std::string(kNoText), true); }

// Sends text only: no attachment goes out, and invoke_byo_or_fail keeps Chat and StatementImport,
// the two operations that may carry one, from getting here.
Result<std::string> invoke_openai(const AiRequest& request, const OpenAiProvider& provider) {
    // Texts go out as JSON strings: one that is not UTF-8 cannot be sent as it stands.
    auto check = [](std::string_view text, std::string_view what) -> Result<void> {
        if (!text::is_valid_utf8(text))
            return fail(AppError::ai_service(fmt::format("Failed to build OpenAI {} message: the text is not valid UTF-8", what),
                                             false));
        return {};
    };
    std::vector<openai::Message> messages;
    TRY_VOID(check(request.system_prompt, "system"));
    messages.push_back({"system", request.system_prompt});
    for (const auto& turn : request.messages) {
        const bool user = turn.role == Role::User;
        TRY_VOID(check(turn.text, user ? "user" : "assistant"));
        messages.push_back({user ? "user" : "assistant", turn.text});
    }
    auto reply = openai::chat_completion(provider.client, openai::kModel, messages);
    if (!reply) {
        LOG_ERROR("BYO OpenAI request failed (operation={})", operation_name(request.operation));
        return fail(unreachable());
    }
    // The outer result is the call, the inner optional the text: a call that worked but brought no
    // text gets its own message.
    if (!*reply) return fail(no_text());
    return std::move(**reply);
}

// Chat is streamed; any other operation waits for the whole reply and never calls on_delta.
Result<std::string> invoke_bedrock(const AiRequest& request, const BedrockProvider& provider,
                                   const DeltaReceiver& on_delta) {
    const nlohmann::ordered_json messages = TRY(byo_bedrock_messages(request));
    if (!text::is_valid_utf8(request.system_prompt))
        return fail(AppError::ai_service("Failed to build message: the system prompt is not valid UTF-8", false));
    const bedrock::ConverseInput input{&messages, request.system_prompt};
    const std::string_view op = operation_name(request.operation);
    if (request.operation != AiOperation::Chat) {
        auto reply = bedrock::converse(*provider.client, bedrock::kModelId, input);
        if (!reply) {
            LOG_ERROR("BYO Bedrock converse failed (operation={})", op);
            return fail(unreachable());
        }
        if (!*reply) return fail(no_text());
        return std::move(**reply);
    }
    // Collects the pieces that on_delta also gets, so the returned text is their sum; after an
    // interruption the part collected is dropped, though the receiver already has it.
    std::string answer;
    auto streamed = bedrock::converse_stream(*provider.client, bedrock::kModelId, input, [&](std::string_view piece) {
        answer.append(piece);
        on_delta(piece);
    });
    if (!streamed) {
        if (streamed.error() == bedrock::StreamFailure::NotStarted) {
            LOG_ERROR("BYO Bedrock converse_stream failed (operation={})", op);
            return fail(unreachable());
        }
        LOG_ERROR("BYO Bedrock stream interrupted");
        return fail(AppError::ai_service("The AI response stream was interrupted.", true));
    }
    return answer;
}

}  // namespace

bool accepts(AiOperation op, const AttachmentKind& kind) {
    switch (op) {
        case AiOperation::Chat: return true;
        // An image or a PDF passes; CSV, text and Excel files go with Chat only.
        case AiOperation::StatementImport: return kind.image || kind.document_format == DocumentFormat::Pdf;
        case AiOperation::ProjectAdvice:
        case AiOperation::TrendsInsight: return false;
    }
    return false;
}

Result<std::string> invoke(const hosted_bedrock::HostedAccess& hosted, AiRequest request,
                           std::shared_ptr<const AiProvider> provider, const DeltaReceiver& on_delta) {
    // Checked before any route is tried, so a refused attachment reaches neither the hosted
    // service nor the own provider.
    if (request.attachment && !accepts(request.operation, request.attachment->kind))
        return fail(AppError::ai_service(
            fmt::format("That attachment is not accepted for {}.", operation_name(request.operation)), false));
    HostedOutcome first = hosted_bedrock::invoke_with_auth(hosted, request, on_delta, false);
    return settle(hosted, std::move(first), request, provider, on_delta, true);
}

// Calls itself at most once, since the repeat passes may_retry as false. Two unauthorized outcomes
// in a row run: first one, RetryHosted, second one, FallBack, then the own provider.
Result<std::string> settle(const hosted_bedrock::HostedAccess& hosted, HostedOutcome outcome,
                           const AiRequest& request, const std::shared_ptr<const AiProvider>& provider,
                           const DeltaReceiver& on_delta, bool may_retry) {
    switch (outcome.kind) {
        case HostedOutcome::Kind::Answer:
            log_selection(request.operation, "hosted");
            return std::move(outcome.text);
        case HostedOutcome::Kind::NotAttempted: return invoke_byo_or_fail(request, provider, on_delta);
        case HostedOutcome::Kind::FailedAfterOutput:
            return fail(hosted_error(std::move(outcome.code), std::move(outcome.message)));
        case HostedOutcome::Kind::FailedBeforeOutput: break;
    }
    switch (route_pre_output(outcome.code, may_retry)) {
        case PreOutputRoute::Report: return fail(hosted_error(std::move(outcome.code), std::move(outcome.message)));
        case PreOutputRoute::RetryHosted: {
            HostedOutcome again = hosted_bedrock::invoke_with_auth(hosted, request, on_delta, true);
            return settle(hosted, std::move(again), request, provider, on_delta, false);
        }
        case PreOutputRoute::FallBack: break;
    }
    auto own = invoke_byo_or_fail(request, provider, on_delta);
    // With no usable own provider the hosted failure is the one to report; other errors of the own
    // provider replace it. The code and message are still intact, as the moves above sit in
    // branches that return.
    if (!own && own.error().kind == AppError::Kind::NotConfigured)
        return fail(hosted_error(std::move(outcome.code), std::move(outcome.message)));
    return own;
}

// Unknown codes fall back, so a new hosted code reaches the own provider unless it is listed here.
// The three reported codes are also the ones hosted_error marks as not recoverable; keep the two
// lists in step.
PreOutputRoute route_pre_output(std::string_view code, bool may_retry) {
    if (code == "validation" || code == "payload_too_large" || code == "unsupported_encoding")
        return PreOutputRoute::Report;
    if (code == "unauthorized") return may_retry ? PreOutputRoute::RetryHosted : PreOutputRoute::FallBack;
    return PreOutputRoute::FallBack;
}

Result<std::string> invoke_byo_or_fail(const AiRequest& request, const std::shared_ptr<const AiProvider>& provider,
                                       const DeltaReceiver& on_delta) {
    if (!provider) return fail(AppError::not_configured());
    if (provider->is_openai()) {
        // Refused even without a file. The NotConfigured kind lets settle put the hosted error in
        // its place after a fallback.
        if (request.operation == AiOperation::Chat || request.operation == AiOperation::StatementImport)
            return fail(AppError::not_configured());
        log_selection(request.operation, "byo_openai");
    } else {
        log_selection(request.operation, "byo_bedrock");
    }
    return invoke_byo(request, *provider, on_delta);
}

AppError hosted_error(std::string code, std::string message) {
    const bool recoverable = !(code == "validation" || code == "payload_too_large" || code == "unsupported_encoding");
    return AppError::hosted_ai(std::move(code), std::move(message), recoverable);
}

// A hosted route is logged once it has answered, an own provider before its call, so the latter
// line does not prove success.
void log_selection(AiOperation op, std::string_view route) {
    LOG_INFO("AI invocation routed (operation={}, provider={})", operation_name(op), route);
}

Result<std::string> invoke_byo(const AiRequest& request, const AiProvider& provider, const DeltaReceiver& on_delta) {
    // std::get below would throw on a third provider type, so one added to the variant needs its
    // own branch here.
    if (const auto* o = std::get_if<OpenAiProvider>(&provider.client)) return invoke_openai(request, *o);
    return invoke_bedrock(request, std::get<BedrockProvider>(provider.client), on_delta);
}

// Builds one message per turn, in order, each with a content array that ends in the text; the
// attachment goes only into the turn last_user_turn picks, ahead of that turn's text.
Result<nlohmann::ordered_json> byo_bedrock_messages(const AiRequest& request) {
    const auto with_attachment = request.attachment ? last_user_turn(request) : std::nullopt;
    nlohmann::ordered_json messages = nlohmann::ordered_json::array();
    for (std::size_t i = 0; i < request.messages.size(); ++i) {
        const auto& turn = request.messages[i];
        nlohmann::ordered_json content = nlohmann::ordered_json::array();
        if (with_attachment == i) {
            const auto& a = *request.attachment;
            const std::string bytes = net::base64_encode(a.bytes);
            if (a.kind.image) {
                // The inner double braces make an object; {"bytes", bytes} alone would become an
                // array of two strings.
                content.push_back({{"image", {{"format", a.kind.format_name()}, {"source", {{"bytes", bytes}}}}}});
            } else {
                const char* name = request.operation == AiOperation::StatementImport ? "statement" : "attachment";
                content.push_back({{"document",
                                    {{"format", a.kind.format_name()}, {"name", name}, {"source", {{"bytes", bytes}}}}}});
            }
        }
        // nlohmann::json by default throws when it writes out a string that is not UTF-8; checking
        // here makes it an ordinary error.
        if (!text::is_valid_utf8(turn.text))
            return fail(AppError::ai_service("Failed to build message: the text is not valid UTF-8", false));
        content.push_back({{"text", turn.text}});
        messages.push_back({{"role", turn.role == Role::User ? "user" : "assistant"}, {"content", std::move(content)}});
    }
    return messages;
}

}  // namespace tavio::ai::backend
