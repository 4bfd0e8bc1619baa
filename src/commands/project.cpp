// The savings-project commands. Every one but the advice is synchronous and holds the database
// lock from its first statement to its last, audit rows included; set_project_image reads the
// picked file before taking it, and validate_project_image takes none. generate_project_advice
// runs on the worker pool: each of its reads takes the lock for itself, and no lock is held while
// the AI answers.
#include "commands/project.hpp"

#include <filesystem>

#include <fmt/format.h>

#include "ai/project_advice.hpp"
#include "ai/state.hpp"
#include "base/clock.hpp"
#include "commands/registry.hpp"
#include "base/date.hpp"
#include "db/config.hpp"
#include "db/financial_health.hpp"
#include "db/money_write.hpp"
#include "db/project.hpp"
#include "base/money.hpp"
#include "rules/projects/allocation.hpp"
#include "rules/projects/pace.hpp"
#include "services/hosted_ai.hpp"
#include "services/image.hpp"
#include "services/picked_files.hpp"
#include "services/project_advice.hpp"

namespace tavio::records {

// One confirmed row of the split: an object with the four keys, or an array of the four values.
commands::Decoded decode_json(const commands::Json& v, ProjectAllocationInput& out) {
    // The array form carries the values by position: [3, 7, 2500, "2025-01-15"] gives project 3,
    // account 7, 2500 cents and that date.
    if (v.is_array()) {
        // The length must match exactly, so that v[0] to v[3] exist and a surplus value is refused
        // instead of ignored.
        if (v.size() != 4)
            return std::unexpected(
                fmt::format("invalid length {}, expected struct ProjectAllocationInput with 4 elements", v.size()));
        // The elements are decoded in order and the first one that fails gives the error; later
        // ones are then not looked at.
        auto project_id = commands::decode<std::int64_t>(v[0]);
        if (!project_id) return std::unexpected(project_id.error());
        auto account_id = commands::decode<std::int64_t>(v[1]);
        if (!account_id) return std::unexpected(account_id.error());
        auto amount = commands::decode<std::int64_t>(v[2]);
        if (!amount) return std::unexpected(amount.error());
        auto date = commands::decode<std::string>(v[3]);
        if (!date) return std::unexpected(date.error());
        // Assigned only after all four values have decoded, so a failed array leaves out as it
        // was.
        out = {*project_id, *account_id, *amount, std::move(*date)};
        return {};
    }
    // Anything but an array goes to the reader, which matches by key and collects the outcome in
    // result().
    return commands::ObjectReader(v, "struct ProjectAllocationInput")
        .required("project_id", out.project_id)
        .required("account_id", out.account_id)
        .required("amount_cents", out.amount_cents)
        .required("date", out.date)
        .result();
}

}  // namespace tavio::records

