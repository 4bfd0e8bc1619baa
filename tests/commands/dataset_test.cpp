// The dataset commands through the dispatcher: listing, create/rename/delete, selection with and
// without `dataset:switched`, the cloud-linked refusal, the open dataset and the picker gate.
#include <gtest/gtest.h>

#include <fstream>
#include <future>
#include <thread>

#include <nlohmann/json.hpp>

#include "ai/state.hpp"
#include "app.hpp"
#include "commands/mod.hpp"
#include "secrets/credentials.hpp"
#include "data_root/datasets.hpp"
#include "db/mod.hpp"
#include "services/selection.hpp"
#include "secrets/session_store.hpp"
#include "support/base64url.hpp"
#include "support/events.hpp"
#include "support/invoke.hpp"
#include "support/log_capture.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace tavio;
using nlohmann::json;
using records::Dataset;
using records::DatasetKind;
using tavio::test::b64url;

namespace {

// Runs dataset commands against a real App over a temporary data folder, an in-memory credential
// store and an event log. SetUp bootstraps the registry and opens "default", so each test starts
// with that dataset open and no events recorded. Commands go through the same registry the
// application dispatches with, while the helpers below reach around it to edit the registry file
// or the stored session directly. Tests then compare the answer's text with the side effects: the
// open dataset, the events, the log and the folders on disk.
class DatasetCommands : public ::testing::Test {
protected:
    void SetUp() override {
        store = std::make_shared<credentials::MemoryStore>();
        // The hook passes what the app emits to the event log, which is how tests see
        // `dataset:switched`.
        app = std::make_unique<App>(App::Hooks{events.hook(), {}, {}}, 2);
        app->set_data_root(tmp.path());
        app->set_credentials(store);
        app->manage(std::make_shared<db::DbState>());
        ai = std::make_shared<ai::SharedAiState>();
        app->manage(ai);
        ASSERT_TRUE(datasets::bootstrap_registry(*app));
        // The selection is made under the selection lock, which other commands wait for. The guard
        // ends with SetUp, so the tests start with the lock free.
        std::lock_guard lock(services::selection::selection_lock());
        ASSERT_TRUE(services::selection::select_dataset_now(*app, "default"));
        // Drops whatever the setup emitted, so that a test counts only its own events.
        events.clear();
    }
    void TearDown() override {
        // Members are destroyed in reverse order, so `events` would go before `app`. Joining here
        // ends the worker jobs while everything they may touch still exists.
        app->join_workers();
    }

    test::Answer call(const std::string& name, json args = json::object()) {
        return test::call(commands::registry(), *app, name, std::move(args));
    }
    std::string created() { return call("create_dataset").json()["id"].get<std::string>(); }
    // A failed lookup also comes back as nullopt, so comparing with an id fails both on an error
    // and when no dataset is open.
    std::optional<std::string> open_id() {
        auto r = datasets::active_dataset_id(*app);
        return r ? std::optional<std::string>(*r) : std::nullopt;
    }
    std::vector<test::EventLog::Event> take_events() { return events.take(); }
    // Adds a cloud-linked record by rewriting the registry file, without creating a folder for it.
    // A `sub` of nullopt makes a record that names no account.
    void add_cloud(const std::string& id, std::optional<std::string> sub) {
        auto list = datasets::read_registry_for_update(tmp.path() / "datasets.json").value();
        list.push_back(Dataset{id, "me@example.com", DatasetKind::CloudLinked, std::move(sub), std::nullopt, false,
                               "2024-01-01T00:00:00+00:00"});
        // The temporary stream is flushed and closed at the end of this statement, so the next
        // command reads the complete file.
        std::ofstream(tmp.path() / "datasets.json") << datasets::registry_json(list).dump(2);
    }
    void sign_in(const std::string& sub) {
        // Three parts joined by dots, as in a JWT. Only the middle one carries data here, the
        // claims with the account's subject.
        const std::string id_token = "h." + b64url(json{{"sub", sub}}.dump()) + ".s";
        // Without this, a session cached by an earlier call could hide the one stored next.
        app->session_cache().forget();
        store->put("tavio-auth", "cognito-session",
                   credentials::session_json({"at", id_token, "rt", std::int64_t{4'000'000'000}}));
    }
    // Counts every read of the session's service since the store was created, whatever the account
    // name; each match adds 1.
    std::size_t session_reads() const {
        std::size_t n = 0;
        for (const auto& [service, account] : store->reads()) n += service == "tavio-auth";
        return n;
    }

    test::TempDir tmp;
    std::shared_ptr<credentials::MemoryStore> store;
    std::unique_ptr<App> app;
    std::shared_ptr<ai::SharedAiState> ai;
    test::EventLog events;
};

// One text for every refusal of a cloud dataset, so the answer does not tell being signed out from
// being signed in to another account.
const char* kOtherAccount =
    R"({"message":"This profile belongs to a different Tavio Cloud account. Sign in to that account to open it.","recoverable":true,"type":"auth"})";

}  // namespace

TEST_F(DatasetCommands, ListCreateAndRenameAnswerRecordsInFieldOrder) {
    auto list = call("list_datasets");
    ASSERT_TRUE(list.ok) << list.text;
    // Only the start of the text is compared, because the creation time that follows changes from
    // run to run. Matching at position 0 also fixes the order of the fields.
    EXPECT_EQ(list.text.rfind(R"([{"id":"default","label":"Default","kind":"local","cognito_sub":null,"linked_from":null,"is_default":true,"created_at":")", 0),
              0u)
        << list.text;

    auto made = call("create_dataset");
    ASSERT_TRUE(made.ok) << made.text;
    EXPECT_EQ(made.json()["label"], "Local Profile 1");
    EXPECT_EQ(open_id(), "default");  // not opened
    EXPECT_TRUE(take_events().empty());

    const std::string id = made.json()["id"];
    // The blanks around the label are trimmed before it is stored.
    auto renamed = call("rename_dataset", {{"dataset_id", id}, {"label", " Trips "}});
    EXPECT_EQ(renamed.json()["label"], "Trips");
    EXPECT_EQ(call("list_datasets").json().size(), 2u);
    // The missing key is refused while the arguments are read, so the answer is a plain JSON
    // string and not an error object with a type.
    auto refused = call("rename_dataset", {{"dataset_id", id}});
    EXPECT_EQ(refused.text,
              json("invalid args `label` for command `rename_dataset`: command rename_dataset missing required key label")
                  .dump());
}

TEST_F(DatasetCommands, SelectingAnotherDatasetSwitchesAndAnnouncesIt) {
    test::LogCapture logs;
    const std::string id = created();
    auto r = call("select_dataset", {{"dataset_id", id}});
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, "null");
    EXPECT_EQ(open_id(), id);
    // Taking the events also empties the log, so the later check sees only what the second
    // selection emits.
    const auto ev = take_events();
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].first, "dataset:switched");
    EXPECT_EQ(ev[0].second, R"({"dataset_id":")" + id + R"(","kind":"local"})");
    EXPECT_EQ(logs.messages("INFO").back(), "AI not configured, skipping client initialization");

