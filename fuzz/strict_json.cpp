// The strict JSON reader on arbitrary bytes: it answers a value or a refusal, never crashes, and
// a value it accepts reads back the same after writing it out again.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <nlohmann/json.hpp>

#include "base/strict_json.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    std::string_view text(reinterpret_cast<const char*>(data), size);
    tavio::strict_json::Limits limits;
    limits.max_depth = 32;
    auto r = tavio::strict_json::parse(text, limits);
    if (!r) {
        (void)r.error().text();
        return 0;
    }
    auto again = tavio::strict_json::parse(r->dump(), limits);
    if (!again || *again != *r) std::abort();
    return 0;
}
