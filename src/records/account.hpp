// The records of accounts, passive assets and net worth exchanged with the interface and read by
// other domains. Their JSON form keeps the declared field order (nlohmann ordered_json); the same
// compact text is what audit rows hold.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace tavio {

struct Account {
    std::int64_t id = 0;
    std::string name;
    std::string institution;
    std::string account_type;
    std::string currency;
    std::int64_t balance_cents = 0;
    std::string created_at;
    std::string updated_at;
    bool operator==(const Account&) const = default;
};

// The input of both the insert and the update of an account.
struct CreateAccountInput {
    std::string name;
    std::string institution;
    std::string account_type;
    std::string currency;
};

struct PassiveAsset {
    std::int64_t id = 0;
    std::string name;
    std::string asset_type;
    std::int64_t value_cents = 0;
    std::string created_at;
    std::string updated_at;
    bool operator==(const PassiveAsset&) const = default;
};

struct CreateAssetInput {
    std::string name;
    std::string asset_type;
    std::int64_t value_cents = 0;
};

struct UpdateAssetInput {
    std::string name;
    std::string asset_type;
};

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

void to_json(nlohmann::ordered_json& j, const Account& v);
void to_json(nlohmann::ordered_json& j, const PassiveAsset& v);
void to_json(nlohmann::ordered_json& j, const NetWorthBreakdown& v);
void to_json(nlohmann::ordered_json& j, const NetWorthSnapshot& v);
void to_json(nlohmann::ordered_json& j, const NetWorthCurrent& v);
void to_json(nlohmann::ordered_json& j, const NetWorthChange& v);
void to_json(nlohmann::ordered_json& j, const NetWorthSnapshotSummary& v);

// The compact JSON text of a record, as audit rows store it ("" when it cannot be serialised).
std::string record_text(const Account& v);
std::string record_text(const PassiveAsset& v);

}  // namespace tavio
