// The savings-project commands through the dispatcher: projects with their audit rows and
// refusals, the reorder, contributions and totals, the suggested allocation and its settlement
// (the split tables and the 64-bit overflow of a confirmation), pace, earmarks per account, and
// pictures: the picked-file rule, the refusals, the thumbnail and its backfill.
#include <gtest/gtest.h>

#include <chrono>
#include <limits>

#include "services/picked_files.hpp"
#include "support/images.hpp"
#include "support/report_data.hpp"

using namespace tavio;
using nlohmann::json;
using nlohmann::ordered_json;

namespace {

using std::chrono::March;
using test::kNotConfigured;
using test::kPoisoned;

// Plain json sorts its members by name, which gives field, message, type, the order the commands
// answer in. The result can therefore be compared as text.
std::string validation(const std::string& field, const std::string& message) {
    return json{{"field", field}, {"message", message}, {"type", "validation"}}.dump();
}
std::string database(const std::string& message) { return json{{"message", message}, {"type", "database"}}.dump(); }

// Today is 14 March 2026; January and February are the completed months.
class ProjectCommands : public test::ReportData {
protected:
    // The base class prepares the dataset before the clock is pinned; the date has to be fixed
    // before any row is made.
    void SetUp() override {
        ReportData::SetUp();
        pin_utc(std::chrono::sys_days{March / 14 / 2026});
    }
    // A household at waterfall step 2 with the given monthly surplus: six months of expenses in
    // chequing, no card debt. Answers the chequing account.
    std::int64_t household(std::int64_t surplus) {
        // Each of the two completed months gets 100000 of expenses and 100000 + surplus of income,
        // so their average surplus is the argument itself, also when it is negative. The balance
        // of 600000 is six times the monthly expenses.
        const auto spending = category(group("Living"), "Everything");
        // Both days lie before March, because the current month is not complete and would not
        // count.
        for (const std::string day : {"2026-01-10", "2026-02-10"}) {
            expense(spending, 100000, day);
            income(100000 + surplus, day);
        }
        return bank_account("chequing", 600000);
    }
    // Gives the id of the new project. In a fresh dataset ids run from 1 in order of creation, and
    // the tests rely on that when they write 1, 2 or 3 directly.
    std::int64_t project(const std::string& name, std::int64_t target, json extra = json::object()) {
        json args = {{"name", name}, {"target_cents", target}};
        // update merges the members of extra over the two basic ones and needs an object, which is
        // why the default is json::object() and not null.
        args.update(extra);
        return ok_json("create_project", args)["id"].get<std::int64_t>();
    }
    void contribute(std::int64_t project_id, std::int64_t account_id, std::int64_t cents, const std::string& date) {
        ok("create_project_contribution",
           {{"project_id", project_id}, {"account_id", account_id}, {"amount_cents", cents}, {"date", date}});
    }
    // The file lies outside the dataset and is recorded as chosen unless picked is false; without
    // that record the image commands answer that it could not be read.
    std::filesystem::path picture(const std::string& name, const test::Bytes& bytes, bool picked = true) {
        const auto p = outside() / name;
        test::write_bytes(p, bytes);
        if (picked) services::picked_files::remember(app_, p);
        return p;
    }
};

}  // namespace

