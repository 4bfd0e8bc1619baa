// The retirement store: the input of the retirement screen and its five settings in `config`.
// Every function takes the open connection (the caller holds the lock), reads outside any
// transaction and writes nothing except the settings (not audited). Completed months are those
// before the process clock's current UTC month.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "db/sqlite.hpp"
#include "base/error.hpp"
#include "base/money.hpp"
#include "records/retirement.hpp"

namespace tavio::db::retirement {

// The months the retirement averages look back over.
inline constexpr std::int64_t kWindowMonths = 12;

// One account-type group per type present (none added at zero), each the sum of the balances as
// stored, in SQLite's grouping order. Errors: the database error of the read or of a row that does
// not read as text and integer ("integer overflow" when a sum leaves 64 bits).
Result<std::vector<records::AccountBalanceByType>> get_account_balances_by_type(Connection& conn);

// The account totals, then the income and expense averages of the twelve completed months before
// the current one (months without rows count in neither sum nor count; averages truncated).
// Errors: the database error of the first read that fails; nothing partial is answered.
Result<records::RetirementInput> get_retirement_input(Connection& conn);

// A retirement setting: its key, the range a write must fall in (both ends included) and the
// refusal outside it.
struct Setting {
    std::string_view key;
    std::int64_t min;
    std::int64_t max;
    std::string_view field;
    std::string_view message;      // below min (and above max when too_large is empty)
    std::string_view too_large{};  // above max, when it has words of its own
};

// Amounts accepted: the one money limit.
inline constexpr std::int64_t kMaxPensionCents = money::kMaxCents;

inline constexpr Setting kAgeOverride{"retirement_age_override_years", 18, 100, "years",
                                      "Age must be between 18 and 100"};
inline constexpr Setting kPension{"retirement_pension_annual_cents", 0, kMaxPensionCents, "cents",
                                  "Pension amount cannot be negative", "Pension amount is too large"};
inline constexpr Setting kEmployerPension{"retirement_employer_pension_annual_cents", 0, kMaxPensionCents, "cents",
                                          "Pension amount cannot be negative", "Pension amount is too large"};
inline constexpr Setting kEmployerPensionStartAge{"retirement_employer_pension_start_age_years", 18, 100, "years",
                                                  "Employer pension start age must be between 18 and 100"};
inline constexpr Setting kPensionTaxRate{"retirement_pension_tax_rate_percent", 0, 100, "percent",
                                         "Pension tax rate must be between 0 and 100"};

// The validation error of `value` outside the setting's range, on the setting's field. Pure: the
// commands check before they take the lock.
Result<void> check(const Setting& s, std::int64_t value);

// A stored setting text as a signed 64-bit integer: an optional single "+" or "-", then one or more
// ASCII digits and nothing else ("065" is 65); anything else, or a value outside 64 bits, is none.
std::optional<std::int64_t> parse_stored_integer(std::string_view text);

// The stored value; none when the key has no row, its read fails (the error is dropped) or its text
// does not parse. No range is tested and the row is left as it is.
std::optional<std::int64_t> get_setting(Connection& conn, const Setting& s);

// Checks the range, then stores the decimal text (one row per key; a second write replaces it).
// Errors: the range's validation error with nothing written; the database error of the upsert.
Result<void> set_setting(Connection& conn, const Setting& s, std::int64_t value);

// Removes the stored tax rate (back to the automatic estimate); a key without a row is no error.
// Errors: the database error of the delete.
Result<void> clear_pension_tax_rate(Connection& conn);

}  // namespace tavio::db::retirement
