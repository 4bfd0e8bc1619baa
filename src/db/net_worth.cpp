/*
 * Computes net worth from the live account and asset tables, stores it as one snapshot per date
 * and reads the stored snapshots back. A snapshot sorts each amount into a bucket, adds the
 * buckets, subtracts liabilities and then updates or inserts the row of the date. The history
 * reads pick a window of those rows, and the change figures compare the first and last row of that
 * list. Sums made here are checked for overflow and answer an error instead of wrapping.
 */
#include "db/net_worth.hpp"

#include <algorithm>

#include <nlohmann/json.hpp>

#include <fmt/format.h>

#include "base/clock.hpp"
#include "base/date.hpp"
#include "db/account.hpp"
#include "base/log.hpp"

TAVIO_LOG_TARGET("tavio_lib::db::net_worth");

namespace tavio::db::net_worth {

namespace {

// The same words SQLite uses when its own SUM overflows, so a sum out of range reads alike
// wherever it was added up.
AppError overflow() { return AppError::database("integer overflow"); }

// The builtin writes the wrapped sum into the bucket even when it reports overflow, so after a
// failure the bucket must not be used. The callers here return at once and drop it.
Result<void> add_to(std::int64_t& bucket, std::int64_t amount) {
    if (__builtin_add_overflow(bucket, amount, &bucket)) return fail(overflow());
    return {};
}

// Answers a pointer so that null can mean "no bucket". An account type not listed here lands in
// other_cents, so a new type is still counted in the total until it gets a bucket.
std::int64_t* account_bucket(NetWorthBreakdown& b, std::string_view type) {
    if (type == "chequing" || type == "savings") return &b.cash_cents;
    if (type == "tfsa") return &b.tfsa_cents;
    if (type == "rrsp") return &b.rrsp_cents;
    if (type == "fhsa") return &b.fhsa_cents;
    if (type == "non_registered") return &b.non_registered_cents;
    if (type == "crypto") return &b.crypto_cents;
    if (type == account::kCreditCard) return nullptr;  // a liability only
    return &b.other_cents;
}

std::int64_t& asset_bucket(NetWorthBreakdown& b, std::string_view type) {
    if (type == "real_estate") return b.housing_cents;
    if (type == "vehicle") return b.vehicles_cents;
    if (type == "business") return b.business_cents;
    return b.other_cents;
}

struct TypedAmount {
    std::string type;
    std::int64_t cents;
};

// Both queries of compute_breakdown select the type first and the amount second, so one reader
// serves accounts and assets.
Result<TypedAmount> read_typed_amount(const Row& r) {
    return TypedAmount{TRY(r.get<std::string>(0)), TRY(r.get<std::int64_t>(1))};
}

// read_history reads by position, so the column order here and the indexes there must change
// together.
constexpr std::string_view kSnapshotColumns =
    "SELECT id, total_cents, snapshot_date, breakdown_json, created_at FROM net_worth_snapshots";

Result<NetWorthSnapshot> read_history(const Row& r) {
    NetWorthSnapshot s;
    s.id = TRY(r.get<std::int64_t>(0));
    s.total_cents = TRY(r.get<std::int64_t>(1));
    s.snapshot_date = TRY(r.get<std::string>(2));
    s.breakdown_json = TRY(r.get<std::string>(3));
    s.created_at = TRY(r.get<std::string>(4));
    return s;
}

// A calendar date written "YYYY-MM-DD" exactly.
Result<std::chrono::year_month_day> parse_date(std::string_view text) {
    auto d = date::parse(text);
    if (!d) return fail(AppError::database(fmt::format("Failed to parse current date '{}': {}", text, d.error())));
    return *d;
}

}  // namespace

std::string utc_today(const Connection& conn) { return date::text(date::utc_today(conn.clock())); }

// ---------------------------------------------------------------- the snapshot

Result<NetWorthBreakdown> compute_breakdown(Connection& conn) {
    NetWorthBreakdown b;
    {
        auto st = TRY(conn.prepare("SELECT account_type, balance_cents FROM accounts"));
        for (const TypedAmount& a : TRY(st.all(read_typed_amount))) {
            // Credit cards are skipped here; their debt comes in once, as the liabilities
            // subtracted in record_net_worth_snapshot.
            if (std::int64_t* bucket = account_bucket(b, a.type)) TRY_VOID(add_to(*bucket, a.cents));
        }
    }
    {
        auto st = TRY(conn.prepare("SELECT asset_type, value_cents FROM passive_assets"));
        for (const TypedAmount& a : TRY(st.all(read_typed_amount))) TRY_VOID(add_to(asset_bucket(b, a.type), a.cents));
    }
    return b;
}

// The JSON library reports failure by throwing; it is turned into a Result here so that callers
// have one way of handling errors.
Result<std::string> breakdown_text(const NetWorthBreakdown& b) {
    try {
        return nlohmann::ordered_json(b).dump();
    } catch (const nlohmann::json::exception& e) {
        return fail(AppError::database(fmt::format("Failed to serialize breakdown: {}", e.what())));
    }
}

Result<NetWorthSnapshot> record_net_worth_snapshot(Connection& conn) { return record_net_worth_snapshot(conn, utc_today(conn)); }

Result<NetWorthSnapshot> record_net_worth_snapshot(Connection& conn, std::string_view utc_today) {
    const NetWorthBreakdown b = TRY(compute_breakdown(conn));
    const std::int64_t liabilities = TRY(account::get_total_liabilities_cents(conn));
    std::int64_t total = 0;
    // Each bucket of the breakdown has to be in this list. One left out would still show in the
    // stored JSON but be missing from total_cents.
    for (std::int64_t v : {b.cash_cents, b.crypto_cents, b.housing_cents, b.tfsa_cents, b.rrsp_cents, b.fhsa_cents,
                           b.non_registered_cents, b.business_cents, b.vehicles_cents, b.other_cents})
        TRY_VOID(add_to(total, v));
    if (__builtin_sub_overflow(total, liabilities, &total)) return fail(overflow());
    // The text is built before the table is touched, so a failure up to here leaves the day's row
    // as it was.
    const std::string breakdown = TRY(breakdown_text(b));

    // A failed look-up is answered, not taken for "no row yet": that would add a second row.
    const auto existing = TRY(conn.query_optional_value<std::int64_t>(
        "SELECT id FROM net_worth_snapshots WHERE snapshot_date = ?1", utc_today));
    if (existing) {
        TRY(conn.execute("UPDATE net_worth_snapshots SET total_cents = ?1, breakdown_json = ?2 WHERE id = ?3", total,
                         breakdown, *existing));
    } else {
        TRY(conn.execute("INSERT INTO net_worth_snapshots (total_cents, snapshot_date, breakdown_json) VALUES (?1, ?2, ?3)",
                         total, utc_today, breakdown));
    }
    // Reading the row back gives the caller its id and created_at, which the statements above do
    // not supply.
    auto st = TRY(conn.prepare(std::string(kSnapshotColumns) + " WHERE snapshot_date = ?1"));
    st.bind(1, utc_today);
    return st.one(read_history);
}

void record_snapshot_after_commit(Connection& conn) {
    auto r = record_net_worth_snapshot(conn);
    if (!r) LOG_ERROR("Failed to record snapshot: {}", r.error().to_string());
}

// ---------------------------------------------------------------- reads

Result<NetWorthCurrent> get_current_net_worth(Connection& conn) {
    NetWorthCurrent n;
    // SUM over no rows is NULL in SQL, so COALESCE turns an empty selection into 0 for the integer
    // read.
    n.cash_cents = TRY(conn.query_value<std::int64_t>(
        "SELECT COALESCE(SUM(balance_cents), 0) FROM accounts WHERE account_type IN ('chequing', 'savings')"));
    n.investments_cents = TRY(conn.query_value<std::int64_t>(
        "SELECT COALESCE(SUM(balance_cents), 0) FROM accounts WHERE account_type IN ('tfsa', 'rrsp', 'fhsa', "
        "'non_registered', 'crypto')"));
    n.assets_cents = TRY(conn.query_value<std::int64_t>("SELECT COALESCE(SUM(value_cents), 0) FROM passive_assets"));
    n.liabilities_cents = TRY(account::get_total_liabilities_cents(conn));
    // total_cents serves as the running sum, and || stops at the first overflow, so a wrapped
    // value is never carried into the next step.
    if (__builtin_add_overflow(n.cash_cents, n.investments_cents, &n.total_cents) ||
        __builtin_add_overflow(n.total_cents, n.assets_cents, &n.total_cents) ||
        __builtin_sub_overflow(n.total_cents, n.liabilities_cents, &n.total_cents))
        return fail(overflow());
    return n;
}

Result<std::optional<std::string>> window_start(std::string_view period, std::chrono::year_month_day today) {
    int months_back;
    if (period == "6m") months_back = 5;
    else if (period == "1y") months_back = 11;
    else return std::optional<std::string>{};
    // Counts months from year 0 with January as 0, so going back across a new year is plain
    // subtraction. For "6m" in March 2025: 2025 * 12 + 3 - 1 - 5 = 24297, which gives year 2024
    // and month 24297 - 24288 + 1 = 10, so the window starts on 2024-10-01.
    const int m = static_cast<int>(today.year()) * 12 + static_cast<int>(static_cast<unsigned>(today.month())) - 1 -
                  months_back;
    // Floor division, so months before year 0 land in negative years (refused below).
    const int year = m >= 0 ? m / 12 : -((-m + 11) / 12);
    const int month = m - year * 12 + 1;
    if (year < 0)
        return fail(AppError::database(fmt::format("Failed to compute {} window from {}", period, date::text(today))));
    return std::optional<std::string>{fmt::format("{:04}-{:02}-01", year, month)};
}

Result<std::vector<NetWorthSnapshot>> get_net_worth_history(Connection& conn, std::string_view period) {
    return get_net_worth_history(conn, period, utc_today(conn));
}

Result<std::vector<NetWorthSnapshot>> get_net_worth_history(Connection& conn, std::string_view period,
                                                            std::string_view utc_today) {
    const auto today = TRY(parse_date(utc_today));
    const auto start = TRY(window_start(period, today));
    if (start) {
        // Zero-padded "YYYY-MM-DD" text sorts in date order, so a plain string comparison selects
        // the window. There is no upper bound: rows dated after today are included.
        auto st = TRY(conn.prepare(std::string(kSnapshotColumns) + " WHERE snapshot_date >= ?1 ORDER BY snapshot_date ASC"));
        st.bind(1, *start);
        return st.all(read_history);
    }
    auto st = TRY(conn.prepare(std::string(kSnapshotColumns) + " ORDER BY snapshot_date ASC"));
    return st.all(read_history);
}

// Relies on the list being sorted oldest first, as get_net_worth_history answers it. With fewer
// than two snapshots there is nothing to compare and the default-constructed change is answered.
Result<NetWorthChange> change_between(const std::vector<NetWorthSnapshot>& history) {
    NetWorthChange c;
    if (history.size() < 2) return c;
    const std::int64_t first = history.front().total_cents;
    const std::int64_t last = history.back().total_cents;
    if (__builtin_sub_overflow(last, first, &c.absolute_change_cents)) return fail(overflow());
    c.direction = c.absolute_change_cents > 0 ? "up" : c.absolute_change_cents < 0 ? "down" : "flat";
    // The test for zero avoids a division by zero. Going from 200000 to 250000 cents gives a
    // change of 50000, "up", and 25.0 percent.
    c.percentage_change =
        first == 0 ? 0.0 : static_cast<double>(c.absolute_change_cents) / static_cast<double>(first) * 100.0;
    return c;
}

Result<NetWorthChange> get_net_worth_change(Connection& conn, std::string_view period) {
    return get_net_worth_change(conn, period, utc_today(conn));
}

Result<NetWorthChange> get_net_worth_change(Connection& conn, std::string_view period, std::string_view utc_today) {
    return change_between(TRY(get_net_worth_history(conn, period, utc_today)));
}

Result<std::vector<NetWorthSnapshotSummary>> get_recent_net_worth_snapshots(Connection& conn, std::int32_t limit) {
    const bool exists = TRY(conn.query_value<bool>(
        "SELECT COUNT(*) > 0 FROM sqlite_master WHERE type='table' AND name='net_worth_snapshots'"));
    if (!exists) return std::vector<NetWorthSnapshotSummary>{};
    // Descending order makes LIMIT keep the newest rows; the reverse below then puts them oldest
    // first.
    auto st = TRY(conn.prepare("SELECT total_cents, snapshot_date FROM net_worth_snapshots ORDER BY snapshot_date DESC LIMIT ?1"));
    // SQLite takes a negative LIMIT as none at all.
    st.bind(1, std::clamp(limit, std::int32_t{1}, kMaxRecentSnapshots));
    auto rows = TRY(st.all([](const Row& r) -> Result<NetWorthSnapshotSummary> {
        return NetWorthSnapshotSummary{TRY(r.get<std::int64_t>(0)), TRY(r.get<std::string>(1))};
    }));
    std::reverse(rows.begin(), rows.end());
    return rows;
}

}  // namespace tavio::db::net_worth
