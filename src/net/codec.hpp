// Byte encodings and digests used by the network clients: Base64, hexadecimal, SHA-256,
// HMAC-SHA-256, CRC-32 and random bytes (OpenSSL underneath).
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tavio::net {

// Standard Base64 (RFC 4648 alphabet with "+" and "/", "=" padding, no line breaks).
std::string base64_encode(std::string_view bytes);
// The bytes of a standard Base64 text (padding required, no white space), or nullopt.
std::optional<std::string> base64_decode(std::string_view text);

// Two lower-case hexadecimal digits per byte.
std::string hex_lower(std::string_view bytes);

// The 32 bytes of the digest.
std::string sha256(std::string_view bytes);
std::string hmac_sha256(std::string_view key, std::string_view message);

// CRC-32 as zlib and the AWS event stream compute it (IEEE polynomial, reflected), continuing
// from `crc` (0 to start).
std::uint32_t crc32(std::string_view bytes, std::uint32_t crc = 0);

// Bytes from the operating system's random source; false when none could be drawn.
bool random_bytes(void* out, std::size_t n);

}  // namespace tavio::net