    // Selecting it again: nothing reopened, emitted or logged as a switch, but the AI state is
    // rebuilt.
    const auto before = logs.lines().size();
    ASSERT_TRUE(call("select_dataset", {{"dataset_id", id}}).ok);
    EXPECT_TRUE(take_events().empty());
    const auto after = logs.lines();
    // Exactly one new line, the one about the AI state: a switch that logged anything would make
    // the count larger.
    ASSERT_EQ(after.size(), before + 1);
    EXPECT_EQ(after.back(), "INFO tavio_lib::ai: AI not configured, skipping client initialization");
    EXPECT_EQ(session_reads(), 0u);  // a local dataset never reads the session
}

TEST_F(DatasetCommands, UnknownIdsAndFailedOpensChangeNothing) {
    const std::string id = created();
    std::string upper = id;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    // Ids are compared exactly: a known id in another letter case is as unknown as one that never
    // existed.
    for (const std::string& bad : {upper, std::string("nope"), std::string("DEFAULT")}) {
        auto r = call("select_dataset", {{"dataset_id", bad}});
        EXPECT_EQ(r.text, json({{"field", "dataset_id"}, {"message", "Unknown dataset: " + bad}, {"type", "validation"}})
                              .dump());
    }

    // A database that cannot be opened leaves the previous dataset open.
    const fs::path db = tmp.path() / "datasets" / id / "tavio.db";
    fs::remove(db);
    // 4096 bytes of 'z' do not start with SQLite's file header, so the file exists but cannot be
    // used as a database.
    std::ofstream(db) << std::string(4096, 'z');
    auto r = call("select_dataset", {{"dataset_id", id}});
    ASSERT_FALSE(r.ok);
    EXPECT_EQ(r.json()["type"], "database");
    EXPECT_EQ(open_id(), "default");
    EXPECT_TRUE(take_events().empty());
    // The id alone could be right over a closed connection; a query proves that the previous one
    // still works.
    EXPECT_EQ(db::with_db(*app, [](db::Connection& c) { return c.query_value<std::int64_t>("SELECT 1"); }).value(), 1);

    // A file where the dataset's folder should be is the folder error, not a database one.
    fs::remove_all(tmp.path() / "datasets" / id);
    std::ofstream(tmp.path() / "datasets" / id) << "x";
    r = call("select_dataset", {{"dataset_id", id}});
    EXPECT_EQ(r.text, R"({"message":"Failed to create app data directory: Not a directory","type":"file"})");
    EXPECT_EQ(open_id(), "default");
    // The failed selection must not clear the path by deleting what stands in its way.
    EXPECT_TRUE(fs::is_regular_file(tmp.path() / "datasets" / id));
}

TEST_F(DatasetCommands, ARemovedFolderIsRecreatedWithAFreshDatabase) {
    const std::string id = created();
    // The registry still lists the dataset; only its files are gone.
    fs::remove_all(tmp.path() / "datasets" / id);
    ASSERT_TRUE(call("select_dataset", {{"dataset_id", id}}).ok);
    // The latest schema version shows that the new file was migrated in full and not just created
    // empty.
    auto version = db::with_db(*app, [](db::Connection& c) {
        return c.query_value<std::int64_t>("SELECT MAX(version) FROM schema_version");
    });
    EXPECT_EQ(version.value(), db::kLatestSchemaVersion);
}

TEST_F(DatasetCommands, ACloudDatasetOpensOnlyForItsSignedInAccount) {
    add_cloud("cloud-1", "sub-1");
    add_cloud("cloud-nosub", std::nullopt);
    // The order of the cases matters: nothing signs out between them, so the signed-out case has
    // to run first. In the last one a session exists, but the record has no subject it could
    // match.
    struct Case {
        const char* name;
        std::optional<std::string> signed_in;
        const char* id;
    } refused[] = {
        {"signed out", std::nullopt, "cloud-1"},
        {"another account", "sub-2", "cloud-1"},
        {"no subject recorded", "sub-1", "cloud-nosub"},
    };
    for (const auto& c : refused) {
        if (c.signed_in) sign_in(*c.signed_in);
        auto r = call("select_dataset", {{"dataset_id", c.id}});
        EXPECT_EQ(r.text, kOtherAccount) << c.name;
        EXPECT_EQ(open_id(), "default") << c.name;
    }
    // An unreadable session counts as signed out.
    app->session_cache().forget();
    // Text that does not parse as a session replaces the valid one left by the last case.
    store->put("tavio-auth", "cognito-session", "garbage");
    EXPECT_EQ(call("select_dataset", {{"dataset_id", "cloud-1"}}).text, kOtherAccount);

    sign_in("sub-1");
    auto ok = call("select_dataset", {{"dataset_id", "cloud-1"}});
    ASSERT_TRUE(ok.ok) << ok.text;
    EXPECT_EQ(take_events().back().second, R"({"dataset_id":"cloud-1","kind":"cloud-linked"})");
    EXPECT_EQ(call("get_active_profile").text,
              R"({"dataset_id":"cloud-1","kind":"cloud-linked","label":"me@example.com","is_signed_in":true})");
    // The dataset stays open when the account changes. The flag compares the session's subject
    // with the dataset's, so having some session is not enough.
    sign_in("sub-2");
    EXPECT_EQ(call("get_active_profile").json()["is_signed_in"], false);
}

TEST_F(DatasetCommands, TheActiveProfileOfALocalDatasetIsNeverSignedIn) {
    sign_in("sub-1");
    EXPECT_EQ(call("get_active_profile").text,
              R"({"dataset_id":"default","kind":"local","label":"Default","is_signed_in":false})");
    // A valid session is in the store, yet answering for a local dataset does not look at it.
    EXPECT_EQ(session_reads(), 0u);
    // The default dataset may be renamed, and the active profile shows the new label without being
    // selected again.
    ASSERT_TRUE(call("rename_dataset", {{"dataset_id", "default"}, {"label", "Home"}}).ok);
    EXPECT_EQ(call("get_active_profile").json()["label"], "Home");
    EXPECT_EQ(call("get_active_dataset_id").text, R"("default")");
}

TEST_F(DatasetCommands, WithNoDatasetOpen) {
    // Clears both the id and the connection, the two halves of an open dataset, to reach a state
    // the selection commands above do not produce.
    ASSERT_TRUE(db::with_active(*app, [](db::ActiveDataset& a) -> Result<void> {
        a.id.reset();
        a.conn.reset();
        return {};
    }));
    // Having no dataset open is a normal answer for the id, but an error for the profile, which
    // needs a dataset to describe.
    EXPECT_EQ(call("get_active_dataset_id").text, "null");
    EXPECT_EQ(call("get_active_profile").json()["type"], "not_configured");
    // A deletion then checks only its other refusals.
    EXPECT_EQ(call("delete_dataset", {{"dataset_id", "default"}}).json()["message"],
              "The Default profile cannot be deleted");
}

TEST_F(DatasetCommands, DeleteRefusesTheOpenDatasetAndRemovesAnother) {
    test::LogCapture logs;
    const std::string id = created();
    ASSERT_TRUE(call("select_dataset", {{"dataset_id", id}}).ok);
    EXPECT_EQ(call("delete_dataset", {{"dataset_id", id}}).json()["message"],
              "The profile you are using cannot be deleted");
    // The dataset can only be deleted once another one is open.
    ASSERT_TRUE(call("select_dataset", {{"dataset_id", "default"}}).ok);
    // Discards the events of the two switches, so the check after the deletion sees only its own.
    take_events();
    auto r = call("delete_dataset", {{"dataset_id", id}});
    ASSERT_TRUE(r.ok) << r.text;
    EXPECT_EQ(r.text, "null");
    EXPECT_TRUE(take_events().empty());
    EXPECT_EQ(logs.messages("INFO").back(), "Deleted profile " + id);
    EXPECT_FALSE(fs::exists(tmp.path() / "datasets" / id));
}

TEST_F(DatasetCommands, ADeletionWaitsForASelectionInProgress) {
    const std::string id = created();
    // Held by this thread in place of a real selection. A unique_lock is used because it has to be
    // released before the end of the test.
    std::unique_lock selecting(services::selection::selection_lock());
    auto deletion = std::async(std::launch::async, [&] { return call("delete_dataset", {{"dataset_id", id}}); });
    // A timeout means the deletion is still waiting; had it ignored the lock, it would most likely
    // have answered within 200 ms.
    EXPECT_EQ(deletion.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    EXPECT_TRUE(fs::exists(tmp.path() / "datasets" / id));
    // Must come before `get()`, which would otherwise wait for a deletion that waits for this
    // lock.
    selecting.unlock();
    EXPECT_TRUE(deletion.get().ok);
}

// A selection in progress holds its lock while it opens and migrates a database: the commands that
// wait for that lock wait on the worker pool, so the main thread keeps answering meanwhile.
TEST_F(DatasetCommands, CommandsWaitingForASelectionLeaveTheMainThreadFree) {
    using namespace std::chrono_literals;
    const std::string id = created();
    // `held` tells the test that the lock is taken, and `release` tells the thread to let it go.
    std::promise<void> held, release;
    std::thread selecting([&] {
        std::lock_guard lock(services::selection::selection_lock());
        held.set_value();
        release.get_future().wait();
    });
    // Without this wait the commands could be dispatched before the lock is taken, and the test
    // would prove nothing.
    held.get_future().wait();

    using Answered = std::future<std::pair<bool, std::string>>;
    // Hands a command to the registry and returns at once with a future for its answer, unlike
    // `call`, which gives back the answer itself.
    const auto dispatch = [&](const std::string& name, json args) -> Answered {
        // Shared, because the reply may be used on a worker after this function has returned.
        auto promise = std::make_shared<std::promise<std::pair<bool, std::string>>>();
        auto answered = promise->get_future();
        shell::Invocation inv{name, std::make_shared<const json>(std::move(args)),
                              std::make_shared<shell::Reply>([promise](bool ok, std::string text) {
                                  promise->set_value({ok, std::move(text)});
                              })};
        EXPECT_TRUE(commands::registry().dispatch(*app, std::move(inv))) << name;
        return answered;
    };
    // This thread plays the main thread: it hands over the waiting commands, then asks another.
    Answered deletion, clearing;
    // Run on its own thread so that a dispatch that blocks shows up as a timeout below instead of
    // hanging the test.
    auto main_thread = std::async(std::launch::async, [&] {
        deletion = dispatch("delete_dataset", {{"dataset_id", id}});
        clearing = dispatch("clear_ai_credentials", json::object());
        return call("get_active_dataset_id");
    });
    // The result is kept and checked without leaving the test: returning here would destroy a
    // joinable thread, which ends the process, and would leave the lock held.
    const bool answered = main_thread.wait_for(5s) == std::future_status::ready;
    EXPECT_TRUE(answered) << "the main thread waited for the selection lock";
    EXPECT_TRUE(fs::exists(tmp.path() / "datasets" / id));
    release.set_value();
    selecting.join();

    // `deletion` and `clearing` are assigned on the other thread, so they may be read only after
    // this `get()` has returned.
    EXPECT_EQ(main_thread.get().text, R"("default")");
    // Once the selection is done, the deletion answers as before.
    ASSERT_EQ(deletion.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(deletion.get(), std::make_pair(true, std::string("null")));
    EXPECT_FALSE(fs::exists(tmp.path() / "datasets" / id));
    ASSERT_EQ(clearing.wait_for(30s), std::future_status::ready);
    EXPECT_EQ(clearing.get(), std::make_pair(true, std::string("null")));
}

// The gate starts closed even though SetUp has already opened a dataset: only marking the picker
// as passed opens it.
TEST_F(DatasetCommands, ThePickerGate) {
    EXPECT_EQ(call("check_picker_gate").text, R"({"needs_picker":true})");
    EXPECT_EQ(call("mark_picker_passed").text, "null");
    EXPECT_EQ(call("check_picker_gate").text, R"({"needs_picker":false})");
}