// Follows two projects through create, update and archive. The audit rows are read as entity, id,
// action, value before and value after, and refused calls must leave no such row.
TEST_F(ProjectCommands, ProjectsAreCreatedEditedArchivedAndAudited) {
    // One cent is the smallest target accepted. The answer is kept as raw text because the audit
    // row must contain exactly that text.
    const std::string created = ok("create_project", {{"name", "  Trip \u3000"}, {"target_cents", 1}});
    const auto p = ordered_json::parse(created);
    std::vector<std::string> keys;
    for (const auto& [k, v] : p.items()) keys.push_back(k);
    EXPECT_EQ(keys, (std::vector<std::string>{"id", "name", "target_cents", "target_date", "priority", "icon", "color",
                                              "archived_at", "created_at", "updated_at"}));
    EXPECT_EQ(p["name"], "Trip");
    // A priority that was not given is stored as 0, not as null.
    EXPECT_EQ(p["priority"], 0);
    EXPECT_TRUE(p["target_date"].is_null());
    // A create has nothing before it, hence NULL, and the value after it is the command's own
    // answer.
    EXPECT_EQ(audit_rows(), (std::vector<std::string>{"project|1|create|NULL|" + created}));

    // The amount must be above zero and below the upper bound. 2147483648 is one more than a
    // 32-bit integer holds, so it fails while the arguments are read and gives a plain string
    // instead of a validation object.
    const struct {
        json args;
        std::string error;
    } refusals[] = {
        {{{"name", " \t"}, {"target_cents", 100}}, validation("name", "Project name is required")},
        {{{"name", "A"}, {"target_cents", 0}}, validation("target_cents", "Target amount must be greater than zero")},
        {{{"name", "A"}, {"target_cents", -5}}, validation("target_cents", "Target amount must be greater than zero")},
        {{{"name", "A"}, {"target_cents", 100'000'000'000'000}}, validation("target_cents", "Target amount is too large")},
        {{{"name", "A"}, {"target_cents", 5}, {"priority", 2147483648LL}},
         json("invalid args `priority` for command `create_project`: invalid value: integer `2147483648`, expected i32")
             .dump()},
    };
    for (const auto& r : refusals) EXPECT_EQ(err("create_project", r.args), r.error);
    // Still just the project from the start; none of the refusals stored anything.
    EXPECT_EQ(rows("projects"), 1);

    // An update replaces every value: a null priority is 0, null clears the date.
    const auto second = project("House", 500000, {{"target_date", "2030-01-01"}, {"icon", "home"}, {"color", ""}});
    EXPECT_EQ(ok_json("get_projects").size(), 2u);
    const auto updated = ok_json("update_project", {{"id", second}, {"name", "Home"}, {"target_cents", 600000},
                                                    {"icon", "home"}, {"color", ""}});
    EXPECT_EQ(updated["priority"], 0);
    EXPECT_TRUE(updated["target_date"].is_null());
    // An empty colour is stored as an empty string and is not turned into null.
    EXPECT_EQ(updated["color"], "");
    // The name and the target are invalid as well, yet the answer is about the missing row, so the
    // project is looked up before its new values are checked.
    EXPECT_EQ(err("update_project", {{"id", 77}, {"name", ""}, {"target_cents", 0}}), database("Query returned no rows"));

    const auto archived = ok_json("archive_project", {{"id", 1}});
    EXPECT_FALSE(archived["archived_at"].is_null());
    // Archiving twice and archiving an unknown id give different messages: the first row exists
    // but is no longer active, the second is not there.
    EXPECT_EQ(err("archive_project", {{"id", 1}}), database("Project not found"));
    EXPECT_EQ(err("archive_project", {{"id", 77}}), database("Query returned no rows"));
    const auto still = ok_json("update_project", {{"id", 1}, {"name", "Trip 2"}, {"target_cents", 5}});
    // An archived project can still be edited, and editing does not bring it back.
    EXPECT_FALSE(still["archived_at"].is_null());
    ASSERT_EQ(ok_json("get_projects").size(), 1u);
    const auto audit = audit_rows();
    // Create 1, create 2, update 2, archive 1, update 1. The refused calls in between add none, so
    // the archive is at index 3.
    ASSERT_EQ(audit.size(), 5u);
    EXPECT_TRUE(audit[3].starts_with("project|1|archive|{")) << audit[3];
}

