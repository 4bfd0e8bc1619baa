// The statement import commands through the dispatcher: confirming reviewed rows all or none,
// the hints and the one audit row that follow, and the file check.
#include <gtest/gtest.h>

#include <fstream>
#include <limits>
#include <regex>
#include <set>

#include "base/money.hpp"
#include "net/codec.hpp"
#include "services/picked_files.hpp"
#include "support/dataset.hpp"
#include "support/log_capture.hpp"

using namespace tavio;
using nlohmann::json;

namespace {

// Each test runs on a dataset whose clock stands at 15 March 2026 and which holds one budget group
// with two categories. Tests build requests with row(), send them through the dispatcher, and read
// the expenses table back as one string, so a single comparison covers the stored values and the
// number of rows.
class ImportCommands : public test::Dataset {
protected:
    // The base SetUp runs first because the budget helpers write to the dataset it prepares. The
    // pinned day also gives a date without a year its year: "4 Mar" is stored as 2026-03-04.
    void SetUp() override {
        Dataset::SetUp();
        pin_utc(std::chrono::sys_days{std::chrono::year{2026} / 3 / 15});
        const auto group = budget_group("Living");
        food_ = budget_category(group, "Groceries", 50000);
        fuel_ = budget_category(group, "Fuel", 50000);
    }
    // The suggestion key is left out when no suggestion is passed, so such a row arrives without
    // the key rather than with an explicit null.
    json row(const std::string& merchant, std::int64_t amount, std::int64_t category, const std::string& date,
             json suggested = json()) {
        json r = {{"merchant", merchant}, {"amount_cents", amount}, {"budget_category_id", category}, {"date", date}};
        if (!suggested.is_null()) r["original_suggested_category_id"] = suggested;
        return r;
    }
    // group_concat gives NULL over an empty table. COALESCE turns that into an empty string, which
    // the refusal test compares against.
    std::string expenses() {
        return c()
            .query_value<std::string>("SELECT COALESCE(group_concat(merchant || '|' || amount_cents || '|' || date "
                                      "|| '|' || source, ';'), '') FROM expenses")
            .value();
    }
    std::int64_t food_ = 0, fuel_ = 0;
};

}  // namespace

TEST_F(ImportCommands, ConfirmStoresEveryRowLearnsHintsAndWritesOneAuditRow) {
    test::LogCapture logs;
    // The audit log is measured against this baseline, so rows written while the fixture was built
    // do not count.
    const auto before = audit_rows().size();
    // The rows cover three date forms, the numeric one read month first, so 03/05/2026 is 5 March.
    // The last two become equal once their dates are read, and both are stored: an import does not
    // drop duplicates.
    const json rows = json::array({row("  Corner Store  ", 1250, food_, "4 Mar", fuel_),
                                   row("Gas Bar", 4000, fuel_, "03/05/2026", fuel_),
                                   row("Gas Bar", 4000, fuel_, "2026-03-05")});
    EXPECT_EQ(ok("confirm_import", {{"transactions", rows}}), R"({"imported_count":3})");
    EXPECT_EQ(expenses(), "Corner Store|1250|2026-03-04|import;Gas Bar|4000|2026-03-05|import;"
                          "Gas Bar|4000|2026-03-05|import");
    EXPECT_EQ(count("SELECT COUNT(*) FROM expenses WHERE account_id IS NULL"), 3);
    const auto audits = audit_rows();
    ASSERT_EQ(audits.size(), before + 1);
    EXPECT_EQ(audits.back(), R"(import|0|create|NULL|{"transaction_count":3,"source":"cc_import"})");
    // Hints are keyed by the trimmed, lower-case merchant. Overriding the suggestion counts 2:
    // fuel was suggested here and food was chosen.
    EXPECT_EQ(count("SELECT usage_count FROM merchant_category_hints WHERE merchant = 'corner store'"), 2);
    // The first Gas Bar row accepted its suggestion and counts 1, the second had no suggestion and
    // counts 2, which makes 3.
    EXPECT_EQ(count("SELECT usage_count FROM merchant_category_hints WHERE merchant = 'gas bar'"), 3);
    EXPECT_EQ(logs.messages("INFO").back(), "Confirmed import: 3 transactions saved");

    // An empty list stores nothing and still audits a count of 0.
    EXPECT_EQ(ok("confirm_import", {{"transactions", json::array()}}), R"({"imported_count":0})");
    EXPECT_EQ(audit_rows().back(), R"(import|0|create|NULL|{"transaction_count":0,"source":"cc_import"})");
}

