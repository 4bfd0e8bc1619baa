// One statement import against the hosted AI fake: the events in order, the rows with hints and
// duplicates, the failures that end with import:error and those that do not, and the stop when
// the open dataset changed during the AI read.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include <nlohmann/json.hpp>

#include "ai/state.hpp"
#include "db/expense_import.hpp"
#include "fakes/hosted.hpp"
#include "services/picked_files.hpp"
#include "services/statement_import.hpp"
#include "support/hosted_ai.hpp"
#include "support/log_capture.hpp"

namespace tavio {
namespace {

using nlohmann::json;
using namespace std::chrono;
namespace hosted = test::hosted;
namespace import = services::statement_import;

// Passed into run_import in place of the clock, which lets the test expect a fixed "Today's date
// is 2026-03-14." in the prompt.
constexpr year_month_day kToday{year{2026}, month{3}, day{14}};

// Gives each test an open dataset with one group, one category and one picked statement. A test
// installs the AI's reply first, with answer() or its own handler, then calls run() and compares
// the Result with the recorded events.
class StatementImport : public test::HostedAiDataset {
protected:
    // The base SetUp has to come first, because the create commands below need the open dataset.
    // The category is created inside the new group, so the group's id is read before it.
    void SetUp() override {
        HostedAiDataset::SetUp();
        const auto group = ok_json("create_budget_group", {{"name", "Living"}})["id"].get<std::int64_t>();
        food_ = ok_json("create_budget_category", {{"group_id", group}, {"name", "Groceries"}, {"target_cents", 1000}})["id"]
                    .get<std::int64_t>();
        // The upper-case extension is deliberate input: the request must still name the format
        // "pdf".
        statement_ = outside() / "March.PDF";
        std::ofstream(statement_, std::ios::binary) << "%PDF-1.4 statement";
        // Marks the file as chosen by the user. Without this step run_import refuses it with "the
        // file was not chosen in this session", as the unpicked case further down shows.
        services::picked_files::remember(events_app_, statement_);
    }

    // Replies with a complete stream: the meta event, the whole text as a single delta, then the
    // end. The text is captured by value because the handler runs later, when the request arrives.
    void answer(const std::string& text) {
        peer_.on("POST", hosted::kPath, [text](const test::Recorded&) {
            return hosted::stream({hosted::meta() + hosted::delta(text) + hosted::end()});
        });
    }
    Result<void> run(const std::filesystem::path& file) {
        return import::run_import(events_app_, access_, file.string(), kToday);
    }
    // ordered_json keeps the keys as written, stage before message. Plain nlohmann::json sorts
    // them and would put message first, so the text would not equal the event.
    static std::string progress(const std::string& stage, const std::string& message) {
        return "import:progress " + nlohmann::ordered_json{{"stage", stage}, {"message", message}}.dump();
    }

