// The dataset database schema as its numbered migrations, oldest first. The list is a file
// format: a database at any version reaches the latest through exactly these steps.
#pragma once

#include <span>
#include <string_view>

namespace tavio::db {

struct Migration {
    int version;
    std::string_view sql;  // a batch: statements separated by semicolons, comments allowed
};

// Versions 1 to kLatestSchemaVersion in ascending order.
std::span<const Migration> migrations();

inline constexpr int kLatestSchemaVersion = 29;

}  // namespace tavio::db