TEST_F(ImportCommands, ARefusedConfirmationStoresNothing) {
    // The whole audit list is kept, not just its size, and compared once all the refusals have run
    // on the same database.
    const auto before = audit_rows();
    const auto f = food_;
    struct Case {
        json rows;
        std::string error;
    };
    // Row numbers in the messages start at 1. In the first case row 2 has an empty merchant, yet
    // the answer names the date of row 5. Valid rows before a bad one show that nothing is stored
    // piecemeal.
    const std::vector<Case> cases = {
        // Dates are read before any row is checked.
        {json::array({row("A", 100, f, "2026-01-01"), row("", 100, f, "2026-01-01"), row("C", 100, f, "2026-01-01"),
                      row("D", 100, f, "2026-01-01"), row("E", 100, f, "someday")}),
         R"({"field":"date","message":"Row 5: Cannot parse date: 'someday'","type":"validation"})"},
        // A date the reader cannot take is quoted up to its 100th character.
        {json::array({row("A", 100, f, "2026-01-01"), row("B", 100, f, std::string(1'000'000, '7'))}),
         R"({"field":"date","message":"Row 2: Cannot parse date: ')" + std::string(100, '7') +
             "\u2026'\",\"type\":\"validation\"}"},
        // The text rule of the merchant names its row as the other checks do.
        {json::array({row("A", 100, f, "2026-01-01"), row("Cafe\tRio", 100, f, "2026-01-01")}),
         R"({"field":"merchant","message":"Row 2: Text must not contain control characters","type":"validation"})"},
        {json::array({row(std::string(201, 'm'), 100, f, "2026-01-01")}),
         R"({"field":"merchant","message":"Row 1: Text must be at most 200 characters","type":"validation"})"},
        {json::array({row("A", 100, f, "2026-01-01"), row("B", 100, f, "2026-01-01"), row("C", 0, f, "2026-01-01"),
                      row("D", 100, f, "2026-01-01"), row("E", 100, f, "2026-01-01")}),
         R"({"field":"amount_cents","message":"Row 3: amount must be greater than 0","type":"validation"})"},
        // The money limit: row 1 at it passes, row 2 beyond it is refused (and row 1 not stored).
        {json::array({row("A", money::kMaxCents, f, "2026-01-01"),
                      row("B", money::kMaxCents + 1, f, "2026-01-01")}),
         R"({"field":"amount_cents","message":"Row 2: amount is too large","type":"validation"})"},
        {json::array({row("A", std::numeric_limits<std::int64_t>::max(), f, "2026-01-01")}),
         R"({"field":"amount_cents","message":"Row 1: amount is too large","type":"validation"})"},
        {json::array({row("A", 100, 999, "2026-01-01")}),
         R"x({"field":"budget_category_id","message":"Row 1: budget category not found (id=999)","type":"validation"})x"},
    };
    for (const auto& k : cases) EXPECT_EQ(err("confirm_import", {{"transactions", k.rows}}), k.error);
    // The argument reader refuses a row without a required key before the command runs.
    json missing = row("A", 100, f, "2026-01-01");
    // An absent key is refused at an earlier stage than a bad value, so only the ok flag is
    // compared here and not an error text.
    missing.erase("date");
    EXPECT_FALSE(call("confirm_import", {{"transactions", json::array({missing})}}).ok);
    // One row left behind by any of the refusals above would show here, since nothing is cleared
    // between the cases.
    EXPECT_EQ(expenses(), "");
    EXPECT_EQ(rows("merchant_category_hints"), 0);
    EXPECT_EQ(audit_rows(), before);

    // With the dataset closed even an empty list is refused, although the same request succeeds
    // with a count of 0 while the dataset is open.
    close_dataset();
    EXPECT_EQ(err("confirm_import", {{"transactions", json::array()}}), test::kNotConfigured);
}

TEST_F(ImportCommands, AfterTheCommitAFailingAuditWriteIsLoggedAndTheCountAnswered) {
    test::LogCapture logs;
    // The trigger aborts inserts into audit_log only. The expense is committed before the audit
    // write, so the command still answers 1 and the failure appears in the error log alone.
    exec("CREATE TRIGGER no_audit BEFORE INSERT ON audit_log BEGIN SELECT RAISE(ABORT, 'audit refused'); END");
    EXPECT_EQ(ok("confirm_import", {{"transactions", json::array({row("Shop", 100, food_, "2026-03-01")})}}),
              R"({"imported_count":1})");
    EXPECT_EQ(expenses(), "Shop|100|2026-03-01|import");
    const auto errors = logs.messages("ERROR");
    // This has to be an ASSERT, because back() on an empty vector is undefined behaviour.
    ASSERT_FALSE(errors.empty());
    EXPECT_NE(errors.back().find("audit refused"), std::string::npos) << errors.back();
}

