// Net-worth figures and snapshots as the interface sees them (field order is the JSON order).
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace tavio::records {

// The ten buckets of a snapshot; the stored JSON keeps this key order.
struct NetWorthBreakdown {
    std::int64_t cash_cents = 0;
    std::int64_t crypto_cents = 0;
    std::int64_t housing_cents = 0;
    std::int64_t tfsa_cents = 0;
    std::int64_t rrsp_cents = 0;
    std::int64_t fhsa_cents = 0;
    std::int64_t non_registered_cents = 0;
    std::int64_t business_cents = 0;
    std::int64_t vehicles_cents = 0;
    std::int64_t other_cents = 0;
    bool operator==(const NetWorthBreakdown&) const = default;
};

// One row of net_worth_snapshots: the figures of one UTC date.
struct NetWorthSnapshot {
    std::int64_t id = 0;
    std::int64_t total_cents = 0;
    std::string snapshot_date;
    std::string breakdown_json;
    std::string created_at;
    bool operator==(const NetWorthSnapshot&) const = default;
};

struct NetWorthCurrent {
    std::int64_t total_cents = 0;
    std::int64_t cash_cents = 0;
    std::int64_t investments_cents = 0;
    std::int64_t assets_cents = 0;
    std::int64_t liabilities_cents = 0;  // never negative; subtracted from the total
    bool operator==(const NetWorthCurrent&) const = default;
};

struct NetWorthChange {
    std::int64_t absolute_change_cents = 0;
    double percentage_change = 0.0;  // 12.5 means 12.5 %
    std::string direction = "flat";  // "up", "down" or "flat"
    bool operator==(const NetWorthChange&) const = default;
};

struct NetWorthSnapshotSummary {
    std::int64_t total_cents = 0;
    std::string snapshot_date;
    bool operator==(const NetWorthSnapshotSummary&) const = default;
};

void to_json(nlohmann::ordered_json& j, const NetWorthBreakdown& v);
void to_json(nlohmann::ordered_json& j, const NetWorthSnapshot& v);
void to_json(nlohmann::ordered_json& j, const NetWorthCurrent& v);
void to_json(nlohmann::ordered_json& j, const NetWorthChange& v);
void to_json(nlohmann::ordered_json& j, const NetWorthSnapshotSummary& v);

}  // namespace tavio::records
