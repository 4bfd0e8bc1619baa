// The one request path of every AI use: the attachment check, the hosted attempt, and the
// decision after it (answer, report, one retry with a refreshed session, or the dataset's own
// provider); and the own-provider calls themselves.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include <nlohmann/json_fwd.hpp>

#include "ai/hosted_client.hpp"
#include "ai/request.hpp"
#include "base/error.hpp"

namespace tavio::ai {
struct AiProvider;
}

namespace tavio::ai::backend {

enum class PreOutputRoute { Report, RetryHosted, FallBack };

// Checks the attachment, tries the hosted service, then settles with one retry allowed.
// `provider` is the request's own copy (ai::copy_provider), null when none; no lock is held.
Result<std::string> invoke(const hosted_bedrock::HostedAccess& hosted, AiRequest request,
                           std::shared_ptr<const AiProvider> provider, const DeltaReceiver& on_delta);

Result<std::string> settle(const hosted_bedrock::HostedAccess& hosted, hosted_bedrock::HostedOutcome outcome,
                           const AiRequest& request, const std::shared_ptr<const AiProvider>& provider,
                           const DeltaReceiver& on_delta, bool may_retry);

PreOutputRoute route_pre_output(std::string_view code, bool may_retry);

// The own provider when it serves the operation (OpenAI: project advice and trends insight
// only), else not_configured.
Result<std::string> invoke_byo_or_fail(const AiRequest& request, const std::shared_ptr<const AiProvider>& provider,
                                       const DeltaReceiver& on_delta);

// The hosted_ai error; not recoverable for "validation", "payload_too_large" and
// "unsupported_encoding".
AppError hosted_error(std::string code, std::string message);

// "AI invocation routed (operation=..., provider=...)".
void log_selection(AiOperation op, std::string_view route);

// The own-provider call (the caller made sure the provider serves the operation).
Result<std::string> invoke_byo(const AiRequest& request, const AiProvider& provider, const DeltaReceiver& on_delta);

// The Bedrock messages of a request (the attachment block before the text of the last user turn).
Result<nlohmann::ordered_json> byo_bedrock_messages(const AiRequest& request);

// Whether the operation takes that attachment.
bool accepts(AiOperation op, const AttachmentKind& kind);

}  // namespace tavio::ai::backend