TEST_F(ImportCommands, AFailingHintIsLoggedAndTheOtherRowsStillLearn) {
    test::LogCapture logs;
    // The trigger must name the merchant in lower case, as hints are stored that way. The expense
    // itself keeps the spelling "Bad Shop".
    exec("CREATE TRIGGER no_bad_hint BEFORE INSERT ON merchant_category_hints WHEN NEW.merchant = 'bad shop' "
         "BEGIN SELECT RAISE(ABORT, 'hint refused'); END");
    EXPECT_EQ(ok("confirm_import", {{"transactions", json::array({row("Bad Shop", 100, food_, "2026-03-01"),
                                                                  row("Good Shop", 200, fuel_, "2026-03-02")})}}),
              R"({"imported_count":2})");
    EXPECT_EQ(expenses(), "Bad Shop|100|2026-03-01|import;Good Shop|200|2026-03-02|import");
    // Only the second row learned. It carried no suggestion, so its usage count starts at 2.
    EXPECT_EQ(c().query_value<std::string>("SELECT group_concat(merchant || '|' || usage_count) FROM merchant_category_hints")
                  .value(),
              "good shop|2");
    const auto warnings = logs.messages("WARN");
    // One failed hint gives one warning. The size is asserted first so that the index below is
    // valid.
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_EQ(warnings[0], "Failed to record merchant hint: Database error: hint refused");
}

TEST_F(ImportCommands, ValidateAnswersTheFileRecordOfAChosenFileOnly) {
    const auto p = outside() / "March.pdf";
    // The temporary stream closes at the end of the statement, so the four bytes are on disk
    // before the command reads the size. They are the file_size of 4 expected below.
    std::ofstream(p) << "%PDF";
    const std::string refused = R"({"message":"Cannot read file: the file was not chosen in this session","type":"file"})";
    EXPECT_EQ(err("validate_cc_file", {{"file_path", p.string()}}), refused);
    // The same path is refused before this call and accepted after it, so being remembered is what
    // makes the difference.
    services::picked_files::remember(app_, p);
    EXPECT_EQ(ok("validate_cc_file", {{"file_path", p.string()}}),
              R"({"file_name":"March.pdf","file_path":")" + p.string() + R"(","file_size":4})");
    // This path was never remembered either, yet the answer is that the file is missing: existence
    // is checked before the choice.
    EXPECT_EQ(err("validate_cc_file", {{"file_path", (outside() / "none.pdf").string()}}),
              R"({"message":"File not found","type":"file"})");
}

TEST_F(ImportCommands, PastedImagesRefusals) {
    const std::string png = net::base64_encode(std::string("\x89PNG\r\n\x1a\n-bytes"));
    // The extension is checked before the data, so "pdf" with text that is not base64 gets the
    // extension message. The long string decodes to 27962028 / 4 * 3 = 20971521 bytes, one more
    // than 20 * 1024 * 1024, and is refused for its size before its signature. The last case has
    // only the first four of the eight signature bytes of a PNG.
    const std::vector<std::tuple<std::string, std::string, std::string>> cases = {
        {"gif", png, "Only PNG and JPEG screenshots can be pasted"},
        {"pdf", "not base64 at all", "Only PNG and JPEG screenshots can be pasted"},
        {"png", "", "Clipboard image is empty"},
        {"png", "  \n ", "Clipboard image is empty"},
        {"png", "iVBO\nRw==", "Invalid clipboard image data"},
        {"png", "iVBO*w==", "Invalid clipboard image data"},
        {"png", "iVBORw", "Invalid clipboard image data"},
        {"png", "iVBORx==", "Invalid clipboard image data"},  // stray bits in the last group
        {"png", std::string(27962028, 'A'), "File exceeds 20MB size limit"},
        // The bytes must be the picture the extension names, by its signature.
        {"png", net::base64_encode("hello"), "Only PNG and JPEG screenshots can be pasted"},
        {"jpg", net::base64_encode("GIF89a"), "Only PNG and JPEG screenshots can be pasted"},
        {"png", net::base64_encode("\xff\xd8\xff\xe0"), "Only PNG and JPEG screenshots can be pasted"},
        {"jpeg", net::base64_encode("\x89PNG\r\n\x1a\n"), "Only PNG and JPEG screenshots can be pasted"},
        {"png", net::base64_encode("\x89PNG"), "Only PNG and JPEG screenshots can be pasted"},
    };
    // A failure prints just the first 20 characters of the data, as one case is almost 28 million
    // characters long.
    for (const auto& [extension, data, message] : cases)
        EXPECT_EQ(err("save_import_clipboard_image", {{"bytes_base64", data}, {"extension", extension}}),
                  json({{"message", message}, {"type", "file"}}).dump())
            << extension << " " << data.substr(0, 20);
    // A refused paste must not even create the folder.
    EXPECT_FALSE(std::filesystem::exists(root() / "imports"));
    close_dataset();
    EXPECT_EQ(err("save_import_clipboard_image", {{"bytes_base64", png}, {"extension", "png"}}), test::kNotConfigured);
}

