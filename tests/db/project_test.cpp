// The savings-project store on a migrated database: priorities of new projects, the refusals of
// a reorder and of a contribution (first failure only, nothing written), earmarks and headroom per
// account, and the thumbnail checks.
#include <gtest/gtest.h>

#include "db/project.hpp"
#include "support/migrated_db.hpp"

using namespace tavio;
namespace store = db::project;

namespace {

// Helpers that insert one row and unwrap the result, so that a failed setup stops the test there
// and not at a later comparison.
class ProjectStore : public test::MigratedDb {
protected:
    // Without a priority the store chooses one itself. Names need not be unique; one test below
    // makes two projects called "Trip".
    std::int64_t project(const std::string& name, std::optional<std::int32_t> priority = {}, std::int64_t target = 1000) {
        return store::insert_project(c(), {name, target, {}, {}, {}, priority}).value().id;
    }
    std::int64_t account(const std::string& name, const std::string& type, std::int64_t balance) {
        c().execute("INSERT INTO accounts (name, institution, account_type, currency, balance_cents) "
                    "VALUES (?1, 'Bank', ?2, 'CAD', ?3)",
                    name, type, balance)
            .value();
        // Must follow the insert directly, since another insert on this connection would change
        // the row id returned.
        return c().last_insert_rowid();
    }
    void contribute(std::int64_t project_id, std::int64_t account_id, std::int64_t cents) {
        store::insert_project_contribution(c(), {project_id, account_id, cents, "manual", "2026-01-01"}).value();
    }
    // Joins field and message into one string, with "-" for an error without a field, so the case
    // tables check both at once.
    std::string refusal(const AppError& e) { return e.field.value_or("-") + ": " + e.message; }
};

}  // namespace

TEST_F(ProjectStore, NewProjectsGoAfterTheLargestActivePriority) {
    // With no active project there is no largest priority, and numbering starts at 0.
    EXPECT_EQ(store::get_project_by_id(c(), project("A")).value().priority, 0);
    const auto b = project("B", 3);
    // One more than B's explicit 3, not the number of projects, which would give 2.
    EXPECT_EQ(store::get_project_by_id(c(), project("C")).value().priority, 4);
    const auto active = store::get_active_projects(c()).value();
    // The list was read in full before the loop, so archiving does not disturb the iteration.
    for (const auto& p : active) (void)store::archive_project(c(), p.id).value();
    // The archived projects still hold 0, 3 and 4, but they no longer count, so numbering starts
    // at 0 again.
    EXPECT_EQ(store::get_project_by_id(c(), project("D")).value().priority, 0);
    (void)b;
    // The largest 32-bit priority is taken, so the next project would need a value that does not
    // fit. The insert is refused instead of wrapping round.
    project("Max", std::numeric_limits<std::int32_t>::max());
    const auto before = count("SELECT COUNT(*) FROM projects");
    EXPECT_FALSE(store::insert_project(c(), {"Over", 1000, {}, {}, {}, {}}));
    EXPECT_EQ(count("SELECT COUNT(*) FROM projects"), before);
}

TEST_F(ProjectStore, ReorderRefusalsNameTheFirstFailingPosition) {
    // The declarators run from left to right, so the projects get priorities 0, 1 and 2 in this
    // order.
    const auto p1 = project("One"), p3 = project("Three"), p5 = project("Five");
    // The first failing position decides. In {9, 9, p1} the unknown 9 at the first place is
    // reported before its repetition at the second. {p1, p3} has no bad position, so the missing
    // project is named as an incomplete order.
    const struct {
        std::vector<std::int64_t> ids;
        std::string message;
    } cases[] = {
        {{}, "At least one project is required"},
        {{p3, p3, p1}, "Project " + std::to_string(p3) + " appears more than once in the submitted order"},
        {{p1, p3}, "The submitted order must contain every active project exactly once"},
        {{p1, p3, 9}, "Project 9 is not an active project"},
        {{9, 9, p1}, "Project 9 is not an active project"},
    };
    for (const auto& cs : cases) {
        const auto r = store::reorder_projects(c(), cs.ids);
        ASSERT_FALSE(r);
        EXPECT_EQ(refusal(r.error()), "project_ids: " + cs.message);
    }
    const auto changes = store::reorder_projects(c(), std::vector<std::int64_t>{p5, p1, p3}).value();
    // Project One goes from 0 to 1, Three from 1 to 2 and Five from 2 to 0, so all three are
    // reported as changed.
    EXPECT_EQ(changes.size(), 3u);  // 0,1,2 became 1,2,0
    const auto active = store::get_active_projects(c()).value();
    EXPECT_EQ(active[0].id, p5);
    EXPECT_EQ(active[2].id, p3);
    // Submitting the order already in force is accepted, and the list is empty because no priority
    // moves.
    EXPECT_TRUE(store::reorder_projects(c(), std::vector<std::int64_t>{p5, p1, p3}).value().empty());
}

