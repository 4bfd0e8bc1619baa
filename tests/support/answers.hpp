// The error objects every database command answers without an open dataset and with a poisoned
// lock, as the interface receives them.
#pragma once

#include <string>

namespace tavio::test {

inline const std::string kNotConfigured =
    R"({"message":"AI provider not configured","setup_url":"/settings","type":"not_configured"})";
inline const std::string kPoisoned = R"({"message":"poisoned lock: another task failed inside","type":"database"})";

}  // namespace tavio::test