TEST_F(ImportCommands, APasteReplacesTheEarlierPastesOfItsDataset) {
    const auto imports = root() / "imports";
    std::filesystem::create_directories(imports);
    // Only the first name starts with lower-case "paste-". It is removed with the earlier pastes
    // whatever its extension, while "Paste-1.png" and the statement stay.
    for (const auto* name : {"paste-notes.txt", "Paste-1.png", "statement.pdf"}) std::ofstream(imports / name) << "x";
    // Five bytes that open with the JPEG signature, and a PNG signature.
    const std::string jpeg("\xff\xd8\xffhi", 5);
    const std::string png("\x89PNG\r\n\x1a\n", 8);
    // The white space around the encoded text is accepted here, whereas a line break inside it is
    // refused in the test above.
    const auto save = [&](const std::string& extension, const std::string& bytes) {
        return std::filesystem::path(ok_json("save_import_clipboard_image",
                                             {{"bytes_base64", "  " + net::base64_encode(bytes) + "\n"}, {"extension", extension}})["file_path"]
                                         .get<std::string>());
    };
    // Extensions are normalised: outer spaces and leading dots go, and capitals become lower case,
    // so these two end up as png and jpg.
    const auto first = save(" .PNG ", png);
    const auto second = save("..jpg", jpeg);
    EXPECT_EQ(first.parent_path(), imports);
    std::smatch m1, m2;
    const std::regex name(R"(paste-(\d+)-(\d+)\.(png|jpg|jpeg))");
    // The names need variables of their own, because an smatch holds iterators into the string it
    // matched and would dangle over a temporary.
    const std::string n1 = first.filename().string(), n2 = second.filename().string();
    ASSERT_TRUE(std::regex_match(n1, m1, name)) << n1;
    ASSERT_TRUE(std::regex_match(n2, m2, name)) << n2;
    EXPECT_EQ(m1[3], "png");
    EXPECT_EQ(m2[3], "jpg");
    // The second number grows by one from paste to paste, which keeps two names apart even if
    // their first numbers are equal.
    EXPECT_EQ(std::stoull(m2[2]), std::stoull(m1[2]) + 1);
    // Directory order is unspecified, so the names are collected in a set before they are
    // compared.
    std::set<std::string> left;
    for (const auto& e : std::filesystem::directory_iterator(imports)) left.insert(e.path().filename().string());
    EXPECT_EQ(left, (std::set<std::string>{n2, "Paste-1.png", "statement.pdf"}));
    std::ifstream in(second);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), jpeg);
    // The saved image passes the file check without the open dialog.
    EXPECT_EQ(ok_json("validate_cc_file", {{"file_path", second.string()}})["file_size"], 5);

    // Another dataset keeps its own folder; the default's pasted image stays.
    open("abc");
    const auto other = save("jpeg", jpeg);
    // The default dataset keeps its images directly under the root, a named one under datasets and
    // its own name. Clearing earlier pastes stays within that folder.
    EXPECT_EQ(other.parent_path(), root() / "datasets" / "abc" / "imports");
    EXPECT_TRUE(std::filesystem::exists(second));
    // A pasted image of the default profile is not the abc profile's to import.
    EXPECT_EQ(err("validate_cc_file", {{"file_path", second.string()}}),
              R"({"message":"Cannot read file: the file was not chosen in this session","type":"file"})");
}
