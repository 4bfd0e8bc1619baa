// The credential store interface, the AI credential entries and their move from the earlier
// installation's services (in-memory store), and the Secret Service backend when no service
// answers or one hangs.
#include "secrets/credentials.hpp"

#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>

#include "support/temp_dir.hpp"

using namespace tavio;
using namespace tavio::credentials;
using Op = MemoryStore::Op;

namespace {

// Checks the credential functions against an in-memory store, then the Secret Service backend
// against a bus that is absent or silent. The fixture gives each of its tests a fresh store; a
// test puts entries in directly, scripts a fault for chosen operations, calls the function under
// test and looks at the entries left behind. Entries are keyed by a service name, derived from a
// prefix and a dataset id, and an account name. The backend tests steer the connection through
// environment variables instead, and measure elapsed time to show that calls do not hang.
class Credentials : public ::testing::Test {
protected:
    void SetUp() override { store = std::make_shared<MemoryStore>(); }

    // Fails `op` on one (service, account) with `text`.
    void fail_on(Op op, std::string service, std::string account, std::string text,
                 StoreError::Kind kind = StoreError::Kind::Failed) {
        // The lambda captures by value because the store keeps calling it after fail_on has
        // returned and its string parameters are gone. Returning nullopt lets an operation go
        // through normally, so the entries around the chosen one still work.
        store->set_fault([=](Op o, std::string_view s, std::string_view a) -> std::optional<StoreError> {
            if (o == op && s == service && a == account) return StoreError{kind, text};
            return std::nullopt;
        });
    }

    std::shared_ptr<MemoryStore> store;
};

}  // namespace

TEST(CredentialServices, ServiceNames) {
    // The id "default" maps to the bare prefix, while another id is appended after a hyphen. The
    // comparison is case-sensitive: "Default" is an ordinary id and gives "tavio-Default".
    EXPECT_EQ(service_for("tavio", "default"), "tavio");
    EXPECT_EQ(service_for("tavio", "Default"), "tavio-Default");
    EXPECT_EQ(service_for("tavio", "a1b2"), "tavio-a1b2");
    EXPECT_EQ(service_for("qelmo-finance", "x9"), "qelmo-finance-x9");
    EXPECT_EQ(service_for("qelmo-finance", "default"), "qelmo-finance");
}

TEST(CredentialStoreSelection, NoStoreSelectedAnswersAClearError) {
    const StorePtr store;  // none selected yet
    // A null store pointer is a valid argument: the entry functions turn it into an Unavailable
    // error. A load drops that error and answers nothing, whereas a copy keeps its text behind a
    // prefix saying which half of the copy failed.
    auto e = open_entry(store, "tavio", "openai_api_key");
    ASSERT_FALSE(e);
    EXPECT_EQ(e.error().kind, StoreError::Kind::Unavailable);
    EXPECT_EQ(e.error().text, "No credential store is selected");
    EXPECT_FALSE(load_openai_key(store, "default"));
    EXPECT_EQ(copy_ai_credentials(store, "a", "b").error().message,
              "Failed to read the AI credentials to copy: No credential store is selected");
}

TEST_F(Credentials, LoadsAnswerNothingOnAnyFailureAndAwsNeedsAllThree) {
    store->put("tavio-p", "aws_access_key_id", "AKIA");
    store->put("tavio-p", "aws_secret_access_key", "secret");
    // Two of the three AWS values are stored at this point, and a partial set counts as no
    // credentials. Adding the region completes it.
    EXPECT_FALSE(load_aws_credentials(store, "p"));
    store->put("tavio-p", "aws_region", "ca-central-1");
    auto aws = load_aws_credentials(store, "p");
    ASSERT_TRUE(aws);
    EXPECT_EQ(aws->region, "ca-central-1");

    // The key is stored exactly as given; the surrounding spaces survive, so trimming is not part
    // of storing.
    ASSERT_TRUE(store_openai_key(store, "default", " sk-with-spaces "));
    EXPECT_EQ(store->peek("tavio", "openai_api_key"), " sk-with-spaces ");
    // The entry exists, yet a failed read gives the same empty answer as an absent one. A caller
    // of the load functions cannot tell a locked store from a key that was never set.
    fail_on(Op::Get, "tavio", "openai_api_key", "locked");
    EXPECT_FALSE(load_openai_key(store, "default"));
}

