// The projection store: the input of the projection screen. Takes the open connection (the
// caller holds the lock), reads outside any transaction and writes nothing. Completed months are
// those before the process clock's current UTC month.
#pragma once

#include <vector>

#include "db/sqlite.hpp"
#include "base/error.hpp"
#include "records/projection.hpp"

namespace tavio::db::projection {

// One asset-type group per type present, each the sum of the values, in SQLite's grouping order.
// Errors: the database error of the read or of a row that does not read as text and integer
// ("integer overflow" when a sum leaves 64 bits).
Result<std::vector<records::AssetValueByType>> get_asset_values_by_type(Connection& conn);

// The account totals, the asset totals, then the income and expense averages of every completed
// month however old. Errors: the database error of the first read that fails; nothing partial is
// answered.
Result<records::ProjectionInput> get_projection_input(Connection& conn);

}  // namespace tavio::db::projection
