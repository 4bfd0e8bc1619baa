// Reading a statement with the AI: the strict reading of the reply, the proposals, the counts,
// the attachment kinds and the prompt's lists (the JSON cut out of an answer: answer_json_test).
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>

#include <nlohmann/json.hpp>

#include "ai/answer_json.hpp"
#include "ai/cc_parser.hpp"
#include "services/statement_files.hpp"
#include "support/temp_dir.hpp"

using namespace tavio;
namespace cc = ai::cc_parser;
using nlohmann::json;

namespace {

// The rows read from an answer as JSON text (the form import:complete carries), or the refusal.
std::string rows_of(const std::string& answer) {
    // The JSON is first cut out of the answer here. refusal() hands its text over uncut, so it
    // sees trailing text as a fault.
    auto r = cc::read_response(ai::extract_json(answer));
    if (!r) return "refused: " + r.error();
    const auto result = cc::to_result(std::move(*r));
    // ordered_json keeps the fields in the order they are written, where plain json would sort
    // them by name; the expected strings below rely on that order.
    nlohmann::ordered_json j = result.transactions;
    return j.dump() + " unreadable=" + nlohmann::json(result.unreadable).dump() +
           " flagged=" + std::to_string(result.flagged_count) + " auto=" + std::to_string(result.auto_count);
}

std::string refusal(const std::string& answer) {
    auto r = cc::read_response(answer);
    return r ? "read" : r.error();
}

}  // namespace

// An unknown key such as currency is ignored, and a missing category reads as null. A proposal
// with a usable name is kept and sets the confidence to 0, whatever the model gave, so that row is
// flagged. A proposal that is plain text, has a blank name or has no name becomes null and leaves
// the confidence alone. Group ids 0 and -1 and an empty group name read as null.
TEST(CcParser, RowsKeepTheModelsValuesAndProposalsZeroTheConfidence) {
    EXPECT_EQ(rows_of(R"({"transactions":[]})"), "[] unreadable=[] flagged=0 auto=0");
    // A confidence of 0.8 is enough for auto. That gives five, from 1, 0.8 and three times 0.9,
    // and four flagged: 0.79 and the three rows zeroed by a proposal. P2 keeps its suggested
    // category 4 beside the proposal, and its confidence of 1.7 ends as 0.
    EXPECT_EQ(
        rows_of(R"({"transactions":[
            {"merchant":" Cafe ","amount_cents":-450,"date":"Mar 4","confidence":1,"currency":"CAD"},
            {"merchant":"A","amount_cents":2999,"date":"2026-03-01","suggested_category_id":7,"confidence":0.8},
            {"merchant":"B","amount_cents":1,"date":"x","suggested_category_id":null,"confidence":0.79},
            {"merchant":"Pets","amount_cents":5,"date":"d","confidence":0.95,"propose_category":{"name":"  Pet Supplies ","group_id":3}},
            {"merchant":"P2","amount_cents":5,"date":"d","suggested_category_id":4,"confidence":1.7,"propose_category":{"name":"Gym","group_id":0,"group_name":"  Health  "}},
            {"merchant":"P3","amount_cents":5,"date":"d","confidence":0.9,"propose_category":"Pet Supplies"},
            {"merchant":"P4","amount_cents":5,"date":"d","confidence":0.9,"propose_category":{"name":"   "}},
            {"merchant":"P5","amount_cents":5,"date":"d","confidence":0.9,"propose_category":{"group_id":2}},
            {"merchant":"P6","amount_cents":5,"date":"d","confidence":0.9,"propose_category":["Kids",-1,""]}
        ],"unreadable":["Row 3: cut off"]})"),
        R"([{"merchant":"Cafe","amount_cents":-450,"date":"Mar 4","suggested_category_id":null,"confidence":1.0,"propose_category":null},)"
        R"({"merchant":"A","amount_cents":2999,"date":"2026-03-01","suggested_category_id":7,"confidence":0.8,"propose_category":null},)"
        R"({"merchant":"B","amount_cents":1,"date":"x","suggested_category_id":null,"confidence":0.79,"propose_category":null},)"
        R"({"merchant":"Pets","amount_cents":5,"date":"d","suggested_category_id":null,"confidence":0.0,"propose_category":{"name":"Pet Supplies","group_id":3,"group_name":null}},)"
        R"({"merchant":"P2","amount_cents":5,"date":"d","suggested_category_id":4,"confidence":0.0,"propose_category":{"name":"Gym","group_id":null,"group_name":"Health"}},)"
        R"({"merchant":"P3","amount_cents":5,"date":"d","suggested_category_id":null,"confidence":0.9,"propose_category":null},)"
        R"({"merchant":"P4","amount_cents":5,"date":"d","suggested_category_id":null,"confidence":0.9,"propose_category":null},)"
        R"({"merchant":"P5","amount_cents":5,"date":"d","suggested_category_id":null,"confidence":0.9,"propose_category":null},)"
        R"({"merchant":"P6","amount_cents":5,"date":"d","suggested_category_id":null,"confidence":0.0,"propose_category":{"name":"Kids","group_id":null,"group_name":null}}])"
        R"( unreadable=["Row 3: cut off"] flagged=4 auto=5)");
}