TEST_F(ProjectStore, ContributionChecksComeInOrderAndWriteNothing) {
    const auto p = project("Trip");
    const auto archived = project("Old");
    (void)store::archive_project(c(), archived).value();
    const auto a = account("Chequing", "chequing", 100);
    // The first case has both a zero amount and an empty date, and the amount is the one reported.
    // The third date is blank although it holds U+2003, a space outside ASCII. The fourth shows
    // that the source is compared with its case, and the fifth that an archived project counts as
    // not found.
    const struct {
        records::CreateProjectContributionInput input;
        std::string expected;
    } cases[] = {
        {{p, a, 0, "manual", ""}, "amount_cents: Contribution amount must be greater than zero"},
        {{p, a, 100'000'000'000'000, "manual", "2026-01-01"}, "amount_cents: Contribution amount is too large"},
        {{p, a, 5, "manual", " \u2003 "}, "date: Contribution date is required"},
        {{p, a, 5, "Manual", "2026-01-01"}, "source: Unknown contribution source: Manual"},
        {{archived, a, 5, "manual", "2026-01-01"}, "project_id: Project not found"},
        {{p, 99, 5, "manual", "2026-01-01"}, "account_id: Account not found"},
    };
    for (const auto& cs : cases) {
        const auto r = store::insert_project_contribution(c(), cs.input);
        ASSERT_FALSE(r);
        EXPECT_EQ(refusal(r.error()), cs.expected);
    }
    EXPECT_EQ(count("SELECT COUNT(*) FROM project_contributions"), 0);
    // This date is not blank, so it passes the first date check and is refused for its form
    // instead.
    const auto odd = store::insert_project_contribution(c(), {p, a, 500, "manual", "  someday "});
    ASSERT_FALSE(odd);
    EXPECT_EQ(refusal(odd.error()), "date: Date must be a valid date (YYYY-MM-DD)");
    // The spaces around a valid date are removed before it is stored. The 500 cents exceed the
    // account's balance of 100 and are accepted all the same.
    const auto made = store::insert_project_contribution(c(), {p, a, 500, "manual", "  2026-01-02 "}).value();
    EXPECT_EQ(made.date, "2026-01-02");
    EXPECT_EQ(count("SELECT balance_cents FROM accounts"), 100);  // an earmark moves nothing
}

