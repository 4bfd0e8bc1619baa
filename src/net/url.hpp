// Encoding of texts placed in request addresses.
#pragma once

#include <string>
#include <string_view>

namespace tavio::net {

// Every byte of `s` other than the unreserved characters (ASCII letters, digits, "-", ".", "_",
// "~") written as "%" and two upper-case hexadecimal digits: "A&B C/D" gives "A%26B%20C%2FD".
// Bytes are taken as they are, so UTF-8 text is encoded byte by byte.
std::string percent_encode(std::string_view s);

}  // namespace tavio::net