// What the review gets is one line of text: tabs and line breaks become spaces, the ends are
// trimmed, so the merchant the user confirms is the one shown. Other control characters and long
// names are left for the confirmation to refuse on their row.
TEST(CcParser, MerchantsDatesAndProposalsComeOnOneLine) {
    json answer = {{"transactions", json::array()}};
    // proposal defaults to JSON null. The braced pairs here and in the calls turn into JSON
    // objects because each pair starts with a string.
    const auto add = [&](const std::string& merchant, const std::string& date, const json& proposal = nullptr) {
        answer["transactions"].push_back(
            {{"merchant", merchant}, {"amount_cents", 5}, {"date", date}, {"confidence", 0.9}, {"propose_category", proposal}});
    };
    add("Cafe\tRio", "Mar\n4");
    // Each line break here is two characters and becomes two spaces. The leading pair is trimmed
    // away and the inner pair stays, so the merchant reads with a double space after CORNER: runs
    // of spaces are not collapsed.
    add("\r\nCORNER\r\nSTORE #12\t", " 2026-03-05\t");
    // U+2028 is three bytes in UTF-8 but one character, and becomes one space. The proposal's name
    // and group name are cleaned the same way as the merchant.
    add("Gas\u2028Bar", "d", {{"name", "Pet\tSupplies\n"}, {"group_id", nullptr}, {"group_name", "\tHome\nand Garden"}});
    add("Bell\x07", "d");
    add(std::string(250, 'm'), "d");
    auto r = cc::read_response(answer.dump());
    ASSERT_TRUE(r) << r.error();
    const auto rows = cc::to_result(std::move(*r)).transactions;
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].merchant, "Cafe Rio");
    EXPECT_EQ(rows[0].date, "Mar 4");
    EXPECT_EQ(rows[1].merchant, "CORNER  STORE #12");
    EXPECT_EQ(rows[1].date, "2026-03-05");
    EXPECT_EQ(rows[2].merchant, "Gas Bar");
    ASSERT_TRUE(rows[2].propose_category);
    EXPECT_EQ(rows[2].propose_category->name, "Pet Supplies");
    EXPECT_EQ(rows[2].propose_category->group_name, "Home and Garden");
    EXPECT_EQ(rows[3].merchant, "Bell\x07");
    EXPECT_EQ(rows[4].merchant, std::string(250, 'm'));
}

