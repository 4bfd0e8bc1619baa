// Savings projects: the queries other domains need of them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/sqlite.hpp"
#include "error.hpp"

namespace tavio::db::project {

// The distinct names of the projects (archived ones too) with at least one contribution drawn from
// the account, in byte-wise name order; empty when there is none.
Result<std::vector<std::string>> get_project_names_funded_by_account(Connection& conn, std::int64_t account_id);

}  // namespace tavio::db::project
