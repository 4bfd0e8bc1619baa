// Trailing monthly averages of income and expenses over the completed calendar months.
//
// A completed month is one before the current UTC month. The current month comes from the
// connection's clock (Connection::clock), bound into the SQL instead of SQLite's 'now': both
// read the same system clock in the product, and tests can pin it. Only months that have at
// least one row count, so a month without any does not lower the average.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "db/sqlite.hpp"
#include "base/error.hpp"

namespace tavio::db::aggregates {

struct TrailingAverage {
    std::int64_t average_cents = 0;  // the sum divided by month_count, truncated; 0 without months
    std::int64_t month_count = 0;    // distinct "YYYY-MM" with at least one row
    bool operator==(const TrailingAverage&) const = default;
};

// Every completed month of the data.
Result<TrailingAverage> get_trailing_income_average(Connection& conn);
Result<TrailingAverage> get_trailing_expense_average(Connection& conn);
// Only the completed months among the last `months` months (12: the twelve months before the
// current one).
Result<TrailingAverage> get_trailing_income_average_windowed(Connection& conn, std::int64_t months);
Result<TrailingAverage> get_trailing_expense_average_windowed(Connection& conn, std::int64_t months);

// "YYYY-MM" of the clock's current UTC date.
std::string current_utc_month(const Connection& conn);

// ---------------------------------------------------------------- answers kept between reads

// What a kept answer is tagged with: the connection (its serial is never reused, so a restore,
// a dataset switch or a reopened file never meets an older connection's answers), the rows it
// has changed (every insert, update or delete on it, also one rolled back later), SQLite's data
// version (which moves when another connection, in this process or another, commits) and the
// schema version (which moves with any table or index created, changed or dropped, as a
// migration does). An answer is reused only while all four are unchanged.
struct WriteStamp {
    std::uint64_t serial = 0;
    std::int64_t total_changes = -1;
    std::int64_t data_version = -1;
    std::int64_t schema_version = -1;
    bool operator==(const WriteStamp&) const = default;
};

// The connection's stamp now; nullopt inside a transaction, whose uncommitted rows may still be
// rolled back (nothing is reused or kept there). Read before the query whose answer it tags, so
// a commit by another connection in between only makes the next read ask again.
Result<std::optional<WriteStamp>> write_stamp(Connection& conn);

// The answers of one read for the last `Capacity` keys it had to query (the oldest goes first;
// a key is every input that changes the answer: the month asked for, a limit, the current month
// where the answer depends on today), all dropped together when the stamp moves. Thread-safe; the query itself runs outside the
// cache's lock.
template <class Key, class Value, std::size_t Capacity = 4>
class AnswerCache {
public:
    template <class Compute>
    Result<Value> get(Connection& conn, const Key& key, Compute&& compute) {
        const auto stamp = TRY(write_stamp(conn));
        if (!stamp) return compute();
        {
            std::lock_guard lock(mu_);
            if (stamp_ == *stamp) {
                for (const auto& [k, v] : entries_)
                    if (k == key) return v;
            }
        }
        auto value = TRY(compute());
        std::lock_guard lock(mu_);
        if (stamp_ != *stamp) {
            entries_.clear();
            stamp_ = *stamp;
        }
        std::erase_if(entries_, [&](const auto& e) { return e.first == key; });
        if (entries_.size() >= Capacity) entries_.erase(entries_.begin());  // the oldest
        entries_.emplace_back(key, value);
        return value;
    }

private:
    std::mutex mu_;
    WriteStamp stamp_;                             // guarded by mu_
    std::vector<std::pair<Key, Value>> entries_;  // guarded by mu_; oldest first
};

}  // namespace tavio::db::aggregates