namespace tavio::commands {

namespace {

namespace money_write = db::money_write;
namespace store = db::project;
using money_write::Snapshot;
using records::CreateProjectInput;
using records::Project;
using records::ProjectContribution;

// The entity texts of the audit rows. A picture's rows carry the project's id, so kImage is what
// tells them from the project's own rows.
constexpr std::string_view kProject = "project";
constexpr std::string_view kContribution = "project_contribution";
constexpr std::string_view kImage = "project_image";

// Reads a project's JSON by id for the audit rows of update and archive.
constexpr auto* project_json = &money_write::json_by_id<store::get_project_by_id>;

// ---------------------------------------------------------------- projects

Result<Project> create_project(App& app, std::string name, std::int64_t target_cents,
                               std::optional<std::string> target_date, std::optional<std::int32_t> priority,
                               std::optional<std::string> icon, std::optional<std::string> color) {
    // The fields are set by position and in another order than the parameters: icon and color come
    // before priority.
    const CreateProjectInput input{std::move(name), target_cents, std::move(target_date), std::move(icon),
                                   std::move(color), priority};
    return db::with_db(app, [&](db::Connection& c) {
        // A project is a savings goal and its creation moves no account balance, so no snapshot is
        // asked for.
        return money_write::create(c, {kProject, "create", Snapshot::Never},
                                   [&](db::Connection& c) { return store::insert_project(c, input); });
    });
}

// Takes the full set of fields again, so an absent date, priority, icon or color reaches the store
// as absent, not as a request to keep the old value.
Result<Project> update_project(App& app, std::int64_t id, std::string name, std::int64_t target_cents,
                               std::optional<std::string> target_date, std::optional<std::int32_t> priority,
                               std::optional<std::string> icon, std::optional<std::string> color) {
    const CreateProjectInput input{std::move(name), target_cents, std::move(target_date), std::move(icon),
                                   std::move(color), priority};
    return db::with_db(app, [&](db::Connection& c) {
        // The reader supplies the project's text for the audit row; the store call answers the
        // project as updated.
        return money_write::change(c, {kProject, "update", Snapshot::Never}, id, project_json,
                                   [&](db::Connection& c) { return store::update_project(c, id, input); });
    });
}

// Audited as a change with an action word of its own, so the log tells an archived project from an
// edited one. The answer is the project itself, unlike a deletion's.
Result<Project> archive_project(App& app, std::int64_t id) {
    return db::with_db(app, [&](db::Connection& c) {
        return money_write::change(c, {kProject, "archive", Snapshot::Never}, id, project_json,
                                   [&](db::Connection& c) { return store::archive_project(c, id); });
    });
}

// Reorders in the store, audits the changes, then answers the active projects read afresh.
Result<std::vector<Project>> reorder_projects(App& app, std::vector<std::int64_t> ids) {
    return db::with_db(app, [&](db::Connection& c) -> Result<std::vector<Project>> {
        // The store reports each change with its id and its text before and after, so no separate
        // reader is needed as in update_project.
        const auto changes = TRY(store::reorder_projects(c, ids));
        {
            // The braces end the life of after before the list is read back, so the audit work is
            // finished by then.
            money_write::FollowUps after(c);  // every row's audit in one commit
            for (const auto& ch : changes) after.record({kProject, "update", Snapshot::Never}, ch.id, ch.before, ch.after, {});
        }
        // Read under the same hold of the lock as the reorder, so no other command can change the
        // list in between.
        return store::get_active_projects(c);
    });
}

// ---------------------------------------------------------------- contributions

Result<ProjectContribution> create_project_contribution(App& app, std::int64_t project_id, std::int64_t account_id,
                                                        std::int64_t amount_cents, std::string date) {
    // "manual" sets these contributions apart from the ones that confirm_project_allocations
    // stores through the suggested insert.
    const records::CreateProjectContributionInput input{project_id, account_id, amount_cents, "manual",
                                                        std::move(date)};
    return db::with_db(app, [&](db::Connection& c) {
        // A contribution earmarks money for a project and is audited without a snapshot of the
        // day.
        return money_write::create(c, {kContribution, "create", Snapshot::Never},
                                   [&](db::Connection& c) { return store::insert_project_contribution(c, input); });
    });
}

// The audit row keeps the deleted row's JSON as the value before and none after.
Result<ProjectContribution> delete_project_contribution(App& app, std::int64_t id) {
    return db::with_db(app, [&](db::Connection& c) -> Result<ProjectContribution> {
        // The store returns the row it deleted, which serves both as the audit text and as the
        // answer. That is why this command does not use money_write::change with a reader.
        auto deleted = TRY(store::delete_project_contribution(c, id));
        // Runs after the store's call has succeeded; if the deletion fails, TRY has returned
        // already and no audit row is written.
        money_write::after_commit(c, {kContribution, "delete", Snapshot::Never}, id, money_write::record_json(deleted),
                                  std::nullopt);
        return deleted;
    });
}

// ---------------------------------------------------------------- suggested allocation

std::uint8_t step_index(const records::FinancialHealthEvaluation& e) {
    // Gives the waterfall's current step as the plain number that the allocation rules take, so
    // suggesting and confirming judge the same step.
    return static_cast<std::uint8_t>(e.evaluation.current_step);
}

// Works out the month's suggestion from the waterfall's surplus and the active projects, then adds
// how the month was settled: confirmed, skipped or neither.
Result<records::SuggestedAllocationResponse> get_suggested_allocation(App& app) {
    // Read once, so that the suggestion, the month and the next date agree even if midnight passes
    // during the call.
    const date::Date now = date::local_today(app.clock());
    return db::with_db(app, [&](db::Connection& c) -> Result<records::SuggestedAllocationResponse> {
        const auto health = TRY(db::financial_health::evaluate_financial_health_waterfall(c));
        auto projects = TRY(store::get_active_allocation_projects(c));
        // The average monthly surplus feeds the suggestion, the available figure and the remaining
        // figure below.
        const std::int64_t surplus = health.avg_monthly_surplus_cents;
        records::SuggestedAllocationResponse out;
        // projects is moved into the rules here and must not be used after this statement.
        out.suggestions = projects::allocation::compute_suggested_allocation(
            {date::text(now), std::move(projects), surplus, step_index(health)});
        out.current_month = date::month_text(now);
        // Empty when nothing was confirmed this month, which is a normal case and not an error.
        const auto confirmed = TRY(store::get_confirmed_suggestion_for_month(c, out.current_month));
        std::optional<std::string> skipped = db::config::get(c, store::kSkippedMonthKey);
        // The skipped month is compared against the current one in the rules, so the stored value
        // can be passed on as it is, even if it belongs to an earlier month.
        out.settlement = projects::settlement::resolve_settlement(out.current_month, confirmed, skipped);
        out.next_suggestion_date = projects::allocation::next_suggestion_date(now);
        out.available_surplus_cents = surplus;
        // What is left after this month's confirmed total: a surplus of 50000 cents with 20000
        // confirmed leaves 30000. With nothing confirmed, 0 is subtracted and the whole surplus
        // remains.
        out.remaining_surplus_cents =
            projects::allocation::saturating_sub(surplus, confirmed ? confirmed->total_cents : 0);
        return out;
    });
}

// Checks the rows as a whole against the current waterfall, stores them, then audits each
// contribution created.
Result<std::vector<ProjectContribution>> confirm_project_allocations(
    App& app, std::vector<records::ProjectAllocationInput> rows) {
    return db::with_db(app, [&](db::Connection& c) -> Result<std::vector<ProjectContribution>> {
        // Evaluated afresh under the same hold of the lock as the insert, so the guard does not
        // rely on figures the caller saw earlier.
        const auto health = TRY(db::financial_health::evaluate_financial_health_waterfall(c));
        // Summed in 128 bits because the amounts come from the caller: two rows of
        // 9223372036854775807 cents would overflow a 64-bit total, and the guard would then
        // compare a wrong sum.
        __int128 total = 0;
        for (const auto& row : rows) total += row.amount_cents;
        // Must come before the insert: a refusal here returns with nothing stored.
        TRY_VOID(projects::allocation::guard_confirmable(step_index(health), health.avg_monthly_surplus_cents, total));
        // Returns the stored contributions, whose new ids the audit rows below need.
        auto created = TRY(store::insert_suggested_contributions(c, rows));
        money_write::FollowUps after(c);  // every contribution's audit in one commit
        for (const auto& contribution : created)
            after.record({kContribution, "create", Snapshot::Never}, contribution.id, std::nullopt,
                         money_write::record_json(contribution), {});
        return created;
    });
}

Result<std::string> skip_suggested_allocation_for_month(App& app) {
    // The month is taken before the lock, and the same text is stored and answered.
    const std::string month = date::month_text(date::local_today(app.clock()));
    return db::with_db(app, [&](db::Connection& c) -> Result<std::string> {
        // One key holds one month, so a skip in a later month takes the place of the earlier one.
        // get_suggested_allocation reads it back through the same key.
        TRY(db::config::set(c, store::kSkippedMonthKey, month));
        return month;
    });
}

// Undoes skip_suggested_allocation_for_month by writing over the same key; it takes no month, so
// it clears whichever one is stored. Calling it with nothing skipped is no error.
Result<void> clear_suggested_allocation_skip(App& app) {
    return db::with_db(app, [&](db::Connection& c) -> Result<void> {
        TRY(db::config::set(c, store::kSkippedMonthKey, ""));
        return {};
    });
}

// ---------------------------------------------------------------- pace

Result<std::vector<records::ProjectPace>> get_project_pace(App& app) {
    // The window's start and today's text both come from this one date, so the two ends of the
    // measured period belong together.
    const date::Date now = date::local_today(app.clock());
    const std::string window = date::text(projects::pace::window_start(now));
    const std::string today_text = date::text(now);
    return db::with_db(app, [&](db::Connection& c) -> Result<std::vector<records::ProjectPace>> {
        // The store gathers the figures of the active projects from the window's start, so the
        // loop below needs no further queries.
        const auto rows = TRY(store::get_active_project_pace_inputs(c, window));
        std::vector<records::ProjectPace> out;
        out.reserve(rows.size());
        // One result per row, in the store's order.
        for (const auto& row : rows) out.push_back(projects::pace::compute_project_pace(row, today_text));
        return out;
    });
}

// ---------------------------------------------------------------- pictures

std::string base64(std::span<const std::uint8_t> bytes) {
    // Indexed by a value of six bits, 0 to 63, which is why each lookup below masks with 63.
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    // Three bytes become four characters, with the last group rounded up: 4 bytes give (4 + 2) / 3
    // * 4 = 8 characters, and 0 bytes give 0.
    out.reserve((bytes.size() + 2) / 3 * 4);
    std::size_t i = 0;
    // Written as i + 2 < size and not i < size - 2, because size is unsigned: for an empty or
    // one-byte span the subtraction would wrap to a huge number and the loop would read past the
    // end.
    for (; i + 2 < bytes.size(); i += 3) {
        // Packs three bytes into 24 bits, then takes them out six at a time from the top. The
        // bytes 77, 97, 110 give the indexes 19, 22, 5 and 46, hence "TWFu".
        const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (std::uint32_t{bytes[i + 1]} << 8) | bytes[i + 2];
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    // One or two bytes can be left over; with none, the output ends without padding.
    if (const std::size_t rest = bytes.size() - i; rest > 0) {
        // The missing bytes count as zero bits. bytes[i + 1] is read only when two bytes are left,
        // as it would lie past the end otherwise.
        const std::uint32_t v = (std::uint32_t{bytes[i]} << 16) | (rest == 2 ? std::uint32_t{bytes[i + 1]} << 8 : 0);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        // Two leftover bytes fill three characters and one "=", one byte fills two and gets "==":
        // 77, 97 gives "TWE=" and 77 alone gives "TQ==".
        out += rest == 2 ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Turns the image service's thumbnail into the store's type and passes an absent one through, so
// callers handle "no thumbnail" in one place.
std::optional<store::StoredThumbnail> stored(std::optional<image::Thumbnail> t) {
    if (!t) return std::nullopt;
    return store::StoredThumbnail{std::move(t->bytes), std::move(t->mime_type)};
}

// Only a file picked in this run's open dialog is read; any other path is refused as unreadable.
Result<std::filesystem::path> picked_path(const App& app, const std::string& file_path) {
    // The format check comes first and its value is dropped: an unsupported kind of file gets that
    // error before the question of whether it was picked arises.
    TRY(image::format_for_path(file_path));
    if (!services::picked_files::picked(app, file_path))
        return fail(image::rejected("project_image_unreadable", "That file could not be read."));
    return std::filesystem::path(file_path);
}

// Lets a caller check a picture before setting it: the same path and image checks as
// set_project_image, with nothing stored. The answer is the text that set_project_image keeps as
// the picture's name.
Result<std::string> validate_project_image(App& app, std::string file_path) {
    const auto path = TRY(picked_path(app, file_path));
    return image::inspect(path);
}

Result<records::ProjectImageMeta> set_project_image(App& app, std::int64_t project_id, std::string file_path) {
    const auto path = TRY(picked_path(app, file_path));
    // Reading and inspecting the file happen before with_db, so slow storage does not hold up
    // other commands waiting for the database, and a bad file fails before anything is written.
    auto file = TRY(image::read(path));
    std::string name = TRY(image::inspect(path));
    return db::with_db(app, [&](db::Connection& c) -> Result<records::ProjectImageMeta> {
        // The bytes are moved into img here, so later steps must use img.bytes; file.bytes no
        // longer holds the picture. file.format is unaffected by the move.
        store::NewProjectImage img{std::move(file.bytes), std::string(image::mime_type(file.format)), std::move(name),
                                   std::nullopt};
        // A thumbnail that cannot be made does not fail the command: the picture is stored without
        // one and get_project_thumbnails tries again later.
        img.thumbnail = stored(image::thumbnail(img.bytes, file.format));
        auto meta = TRY(store::upsert_project_image(c, project_id, img));
        // The row holds the picture's metadata text as the value after, with no value before, also
        // when an earlier picture was replaced.
        money_write::after_commit(c, {kImage, "set", Snapshot::Never}, project_id, std::nullopt,
                                  records::image_audit_text(meta));
        return meta;
    });
}

// The picture, or null when the project has none.
Result<OJson> get_project_image(App& app, std::int64_t project_id) {
    return db::with_db(app, [&](db::Connection& c) -> Result<OJson> {
        auto row = TRY(store::get_project_image(c, project_id));
        // No picture is a valid answer, told apart from a failed read, which TRY returns as an
        // error.
        if (!row) return OJson(nullptr);
        return OJson(records::ProjectImage{row->meta, base64(row->bytes)});
    });
}

// Removing a picture that is not there succeeds and writes no audit row, so repeating the command
// does no harm.
Result<void> remove_project_image(App& app, std::int64_t project_id) {
    return db::with_db(app, [&](db::Connection& c) -> Result<void> {
        // Read before the deletion because the audit row needs the metadata, which is gone
        // afterwards.
        const auto row = TRY(store::get_project_image(c, project_id));
        if (!row) return {};
        TRY(store::delete_project_image(c, project_id));
        money_write::after_commit(c, {kImage, "remove", Snapshot::Never}, project_id,
                                  records::image_audit_text(row->meta), std::nullopt);
        return {};
    });
}

// Fills in the thumbnails that are missing (a picture stored before thumbnails existed, restored
// from a backup, or whose thumbnail could not be made), then lists them.
Result<std::vector<records::ProjectThumbnail>> get_project_thumbnails(App& app) {
    return db::with_db(app, [&](db::Connection& c) -> Result<std::vector<records::ProjectThumbnail>> {
        for (const std::int64_t id : TRY(store::get_project_ids_needing_thumbnails(c))) {
            const auto row = TRY(store::get_project_image(c, id));
            // A project whose picture is not found, whose type is unknown or whose thumbnail
            // cannot be made is passed over, so one bad picture does not keep the others from
            // being listed.
            if (!row) continue;
            const auto format = image::format_for_mime(row->meta.mime_type);
            if (!format) continue;
            auto t = stored(image::thumbnail(row->bytes, *format));
            if (!t) continue;
            // A failed write, unlike a picture that cannot be converted, ends the command with its
            // error.
            TRY_VOID(store::set_project_thumbnail(c, id, *t));
        }
        // Listed after the loop, so thumbnails made just now are included in the same answer.
        std::vector<records::ProjectThumbnail> out;
        for (const auto& row : TRY(store::get_project_thumbnails(c)))
            out.push_back({row.project_id, row.mime_type, base64(row.bytes)});
        return out;
    });
}

// ---------------------------------------------------------------- advice

// The figures first (their errors win over the gate's), then the provider copy, then the advice.
Result<records::ProjectAdviceResponse> generate_project_advice(App& app, std::string project_name,
                                                               std::int64_t remaining_cents,
                                                               std::int64_t required_monthly_cents,
                                                               std::optional<std::int64_t> actual_monthly_cents,
                                                               std::optional<std::int64_t> months_to_target,
                                                               std::string locale) {
    namespace figures = services::project_advice;
    // The amounts are checked before they enter any calculation, and before the database or the AI
    // is involved. An absent actual amount means there is no figure to check.
    TRY_VOID(money::check_limit(remaining_cents, "remaining_cents"));
    TRY_VOID(money::check_limit(required_monthly_cents, "required_monthly_cents"));
    if (actual_monthly_cents) TRY_VOID(money::check_limit(*actual_monthly_cents, "actual_monthly_cents"));
    auto state = db::state_of(app);
    // Without a database state there are no figures to base advice on, so the command ends here
    // and does not go on to the AI.
    if (!state) return fail(AppError::not_configured());
    ai::project_advice::AdviceInputs inputs;
    inputs.over_target = TRY(figures::over_target_categories(*state, date::local_today(app.clock())));
    inputs.slack = TRY(figures::slack_categories(*state));
    // The headroom of the liquid accounts is reduced to the part that may be recommended, and that
    // single amount is what the advice sees as idle cash.
    inputs.idle_cash = figures::safe_to_recommend_headroom(TRY(figures::liquid_account_headroom(*state)));
    // Depends on idle_cash, so it has to follow the assignment above: the monthly need is worked
    // out again with that cash taken into account.
    inputs.adjusted_required_monthly_cents =
        figures::adjusted_required_monthly_cents(remaining_cents, months_to_target, inputs.idle_cash);

    auto shared = app.try_state<ai::SharedAiState>();
    if (!shared) return fail(AppError::database(std::string(ai::kAiStatePoisoned)));
    // Works on a copy, so the shared AI state need not stay held during the long wait for the
    // answer.
    auto provider = TRY(ai::copy_provider(*shared));

    // The name and locale are moved here, so the request is their only holder from now on.
    const ai::project_advice::ProjectAdviceRequest request{std::move(project_name), remaining_cents,
                                                           required_monthly_cents, actual_monthly_cents,
                                                           months_to_target, std::move(locale)};
    return ai::project_advice::generate_project_advice(services::hosted_ai::hosted_access(app), request, inputs,
                                                       std::move(provider));
}

}  // namespace

// Binds the commands to their names. The arg names are what callers send and may differ from the
// C++ parameters, such as project_ids for ids or allocations for rows; what must agree is the
// order and the types.
void register_project_commands(Registry& r) {
    // Plain reads go straight to the store through sync_db; the handlers above are bound with sync
    // because they take the App.
    r.sync_db("get_projects", store::get_active_projects);
    r.sync("create_project", create_project, arg<std::string>("name"), arg<std::int64_t>("target_cents"),
           arg<std::optional<std::string>>("target_date"), arg<std::optional<std::int32_t>>("priority"),
           arg<std::optional<std::string>>("icon"), arg<std::optional<std::string>>("color"));
    r.sync("update_project", update_project, arg<std::int64_t>("id"), arg<std::string>("name"),
           arg<std::int64_t>("target_cents"), arg<std::optional<std::string>>("target_date"),
           arg<std::optional<std::int32_t>>("priority"), arg<std::optional<std::string>>("icon"),
           arg<std::optional<std::string>>("color"));
    r.sync("archive_project", archive_project, arg<std::int64_t>("id"));
    r.sync("reorder_projects", reorder_projects, arg<std::vector<std::int64_t>>("project_ids"));

    r.sync_db("get_project_contributions", store::get_project_contributions, arg<std::int64_t>("project_id"));
    // Project, account and amount share one type, so the compiler would not notice two of them
    // swapped.
    r.sync("create_project_contribution", create_project_contribution, arg<std::int64_t>("project_id"),
           arg<std::int64_t>("account_id"), arg<std::int64_t>("amount_cents"), arg<std::string>("date"));
    r.sync("delete_project_contribution", delete_project_contribution, arg<std::int64_t>("id"));
    r.sync_db("get_project_saved_totals", store::get_project_saved_totals);
    r.sync_db("get_savings_projects_summary", store::get_savings_projects_summary);

    r.sync("get_suggested_allocation", get_suggested_allocation);
    r.sync("confirm_project_allocations", confirm_project_allocations,
           arg<std::vector<records::ProjectAllocationInput>>("allocations"));
    r.sync("skip_suggested_allocation_for_month", skip_suggested_allocation_for_month);
    r.sync("clear_suggested_allocation_skip", clear_suggested_allocation_skip);

    r.sync("get_project_pace", get_project_pace);
    r.sync_db("get_account_earmark_breakdown", store::get_account_earmark_breakdown, arg<std::int64_t>("account_id"));

    r.sync("validate_project_image", validate_project_image, arg<std::string>("file_path"));
    r.sync("set_project_image", set_project_image, arg<std::int64_t>("project_id"), arg<std::string>("file_path"));
    r.sync("get_project_image", get_project_image, arg<std::int64_t>("project_id"));
    r.sync("remove_project_image", remove_project_image, arg<std::int64_t>("project_id"));
    r.sync("get_project_thumbnails", get_project_thumbnails);

    // The one async command here, because it waits for the AI; bound with sync it would block its
    // caller for as long as the answer takes.
    r.async("generate_project_advice", generate_project_advice, arg<std::string>("project_name"),
            arg<std::int64_t>("remaining_cents"), arg<std::int64_t>("required_monthly_cents"),
            arg<std::optional<std::int64_t>>("actual_monthly_cents"), arg<std::optional<std::int64_t>>("months_to_target"),
            arg<std::string>("locale"));
}

}  // namespace tavio::commands
