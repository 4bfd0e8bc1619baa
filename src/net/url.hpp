// Encoding of texts placed in request addresses, and its reading back.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tavio::net {

// Every byte of `s` other than the unreserved characters (ASCII letters, digits, "-", ".", "_",
// "~") written as "%" and two upper-case hexadecimal digits: "A&B C/D" gives "A%26B%20C%2FD".
// Bytes are taken as they are, so UTF-8 text is encoded byte by byte.
std::string percent_encode(std::string_view s);

// The value of one hexadecimal digit ("0"-"9", "a"-"f", "A"-"F"); -1 for any other character.
int hex_digit_value(char c);

// `s` with every "%" followed by two hexadecimal digits (either case) replaced by the byte they
// write: "A%26b%2fc" gives "A&b/c". A "%" not followed by two hexadecimal digits is kept as it
// stands ("100%" and "%zz" are unchanged). "+" stays "+": this is not form decoding. The bytes
// are answered as they are, whether or not they are UTF-8.
std::string percent_decode(std::string_view s);

// As percent_decode, but none when a "%" is not followed by two hexadecimal digits.
std::optional<std::string> percent_decode_strict(std::string_view s);

}  // namespace tavio::net
