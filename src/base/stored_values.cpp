/*
 * Checks values and changes none of them: each check answers an empty result or one validation
 * error on the caller's field. Both text checks run the same scan, differing only in whether tab
 * and line feed pass. The date check relies on the date parser, the month check on a plain range.
 */
#include "base/stored_values.hpp"

#include "base/date.hpp"
#include "base/text.hpp"

namespace tavio::text {

namespace {

// Tested on decoded scalars, not bytes: the second byte of Ä (C3 84) would otherwise look like a
// C1 control.
bool is_control(char32_t c) { return c < 0x20 || (c >= 0x7F && c <= 0x9F); }

Result<void> check_text(std::string_view value, std::string_view field, std::size_t max_chars,
                        std::string_view too_long, bool multiline) {
    const auto refuse = [&](std::string_view message) {
        return fail(AppError::validation(std::string(message), std::string(field)));
    };
    std::size_t count = 0;
    bool over = false;
    for (std::size_t i = 0; i < value.size();) {
        const auto sc = decode_utf8(value, i);
        if (!sc) return refuse(kNotUtf8);
        // A carriage return is refused even in multi-line text, so CRLF line ends do not pass.
        const bool allowed_break = multiline && (sc->value == U'\t' || sc->value == U'\n');
        if (is_control(sc->value) && !allowed_break) return refuse(kControlCharacters);
        // The scan goes on past the limit, so bad UTF-8 or a control character further on is
        // reported rather than the length.
        over = over || ++count > max_chars;
        i += sc->size;
    }
    if (over) return refuse(too_long.empty() ? too_long_message(max_chars) : std::string(too_long));
    return {};
}

}  // namespace

std::string too_long_message(std::size_t max_chars) {
    return "Text must be at most " + std::to_string(max_chars) + " characters";
}

Result<void> check_line(std::string_view value, std::string_view field, std::size_t max_chars,
                        std::string_view too_long) {
    return check_text(value, field, max_chars, too_long, false);
}

Result<void> check_multiline(std::string_view value, std::string_view field, std::size_t max_chars,
                             std::string_view too_long) {
    return check_text(value, field, max_chars, too_long, true);
}

}  // namespace tavio::text

namespace tavio::date {

Result<void> check_stored(std::string_view text, std::string_view field, std::string_view message) {
    if (parse(text)) return {};
    return fail(AppError::validation(std::string(message), std::string(field)));
}

Result<void> check_month(std::int64_t month, std::string_view field) {
    if (month >= 1 && month <= 12) return {};
    return fail(AppError::validation(std::string(kMonthOutOfRange), std::string(field)));
}

}  // namespace tavio::date