// The position in the list becomes the priority. Writing only the changed rows keeps the audit log
// free of entries where nothing happened.
TEST_F(ProjectCommands, ReorderingAuditsOnlyTheProjectsThatMoved) {
    // All three start with priority 0, which decides below which of them count as moved.
    for (const auto* name : {"A", "B", "C"}) project(name, 1000);
    // Removes the three create rows, so that the counts below are about the reorder alone.
    exec("DELETE FROM audit_log");
    EXPECT_EQ(err("reorder_projects", {{"project_ids", json::array()}}),
              validation("project_ids", "At least one project is required"));
    // Positions 0, 1 and 2 go to projects 1, 3 and 2. Project 1 already has 0 and is not written;
    // 3 goes from 0 to 1 and 2 goes from 0 to 2.
    const auto answer = ok_json("reorder_projects", {{"project_ids", {1, 3, 2}}});
    ASSERT_EQ(answer.size(), 3u);
    EXPECT_EQ(answer[1]["id"], 3);
    EXPECT_EQ(answer[1]["priority"], 1);
    const auto audit = audit_rows();
    ASSERT_EQ(audit.size(), 2u);
    // The audit rows follow the order of the list sent, not the order of the ids.
    EXPECT_TRUE(audit[0].starts_with("project|3|update|")) << audit[0];
    EXPECT_TRUE(audit[1].starts_with("project|2|update|")) << audit[1];
    // Sending the same order again changes no priority, so the count stays at two.
    ok("reorder_projects", {{"project_ids", {1, 3, 2}}});
    EXPECT_EQ(audit_rows().size(), 2u);
}

// A contribution is a note on where money is meant to go. The account keeps its balance, and the
// totals are sums over the contributions of active projects.
TEST_F(ProjectCommands, ContributionsEarmarkWithoutMovingMoneyAndAddUpPerProject) {
    const auto account = bank_account("savings", 5000);
    const auto trip = project("Trip", 1000);
    const auto old = project("Old", 300);
    contribute(trip, account, 700, "2026-03-01");
    // Brings the project to 700 + 800 = 1500 against a target of 1000; saving past the target is
    // allowed and reported in full.
    contribute(trip, account, 800, "2026-03-01");
    contribute(old, account, 200, "2026-02-01");
    // Archived after its contribution, so the totals below must drop its 200 although the row
    // still exists.
    ok("archive_project", {{"id", old}});
    // Unchanged after 1700 cents of contributions, and no balance snapshot was taken either.
    EXPECT_EQ(count("SELECT balance_cents FROM accounts"), 5000);
    EXPECT_TRUE(snapshots().empty());

    const auto list = ok_json("get_project_contributions", {{"project_id", trip}});
    ASSERT_EQ(list.size(), 2u);
    EXPECT_EQ(list[0]["id"], 2);  // same date: the higher id first
    EXPECT_EQ(list[0]["source"], "manual");
    // An unknown project gives an empty list here, whereas creating a contribution for a project
    // that is not active is refused.
    EXPECT_EQ(ok("get_project_contributions", {{"project_id", 99}}), "[]");
    EXPECT_EQ(ok("get_project_saved_totals"), R"([{"project_id":1,"saved_cents":1500}])");
    EXPECT_EQ(ok("get_savings_projects_summary"),
              R"({"active_project_count":1,"total_saved_cents":1500,"total_target_cents":1000})");

    // The project exists but is archived, and that is answered like a project that does not exist.
    EXPECT_EQ(err("create_project_contribution",
                  {{"project_id", old}, {"account_id", account}, {"amount_cents", 5}, {"date", "2026-03-01"}}),
              validation("project_id", "Project not found"));
    // The answer of a delete is the deleted row itself, which the audit row then repeats as the
    // value before.
    const std::string deleted = ok("delete_project_contribution", {{"id", 2}});
    EXPECT_EQ(err("delete_project_contribution", {{"id", 2}}), database("Query returned no rows"));
    const auto audit = audit_rows();
    EXPECT_EQ(audit.back(), "project_contribution|2|delete|" + deleted + "|NULL");
    // Indexes 0 and 1 are the two project creations. The list is newest first, so contribution 1
    // is its second entry.
    EXPECT_EQ(audit[2], "project_contribution|1|create|NULL|" + list[1].dump());
}