// One wrong value refuses the answer as a whole, so no partial list of rows is returned. A typed
// fault names what was found, what was expected and the path to it, for example
// transactions[0].amount_cents.
TEST(CcParser, ABadValueAnywhereRefusesTheWholeAnswer) {
    const auto row = [](const std::string& fields) { return R"({"transactions":[)" + fields + "]}"; };
    // Holds valid fields but no amount_cents; a case adds its own amount, so a refusal comes from
    // what the case adds.
    const std::string good = R"("merchant":"A","date":"d","confidence":0.9)";
    // Amounts must be JSON integers: 1234.0 is refused for its decimal point although its value is
    // whole, and 9223372036854775808 is 2^63, one more than a signed 64-bit integer holds. An
    // explicit null is refused for unreadable, while leaving the key out is allowed.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {R"({"unreadable":[]})", "missing field `transactions` at (root)"},
        {R"({"transactions":null})", "invalid type: null, expected a sequence at (root).transactions"},
        {R"({"transactions":[],"unreadable":null})", "invalid type: null, expected a sequence at (root).unreadable"},
        {R"({"transactions":[],"unreadable":[3]})", "invalid type: integer `3`, expected a string at unreadable[0]"},
        {row(R"({"amount_cents":1,"date":"d","confidence":1})"), "missing field `merchant` at transactions[0]"},
        {row(R"({"merchant":"A","amount_cents":1,"date":"d"})"), "missing field `confidence` at transactions[0]"},
        {row("{" + good + R"(,"amount_cents":29.99})"), "invalid type: floating point `29.99`, expected i64 at transactions[0].amount_cents"},
        {row("{" + good + R"(,"amount_cents":1234.0})"), "invalid type: floating point `1234`, expected i64 at transactions[0].amount_cents"},
        {row("{" + good + R"(,"amount_cents":"2999"})"), "invalid type: string \"2999\", expected i64 at transactions[0].amount_cents"},
        {row("{" + good + R"(,"amount_cents":9223372036854775808})"), "invalid value: integer `9223372036854775808`, expected i64 at transactions[0].amount_cents"},
        {row("{" + good + R"(,"amount_cents":1,"suggested_category_id":"4"})"), "invalid type: string \"4\", expected i64 at transactions[0].suggested_category_id"},
        {row(R"({"merchant":"A","amount_cents":1,"date":"d","confidence":null})"), "invalid type: null, expected f64 at transactions[0].confidence"},
        {row(R"({"merchant":"A","amount_cents":1,"date":"d","confidence":"0.9"})"), "invalid type: string \"0.9\", expected f64 at transactions[0].confidence"},
        {row(R"({"merchant":null,"amount_cents":1,"date":"d","confidence":1})"), "invalid type: null, expected a string at transactions[0].merchant"},
        {row("{" + good + R"(,"amount_cents":1,"amount_cents":2})"), "duplicate key `amount_cents` at line 1 column 82"},
        {R"({"transactions":[]} trailing)", "trailing characters after the JSON value at line 1 column 21"},
        {"not json", "expected a JSON value at line 1 column 1"},
    };
    // An expected text with " at line " in it marks a syntax fault, where only the refusal counts;
    // its wording and position are not compared.
    for (const auto& [answer, expected] : cases) {
        const auto got = refusal(answer);
        // The reader's own wording for syntax faults; the typed faults are this file's.
        if (expected.find(" at line ") != std::string::npos)
            EXPECT_NE(got, "read") << answer;
        else
            EXPECT_EQ(got, expected) << answer;
    }
    // The array form of a row reads too; nesting past 128 levels does not.
    EXPECT_EQ(refusal(R"({"transactions":[["A",1,"d",null,0.5]]})"), "read");
    // The outer object is one level too, so this text is 131 deep and the next one 121. The key x
    // is unknown, yet its value still counts towards the depth.
    EXPECT_NE(refusal(R"({"transactions":[],"x":)" + std::string(130, '[') + std::string(130, ']') + "}"), "read");
    EXPECT_EQ(refusal(R"({"transactions":[],"x":)" + std::string(120, '[') + std::string(120, ']') + "}"), "read");
}

// The extension alone picks the kind: the content "x" is neither a PDF nor an image and is still
// accepted. jpg and jpeg give the same kind.
TEST(CcParser, AttachmentKindsByExtension) {
    using ai::backend::AttachmentKind;
    EXPECT_EQ(cc::attachment_for("pdf", "x")->kind, AttachmentKind::of_document(ai::backend::DocumentFormat::Pdf));
    EXPECT_EQ(cc::attachment_for("png", "x")->kind, AttachmentKind::of_image(ai::backend::ImageFormat::Png));
    EXPECT_EQ(cc::attachment_for("jpg", "x")->kind, AttachmentKind::of_image(ai::backend::ImageFormat::Jpeg));
    EXPECT_EQ(cc::attachment_for("jpeg", "x")->kind, AttachmentKind::of_image(ai::backend::ImageFormat::Jpeg));
    // With an empty extension the message ends in a bare dot.
    for (const std::string ext : {"", "txt", "gif"}) {
        const auto r = cc::attachment_for(ext, "x");
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error().message, "Unsupported statement file type: ." + ext);
        EXPECT_EQ(r.error().field, "file_path");
    }
}