TEST_F(ProjectStore, EarmarksSplitOneAccountAndHeadroomLeavesOutCoveredAccounts) {
    // Two names differ in case alone, to show how the segments are ordered.
    const auto car = project("Car"), boat = project("boat"), Boat = project("Boat");
    const auto chequing = account("Chequing", "chequing", 50000);
    const auto savings = account("Savings", "savings", 1000);
    const auto tfsa = account("TFSA", "tfsa", 900000);
    // Three times 20000 is 60000 against a balance of 50000, which gives the -10000 expected
    // below. Car is archived before the reading, and its share still counts.
    for (auto p : {car, boat, Boat}) contribute(p, chequing, 20000);
    contribute(car, savings, 1000);
    (void)store::archive_project(c(), car).value();

    const auto b = store::get_account_earmark_breakdown(c(), chequing).value();
    EXPECT_EQ(b.earmarked_cents, 60000);
    EXPECT_EQ(b.unallocated_cents, -10000);
    std::vector<std::string> names;
    for (const auto& s : b.segments) names.push_back(s.project_name);
    // The amounts are equal, so the names show the order: by bytes, capitals before small letters.
    // Ignoring case would put Car last.
    EXPECT_EQ(names, (std::vector<std::string>{"Boat", "Car", "boat"}));

    const auto plain = store::get_account_earmark_breakdown(c(), tfsa).value();
    EXPECT_TRUE(plain.segments.empty());
    EXPECT_EQ(plain.unallocated_cents, 900000);
    EXPECT_EQ(refusal(store::get_account_earmark_breakdown(c(), 999).error()), "account_id: Account not found");

    // Chequing is over-earmarked and savings fully covered; the TFSA never counts.
    EXPECT_TRUE(store::get_liquid_account_headroom(c()).value().empty());
    // B is inserted first and both hold 700 cents, so the order checked below comes neither from
    // insertion nor from the amount.
    account("B extra", "savings", 700);
    account("A extra", "chequing", 700);
    const auto headroom = store::get_liquid_account_headroom(c()).value();
    ASSERT_EQ(headroom.size(), 2u);
    EXPECT_EQ(headroom[0].name, "A extra");
    EXPECT_EQ(headroom[1].name, "B extra");

    const auto other = project("Trip");
    contribute(other, savings, 1);
    contribute(project("Trip"), savings, 1);
    // Two different projects called "Trip" give one name, and the archived Car is still listed.
    EXPECT_EQ(store::get_project_names_funded_by_account(c(), savings).value(), (std::vector<std::string>{"Car", "Trip"}));
}

TEST_F(ProjectStore, PicturesNeedAnActiveProjectAndThumbnailsStayWithinTheirRules) {
    const auto p = project("Trip");
    // Three arbitrary bytes are enough: the store accepts them as a PNG below, so it goes by the
    // given type and does not decode the picture.
    const db::Blob png = {1, 2, 3};
    EXPECT_EQ(refusal(store::upsert_project_image(c(), 42, {png, "image/png", "a.png", {}}).error()),
              "project_id: Project not found");
    EXPECT_EQ(store::validated_thumbnail(store::StoredThumbnail{png, "image/gif"}).error().message,
              "Thumbnail mime type is not a stored image type");
    // 65537 bytes is one too many and 65536 is accepted, so the ceiling itself is allowed.
    EXPECT_EQ(store::validated_thumbnail(store::StoredThumbnail{db::Blob(65537), "image/png"}).error().message,
              "Thumbnail is larger than the stored ceiling");
    EXPECT_TRUE(store::validated_thumbnail(store::StoredThumbnail{db::Blob(65536), "image/png"}));
    // The table's own rules are named when they fail.
    const auto bad = store::upsert_project_image(c(), p, {png, "image/gif", "a.gif", {}});
    ASSERT_FALSE(bad);
    // The message carries the name of the table constraint that refused the row, which tells this
    // failure from the others.
    EXPECT_NE(bad.error().message.find("project_images_mime_allowed"), std::string::npos) << bad.error().message;
    EXPECT_EQ(count("SELECT COUNT(*) FROM project_images"), 0);

    const auto meta = store::upsert_project_image(c(), p, {png, "image/png", "a.png", {}}).value();
    EXPECT_EQ(meta.byte_size, 3);
    // The picture was stored without a thumbnail, so its project is listed until one is set.
    EXPECT_EQ(store::get_project_ids_needing_thumbnails(c()).value(), (std::vector<std::int64_t>{p}));
    ASSERT_TRUE(store::set_project_thumbnail(c(), p, {{9}, "image/jpeg"}));
    EXPECT_TRUE(store::get_project_ids_needing_thumbnails(c()).value().empty());
    (void)store::archive_project(c(), p).value();
    // Archiving takes the project out of the thumbnail list, while its full picture can still be
    // read by id.
    EXPECT_TRUE(store::get_project_thumbnails(c()).value().empty());
    EXPECT_TRUE(store::get_project_image(c(), p).value());
}