// Runs one month through its states: a suggestion, refused confirmations, an accepted one, a skip,
// and open again. The household makes the surplus exactly 100000, so each limit can be hit to the
// cent.
TEST_F(ProjectCommands, TheSuggestionSplitsTheSurplusAndSettlesTheMonth) {
    const auto chequing = household(100000);
    project("One", 400000, {{"priority", 0}, {"target_date", "2026-09-14"}});
    project("Two", 60000, {{"priority", 1}});
    project("Three", 20000, {{"priority", 1}, {"target_date", "2026-05-14"}});
    // Filled completely by its contribution below, so it is active but needs nothing and gets no
    // row.
    project("Four", 5000, {{"priority", 2}, {"target_date", "2026-06-14"}});
    contribute(1, chequing, 100000, "2026-01-05");
    contribute(2, chequing, 10000, "2026-01-05");
    contribute(4, chequing, 5000, "2026-01-05");

    auto s = ok_json("get_suggested_allocation");
    EXPECT_EQ(s["available_surplus_cents"], 100000);
    EXPECT_EQ(s["current_month"], "2026-03");
    EXPECT_EQ(s["next_suggestion_date"], "2026-04-01");
    EXPECT_TRUE(s["settlement"].is_null());
    std::vector<std::int64_t> suggested;
    for (const auto& row : s["suggestions"]) suggested.push_back(row["suggested_cents"]);
    // Three gets its whole remaining 20000 and no more. The other 80000 are shared between One and
    // Two as 103 to 25: 80000 / 128 = 625, times 103 is 64375, times 25 is 15625. The three add up
    // to 100000 with no cent lost.
    EXPECT_EQ(suggested, (std::vector<std::int64_t>{64375, 15625, 20000}));
    // From 14 March to 14 May are two months. The whole row is compared as text, so the order of
    // its members counts too.
    EXPECT_EQ(s["suggestions"][2].dump(),
              R"({"project_id":3,"project_name":"Three","suggested_cents":20000,"remaining_cents":20000,"target_cents":20000,"saved_cents":0,"target_date":"2026-05-14","months_to_target":2,"priority_rank":1,"weight":700})");

    // Zero rows are dropped and not counted: the bad date of the middle row is row 1.
    auto row = [&](std::int64_t project, std::int64_t amount, const std::string& date = "2026-03-14") {
        return json{{"project_id", project}, {"account_id", chequing}, {"amount_cents", amount}, {"date", date}};
    };
    EXPECT_EQ(err("confirm_project_allocations", {{"allocations", {row(1, 0), row(2, 5000, "14/03/2026"), row(3, 0)}}}),
              validation("date", "Row 1: date must be an ISO 8601 YYYY-MM-DD value"));
    // The repeated project in row 2 is answered, not the unknown project 99 in row 3.
    EXPECT_EQ(err("confirm_project_allocations", {{"allocations", {row(1, 10), row(1, 10), row(99, 10)}}}),
              validation("project_id", "Row 2: project 1 appears more than once in the confirmation"));
    EXPECT_EQ(err("confirm_project_allocations", {{"allocations", {row(1, 10), row(2, -5)}}}),
              validation("amount_cents", "Row 2: amount cannot be negative"));
    // One cent above the surplus, the smallest total that must be refused.
    EXPECT_EQ(err("confirm_project_allocations", {{"allocations", {row(1, 100001)}}}),
              validation("amount_cents",
                         "The confirmed total of 100001 cents exceeds the available monthly surplus of 100000 cents"));
    // Amounts whose sum leaves 64 bits exceed the surplus; the total is written out whole.
    const std::int64_t max = std::numeric_limits<std::int64_t>::max();
    // Twice 9223372036854775807 is 18446744073709551614. Wrapped to 64 signed bits the sum would
    // be -2, which would pass the comparison with the surplus, so the total must be kept in a
    // wider form.
    EXPECT_EQ(err("confirm_project_allocations", {{"allocations", {row(1, max), row(2, max)}}}),
              validation("amount_cents", "The confirmed total of 18446744073709551614 cents exceeds the available "
                                         "monthly surplus of 100000 cents"));
    // A confirmation is all or nothing: the valid rows sent along with a bad one were not stored.
    EXPECT_EQ(rows("project_contributions WHERE source = 'suggested'"), 0);

    // The row form of an array is read too.
    const auto created = ok_json("confirm_project_allocations",
                                 {{"allocations", {row(1, 64375), json::array({2, chequing, 15625, " 2026-03-14 "}), row(3, 0)}}});
    ASSERT_EQ(created.size(), 2u);
    EXPECT_EQ(created[1]["source"], "suggested");
    EXPECT_EQ(created[1]["date"], "2026-03-14");
    EXPECT_EQ(audit_rows().back(), "project_contribution|" + created[1]["id"].dump() + "|create|NULL|" + created[1].dump());

    // Asked again after the confirmation, because the settlement is worked out from what is stored
    // now. 64375 + 15625 = 80000 is confirmed, which leaves 20000 of the surplus.
    s = ok_json("get_suggested_allocation");
    EXPECT_EQ(s["settlement"].dump(),
              R"({"settled_by":"confirm","settled_date":"2026-03-14","settled_month":"2026-03","confirmed_total_cents":80000,"confirmed_project_count":2})");
    EXPECT_EQ(s["remaining_surplus_cents"], 20000);

    // A skip of this month reads as "confirm" while suggested rows exist; alone it reads "skip".
    EXPECT_EQ(ok("skip_suggested_allocation_for_month"), R"("2026-03")");
    // Deleting the rows directly leaves the skip as the only trace of the month, so its own
    // answer, without a date or totals, becomes visible.
    exec("DELETE FROM project_contributions WHERE source = 'suggested'");
    EXPECT_EQ(ok_json("get_suggested_allocation")["settlement"].dump(), R"({"settled_by":"skip","settled_month":"2026-03"})");
    // Without suggested rows and without the skip, the month is open again.
    EXPECT_EQ(ok("clear_suggested_allocation_skip"), "null");
    EXPECT_TRUE(ok_json("get_suggested_allocation")["settlement"].is_null());
}