// Checks the prompt by the text around its variable parts, blank lines included. An empty group or
// hint list leaves out its heading as well.
TEST(CcParser, PromptListsCategoriesGroupsAndTheFirstThirtyHints) {
    // The quotes inside the second name go into the prompt unescaped, as the expected text shows.
    const std::vector<records::BudgetCategory> categories = {{4, 1, "Food", 0, 0, ""}, {9, 1, "Say \"hi\"", 0, 0, ""}};
    const auto bare = cc::build_system_prompt("2026-03-14", categories, {}, {});
    EXPECT_NE(bare.find("Today's date is 2026-03-14. Use"), std::string::npos);
    EXPECT_NE(bare.find("Available budget categories:\n  - id: 4, name: \"Food\"\n  - id: 9, name: \"Say \"hi\"\"\n\n\n"
                        "If some transactions are unreadable"),
              std::string::npos);
    EXPECT_EQ(bare.find("Known merchant"), std::string::npos);
    EXPECT_TRUE(bare.ends_with("\"unreadable\": [\"Row 3: partially cut off, amount not visible\"]\n}"));

    std::vector<db::expense::MerchantHint> hints = {{"cafe", 12, 0.875, 3}, {"gas", 2, 0.5, 1}, {"shop", 3, 0.125, 2},
                                                    {"tiny", 4, 0.005, 1}};
    // Percentages are rounded with halves going up: 0.875 is 87.5 and prints 88, 0.125 is 12.5 and
    // prints 13, 0.005 is 0.5 and prints 1. Rounding halves to even would give 12 and 0 for the
    // last two. The limit of 30 is above the four hints, so none is cut.
    EXPECT_EQ(cc::hint_lines(hints, 30),
              (std::vector<std::string>{"  - \"cafe\" \u2192 category id 12 (used 3 times, 88% confidence)",
                                        "  - \"gas\" \u2192 category id 2 (used 1 times, 50% confidence)",
                                        "  - \"shop\" \u2192 category id 3 (used 2 times, 13% confidence)",
                                        "  - \"tiny\" \u2192 category id 4 (used 1 times, 1% confidence)"}));
    while (hints.size() < 45) hints.push_back({"m" + std::to_string(hints.size()), 1, 1.0, 1});
    // The list was filled up to 45 with names taken from their index, so m4 to m44 follow the
    // first four.
    const auto full = cc::build_system_prompt("2026-03-14", categories, {{3, "Needs", 0, "", false}}, hints);
    EXPECT_NE(full.find("  - id: 9, name: \"Say \"hi\"\"\n\nAvailable budget groups:\n  - id: 3, name: \"Needs\"\n\n\n"
                        "Known merchant-category mappings from past imports (use these when the merchant matches):\n"
                        "  - \"cafe\""),
              std::string::npos);
    // m29 sits at index 29 and is the thirtieth hint, the last one to get in; m30 is the first
    // left out.
    EXPECT_NE(full.find("\"m29\""), std::string::npos);
    EXPECT_EQ(full.find("\"m30\""), std::string::npos);
    EXPECT_NE(full.find("confidence)\n\nWhen a merchant matches a known mapping, use that category_id directly.\n\n"
                        "If some transactions"),
              std::string::npos);
}

// The statement is opened once: what is checked (a regular file of at most 20 MiB) is what is read,
// and no more than the limit is read. Each refusal comes before any request is made.
TEST(CcParser, TheStatementFileIsCheckedAndReadThroughOneHandle) {
    test::TempDir dir;
    // Goes through the real entry point and returns "parsed" or the error as text. With the hosted
    // access left at its defaults and a null provider, a file that passes the checks has nobody to
    // read it, so the tests look at which error comes back.
    const auto parse = [](const std::filesystem::path& p) {
        ai::hosted_bedrock::HostedAccess off;  // no hosted service, and no provider below
        auto r = cc::parse_cc_statement(off, p, {}, {}, {}, nullptr, date::Date{});
        return r ? std::string("parsed") : r.error().to_object_text();
    };
    const auto big = dir.path() / "big.pdf";
    { std::ofstream(big) << "%PDF"; }
    std::filesystem::resize_file(big, services::statement_files::kMaxStatementBytes + 1);  // sparse: nothing is written
    EXPECT_EQ(parse(big), R"({"message":"File exceeds 20MB size limit","type":"file"})");

    const auto fifo = dir.path() / "pipe.pdf";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // Nothing writes to the pipe, and a plain blocking open for reading would wait for a writer,
    // so the refusal has to come without such an open.
    EXPECT_EQ(parse(fifo), R"({"message":"Cannot read file: not a regular file","type":"file"})");
    EXPECT_EQ(parse(dir.path()), R"({"message":"Cannot read file: not a regular file","type":"file"})");
    const auto missing = parse(dir.path() / "none.pdf");
    EXPECT_TRUE(missing.starts_with(R"({"message":"Cannot read file: No such file)")) << missing;

    // At the limit the file is read and goes on to the request (which has nowhere to go).
    std::filesystem::resize_file(big, services::statement_files::kMaxStatementBytes);
    // The limit is inclusive. The request has no provider to go to, so the test only rules out the
    // size refusal.
    EXPECT_EQ(parse(big).find("File exceeds"), std::string::npos);
}
