// Small text helpers shared by the validation of user input.
#pragma once

#include <string_view>

namespace tavio::text {

// True for the code points of Unicode's White_Space property.
bool is_white_space(char32_t c);

// `s` without the White_Space code points at either end (UTF-8; a byte sequence that is not valid
// UTF-8 counts as not white space).
std::string_view trim_white_space(std::string_view s);

}  // namespace tavio::text