// The step the household stands at decides before the projects are looked at: the list stays empty
// although a project with a target exists.
TEST_F(ProjectCommands, NoSplitBeforeTheDebtsAreHandledOrWithoutSurplus) {
    bank_account("chequing", 100);  // no emergency fund: step 0
    project("Trip", 1000);
    const auto s = ok_json("get_suggested_allocation");
    EXPECT_TRUE(s["suggestions"].empty());
    // Even a confirmation without rows is refused, and the answer has no field, because no single
    // argument is at fault.
    EXPECT_EQ(err("confirm_project_allocations", {{"allocations", json::array()}}),
              R"({"message":"Savings goals come after the emergency fund and high-interest debt are handled","type":"validation"})");
}

// The total of an empty list is 0 and is still compared with the surplus. 0 is more than -100 and
// refused; 0 is not more than 0 and accepted.
TEST_F(ProjectCommands, AnEmptyConfirmationNeedsASurplusThatIsNotNegative) {
    household(-100);  // spending above income: step 3 with a negative surplus
    EXPECT_EQ(err("confirm_project_allocations", {{"allocations", json::array()}}),
              validation("amount_cents",
                         "The confirmed total of 0 cents exceeds the available monthly surplus of -100 cents"));
    // The account stays, so the emergency fund is still covered when the months are filled again
    // with income equal to expenses, which makes the surplus 0.
    exec("DELETE FROM income_entries");
    exec("DELETE FROM expenses");
    const auto spending = category(group("Other"), "Same");
    for (const std::string day : {"2026-01-10", "2026-02-10"}) {
        expense(spending, 100000, day);
        income(100000, day);
    }
    EXPECT_EQ(ok("confirm_project_allocations", {{"allocations", json::array()}}), "[]");
}