TEST_F(Credentials, StoringAwsStopsAtTheFirstFailedWrite) {
    // The writes run in the order access key id, secret, region. Failing the second one shows both
    // sides: the id written before it stays, with no rollback, and the region after it is never
    // attempted.
    fail_on(Op::Set, "tavio-p", "aws_secret_access_key", "refused");
    auto r = store_aws_credentials(store, "p", {"AKIA", "secret", "us-east-1"});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().text, "refused");
    EXPECT_EQ(store->peek("tavio-p", "aws_access_key_id"), "AKIA");
    EXPECT_FALSE(store->peek("tavio-p", "aws_region"));
}

TEST_F(Credentials, ClearDeletesTheFourEntriesAndIgnoresFailures) {
    clear_credentials(store, "p");  // nothing there: no error
    store->put("tavio-p", "openai_api_key", "sk");
    store->put("tavio-p", "aws_region", "r");
    store->put("tavio-q", "openai_api_key", "other");
    // One refused removal must not keep the other entries from being deleted. The region survives
    // because its own removal failed, and the key of dataset "q" survives because it belongs to
    // another service name.
    fail_on(Op::Remove, "tavio-p", "aws_region", "busy");
    clear_credentials(store, "p");
    EXPECT_FALSE(store->peek("tavio-p", "openai_api_key"));
    EXPECT_EQ(store->peek("tavio-p", "aws_region"), "r");
    EXPECT_EQ(store->peek("tavio-q", "openai_api_key"), "other");
}

TEST_F(Credentials, CopyTakesWhatIsPresentAndStopsAtTheFirstFailure) {
    store->put("tavio-t", "aws_region", "kept");
    // The source has no entries, so the count is 0 and the target keeps its region. An account
    // absent from the source is skipped, not erased from the target.
    EXPECT_EQ(copy_ai_credentials(store, "s", "t").value(), 0);
    EXPECT_EQ(store->peek("tavio-t", "aws_region"), "kept");

    store->put("tavio", "openai_api_key", "sk");
    // The source id "default" resolves to the bare "tavio" service. One account is present there,
    // so the count is 1, and the target's own region again stays.
    EXPECT_EQ(copy_ai_credentials(store, "default", "t").value(), 1);
    EXPECT_EQ(store->peek("tavio-t", "openai_api_key"), "sk");
    EXPECT_EQ(store->peek("tavio-t", "aws_region"), "kept");

    store->put("tavio-s", "aws_access_key_id", "AKIA");
    store->put("tavio-s", "aws_secret_access_key", "secret");
    // The access key id is read and written before the secret is read, so a failed read halfway
    // leaves a partial copy in "tavio-u".
    fail_on(Op::Get, "tavio-s", "aws_secret_access_key", "locked");
    EXPECT_EQ(copy_ai_credentials(store, "s", "u").error().message, "Failed to read the AI credentials to copy: locked");
    EXPECT_EQ(store->peek("tavio-u", "aws_access_key_id"), "AKIA");  // copied before the failure
    // This fault sits on opening the target entry, not on reading the source. The message
    // therefore carries the "Failed to copy" prefix instead of "Failed to read".
    fail_on(Op::Open, "tavio-v", "aws_access_key_id", "no store", StoreError::Kind::Unavailable);
    EXPECT_EQ(copy_ai_credentials(store, "s", "v").error().message, "Failed to copy AI credentials: no store");
}

