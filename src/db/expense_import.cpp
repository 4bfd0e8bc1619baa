/*
 * Ranks learned merchant hints, finds statement rows that are already stored as expenses, and
 * inserts confirmed rows in one transaction. The hint table links two ends of the code: learning
 * writes confidence and use counts, and the ranking query multiplies them. Learning for a single
 * row goes through a temporary HintLearner, whose learn() builds the key and chooses the updates
 * while run() prepares, rebinds and executes them. The insert checks the whole batch before its
 * transaction opens, so a refused row costs no write.
 */
#include "db/expense_import.hpp"

#include <unordered_set>

#include <fmt/format.h>

#include "db/expense.hpp"
#include "base/money.hpp"
#include "base/stored_values.hpp"
#include "base/text.hpp"

namespace tavio::db::expense {

// The product lets frequent use outweigh certainty: confidence 0.5 with 10 uses scores 5.0 and
// comes before confidence 1.0 with 4 uses, which scores 4.0.
Result<std::vector<MerchantHint>> get_merchant_category_hints(Connection& conn) {
    auto st = TRY(conn.prepare(
        "SELECT merchant, budget_category_id, confidence_score, usage_count\n"
        "         FROM merchant_category_hints\n"
        "         ORDER BY confidence_score * usage_count DESC\n"
        "         LIMIT 50"));
    return st.all([](const Row& r) -> Result<MerchantHint> {
        return MerchantHint{TRY(r.get<std::string>(0)), TRY(r.get<std::int64_t>(1)), TRY(r.get<double>(2)),
                            TRY(r.get<std::int64_t>(3))};
    });
}

Result<std::vector<std::size_t>> find_duplicate_indices(Connection& conn, const std::vector<DuplicateProbe>& rows) {
    std::vector<std::size_t> out;
    if (rows.empty()) return out;
    // EXISTS answers exactly one row, 0 or 1, for each probe, so one() has a row to read even when
    // nothing matches.
    auto st = TRY(conn.prepare(
        "SELECT EXISTS(\n"
        "            SELECT 1 FROM expenses\n"
        "            WHERE LOWER(merchant) = LOWER(?1) AND date = ?2 AND amount_cents = ?3\n"
        "        )"));
    for (std::size_t i = 0; i < rows.size(); ++i) {
        // SQLite refuses new bindings on a statement that has been stepped and not reset, so the
        // reset must come before bind_all on each pass.
        st.reset();
        st.bind_all(rows[i].merchant, rows[i].date, rows[i].amount_cents);
        // Probes are compared with stored expenses and not with each other: two identical probes
        // are both listed if the expense is stored, and neither is if it is not.
        if (TRY(st.one([](const Row& r) { return r.get<bool>(0); }))) out.push_back(i);
    }
    return out;
}

Result<std::int64_t> bulk_insert_imported_expenses(Connection& conn, const std::vector<ImportedExpense>& rows) {
    std::unordered_set<std::int64_t> active;
    // The active ids are loaded once, so the category check below is a set lookup instead of a
    // query per row. An empty batch skips this read, passes the loop and answers 0.
    if (!rows.empty()) {
        auto st = TRY(conn.prepare("SELECT id FROM budget_categories WHERE deleted_at IS NULL"));
        const auto ids = TRY(st.all([](const Row& r) { return r.get<std::int64_t>(0); }));
        active.insert(ids.begin(), ids.end());
    }
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const auto& row = rows[i];
        const auto n = i + 1;
        // The checks see the merchant trimmed in the same way as the bind further down, so the
        // text that was checked is the text that gets stored.
        if (text::trim_white_space(row.merchant).empty())
            return std::unexpected(AppError::validation(fmt::format("Row {}: merchant name is required", n), "merchant"));
        if (auto line = text::check_line(text::trim_white_space(row.merchant), "merchant"); !line)
            return std::unexpected(AppError::validation(fmt::format("Row {}: {}", n, line.error().message), "merchant"));
        if (row.amount_cents <= 0)
            return std::unexpected(
                AppError::validation(fmt::format("Row {}: amount must be greater than 0", n), "amount_cents"));
        TRY_VOID(money::check_limit(row.amount_cents, "amount_cents", fmt::format("Row {}: amount is too large", n)));
        // The set was filled before the transaction opens, so this check relies on the caller's
        // lock to keep the categories unchanged until the insert.
        if (!active.contains(row.budget_category_id))
            return std::unexpected(AppError::validation(
                fmt::format("Row {}: budget category not found (id={})", n, row.budget_category_id),
                "budget_category_id"));
    }
    return in_transaction(conn, [&](Connection& c) -> Result<std::int64_t> {
        auto st = TRY(c.prepare(
            "INSERT INTO expenses (merchant, amount_cents, budget_category_id, date, source) "
            "VALUES (?1, ?2, ?3, ?4, 'import')"));
        for (const auto& row : rows) {
            st.reset();
            st.bind_all(text::trim_white_space(row.merchant), row.amount_cents, row.budget_category_id, row.date);
            // A failed insert leaves the lambda with its error, which is what makes the
            // transaction drop the rows already inserted.
            TRY(st.run());
        }
        // Reached only when each run succeeded, so the batch size equals the number of rows
        // written.
        return static_cast<std::int64_t>(rows.size());
    });
}

