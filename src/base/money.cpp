/*
 * Refuses amounts beyond the shared cents limit with a validation error carrying the caller's
 * message and field.
 */
#include "base/money.hpp"

#include <string>

namespace tavio::money {

Result<void> check_limit(std::int64_t cents, std::string_view field, std::string_view message) {
    if (within_limit(cents)) return {};
    return fail(AppError::validation(std::string(message), std::string(field)));
}

}  // namespace tavio::money