TEST_F(Credentials, LegacyEntriesMoveOnlyOnceTheyReadBack) {
    // Only under the legacy service: moved.
    store->put("qelmo-finance", "openai_api_key", "sk-old");
    // Under both: the current value wins and the legacy copy goes.
    store->put("qelmo-finance-p", "aws_region", "legacy-region");
    // The two services hold different values on purpose: afterwards the surviving text shows which
    // side won.
    store->put("tavio-p", "aws_region", "current-region");
    // Legacy entries of a dataset that is not registered are never read.
    store->put("qelmo-finance-gone", "openai_api_key", "x");

    // Only the listed dataset ids are looked at. The default key exists just under the legacy
    // service and counts as moved; the region of "p" exists under both and counts as already
    // present.
    auto m = migrate_legacy_ai_credentials(store, {"default", "p"});
    EXPECT_EQ(m.moved, 1);
    EXPECT_EQ(m.already_present, 1);
    EXPECT_TRUE(m.failures.empty());
    EXPECT_EQ(store->peek("tavio", "openai_api_key"), "sk-old");
    EXPECT_FALSE(store->peek("qelmo-finance", "openai_api_key"));
    EXPECT_EQ(store->peek("tavio-p", "aws_region"), "current-region");
    EXPECT_FALSE(store->peek("qelmo-finance-p", "aws_region"));
    // The store records the service and account of its reads, which proves that the unlisted
    // dataset was not even looked up, something the final entries alone could not show.
    for (const auto& [service, account] : store->reads()) EXPECT_NE(service, "qelmo-finance-gone");

    // A second start has nothing to do.
    auto again = migrate_legacy_ai_credentials(store, {"default", "p"});
    EXPECT_EQ(again.moved + again.already_present, 0);
    EXPECT_TRUE(again.failures.empty());
}

TEST_F(Credentials, ALegacyEntryStaysWhenItsCopyDoesNotReadBackIdentically) {
    store->put("qelmo-finance", "aws_region", "ca-central-1");
    store->put("qelmo-finance", "aws_access_key_id", "AKIA");
    // The current service answers something else than what was written.
    store->set_read_filter([](std::string_view service, std::string_view account, std::string v) {
        // Just one entry is altered, and by a single trailing space, so the comparison has to be
        // exact. The access key id reads back unchanged and moves as usual.
        return service == "tavio" && account == "aws_region" ? v + " " : v;
    });
    auto m = migrate_legacy_ai_credentials(store, {"default"});
    EXPECT_EQ(m.moved, 1);
    EXPECT_EQ(m.already_present, 0);
    EXPECT_EQ(m.failures, std::vector<std::string>{"aws_region: the copied credential did not read back identically"});
    EXPECT_EQ(store->peek("qelmo-finance", "aws_region"), "ca-central-1");
    // The bad copy is taken away again. Were it left, the next run would find a value under the
    // current service, count it as already present and delete the good legacy entry.
    EXPECT_FALSE(store->peek("tavio", "aws_region"));
    EXPECT_EQ(store->peek("tavio", "aws_access_key_id"), "AKIA");
}

TEST_F(Credentials, EachFailedStepIsRecordedAndTheOthersGoOn) {
    store->put("qelmo-finance", "openai_api_key", "sk");
    store->put("qelmo-finance", "aws_region", "r");
    // One function scripts three different faults, each on its own account, so a single run shows
    // that a failure on one entry does not end the loop over the others.
    store->set_fault([](Op op, std::string_view service, std::string_view account) -> std::optional<StoreError> {
        // The copy succeeds and only the deletion of the legacy entry fails. The key then exists
        // under both services and is reported as a failure, not as moved.
        if (op == Op::Remove && service == "qelmo-finance" && account == "openai_api_key")
            return StoreError{StoreError::Kind::Failed, "delete refused"};
        if (op == Op::Open && service == "qelmo-finance" && account == "aws_access_key_id")
            return StoreError{StoreError::Kind::Failed, "open refused"};
        // No store answering for an entry: nothing known to be there, so no failure either.
        if (op == Op::Open && service == "qelmo-finance" && account == "aws_secret_access_key")
            return StoreError{StoreError::Kind::Unavailable, "no store"};
        return std::nullopt;
    });
    auto m = migrate_legacy_ai_credentials(store, {"default"});
    EXPECT_EQ(m.moved, 1);  // aws_region
    // An Unavailable error is counted apart from the failures, so the secret access key does not
    // appear in the list below.
    EXPECT_EQ(m.unreachable, 1);
    EXPECT_EQ(m.failures,
              (std::vector<std::string>{"aws_access_key_id: open refused", "openai_api_key: delete refused"}));
    // The copy stays under the current service; the next start counts it as already present.
    EXPECT_EQ(store->peek("tavio", "openai_api_key"), "sk");
    // With the fault lifted the leftover legacy key can be deleted, which finishes the move that
    // the first run had to leave half done.
    store->set_fault(nullptr);
    auto next = migrate_legacy_ai_credentials(store, {"default"});
    EXPECT_EQ(next.already_present, 1);
    EXPECT_FALSE(store->peek("qelmo-finance", "openai_api_key"));
}