Result<void> learn_merchant_hint(Connection& conn, std::string_view merchant, std::int64_t chosen_category_id,
                                 std::optional<std::int64_t> suggested_category_id) {
    // The learner and its prepared statements last for this one call. A loop over many rows should
    // keep a single HintLearner instead.
    return HintLearner(conn).learn(merchant, chosen_category_id, suggested_category_id);
}

// The SQL text is used only while the slot is empty. A slot must therefore be given the same text
// on each call, since a different text later would be ignored in favour of the statement already
// prepared.
Result<void> HintLearner::run(std::optional<Statement>& slot, std::string_view sql, const std::string& key,
                              std::int64_t category) {
    if (!slot) slot.emplace(TRY(conn_.prepare(sql)));
    slot->reset();
    slot->bind_all(key, category);
    TRY(slot->run());
    return {};
}

Result<void> HintLearner::learn(std::string_view merchant, std::int64_t chosen_category_id,
                                std::optional<std::int64_t> suggested_category_id) {
    // size() counts bytes, not characters, and is taken before lower-casing: "ab" is skipped,
    // while "éa" in UTF-8 has 3 bytes and is learned.
    if (text::trim_white_space(merchant).size() < 3) return {};
    const std::string key(text::trim_white_space(text::to_lower(merchant)));
    // An existing pair is left as it is, and one of the updates below then applies to old and new
    // pairs alike. A new pair confirmed without a correction starts at 1 use and ends this call at
    // 2, its confidence still capped at 1.0.
    TRY_VOID(run(insert_,
                 "INSERT OR IGNORE INTO merchant_category_hints\n"
                 "         (merchant, budget_category_id, confidence_score, usage_count)\n"
                 "         VALUES (?1, ?2, 1.0, 1)",
                 key, chosen_category_id));
    if (suggested_category_id && *suggested_category_id != chosen_category_id) {
        TRY_VOID(run(chosen_reset_,
                     "UPDATE merchant_category_hints\n"
                     "             SET usage_count = usage_count + 1,\n"
                     "                 confidence_score = 1.0,\n"
                     "                 last_updated = datetime('now')\n"
                     "             WHERE merchant = ?1 AND budget_category_id = ?2",
                     key, chosen_category_id));
        // Lowers each other category of this merchant, not just the one suggested, and leaves
        // their use counts alone. Repeated corrections take 1.0 to 0.7, 0.49, 0.343 and so on; the
        // seventh would give about 0.08 and is held at 0.1.
        TRY_VOID(run(others_lowered_,
                     "UPDATE merchant_category_hints\n"
                     "             SET confidence_score = MAX(0.1, confidence_score * 0.7),\n"
                     "                 last_updated = datetime('now')\n"
                     "             WHERE merchant = ?1 AND budget_category_id != ?2",
                     key, chosen_category_id));
    } else {
        // Also taken when there was no suggestion at all. Confidence 0.7 becomes 0.8, and 0.95
        // stops at 1.0.
        TRY_VOID(run(kept_raised_,
                     "UPDATE merchant_category_hints\n"
                     "             SET usage_count = usage_count + 1,\n"
                     "                 confidence_score = MIN(1.0, confidence_score + 0.1),\n"
                     "                 last_updated = datetime('now')\n"
                     "             WHERE merchant = ?1 AND budget_category_id = ?2",
                     key, chosen_category_id));
    }
    return {};
}

}  // namespace tavio::db::expense
