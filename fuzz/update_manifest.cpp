// The update manifest as the release endpoint answers it, read against a fixed running version.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "shell/config.hpp"
#include "shell/updater.hpp"

namespace updater = tavio::shell::updater;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const tavio::shell::SemVer current = *tavio::shell::parse_semver("0.3.20");
    std::string_view body(reinterpret_cast<const char*>(data), size);
    auto release = updater::read_manifest(body, current, "0.3.20");
    if (release && *release) {
        auto version = tavio::shell::parse_semver((*release)->version);
        // A release is offered only when it is newer than the running build.
        if (!version || updater::compare(*version, current) <= 0) std::abort();
        if ((*release)->url.empty()) std::abort();
    }
    return 0;
}