    std::filesystem::path statement_;
    std::int64_t food_ = 0;
};

const std::string kUploading = R"(import:progress {"stage":"uploading","message":"Preparing file..."})";
const std::string kExtracting = R"(import:progress {"stage":"extracting","message":"AI is reading your statement..."})";

TEST_F(StatementImport, RowsArriveWithHintsInThePromptAndDuplicatesMarked) {
    test::LogCapture logs;
    // Learned under the name "Corner Store", the hint is expected in the prompt in lower case.
    ASSERT_TRUE(db::expense::learn_merchant_hint(c(), "Corner Store", food_, std::nullopt));
    // The stored expense that the answer's rows are compared with. Rows 0 and 3 have the same date
    // and the same 450 cents, and their merchant differs only in letter case, hence
    // duplicate_indices [0,3].
    exec("INSERT INTO expenses (merchant, amount_cents, budget_category_id, date) VALUES ('Coffee Shop', 450, " +
         std::to_string(food_) + ", '2026-03-04')");
    // The JSON sits behind a sentence and inside a code fence, so the import has to find it in the
    // text. The rows cover a confident match, a hinted merchant, a proposal for a new category,
    // and a row that lacks suggested_category_id altogether.
    answer("Here it is:\n```json\n" + json{{"transactions", json::array({
        {{"merchant", "COFFEE SHOP"}, {"amount_cents", 450}, {"date", "2026-03-04"}, {"suggested_category_id", food_}, {"confidence", 0.95}},
        {{"merchant", "Corner Store"}, {"amount_cents", 1299}, {"date", "2026-03-05"}, {"suggested_category_id", food_}, {"confidence", 0.8}},
        {{"merchant", "Vet"}, {"amount_cents", 8000}, {"date", "2026-03-06"}, {"suggested_category_id", nullptr}, {"confidence", 0.9},
         {"propose_category", {{"name", "Pets"}, {"group_name", "Animals"}}}},
        {{"merchant", "coffee shop"}, {"amount_cents", 450}, {"date", "2026-03-04"}, {"confidence", 0.3}},
    })}, {"unreadable", {"Row 7: torn"}}}.dump() + "\n```");

    ASSERT_TRUE(run(statement_));
    const auto all = events();
    // Stops the test here if the count is off, since the checks below index up to all[4].
    ASSERT_EQ(all.size(), 5u) << json(all).dump();
    EXPECT_EQ(all[0], kUploading);
    EXPECT_EQ(all[1], kExtracting);
    EXPECT_EQ(all[2], progress("categorizing", "Categorized 4 transactions..."));
    EXPECT_EQ(all[3], R"(import:progress {"stage":"done","message":null})");
    const std::string f = std::to_string(food_);
    // The exact text also pins key order and defaults. Vet has no category, so its confidence of
    // 0.9 comes out as 0.0, and its proposal gets a null group_id beside the group name. The last
    // row's absent category becomes null while its 0.3 stays. The rows at 0.95 and 0.8 count as
    // auto, the other two as flagged.
    EXPECT_EQ(all[4],
              R"(import:complete {"transactions":[)"
              R"({"merchant":"COFFEE SHOP","amount_cents":450,"date":"2026-03-04","suggested_category_id":)" + f + R"(,"confidence":0.95,"propose_category":null},)"
              R"({"merchant":"Corner Store","amount_cents":1299,"date":"2026-03-05","suggested_category_id":)" + f + R"(,"confidence":0.8,"propose_category":null},)"
              R"({"merchant":"Vet","amount_cents":8000,"date":"2026-03-06","suggested_category_id":null,"confidence":0.0,"propose_category":{"name":"Pets","group_id":null,"group_name":"Animals"}},)"
              R"({"merchant":"coffee shop","amount_cents":450,"date":"2026-03-04","suggested_category_id":null,"confidence":0.3,"propose_category":null}],)"
              R"("flagged_count":2,"auto_count":2,"unreadable":["Row 7: torn"],"duplicate_indices":[0,3]})");

    // One request: the statement as a PDF document, the fixed message, the budget and the hints.
    const auto requests = peer_.requests();
    ASSERT_EQ(requests.size(), 1u);
    const json body = json::parse(requests[0].body);
    EXPECT_EQ(body["operation"], "statement_import");
    const std::string system = body["system"];
    EXPECT_NE(system.find("Today's date is 2026-03-14."), std::string::npos);
    EXPECT_NE(system.find("  - id: " + f + ", name: \"Groceries\""), std::string::npos);
    EXPECT_NE(system.find("Available budget groups:\n  - id: 1, name: \"Living\""), std::string::npos);
    EXPECT_NE(system.find("  - \"corner store\" \u2192 category id " + f + " (used 2 times, 100% confidence)"),
              std::string::npos);
    const json content = body["messages"].at(0)["content"];
    EXPECT_EQ(content.at(0)["text"], "Extract all transactions from this credit card statement.");
    EXPECT_EQ(content.at(1)["type"], "document");
    EXPECT_EQ(content.at(1)["format"], "pdf");
    // The Base64 form of the bytes SetUp wrote, which shows that the file travels unchanged.
    EXPECT_EQ(content.at(1)["data_base64"], "JVBERi0xLjQgc3RhdGVtZW50");

    const auto info = logs.messages("INFO");
    for (const std::string line : {"Starting AI extraction for the selected statement", "2 potential duplicate(s) found",
                                   "Import complete", "Parsed 4 transactions (2 auto, 2 flagged, 1 unreadable)"})
        EXPECT_NE(std::find(info.begin(), info.end(), line), info.end()) << line;
    // Nothing was written.
    EXPECT_EQ(rows("expenses"), 1);
}

// An empty transactions list is a valid answer and runs through all the stages. The next test
// leaves the field out, and that is an error.
TEST_F(StatementImport, AnEmptyStatementCompletesWithNothing) {
    answer(R"({"transactions":[]})");
    ASSERT_TRUE(run(statement_));
    EXPECT_EQ(events(), (std::vector<std::string>{
                            kUploading, kExtracting, progress("categorizing", "Categorized 0 transactions..."),
                            R"(import:progress {"stage":"done","message":null})",
                            R"(import:complete {"transactions":[],"flagged_count":0,"auto_count":0,"unreadable":[],"duplicate_indices":[]})"}));
}

// No "categorizing" event appears, because parsing fails before any row is counted. The returned
// message is the bare reason, while the event and the log line put "AI service error: " in front
// of it.
TEST_F(StatementImport, AnUnreadableAnswerEndsWithImportError) {
    test::LogCapture logs;
    answer(R"({"unreadable":["all of it"]})");
    const auto r = run(statement_);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, AppError::Kind::AiService);
    EXPECT_EQ(r.error().message, "Failed to parse the AI response: missing field `transactions` at (root)");
    EXPECT_TRUE(r.error().recoverable);
    const std::string shown = "AI service error: " + r.error().message;
    EXPECT_EQ(events(), (std::vector<std::string>{kUploading, kExtracting,
                                                  "import:error " + json{{"message", shown}, {"recoverable", true}}.dump()}));
    EXPECT_EQ(logs.messages("ERROR"), (std::vector<std::string>{"Import failed: " + shown}));
}

TEST_F(StatementImport, ADatasetSwitchDuringTheReadDeliversNoRows) {
    // The handler runs while run_import is waiting for its reply, so the switch falls between the
    // start of the read and the answer. The answer itself is valid, which leaves the switch as the
    // sole cause of the failure.
    peer_.on("POST", hosted::kPath, [this](const test::Recorded&) {
        open("other");
        return hosted::stream({hosted::meta() + hosted::delta(R"({"transactions":[]})") + hosted::end()});
    });
    const auto r = run(statement_);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().message, import::kDatasetChanged);
    const auto all = events();
    // Uploading, extracting, error: the rows are dropped before the "categorizing" stage.
    ASSERT_EQ(all.size(), 3u);
    const json shown = {{"message", "AI service error: " + std::string(import::kDatasetChanged)}, {"recoverable", true}};
    EXPECT_EQ(all[2], "import:error " + shown.dump());

