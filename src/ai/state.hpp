// The AI state: the own provider client of the open dataset, or none. It lives in the managed
// state as SharedAiState (one mutex around an AiState); requests copy the client out and release
// the lock before any network call. The database lock and this one are never held together.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string_view>

#include "ai/config.hpp"
#include "base/error.hpp"

namespace tavio::credentials {
class CredentialStore;
}

namespace tavio::ai {

// The provider client (OpenAI or Bedrock): ai/provider.hpp.
struct AiProvider;

struct AiState {
    std::shared_ptr<const AiProvider> provider;  // null: no own provider

    bool has_provider() const { return provider != nullptr; }
};

struct SharedAiState {
    std::mutex mu;
    AiState value;
    // Set when a holder failed inside (tests set it to see the refusal); never cleared.
    std::atomic<bool> poisoned{false};
};

inline constexpr std::string_view kAiStatePoisoned = "AI state lock poisoned";

// Builds the AI state of a dataset from its settings and its credential entries, logging the
// outcome. Never fails: anything missing or unusable gives the empty state. Nothing is sent.
AiState init_ai_client(const std::shared_ptr<credentials::CredentialStore>& store, std::string_view dataset_id,
                       const AiConfig& config);

// The request's own copy of the provider (null when none).
std::shared_ptr<const AiProvider> clone_provider(const AiState& state);

// Copies the provider out under the lock, or replaces it; a poisoned state answers the database
// error "AI state lock poisoned".
Result<std::shared_ptr<const AiProvider>> copy_provider(SharedAiState& shared);
Result<void> replace_provider(SharedAiState& shared, std::shared_ptr<const AiProvider> provider);

}  // namespace tavio::ai
