// The Secret Service backend against a real gnome-keyring in a private D-Bus session (see
// run_in_keyring.sh): entries by service and account, the AI credential functions and the session
// read over it, and a real start of the application moving an earlier installation's entry.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>

#include "base/clock.hpp"
#include "services/session.hpp"
#include "secrets/credentials.hpp"
#include "secrets/session_store.hpp"
#include "support/binary.hpp"
#include "support/log_lines.hpp"
#include "support/process.hpp"
#include "support/temp_dir.hpp"

namespace fs = std::filesystem;
using namespace tavio;
using namespace tavio::credentials;
using tavio::test::log_lines;

namespace {

// Shared fixture that gives each test a Secret Service store on the session bus. Entries live in
// the keyring, not in the fixture object, so they would carry over to the next test if TearDown
// did not delete them.
class Keyring : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_NE(std::getenv("DBUS_SESSION_BUS_ADDRESS"), nullptr) << "run through run_in_keyring.sh";
        store = make_secret_service_store().value();
    }
    void TearDown() override {
        // Tries all 36 service and account pairs, so removals that find nothing are expected and
        // their results are dropped. A test that writes under a new service or account name has to
        // add it here.
        for (const char* service : {"tavio", "tavio-p", "tavio-q", "qelmo-finance", "qelmo-finance-p", "tavio-auth"})
            for (const char* account : {"aws_access_key_id", "aws_secret_access_key", "aws_region", "openai_api_key",
                                        "cognito-session", "k"})
                (void)store->remove(service, account);
    }
    std::shared_ptr<CredentialStore> store;
};

}  // namespace

TEST_F(Keyring, EntriesAreAddressedByServiceAndAccount) {
    ASSERT_TRUE(store->open("tavio", "k"));
    // An absent entry comes back as an error whose missing() is true, not as an empty value.
    EXPECT_TRUE(store->get("tavio", "k").error().missing());
    ASSERT_TRUE(store->set("tavio", "k", "first"));
    ASSERT_TRUE(store->set("tavio", "k", "sëcond value"));  // replaces
    ASSERT_TRUE(store->set("tavio-p", "k", "other service"));
    EXPECT_EQ(store->get("tavio", "k").value(), "sëcond value");
    EXPECT_EQ(store->get("tavio-p", "k").value(), "other service");
    // Account names are case-sensitive: "K" does not find the entry stored under "k".
    EXPECT_TRUE(store->get("tavio", "K").error().missing());

    ASSERT_TRUE(store->remove("tavio", "k"));
    EXPECT_TRUE(store->get("tavio", "k").error().missing());
    // Removing an entry twice reports missing, and the entry with the same account under the other
    // service stays untouched.
    EXPECT_TRUE(store->remove("tavio", "k").error().missing());
    EXPECT_EQ(store->get("tavio-p", "k").value(), "other service");
}

TEST_F(Keyring, AiCredentialsAndTheirMoveOverTheRealStore) {
    ASSERT_TRUE(store_aws_credentials(store, "p", {"AKIAEXAMPLE", "wJalr/secret", "ca-central-1"}));
    auto aws = load_aws_credentials(store, "p");
    ASSERT_TRUE(aws);
    EXPECT_EQ(aws->secret_access_key, "wJalr/secret");
    // Three entries are copied: key id, secret and region. No OpenAI key has been stored for "p"
    // at this point.
    EXPECT_EQ(copy_ai_credentials(store, "p", "q").value(), 3);
    clear_credentials(store, "p");
    // Clearing "p" leaves the copy under "q" loadable, so the two profiles share no entries.
    EXPECT_FALSE(load_aws_credentials(store, "p"));
    EXPECT_TRUE(load_aws_credentials(store, "q"));

    // Sets up both outcomes for profile "p": the OpenAI key exists only under the old service,
    // while the region exists under both with different values.
    ASSERT_TRUE(store->set("qelmo-finance-p", "openai_api_key", "sk-legacy"));
    ASSERT_TRUE(store->set("qelmo-finance-p", "aws_region", "legacy-region"));
    ASSERT_TRUE(store->set("tavio-p", "aws_region", "current-region"));
    auto m = migrate_legacy_ai_credentials(store, {"default", "p"});
    // The key counts as moved and the region as already present; "default" has no old entries and
    // adds to neither count.
    EXPECT_EQ(m.moved, 1);
    EXPECT_EQ(m.already_present, 1);
    EXPECT_TRUE(m.failures.empty());
    EXPECT_EQ(load_openai_key(store, "p"), "sk-legacy");
    EXPECT_TRUE(store->get("qelmo-finance-p", "openai_api_key").error().missing());
    // On a conflict the value already under the current service wins over the old one.
    EXPECT_EQ(store->get("tavio-p", "aws_region").value(), "current-region");
}

TEST_F(Keyring, TheStoredSessionNamesTheSignedInSubject) {
    SessionCache cache;
    const services::session::Env env{cache, store, *tavio::system_clock(), {"http://127.0.0.1:9", "client"}};
    EXPECT_EQ(services::session::current_subject(env).error().message, "You need to be signed in to view your profile.");
    // {"sub":"abc-123"} as the payload of an identity token.
    const CognitoSession session{"at", "h.eyJzdWIiOiJhYmMtMTIzIn0.s", "rt", 4'000'000'000};
    ASSERT_TRUE(store_cognito_session(cache, *store, session));
    // Dropping the cached session makes the next lookup depend on what was written to the keyring.
    cache.forget();
    EXPECT_EQ(services::session::current_subject(env).value(), "abc-123");
    ASSERT_TRUE(clear_cognito_session(cache, *store));
    ASSERT_TRUE(clear_cognito_session(cache, *store));  // nothing left to delete is no error
    cache.forget();
    // Having no session is a successful load with an empty result, so value() is valid here and
    // the check is on what it holds.
    EXPECT_FALSE(load_cognito_session(cache, *store).value());
}

TEST_F(Keyring, StartUpMovesTheEarlierInstallationsEntries) {
    ASSERT_TRUE(store->set("qelmo-finance", "openai_api_key", "sk-from-before"));
    test::TempDir tmp;
    // Points the application's data directory into the temporary directory, which is where the log
    // lines are read from below.
    const std::map<std::string, std::optional<std::string>> env{{"XDG_DATA_HOME", tmp.path().string()}};
    const fs::path root = tmp.path() / "org.pelvaro.tavio";
    // Both runs use the same keyring and data directory, so the second start sees what the first
    // one left.
    for (int run = 0; run < 2; ++run) {
        test::Process p(tavio::test::tavio_binary(), {"--browser"}, env);
        ASSERT_TRUE(p.wait_until_serving()) << p.err();
        // Each process is stopped before the next starts, and the log is read only after both have
        // ended.
        p.stop();
    }
    const auto lines = log_lines(root);
    // The first start moves the entry; the second has nothing to do and says nothing.
    EXPECT_EQ(std::count(lines.begin(), lines.end(),
                         "INFO tavio_lib: Migrated AI credentials: 1 moved, 0 already present under the Tavio service"),
              1);
    // rfind with position 0 matches only at the start of the line, so this counts warnings that
    // mention AI credentials.
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("AI credential") != std::string::npos &&
                                                              l.rfind("WARN", 0) == 0; }),
              0);
    // One line per start: the second run also gets its client, with the key by then only under the
    // new service.
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "INFO tavio_lib: AI client initialized"), 2);
    EXPECT_EQ(store->get("tavio", "openai_api_key").value(), "sk-from-before");
    EXPECT_TRUE(store->get("qelmo-finance", "openai_api_key").error().missing());
}