// ---------------------------------------------------------------- the Secret Service backend

TEST(SecretServiceStore, WithoutASessionBusEveryCallFailsAtOnceWithAClearError) {
    // An empty runtime directory holds no bus socket to fall back on, and with the bus address and
    // DISPLAY unset there is nothing to connect to or to launch a bus from.
    test::TempDir runtime;
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("DISPLAY");
    ::setenv("XDG_RUNTIME_DIR", runtime.path().c_str(), 1);
    // Creating the backend succeeds even without a bus; the failure shows up in the calls made on
    // it.
    auto store = make_secret_service_store().value();
    const auto start = std::chrono::steady_clock::now();
    auto r = store->get("tavio", "openai_api_key");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, StoreError::Kind::Unavailable);
    // A search with rfind from position 0 matches at the start or not at all, so this checks the
    // prefix and leaves the reason after it open.
    EXPECT_EQ(r.error().text.rfind("The Secret Service is not available: ", 0), 0u) << r.error().text;
    EXPECT_FALSE(store->open("tavio", "openai_api_key"));
    EXPECT_FALSE(store->set("tavio", "openai_api_key", "sk"));
    EXPECT_EQ(store->remove("tavio", "openai_api_key").error().kind, StoreError::Kind::Unavailable);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));

    // Selected as the process store, the credential functions answer errors or nothing.
    EXPECT_FALSE(load_openai_key(store, "default"));
    EXPECT_EQ(copy_ai_credentials(store, "a", "b").error().message.rfind("Failed to read the AI credentials to copy: The "
                                                                  "Secret Service is not available",
                                                                  0),
              0u);
    // Without a store nothing can be looked for: nothing moved, nothing failed, nothing to log.
    auto m = migrate_legacy_ai_credentials(store, {"default"});
    // One dataset with four accounts gives 4 entries that could not be looked for.
    EXPECT_EQ(m.unreachable, 4);
    EXPECT_EQ(m.moved + m.already_present, 0);
    EXPECT_TRUE(m.failures.empty());
}

TEST(SecretServiceStore, AServiceThatNeverAnswersCostsOneTimeout) {
    // A "session bus" that accepts connections and never says a word.
    test::TempDir dir;
    const std::string path = (dir.path() / "bus").string();
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    std::snprintf(addr.sun_path, sizeof addr.sun_path, "%s", path.c_str());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr), 0);
    // The socket listens but nothing calls accept. The kernel still completes connections within
    // the backlog, so a client connects, sends its greeting and waits for a reply that does not
    // come.
    ASSERT_EQ(::listen(fd, 8), 0);
    ::setenv("DBUS_SESSION_BUS_ADDRESS", ("unix:path=" + path).c_str(), 1);

    // The first duration is the wait named in the error text. The second, 60 seconds, is much
    // longer than this test runs, so the service stays marked as unavailable throughout the loop
    // below.
    auto store = make_secret_service_store({std::chrono::milliseconds(300), std::chrono::seconds(60)}).value();
    auto start = std::chrono::steady_clock::now();
    auto r = store->get("tavio", "openai_api_key");
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().kind, StoreError::Kind::Unavailable);
    EXPECT_EQ(r.error().text, "The Secret Service did not answer within 300 ms");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));

    // Later calls do not wait again while the service is considered unavailable.
    start = std::chrono::steady_clock::now();
    // Waiting 300 ms in each of the 20 calls would take 6 seconds and break the 3 second limit.
    // Passing therefore means the calls reuse the earlier failure, down to its text.
    for (int i = 0; i < 20; ++i) EXPECT_EQ(store->open("tavio", "aws_region").error().text, r.error().text);
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(3));
    ::close(fd);
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
}
