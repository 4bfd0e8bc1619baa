// Small text helpers shared by the validation of user input.
#pragma once

#include <string>
#include <string_view>

namespace tavio::text {

// True for the code points of Unicode's White_Space property.
bool is_white_space(char32_t c);

// `s` without the White_Space code points at either end (UTF-8; a byte sequence that is not valid
// UTF-8 counts as not white space).
std::string_view trim_white_space(std::string_view s);

// The full Unicode lower-case mapping (ICU, independent of the user's locale): "ÉPICERIE" gives
// "épicerie", a final capital sigma gives ς. Invalid UTF-8 becomes U+FFFD. Not what SQLite's
// LOWER does: that folds the ASCII letters A-Z only, and the name lookups of the budget rely on
// exactly that.
std::string to_lower(std::string_view s);

}  // namespace tavio::text