// Compares what is still needed per month with what was saved per month lately. Without a date
// there is nothing to compare, and a project that has reached its target is good whatever its
// date.
TEST_F(ProjectCommands, PaceRatesEveryActiveProject) {
    const auto account = bank_account("savings", 0);
    // 90000 less the 60000 saved leaves 30000, over three months 10000 each.
    project("Due", 90000, {{"target_date", "2026-06-14"}});        // 3 months: 10000 a month still needed
    project("Open", 1000);                                          // no date
    // The date is long past, but the target is met by the contribution below, so no monthly amount
    // is worked out.
    project("Done", 100, {{"target_date", "2020-01-01"}});
    // Three months back from 14 March. Counted in, 60000 / 3 gives 20000 a month; one day further
    // out it would leave the window and the actual pace would fall.
    contribute(1, account, 60000, "2025-12-14");  // the window's first day counts
    contribute(3, account, 100, "2026-03-01");
    EXPECT_EQ(ok("get_project_pace"),
              R"([{"project_id":1,"required_monthly_cents":10000,"actual_monthly_cents":20000,"status":"good"},)"
              R"({"project_id":2,"required_monthly_cents":null,"actual_monthly_cents":null,"status":"neutral"},)"
              R"({"project_id":3,"required_monthly_cents":null,"actual_monthly_cents":null,"status":"good"}])");
}

// Two projects hold money in the same account and one of them in a second account too, so mixing
// up the accounts would change the sums.
TEST_F(ProjectCommands, EarmarksArePerAccount) {
    const auto chequing = bank_account("chequing", 50000);
    const auto savings = bank_account("savings", 1000);
    project("Car", 100000);
    project("Boat", 100000);
    contribute(1, chequing, 30000, "2026-01-01");
    contribute(2, chequing, 30000, "2026-01-02");
    contribute(2, savings, 400, "2026-01-02");
    // 50000 less 60000 is -10000. More may be earmarked than the account holds, and the shortfall
    // is shown as a negative number, not cut to 0. The two segments have equal amounts, and the
    // text fixes Boat before Car.
    EXPECT_EQ(ok("get_account_earmark_breakdown", {{"account_id", chequing}}),
              R"({"account_id":1,"balance_cents":50000,"earmarked_cents":60000,"unallocated_cents":-10000,"segments":[)"
              R"({"project_id":2,"project_name":"Boat","earmarked_cents":30000},{"project_id":1,"project_name":"Car","earmarked_cents":30000}]})");
    // Boat appears here with 400 alone; its 30000 in chequing do not count for this account.
    EXPECT_EQ(ok("get_account_earmark_breakdown", {{"account_id", savings}}),
              R"({"account_id":2,"balance_cents":1000,"earmarked_cents":400,"unallocated_cents":600,"segments":[)"
              R"({"project_id":2,"project_name":"Boat","earmarked_cents":400}]})");
    EXPECT_EQ(err("get_account_earmark_breakdown", {{"account_id", 9}}), validation("account_id", "Account not found"));
}