    // The same dataset opened again is another open dataset too.
    events_.clear();
    // Back to the starting dataset, because the first half of the test left "other" open.
    open("default");
    // When the answer arrives, the open dataset has the same name as at the start and the import
    // still fails. Comparing names or ids would therefore not be enough to detect the change.
    peer_.on("POST", hosted::kPath, [this](const test::Recorded&) {
        open("other");
        open("default");
        return hosted::stream({hosted::meta() + hosted::delta(R"({"transactions":[]})") + hosted::end()});
    });
    EXPECT_EQ(run(statement_).error().message, import::kDatasetChanged);
}

// An error found before the AI read comes back as the Result alone, after the single uploading
// event. Once the extracting event is out, a failure must also be sent as import:error.
TEST_F(StatementImport, RefusalsBeforeTheReadSendNoImportError) {
    answer(R"({"transactions":[]})");
    const auto other_import = root() / "datasets" / "xyz" / "imports" / "paste-1-0.png";
    std::filesystem::create_directories(other_import.parent_path());
    std::ofstream(other_import) << "png";
    const auto unpicked = outside() / "unpicked.pdf";
    std::ofstream(unpicked) << "%PDF";
    const auto text = outside() / "notes.txt";
    std::ofstream(text) << "hello";
    // Remembered so that the text file gets past the picked-file check and is refused for its type
    // instead.
    services::picked_files::remember(events_app_, text);

    struct Case {
        std::filesystem::path file;
        std::string message;
        bool read;  // whether the AI read began (then import:error follows)
    };
    // The messages also fix the order of the checks. The first two files were not picked either,
    // yet they are refused for their owner and for being missing, so both of those checks run
    // before the one for picked files.
    const std::vector<Case> cases = {
        {other_import, "Import file does not belong to the active profile", false},
        {outside() / "missing.pdf", "Cannot read file: No such file or directory", false},
        {unpicked, "Cannot read file: the file was not chosen in this session", false},
        {text, "Unsupported statement file type: .txt", true},
    };
    for (const auto& c : cases) {
        events_.clear();
        const auto r = run(c.file);
        ASSERT_FALSE(r) << c.file;
        EXPECT_EQ(r.error().message, c.message);
        // Three events are uploading, extracting and import:error; one is uploading alone.
        EXPECT_EQ(events().size(), c.read ? 3u : 1u) << c.file;
        EXPECT_EQ(events().front(), kUploading);
    }
    // This includes the .txt case: its type is refused after the extracting event but before
    // anything is sent to the AI.
    EXPECT_EQ(peer_.request_count(), 0u);

    events_.clear();
    // The statement is still a picked file, so the missing dataset is what causes NotConfigured.
    close_dataset();
    EXPECT_EQ(run(statement_).error().kind, AppError::Kind::NotConfigured);
    EXPECT_EQ(events(), std::vector<std::string>{kUploading});
}

TEST_F(StatementImport, APastedImageOfTheOpenDatasetIsReadWithoutBeingPicked) {
    answer(R"({"transactions":[]})");
    // The default dataset keeps its imports directly under the root. A file there needs no
    // remember() call, unlike one from outside.
    const auto pasted = root() / "imports" / "paste-5-0.png";
    std::filesystem::create_directories(pasted.parent_path());
    std::ofstream(pasted) << "png";
    ASSERT_TRUE(run(pasted));
    // Element 0 of the content is the instruction text and element 1 the attachment. A PNG goes
    // out as an "image", where the PDF above was a "document".
    const json attachment = json::parse(peer_.requests().at(0).body)["messages"][0]["content"][1];
    EXPECT_EQ(attachment["type"], "image");
    EXPECT_EQ(attachment["format"], "png");
}

}  // namespace
}  // namespace tavio
