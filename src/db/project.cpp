/*
 * Stores savings projects, the contributions made to them from accounts, and one picture per
 * project. Writes check their input first, then run the statement and read the row back, so the
 * answer is what the table holds. Saved totals, earmarks and headroom are not stored: they are
 * summed from project_contributions on each read. Archiving sets archived_at and keeps the row, so
 * queries about active projects filter on it, while lookups by id and account earmarks do not.
 * Work on several rows runs in one transaction.
 */
#include "db/project.hpp"

#include <limits>
#include <set>
#include <unordered_map>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "base/date.hpp"
#include "db/audit.hpp"
#include "base/stored_values.hpp"
#include "base/text.hpp"

namespace tavio::db::project {

namespace {

// The map_ functions read columns by position, so a column added or moved in one of these lists
// needs the same change in its reader.
constexpr std::string_view kProjectColumns =
    "SELECT id, name, target_cents, target_date, priority, icon, color, archived_at, created_at, updated_at "
    "FROM projects";

constexpr std::string_view kContributionColumns =
    "SELECT id, project_id, account_id, amount_cents, source, date, created_at FROM project_contributions";

constexpr std::string_view kImageMetaColumns =
    "SELECT project_id, mime_type, original_filename, byte_size, uploaded_at FROM project_images";

// target_date, icon, color and archived_at may be NULL and are read as optionals. A NULL
// archived_at is what marks a project as active.
Result<Project> map_project(const Row& r) {
    Project p;
    p.id = TRY(r.get<std::int64_t>(0));
    p.name = TRY(r.get<std::string>(1));
    p.target_cents = TRY(r.get<std::int64_t>(2));
    p.target_date = TRY(r.get<std::optional<std::string>>(3));
    p.priority = TRY(r.get<std::int32_t>(4));
    p.icon = TRY(r.get<std::optional<std::string>>(5));
    p.color = TRY(r.get<std::optional<std::string>>(6));
    p.archived_at = TRY(r.get<std::optional<std::string>>(7));
    p.created_at = TRY(r.get<std::string>(8));
    p.updated_at = TRY(r.get<std::string>(9));
    return p;
}

Result<ProjectContribution> map_contribution(const Row& r) {
    ProjectContribution c;
    c.id = TRY(r.get<std::int64_t>(0));
    c.project_id = TRY(r.get<std::int64_t>(1));
    c.account_id = TRY(r.get<std::int64_t>(2));
    c.amount_cents = TRY(r.get<std::int64_t>(3));
    c.source = TRY(r.get<std::string>(4));
    c.date = TRY(r.get<std::string>(5));
    c.created_at = TRY(r.get<std::string>(6));
    return c;
}

Result<records::ProjectImageMeta> map_image_meta(const Row& r) {
    records::ProjectImageMeta m;
    m.project_id = TRY(r.get<std::int64_t>(0));
    m.mime_type = TRY(r.get<std::string>(1));
    m.original_filename = TRY(r.get<std::string>(2));
    m.byte_size = TRY(r.get<std::int64_t>(3));
    m.uploaded_at = TRY(r.get<std::string>(4));
    return m;
}

std::string project_json(const Project& p) { return audit::record_json(nlohmann::ordered_json(p)); }

// An archived project counts as missing here, so it can receive neither new contributions nor a
// new picture.
Result<bool> active_project_exists(Connection& conn, std::int64_t id) {
    return conn.query_value<bool>("SELECT EXISTS(SELECT 1 FROM projects WHERE id = ?1 AND archived_at IS NULL)", id);
}

Result<bool> account_exists(Connection& conn, std::int64_t id) {
    return conn.query_value<bool>("SELECT EXISTS(SELECT 1 FROM accounts WHERE id = ?1)", id);
}

}  // namespace

// ---------------------------------------------------------------- projects

Result<Project> get_project_by_id(Connection& conn, std::int64_t id) {
    // No filter on archived_at: archive_project needs to read the project back after archiving it.
    auto st = TRY(conn.prepare(std::string(kProjectColumns) + " WHERE id = ?1"));
    st.bind(1, id);
    return st.one(map_project);
}

Result<std::vector<Project>> get_active_projects(Connection& conn) {
    // Priorities may tie, since a caller can set any value, so id settles the order.
    auto st = TRY(conn.prepare(std::string(kProjectColumns) + " WHERE archived_at IS NULL ORDER BY priority, id"));
    return st.all(map_project);
}

// Expects the name already trimmed, as both callers do; a name of blanks then arrives empty and is
// refused as missing.
Result<void> validate_project_fields(std::string_view name, std::int64_t target_cents) {
    if (name.empty()) return fail(AppError::validation("Project name is required", "name"));
    TRY_VOID(text::check_line(name, "name"));
    if (target_cents <= 0) return fail(AppError::validation("Target amount must be greater than zero", "target_cents"));
    return money::check_limit(target_cents, "target_cents", "Target amount is too large");
}

// The deadline (a real day when there is one), the icon and the colour.
Result<void> validate_project_extras(const CreateProjectInput& input) {
    if (input.target_date) TRY_VOID(date::check_stored(*input.target_date, "target_date"));
    if (input.icon) TRY_VOID(text::check_line(*input.icon, "icon"));
    if (input.color) TRY_VOID(text::check_line(*input.color, "color"));
    return {};
}

Result<Project> insert_project(Connection& conn, const CreateProjectInput& input) {
    // A view into input.name, not a copy, so input has to stay alive until the statement has run.
    const std::string_view name = text::trim_white_space(input.name);
    TRY_VOID(validate_project_fields(name, input.target_cents));
    TRY_VOID(validate_project_extras(input));
    std::int32_t priority = 0;
    if (input.priority) {
        priority = *input.priority;
    } else {
        // Puts a new project after the last active one. Active priorities 0, 1 and 4 give 5; with
        // no active project MAX is NULL, COALESCE makes it -1 and the result is 0.
        auto st = TRY(conn.prepare("SELECT COALESCE(MAX(priority), -1) + 1 FROM projects WHERE archived_at IS NULL"));
        priority = TRY(st.one([](const Row& r) { return r.get<std::int32_t>(0); }));
    }
    TRY(conn.execute(
        "INSERT INTO projects (name, target_cents, target_date, priority, icon, color) VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        name, input.target_cents, input.target_date, priority, input.icon, input.color));
    // last_insert_rowid belongs to the latest insert on the connection, so no other insert may
    // come between the two statements.
    return get_project_by_id(conn, conn.last_insert_rowid());
}

Result<Project> update_project(Connection& conn, std::int64_t id, const CreateProjectInput& input) {
    // Looked up first so that an unknown id is reported as such, ahead of any complaint about the
    // fields.
    TRY(get_project_by_id(conn, id));
    const std::string_view name = text::trim_white_space(input.name);
    TRY_VOID(validate_project_fields(name, input.target_cents));
    TRY_VOID(validate_project_extras(input));
    // Replaces all the editable fields, not just those that were given: an input without a
    // priority stores 0, where insert_project would pick the next free place. Archived projects
    // can be updated too.
    const std::int64_t changed = TRY(conn.execute(
        "UPDATE projects SET name = ?2, target_cents = ?3, target_date = ?4, priority = ?5, icon = ?6, color = ?7, "
        "updated_at = datetime('now') WHERE id = ?1",
        id, name, input.target_cents, input.target_date, input.priority.value_or(0), input.icon, input.color));
    if (changed == 0) return fail(AppError::database("Project not found"));
    return get_project_by_id(conn, id);
}

Result<Project> archive_project(Connection& conn, std::int64_t id) {
    TRY(get_project_by_id(conn, id));
    // The archived_at condition keeps the time of the first archiving. Archiving again matches no
    // row, so it ends in the error below although the lookup above succeeded.
    const std::int64_t changed = TRY(conn.execute(
        "UPDATE projects SET archived_at = datetime('now'), updated_at = datetime('now') "
        "WHERE id = ?1 AND archived_at IS NULL",
        id));
    if (changed == 0) return fail(AppError::database("Project not found"));
    return get_project_by_id(conn, id);
}

AppError invalid_project_ids(std::string message) { return AppError::validation(std::move(message), "project_ids"); }

// Makes each project's position in ids its new priority and answers the JSON before and after for
// those whose priority changed. The whole list is checked before the first write, so a refused
// order changes nothing.
Result<std::vector<ProjectPriorityChange>> reorder_projects(Connection& conn, std::span<const std::int64_t> ids) {
    if (ids.empty()) return fail(invalid_project_ids("At least one project is required"));
    const auto active = TRY(get_active_projects(conn));
    // Equal length, no repeated id and each id active together prove that ids is a reordering of
    // the active projects. None of the three checks is enough alone.
    if (ids.size() != active.size())
        return fail(invalid_project_ids("The submitted order must contain every active project exactly once"));
    std::unordered_map<std::int64_t, const Project*> by_id;
    // The pointers refer to elements of active, which must stay unchanged and in scope until the
    // transaction below has finished.
    for (const auto& p : active) by_id.emplace(p.id, &p);

    struct Pair {
        const Project* project;
        std::int32_t priority;
    };
    std::vector<Pair> pairs;
    std::set<std::int64_t> seen;
    for (std::size_t i = 0; i < ids.size(); ++i) {
        const std::int64_t id = ids[i];
        if (!seen.insert(id).second)
            return fail(invalid_project_ids(fmt::format("Project {} appears more than once in the submitted order", id)));
        auto it = by_id.find(id);
        if (it == by_id.end()) return fail(invalid_project_ids(fmt::format("Project {} is not an active project", id)));
        // Checked before the cast below, which would otherwise not keep the value of a larger
        // index.
        if (i > static_cast<std::size_t>(std::numeric_limits<std::int32_t>::max()))
            return fail(invalid_project_ids("The submitted order contains more projects than supported"));
        pairs.push_back({it->second, static_cast<std::int32_t>(i)});
    }

    return in_transaction(conn, [&](Connection& c) -> Result<std::vector<ProjectPriorityChange>> {
        std::vector<ProjectPriorityChange> changes;
        auto st = TRY(c.prepare(
            "UPDATE projects SET priority = ?1, updated_at = datetime('now') WHERE id = ?2 AND archived_at IS NULL"));
        // One prepared statement serves all the rows. SQLite needs a statement reset after it has
        // run before new values can be bound.
        for (const auto& pair : pairs) {
            st.reset();
            st.bind(1, pair.priority).bind(2, pair.project->id);
            TRY(st.run());
            // pair.project still holds the row as read before the transaction, which makes it the
            // "before" side. Take projects 7, 8 and 9 with priorities 0, 1 and 2: the order 8, 7,
            // 9 answers changes for 8 and 7. Project 9 keeps priority 2 and is left out, though
            // its updated_at is renewed like the others.
            if (pair.project->priority != pair.priority) {
                // Read through the same connection inside the transaction, so it sees the update
                // that is not yet committed.
                const auto after = TRY(get_project_by_id(c, pair.project->id));
                changes.push_back({pair.project->id, project_json(*pair.project), project_json(after)});
            }
        }
        return changes;
    });
}

// ---------------------------------------------------------------- contributions and totals

Result<ProjectContribution> get_contribution_by_id(Connection& conn, std::int64_t id) {
    auto st = TRY(conn.prepare(std::string(kContributionColumns) + " WHERE id = ?1"));
    st.bind(1, id);
    return st.one(map_contribution);
}

Result<std::vector<ProjectContribution>> get_project_contributions(Connection& conn, std::int64_t project_id) {
    // Several contributions can share a date; the higher id comes first, so the order stays the
    // same from read to read.
    auto st = TRY(conn.prepare(std::string(kContributionColumns) + " WHERE project_id = ?1 ORDER BY date DESC, id DESC"));
    st.bind(1, project_id);
    return st.all(map_contribution);
}

// Checks the values that need no query first, then looks up the project and the account. Each
// refusal names the input field it concerns, so the first bad field is the one reported.
Result<ProjectContribution> insert_project_contribution(Connection& conn, const CreateProjectContributionInput& input) {
    const std::string_view date = text::trim_white_space(input.date);
    if (input.amount_cents <= 0)
        return fail(AppError::validation("Contribution amount must be greater than zero", "amount_cents"));
    TRY_VOID(money::check_limit(input.amount_cents, "amount_cents", "Contribution amount is too large"));
    if (date.empty()) return fail(AppError::validation("Contribution date is required", "date"));
    TRY_VOID(date::check_stored(date, "date"));
    // Just these two sources are accepted. The value matters later:
    // get_confirmed_suggestion_for_month counts "suggested" rows and ignores manual ones.
    if (input.source != "manual" && input.source != "suggested")
        return fail(AppError::validation(fmt::format("Unknown contribution source: {}", text::echo(input.source)), "source"));
    if (!TRY(active_project_exists(conn, input.project_id)))
        return fail(AppError::validation("Project not found", "project_id"));
    if (!TRY(account_exists(conn, input.account_id)))
        return fail(AppError::validation("Account not found", "account_id"));
    TRY(conn.execute(
        "INSERT INTO project_contributions (project_id, account_id, amount_cents, source, date) "
        "VALUES (?1, ?2, ?3, ?4, ?5)",
        input.project_id, input.account_id, input.amount_cents, input.source, date));
    return get_contribution_by_id(conn, conn.last_insert_rowid());
}

Result<ProjectContribution> delete_project_contribution(Connection& conn, std::int64_t id) {
    // Read before the delete because the removed row is the answer, and it can no longer be
    // fetched afterwards.
    auto row = TRY(get_contribution_by_id(conn, id));
    const std::int64_t removed = TRY(conn.execute("DELETE FROM project_contributions WHERE id = ?1", id));
    if (removed == 0) return fail(AppError::database("Contribution not found"));
    return row;
}

Result<std::vector<records::ProjectSavedTotal>> get_project_saved_totals(Connection& conn) {
    // The LEFT JOIN keeps projects without contributions; their SUM is NULL and becomes 0. An
    // inner join would drop them from the list.
    auto st = TRY(conn.prepare(
        "SELECT p.id, COALESCE(SUM(c.amount_cents), 0) AS saved_cents FROM projects p "
        "LEFT JOIN project_contributions c ON c.project_id = p.id WHERE p.archived_at IS NULL GROUP BY p.id"));
    return st.all([](const Row& r) -> Result<records::ProjectSavedTotal> {
        return records::ProjectSavedTotal{TRY(r.get<std::int64_t>(0)), TRY(r.get<std::int64_t>(1))};
    });
}

Result<records::SavingsProjectsSummary> get_savings_projects_summary(Connection& conn) {
    // The join repeats a project once per contribution, so projects are counted with DISTINCT and
    // the targets are summed in a subquery of their own. Otherwise a target of 100000 with three
    // contributions would count as 300000.
    auto st = TRY(conn.prepare(
        "SELECT COUNT(DISTINCT p.id), COALESCE(SUM(c.amount_cents), 0), "
        "COALESCE((SELECT SUM(target_cents) FROM projects WHERE archived_at IS NULL), 0) "
        "FROM projects p LEFT JOIN project_contributions c ON c.project_id = p.id WHERE p.archived_at IS NULL"));
    return st.one([](const Row& r) -> Result<records::SavingsProjectsSummary> {
        return records::SavingsProjectsSummary{TRY(r.get<std::int64_t>(0)), TRY(r.get<std::int64_t>(1)),
                                               TRY(r.get<std::int64_t>(2))};
    });
}

// ---------------------------------------------------------------- suggested allocation

Result<std::vector<records::AllocationProject>> get_active_allocation_projects(Connection& conn) {
    // Sorted by priority and then id, the same order as get_active_projects. saved_cents covers
    // contributions of all dates and both sources.
    auto st = TRY(conn.prepare(
        "SELECT p.id, p.name, p.priority, p.target_cents, p.target_date, COALESCE(SUM(pc.amount_cents), 0) AS saved_cents "
        "FROM projects p LEFT JOIN project_contributions pc ON pc.project_id = p.id "
        "WHERE p.archived_at IS NULL GROUP BY p.id ORDER BY p.priority, p.id"));
    return st.all([](const Row& r) -> Result<records::AllocationProject> {
        records::AllocationProject p;
        p.id = TRY(r.get<std::int64_t>(0));
        p.name = TRY(r.get<std::string>(1));
        p.priority = TRY(r.get<std::int32_t>(2));
        p.target_cents = TRY(r.get<std::int64_t>(3));
        p.target_date = TRY(r.get<std::optional<std::string>>(4));
        p.saved_cents = TRY(r.get<std::int64_t>(5));
        return p;
    });
}

Result<std::optional<records::ConfirmedSuggestion>> get_confirmed_suggestion_for_month(Connection& conn,
                                                                                       std::string_view month) {
    // An aggregate without GROUP BY answers one row even when nothing matches, so "no suggestion
    // that month" shows as a NULL MAX(date), not as a missing row. month has to be written as
    // "YYYY-MM" to match the strftime text.
    auto st = TRY(conn.prepare(
        "SELECT MAX(date), COALESCE(SUM(amount_cents), 0), COUNT(DISTINCT project_id) FROM project_contributions "
        "WHERE source = 'suggested' AND strftime('%Y-%m', date) = ?1"));
    st.bind(1, month);
    return st.one([](const Row& r) -> Result<std::optional<records::ConfirmedSuggestion>> {
        auto latest = TRY(r.get<std::optional<std::string>>(0));
        if (!latest) return std::optional<records::ConfirmedSuggestion>{};
        return records::ConfirmedSuggestion{*latest, TRY(r.get<std::int64_t>(1)), TRY(r.get<std::int64_t>(2))};
    });
}

// Stores a confirmed allocation as a whole: all rows are checked first, then inserted in one
// transaction, so one bad row means that none is stored.
Result<std::vector<ProjectContribution>> insert_suggested_contributions(
    Connection& conn, std::span<const records::ProjectAllocationInput> rows) {
    std::vector<const records::ProjectAllocationInput*> kept;
    // A zero amount means nothing for that project, so the row is dropped before any check and its
    // other fields are not looked at.
    for (const auto& row : rows)
        if (row.amount_cents != 0) kept.push_back(&row);
    if (kept.empty()) return std::vector<ProjectContribution>{};

    // Filled once per kept row, so dates[i] belongs to kept[i]. Both refer into the caller's rows,
    // which must outlive the inserts.
    std::vector<std::string_view> dates;
    std::set<std::int64_t> seen;
    for (std::size_t i = 0; i < kept.size(); ++i) {
        const auto& row = *kept[i];
        // Messages count from 1 over the kept rows: with amounts 0, 500 and -1, the negative one
        // is reported as row 2.
        const std::size_t n = i + 1;
        if (row.amount_cents < 0)
            return fail(AppError::validation(fmt::format("Row {}: amount cannot be negative", n), "amount_cents"));
        TRY_VOID(money::check_limit(row.amount_cents, "amount_cents", fmt::format("Row {}: amount is too large", n)));
        // A project may appear once per confirmation, even when the rows name different accounts.
        if (!seen.insert(row.project_id).second)
            return fail(AppError::validation(
                fmt::format("Row {}: project {} appears more than once in the confirmation", n, row.project_id),
                "project_id"));
        if (!TRY(active_project_exists(conn, row.project_id)))
            return fail(AppError::validation(fmt::format("Row {}: project not found (id={})", n, row.project_id),
                                             "project_id"));
        if (!TRY(account_exists(conn, row.account_id)))
            return fail(AppError::validation(fmt::format("Row {}: account not found (id={})", n, row.account_id),
                                             "account_id"));
        const std::string_view date = text::trim_white_space(row.date);
        if (!date::parse(date))
            return fail(AppError::validation(fmt::format("Row {}: date must be an ISO 8601 YYYY-MM-DD value", n), "date"));
        dates.push_back(date);
    }

    const auto ids = TRY(in_transaction(conn, [&](Connection& c) -> Result<std::vector<std::int64_t>> {
        std::vector<std::int64_t> out;
        auto st = TRY(c.prepare(
            "INSERT INTO project_contributions (project_id, account_id, amount_cents, source, date) "
            "VALUES (?1, ?2, ?3, 'suggested', ?4)"));
        for (std::size_t i = 0; i < kept.size(); ++i) {
            st.reset();
            st.bind(1, kept[i]->project_id).bind(2, kept[i]->account_id).bind(3, kept[i]->amount_cents).bind(4, dates[i]);
            TRY(st.run());
            // The id has to be taken right after each insert, before the next one replaces it.
            out.push_back(c.last_insert_rowid());
        }
        return out;
    }));
    std::vector<ProjectContribution> created;
    // Read back after the commit, in input order, so the answer carries the ids and created_at
    // values of the stored rows.
    for (const std::int64_t id : ids) created.push_back(TRY(get_contribution_by_id(conn, id)));
    return created;
}

// ---------------------------------------------------------------- pace, earmarks, advice

Result<std::vector<records::ProjectPaceRow>> get_active_project_pace_inputs(Connection& conn,
                                                                            std::string_view window_start) {
    // Gets the lifetime total and the recent total in one pass. With a window starting 2025-03-01,
    // contributions of 5000 on 2025-02-10 and 2000 on 2025-03-05 give saved_cents 7000 and
    // recent_cents 2000. For a project without contributions the joined date is NULL, the CASE
    // falls to ELSE and both totals are 0.
    auto st = TRY(conn.prepare(
        "SELECT p.id, p.target_cents, p.target_date, p.created_at, COALESCE(SUM(pc.amount_cents), 0) AS saved_cents, "
        "COALESCE(SUM(CASE WHEN pc.date >= ?1 THEN pc.amount_cents ELSE 0 END), 0) AS recent_cents "
        "FROM projects p LEFT JOIN project_contributions pc ON pc.project_id = p.id "
        "WHERE p.archived_at IS NULL GROUP BY p.id ORDER BY p.priority, p.id"));
    st.bind(1, window_start);
    return st.all([](const Row& r) -> Result<records::ProjectPaceRow> {
        records::ProjectPaceRow p;
        p.id = TRY(r.get<std::int64_t>(0));
        p.target_cents = TRY(r.get<std::int64_t>(1));
        p.target_date = TRY(r.get<std::optional<std::string>>(2));
        p.created_at = TRY(r.get<std::string>(3));
        p.saved_cents = TRY(r.get<std::int64_t>(4));
        p.recent_cents = TRY(r.get<std::int64_t>(5));
        return p;
    });
}

Result<records::AccountEarmarkBreakdown> get_account_earmark_breakdown(Connection& conn, std::int64_t account_id) {
    auto balance = conn.query_value<std::int64_t>("SELECT balance_cents FROM accounts WHERE id = ?1", account_id);
    if (!balance) return fail(AppError::validation("Account not found", "account_id"));
    // There is no filter on archived_at, so money put into a project that was archived later still
    // counts as earmarked in this account.
    auto st = TRY(conn.prepare(
        "SELECT c.project_id, p.name, COALESCE(SUM(c.amount_cents), 0) AS earmarked_cents "
        "FROM project_contributions c JOIN projects p ON p.id = c.project_id WHERE c.account_id = ?1 "
        "GROUP BY c.project_id, p.name ORDER BY earmarked_cents DESC, p.name"));
    st.bind(1, account_id);
    auto segments = TRY(st.all([](const Row& r) -> Result<records::AccountEarmarkSegment> {
        return records::AccountEarmarkSegment{TRY(r.get<std::int64_t>(0)), TRY(r.get<std::string>(1)),
                                              TRY(r.get<std::int64_t>(2))};
    }));
    // Summed in 128 bits, so neither the loop nor the subtraction can overflow; the range is
    // checked once, before the results are narrowed to 64 bits.
    __int128 earmarked = 0;
    for (const auto& s : segments) earmarked += s.earmarked_cents;
    // May be negative, when more is earmarked than the account holds: a balance of 50000 with
    // 70000 earmarked gives -20000.
    const __int128 unallocated = static_cast<__int128>(*balance) - earmarked;
    constexpr __int128 kMax = std::numeric_limits<std::int64_t>::max();
    constexpr __int128 kMin = std::numeric_limits<std::int64_t>::min();
    if (earmarked > kMax || earmarked < kMin || unallocated > kMax || unallocated < kMin)
        return fail(AppError::database("integer overflow"));
    // segments is moved into the answer, so the loop that sums it has to come before this line.
    return records::AccountEarmarkBreakdown{account_id, *balance, static_cast<std::int64_t>(earmarked),
                                            static_cast<std::int64_t>(unallocated), std::move(segments)};
}

Result<std::vector<std::string>> get_project_names_funded_by_account(Connection& conn, std::int64_t account_id) {
    // DISTINCT because an account usually funds a project through several contributions. It works
    // on names, so two projects with the same name appear as one entry.
    auto st = TRY(conn.prepare(
        "SELECT DISTINCT p.name FROM project_contributions c JOIN projects p ON p.id = c.project_id "
        "WHERE c.account_id = ?1 ORDER BY p.name"));
    st.bind(1, account_id);
    return st.all([](const Row& r) { return r.get<std::string>(0); });
}

Result<std::vector<records::AccountHeadroom>> get_liquid_account_headroom(Connection& conn) {
    // Headroom is the balance less all contributions made from the account: 100000 with
    // contributions of 30000 and 20000 leaves 50000. The LEFT JOIN keeps accounts that fund
    // nothing, with their full balance. HAVING filters after the sum and drops accounts with
    // nothing left.
    auto st = TRY(conn.prepare(
        "SELECT a.id, a.name, a.account_type, a.balance_cents - COALESCE(SUM(c.amount_cents), 0) AS unallocated_cents "
        "FROM accounts a LEFT JOIN project_contributions c ON c.account_id = a.id "
        "WHERE a.account_type IN ('chequing', 'savings') "
        "GROUP BY a.id, a.name, a.account_type, a.balance_cents "
        "HAVING unallocated_cents > 0 ORDER BY unallocated_cents DESC, a.name"));
    return st.all([](const Row& r) -> Result<records::AccountHeadroom> {
        return records::AccountHeadroom{TRY(r.get<std::int64_t>(0)), TRY(r.get<std::string>(1)),
                                        TRY(r.get<std::string>(2)), TRY(r.get<std::int64_t>(3))};
    });
}

// ---------------------------------------------------------------- pictures

Result<std::optional<StoredThumbnail>> validated_thumbnail(std::optional<StoredThumbnail> thumbnail) {
    // Having no thumbnail is allowed and passes through unchanged; the checks below apply to one
    // that was given.
    if (!thumbnail) return thumbnail;
    if (thumbnail->mime_type != "image/png" && thumbnail->mime_type != "image/jpeg")
        return fail(AppError::database("Thumbnail mime type is not a stored image type"));
    // A thumbnail of exactly kMaxThumbnailBytes is still accepted.
    if (static_cast<std::int64_t>(thumbnail->bytes.size()) > kMaxThumbnailBytes)
        return fail(AppError::database("Thumbnail is larger than the stored ceiling"));
    return thumbnail;
}

Result<std::optional<ProjectImageRow>> get_project_image(Connection& conn, std::int64_t project_id) {
    // The first five columns are in the order of kImageMetaColumns, so map_image_meta can read
    // them, and the picture's bytes follow at index 5.
    auto st = TRY(conn.prepare(
        "SELECT project_id, mime_type, original_filename, byte_size, uploaded_at, image_bytes FROM project_images "
        "WHERE project_id = ?1"));
    st.bind(1, project_id);
    return st.optional([](const Row& r) -> Result<ProjectImageRow> {
        return ProjectImageRow{TRY(map_image_meta(r)), TRY(r.get<Blob>(5))};
    });
}

Result<records::ProjectImageMeta> upsert_project_image(Connection& conn, std::int64_t project_id,
                                                       const NewProjectImage& image) {
    if (!TRY(active_project_exists(conn, project_id)))
        return fail(AppError::validation("Project not found", "project_id"));
    // Keeps the cast to a signed 64-bit size below from turning negative.
    if (image.bytes.size() > static_cast<std::size_t>(std::numeric_limits<std::int64_t>::max()))
        return fail(AppError::database("Image payload is too large to store"));
    // Checked before the statement runs, so a refused thumbnail leaves the stored picture as it
    // was.
    const auto thumbnail = TRY(validated_thumbnail(image.thumbnail));
    // A project has at most one picture, so a second upload overwrites the row. The thumbnail
    // columns are overwritten along with the bytes; left alone, they would go on showing the
    // previous picture.
    auto st = TRY(conn.prepare(
        "INSERT INTO project_images (project_id, image_bytes, mime_type, original_filename, byte_size, "
        "thumbnail_bytes, thumbnail_mime, uploaded_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, datetime('now')) "
        "ON CONFLICT(project_id) DO UPDATE SET image_bytes = excluded.image_bytes, mime_type = excluded.mime_type, "
        "original_filename = excluded.original_filename, byte_size = excluded.byte_size, "
        "thumbnail_bytes = excluded.thumbnail_bytes, thumbnail_mime = excluded.thumbnail_mime, "
        "uploaded_at = excluded.uploaded_at"));
    st.bind(1, project_id)
        .bind(2, std::span<const std::uint8_t>(image.bytes))
        .bind(3, image.mime_type)
        .bind(4, image.original_filename)
        .bind(5, static_cast<std::int64_t>(image.bytes.size()));
    // Without a thumbnail both columns become NULL, which makes the project turn up in
    // get_project_ids_needing_thumbnails, where one can be supplied later through
    // set_project_thumbnail.
    if (thumbnail) st.bind(6, std::span<const std::uint8_t>(thumbnail->bytes)).bind(7, thumbnail->mime_type);
    else st.bind(6, nullptr).bind(7, nullptr);
    TRY(st.run());
    // uploaded_at is set by SQLite in the statement above, so the metadata is read back instead of
    // being built from the input.
    auto meta = TRY(conn.prepare(std::string(kImageMetaColumns) + " WHERE project_id = ?1"));
    meta.bind(1, project_id);
    return meta.one(map_image_meta);
}

Result<void> set_project_thumbnail(Connection& conn, std::int64_t project_id, const StoredThumbnail& thumbnail) {
    // A thumbnail is passed in, and validated_thumbnail answers what it was given or an error, so
    // checked holds a value when it is dereferenced below.
    const auto checked = TRY(validated_thumbnail(thumbnail));
    // Leaves uploaded_at alone, since the picture itself is the same. A project without a picture
    // matches no row, and that is answered as success.
    auto st = TRY(conn.prepare("UPDATE project_images SET thumbnail_bytes = ?2, thumbnail_mime = ?3 WHERE project_id = ?1"));
    st.bind(1, project_id).bind(2, std::span<const std::uint8_t>(checked->bytes)).bind(3, checked->mime_type);
    TRY(st.run());
    return {};
}

Result<std::vector<std::int64_t>> get_project_ids_needing_thumbnails(Connection& conn) {
    // Pictures of archived projects are left out, as they are in get_project_thumbnails.
    auto st = TRY(conn.prepare(
        "SELECT pi.project_id FROM project_images pi JOIN projects p ON p.id = pi.project_id "
        "WHERE p.archived_at IS NULL AND pi.thumbnail_bytes IS NULL ORDER BY pi.project_id"));
    return st.all([](const Row& r) { return r.get<std::int64_t>(0); });
}

Result<std::vector<ProjectThumbnailRow>> get_project_thumbnails(Connection& conn) {
    // Both columns are tested for NULL because the reader takes them as plain values, not as
    // optionals.
    auto st = TRY(conn.prepare(
        "SELECT pi.project_id, pi.thumbnail_bytes, pi.thumbnail_mime FROM project_images pi "
        "JOIN projects p ON p.id = pi.project_id WHERE p.archived_at IS NULL AND pi.thumbnail_bytes IS NOT NULL "
        "AND pi.thumbnail_mime IS NOT NULL ORDER BY pi.project_id"));
    return st.all([](const Row& r) -> Result<ProjectThumbnailRow> {
        return ProjectThumbnailRow{TRY(r.get<std::int64_t>(0)), TRY(r.get<Blob>(1)), TRY(r.get<std::string>(2))};
    });
}

Result<std::int64_t> delete_project_image(Connection& conn, std::int64_t project_id) {
    // Answers the number of rows removed, so 0 tells the caller that there was no picture. The
    // thumbnail is in the same row and goes with it.
    return conn.execute("DELETE FROM project_images WHERE project_id = ?1", project_id);
}

}  // namespace tavio::db::project