// Works from refusals to a stored picture and its thumbnail. The code of a refusal travels in the
// field member, where other commands name the faulty argument.
TEST_F(ProjectCommands, PicturesAreReadOnlyFromPickedFilesAndRefusedWithTheirCodes) {
    project("Trip", 1000);
    const auto png = test::png_bytes(1000, 500);
    // A usable image that was not chosen, so the refusals below come from the missing choice and
    // not from the contents.
    const auto unpicked = picture("elsewhere.png", png, false);
    const std::string unreadable = validation("project_image_unreadable", "That file could not be read.");
    EXPECT_EQ(err("set_project_image", {{"project_id", 1}, {"file_path", unpicked.string()}}), unreadable);
    EXPECT_EQ(err("validate_project_image", {{"file_path", unpicked.string()}}), unreadable);
    // This path was not picked either, yet the answer is about its type, so the extension is
    // checked before the choice.
    EXPECT_EQ(err("set_project_image", {{"project_id", 1}, {"file_path", "/etc/passwd"}}),
              validation("project_image_unsupported_type", "That file type cannot be used as a project image."));

    const auto jpeg_named_png = picture("photo.png", test::jpeg_bytes(40, 40));
    // Validation answers with the filename and does not object to JPEG bytes under a PNG name; the
    // contents are compared with the name when the picture is set.
    EXPECT_EQ(ok("validate_project_image", {{"file_path", jpeg_named_png.string()}}), R"("photo.png")");
    EXPECT_EQ(err("set_project_image", {{"project_id", 1}, {"file_path", jpeg_named_png.string()}}),
              validation("project_image_content_mismatch", "That file's contents are not a usable PNG or JPEG image."));
    // 4000 x 3001 are 12004000 pixels, just above 12 million. The file has only a header, so the
    // size has to be taken from there without decoding.
    const auto huge = picture("huge.png", test::png_header_only(4000, 3001));
    EXPECT_EQ(err("set_project_image", {{"project_id", 1}, {"file_path", huge.string()}}),
              validation("project_image_dimensions", "That image is larger than 12 megapixels."));
    // Another spelling of a picked file is the same file.
    const auto good = picture("wide.png", png);
    const std::string dotted = (outside() / "." / "wide.png").string();
    // Project 2 does not exist, and that is the answer, so the dotted spelling has already passed
    // as the picked file.
    EXPECT_EQ(err("set_project_image", {{"project_id", 2}, {"file_path", dotted}}), validation("project_id", "Project not found"));
    EXPECT_EQ(rows("project_images"), 0);
    // The one row is the creation of the project; refused pictures are not audited.
    EXPECT_TRUE(audit_rows().size() == 1u);

    const auto meta = ok_json("set_project_image", {{"project_id", 1}, {"file_path", dotted}});
    EXPECT_EQ(meta["original_filename"], "wide.png");
    EXPECT_EQ(meta["mime_type"], "image/png");
    // The original is stored with all its bytes; only the thumbnail is made smaller.
    EXPECT_EQ(meta["byte_size"], png.size());
    // The audit row describes the picture and leaves out its bytes. Its members are sorted by
    // name, unlike a row built from a command's own answer.
    EXPECT_EQ(audit_rows().back(), "project_image|1|set|NULL|{\"byte_size\":" + std::to_string(png.size()) +
                                       ",\"mime_type\":\"image/png\",\"original_filename\":\"wide.png\",\"uploaded_at\":" +
                                       meta["uploaded_at"].dump() + "}");
    const auto thumbs = ok_json("get_project_thumbnails");
    ASSERT_EQ(thumbs.size(), 1u);
    EXPECT_EQ(thumbs[0]["mime_type"], "image/png");
    const auto full = ok_json("get_project_image", {{"project_id", 1}});
    // Base64 makes four characters from each three bytes begun: 4 bytes give (4 + 2) / 3 * 4 = 8,
    // with integer division.
    EXPECT_EQ(full["image_base64"].get<std::string>().size(), (png.size() + 2) / 3 * 4);
    EXPECT_EQ(ok("get_project_image", {{"project_id", 5}}), "null");

    // A picture stored without a thumbnail (an older row, a restored backup) gets one on the next
    // list; bytes that do not decode stay without one and are tried again.
    exec("UPDATE project_images SET thumbnail_bytes = NULL, thumbnail_mime = NULL");
    // The list makes the missing thumbnail while it runs, and the next line shows that it was also
    // saved, so this happens once per picture.
    EXPECT_EQ(ok_json("get_project_thumbnails").size(), 1u);
    EXPECT_EQ(rows("project_images WHERE thumbnail_bytes IS NOT NULL"), 1);
    project("Boat", 1000);
    // The header is within the first 400 bytes, but the picture data breaks off. Setting it
    // succeeds because the type and dimensions can be read, while no thumbnail can be made.
    test::Bytes cut(png.begin(), png.begin() + 400);
    ok("set_project_image", {{"project_id", 2}, {"file_path", picture("cut.png", cut).string()}});
    EXPECT_EQ(rows("project_images WHERE thumbnail_bytes IS NULL"), 1);
    // The picture without a thumbnail is left out of the list and does not make the command fail
    // for the other one.
    EXPECT_EQ(ok_json("get_project_thumbnails").size(), 1u);

    const auto before = audit_rows().size();
    EXPECT_EQ(ok("remove_project_image", {{"project_id", 2}}), "null");
    // Removing a picture that is no longer there is not an error, but it changes nothing and so
    // adds no audit row.
    EXPECT_EQ(ok("remove_project_image", {{"project_id", 2}}), "null");
    EXPECT_EQ(audit_rows().size(), before + 1);
    EXPECT_TRUE(audit_rows().back().starts_with("project_image|2|remove|{\"byte_size\":400,")) << audit_rows().back();
}

