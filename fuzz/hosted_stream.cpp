// The hosted AI service's newline-delimited JSON stream: the line framer fed in pieces of varying
// size, each line read as a frame, and the whole text read as the error body of a refused call.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "ai/hosted_wire.hpp"

namespace wire = tavio::ai::hosted_bedrock;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const std::size_t piece = data[0] % 128 + 1;
    std::string_view body(reinterpret_cast<const char*>(data + 1), size - 1);

    (void)wire::parse_error_body(body);

    wire::LineFramer framer;
    std::size_t taken = 0;
    for (std::size_t at = 0; at < body.size(); at += piece) {
        auto part = body.substr(at, piece);
        taken += part.size();
        if (framer.append(part) == wire::LineFramer::Fed::Oversized) return 0;
        while (auto line = framer.next_line()) {
            if (line->empty() || line->find('\n') != std::string::npos) std::abort();
            auto frame = wire::parse_frame(*line);
            if (frame) {
                if (auto* error = std::get_if<wire::ErrorFrame>(&*frame); error && error->code.empty()) std::abort();
            }
        }
        if (framer.buffered() > taken) std::abort();
    }
    return 0;
}
