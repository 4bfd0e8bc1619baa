// Time limits of the calls to the user's own AI providers.
#pragma once

#include <chrono>

namespace tavio::ai {

struct ClientLimits {
    std::chrono::milliseconds connect_timeout{std::chrono::seconds(15)};
    // The whole call, a streamed answer included.
    std::chrono::milliseconds total_timeout{std::chrono::seconds(300)};
};

}  // namespace tavio::ai