// The arguments in the table are complete and well formed, since a faulty argument would be
// answered first and hide the state of the database.
TEST_F(ProjectCommands, EveryCommandAnswersTheDatabaseStatesRefusals) {
    const std::vector<std::pair<std::string, json>> calls = {
        {"get_projects", json::object()},
        {"create_project", {{"name", "A"}, {"target_cents", 1}}},
        {"archive_project", {{"id", 1}}},
        {"reorder_projects", {{"project_ids", {1}}}},
        {"get_project_contributions", {{"project_id", 1}}},
        {"get_project_saved_totals", json::object()},
        {"get_savings_projects_summary", json::object()},
        {"get_suggested_allocation", json::object()},
        {"confirm_project_allocations", {{"allocations", json::array()}}},
        {"skip_suggested_allocation_for_month", json::object()},
        {"clear_suggested_allocation_skip", json::object()},
        {"get_project_pace", json::object()},
        {"get_account_earmark_breakdown", {{"account_id", 1}}},
        {"get_project_thumbnails", json::object()},
        {"remove_project_image", {{"project_id", 1}}},
    };
    // With no dataset open each command must give the same refusal, the ones that only read as
    // well as the ones that write.
    close_dataset();
    for (const auto& [name, args] : calls) EXPECT_EQ(err(name, args), kNotConfigured) << name;
    // Poisoning needs an open database, so it is opened again before the second round.
    open("default");
    poison();
    for (const auto& [name, args] : calls) EXPECT_EQ(err(name, args), kPoisoned) << name;
}

// No project, account or picture exists in this test, and still every answer is about the
// arguments, so reading them comes before any lookup.
TEST_F(ProjectCommands, ArgumentsAreReadBeforeAnythingRuns) {
    // The cases differ in what is wrong: an object without a member, an array of three values
    // where four are needed, an absent key, and a number where text belongs. Only the first two
    // look inside a list, and their messages name the list and not the row.
    const struct {
        std::string command;
        json args;
        std::string refusal;
    } cases[] = {
        {"confirm_project_allocations", {{"allocations", {{{"project_id", 1}, {"account_id", 1}}}}},
         "invalid args `allocations` for command `confirm_project_allocations`: missing field `amount_cents`"},
        {"confirm_project_allocations", {{"allocations", {json::array({1, 2, 3})}}},
         "invalid args `allocations` for command `confirm_project_allocations`: invalid length 3, expected struct "
         "ProjectAllocationInput with 4 elements"},
        {"create_project_contribution", {{"project_id", 1}, {"account_id", 1}, {"amount_cents", 1}},
         "invalid args `date` for command `create_project_contribution`: command create_project_contribution missing "
         "required key date"},
        {"set_project_image", {{"project_id", 1}, {"file_path", 5}},
         "invalid args `file_path` for command `set_project_image`: invalid type: integer `5`, expected a string"},
    };
    // The refusal is a bare JSON string, so the expected text is wrapped in json to get its
    // quotes.
    for (const auto& c : cases) EXPECT_EQ(err(c.command, c.args), json(c.refusal).dump()) << c.command;
}
