// Income records as the interface receives them (field order is the JSON order): sources,
// entries, totals and recurring income templates. The compact JSON text of a source, an entry or a
// template is also what its audit rows hold.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json_fwd.hpp>

namespace tavio::records {

struct IncomeSource {
    std::int64_t id = 0;
    std::string name;
    std::string income_type;  // employment, freelance, investment or other
    std::string created_at;
    std::string updated_at;
    bool operator==(const IncomeSource&) const = default;
};

// A source with the total of its latest month ("YYYY-MM" of its newest entry); both null while the
// source has no entry.
struct IncomeSourceWithLastEntry {
    std::int64_t id = 0;
    std::string name;
    std::string income_type;
    std::optional<std::int64_t> last_amount_cents;
    std::optional<std::string> last_month;
    std::string created_at;
    std::string updated_at;
    bool operator==(const IncomeSourceWithLastEntry&) const = default;
};

// The input of both the insert and the update of a source, as received.
struct CreateIncomeSourceInput {
    std::string name;
    std::string income_type;
};

// An entry joined with its source's current name and type.
struct IncomeEntry {
    std::int64_t id = 0;
    std::int64_t source_id = 0;
    std::string source_name;
    std::string income_type;
    std::int64_t amount_cents = 0;
    std::string date;   // "YYYY-MM-DD"
    std::string month;  // "YYYY-MM", the head of `date`
    std::optional<std::int64_t> account_id;
    std::string created_at;
    std::string updated_at;
    bool operator==(const IncomeEntry&) const = default;
};

// The values of one entry as the commands and the recurring catch-up hand them to the store.
struct CreateIncomeEntryInput {
    std::int64_t source_id = 0;
    std::int64_t amount_cents = 0;
    std::string date;
    std::optional<std::int64_t> account_id;
};

struct IncomeTotal {
    std::int64_t total_cents = 0;
    std::string month;  // "YYYY-MM" as asked
    bool operator==(const IncomeTotal&) const = default;
};

struct IncomeSourceYearTotal {
    std::int64_t source_id = 0;
    std::int32_t year = 0;
    std::int64_t total_cents = 0;
    bool operator==(const IncomeSourceYearTotal&) const = default;
};

// One source paying a fixed amount on a fixed day of every month, joined with the source.
struct RecurringIncomeTemplate {
    std::int64_t id = 0;
    std::int64_t source_id = 0;
    std::string source_name;
    std::string income_type;
    std::int64_t amount_cents = 0;
    std::int32_t day_of_month = 1;
    std::optional<std::int64_t> account_id;
    bool is_active = true;
    std::string created_at;  // UTC; its date part is the first day the catch-up may fill
    std::string updated_at;
    bool operator==(const RecurringIncomeTemplate&) const = default;
};

void to_json(nlohmann::ordered_json& j, const IncomeSource& v);
void to_json(nlohmann::ordered_json& j, const IncomeSourceWithLastEntry& v);
void to_json(nlohmann::ordered_json& j, const IncomeEntry& v);
void to_json(nlohmann::ordered_json& j, const IncomeTotal& v);
void to_json(nlohmann::ordered_json& j, const IncomeSourceYearTotal& v);
void to_json(nlohmann::ordered_json& j, const RecurringIncomeTemplate& v);

}  // namespace tavio::records
