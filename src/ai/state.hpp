// The AI state: the own provider client of the open dataset, or none. It lives in the managed
// state as SharedAiState (one mutex around an AiState); requests copy the client out and release
// the lock before any network call. The database lock and this one are never held together.
#pragma once

#include <memory>
#include <mutex>
#include <string_view>

#include "ai/config.hpp"

namespace tavio::ai {

// The provider client (OpenAI or Bedrock); defined with the provider clients.
struct AiProvider;

struct AiState {
    std::shared_ptr<const AiProvider> provider;  // null: no own provider

    bool has_provider() const { return provider != nullptr; }
};

struct SharedAiState {
    std::mutex mu;
    AiState value;
};

// Builds the AI state of a dataset from its settings and its credential entries, logging the
// outcome. Never fails: anything missing or unusable gives the empty state.
AiState init_ai_client(std::string_view dataset_id, const AiConfig& config);

}  // namespace tavio::ai
