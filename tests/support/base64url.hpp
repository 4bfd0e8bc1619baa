// Unpadded base64url encoding, to build identity tokens in tests.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace tavio::test {

// Shifts bytes into an accumulator and emits one character per six bits, highest first; older bits
// that overflow are already written.
inline std::string b64url(std::string_view in) {
    static const char* a = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";
    std::string out;
    std::uint32_t acc = 0;
    int bits = 0;
    for (unsigned char c : in) {
        acc = (acc << 8) | c;
        bits += 8;
        while (bits >= 6) {
            bits -= 6;
            out += a[(acc >> bits) & 63];
        }
    }
    // Zero bits fill the last character: "f" gives "Zg".
    if (bits > 0) out += a[(acc << (6 - bits)) & 63];
    return out;
}

}  // namespace tavio::test
