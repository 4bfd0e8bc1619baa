// The AWS event-stream decoder on arbitrary bytes, fed in pieces of varying size. The first byte
// chooses the piece size and whether the two CRC-32s of each message are set right first, so that
// the headers and payload behind them are reached too. Every message the decoder hands on
// encodes and decodes back to itself.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "net/codec.hpp"
#include "net/eventstream.hpp"

namespace es = tavio::net::eventstream;

namespace {

std::uint32_t read_be32(const std::string& s, std::size_t at) {
    std::uint32_t v = 0;
    for (int i = 0; i < 4; ++i) v = (v << 8) | static_cast<unsigned char>(s[at + i]);
    return v;
}

void write_be32(std::string& s, std::size_t at, std::uint32_t v) {
    for (int i = 3; i >= 0; --i) s[at + 3 - i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// Sets each message's prelude and message CRC from its declared total length.
void repair(std::string& s) {
    std::size_t at = 0;
    while (s.size() - at >= es::kMinMessageBytes) {
        const std::uint32_t total = read_be32(s, at);
        if (total < es::kMinMessageBytes || total > s.size() - at) return;
        write_be32(s, at + 8, tavio::net::crc32(std::string_view(s).substr(at, 8)));
        write_be32(s, at + total - 4, tavio::net::crc32(std::string_view(s).substr(at, total - 4)));
        at += total;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const unsigned mode = data[0];
    std::string stream(reinterpret_cast<const char*>(data + 1), size - 1);
    if (mode & 1) repair(stream);
    const std::size_t piece = (mode >> 1) % 64 + 1;

    es::Decoder decoder;
    for (std::size_t at = 0; at < stream.size(); at += piece) {
        auto fed = decoder.feed(std::string_view(stream).substr(at, piece), [&](es::Message&& m) {
            (void)m.text(":message-type");
            es::Decoder again;
            int count = 0;
            auto back = again.feed(es::encode(m), [&](es::Message&& copy) {
                if (!(copy == m)) std::abort();
                ++count;
                return true;
            });
            if (!back || count != 1 || !again.at_boundary()) std::abort();
            return true;
        });
        if (!fed) break;
    }
    return 0;
}
