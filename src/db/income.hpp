// The income store: sources, entries with their balance moves, and the month and year totals.
//
// Every operation takes the open connection; the caller holds the database lock. The entry writes
// run their own deferred transaction, in which the linked account's balance moves with the entry,
// and answer the balance moves in the order they happened, for db::money_write to audit after the
// commit. Nothing here writes an audit row.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "db/account.hpp"
#include "db/money_write.hpp"
#include "db/sqlite.hpp"
#include "base/error.hpp"
#include "base/money.hpp"
#include "records/income.hpp"

namespace tavio::db::income {

using records::CreateIncomeEntryInput;
using records::CreateIncomeSourceInput;
using records::IncomeEntry;
using records::IncomeSource;
using records::IncomeSourceWithLastEntry;
using records::IncomeSourceYearTotal;
using records::IncomeTotal;

inline constexpr std::array<std::string_view, 4> kIncomeTypes = {"employment", "freelance", "investment", "other"};

// Amounts are whole cents from 1 up to money::kMaxCents (10^14 - 1: twelve digits of dollars).
// "Amount must be greater than $0" below 1 cent, "Amount is too large" from 10^14 on; field
// "amount_cents". Shared by entries and recurring templates.
Result<void> validate_amount(std::int64_t amount_cents);

// ---------------------------------------------------------------- sources

// Every source by name (SQLite's byte-wise order) with the total of its latest month.
Result<std::vector<IncomeSourceWithLastEntry>> get_all_income_sources(Connection& conn);
// No such source: the database error "Query returned no rows".
Result<IncomeSource> get_income_source_by_id(Connection& conn, std::int64_t id);
// The name must not be blank once trimmed ("Income source name is required", field "name"), then
// the type must be one of the four words exactly ("Invalid income type: {}", field "income_type").
// The trimmed name is stored.
Result<IncomeSource> insert_income_source(Connection& conn, const CreateIncomeSourceInput& input);
// Validates first; no such source: the database error "Income source not found".
Result<IncomeSource> update_income_source(Connection& conn, std::int64_t id, const CreateIncomeSourceInput& input);
// Deletes the source with its entries and templates (the schema cascades); no balance moves back.
// No such source: the database error "Income source not found".
Result<void> delete_income_source(Connection& conn, std::int64_t id);

// ---------------------------------------------------------------- entries

// An entry as stored, with the balance moves of its write.
using EntryWrite = money_write::Written<IncomeEntry>;

// Nothing, or the validation error "Account not found" on "account_id".
Result<void> validate_account_id(Connection& conn, std::optional<std::int64_t> account_id);

// The only writer of new entries; `template_id` links an occurrence of a recurring template.
// Checks, first failure only: the amount, the date ("Date is required" when empty, else a real
// "YYYY-MM-DD" day, field "date"), the source (the database error "Income source not found"),
// then inside the transaction the account. The month stored is the date's "YYYY-MM". A linked
// account is credited with the amount.
Result<EntryWrite> insert_income_entry_from_template(Connection& conn, const CreateIncomeEntryInput& input,
                                                     std::optional<std::int64_t> template_id);
// Checks the amount and the date as the writer does, then in one transaction: the entry (the
// database error "Query returned no rows" when missing), the account, the debit of the old
// account by the old amount, the row (an unknown source fails on its foreign key), the credit of
// the new account by the new amount. The template link and created_at are kept.
Result<EntryWrite> update_income_entry(Connection& conn, std::int64_t id, const CreateIncomeEntryInput& input);
// Removes the entry and debits its account by its amount; answers the balance changes.
Result<std::vector<account::BalanceChange>> delete_income_entry(Connection& conn, std::int64_t id);

// No such entry: the database error "Query returned no rows".
Result<IncomeEntry> get_income_entry_by_id(Connection& conn, std::int64_t id);
// Every entry, or those of one source; newest date first, then newest id.
Result<std::vector<IncomeEntry>> get_income_entries(Connection& conn, std::optional<std::int64_t> source_id);
// The entries dated in one month (its first to its last day, compared as text), newest first.
// A year outside 0..9999 is date::check_year's refusal (year), then a month outside 1..12
// date::check_month's (month), here and in the total.
Result<std::vector<IncomeEntry>> get_income_entries_by_month(Connection& conn, std::int32_t year, std::uint32_t month);
// The month's sum (0 without entries) and its "YYYY-MM".
Result<IncomeTotal> get_income_total(Connection& conn, std::int32_t year, std::uint32_t month);
// One row per source with entries dated in the year; no order. A year outside 0..9999 is
// date::check_year's refusal (year).
Result<std::vector<IncomeSourceYearTotal>> get_income_source_year_totals(Connection& conn, std::int32_t year);

}  // namespace tavio::db::income
