// The stored cloud session: strict reading, the one-read cache and the removal of an unreadable
// stored text.
#include "secrets/session_store.hpp"

#include <gtest/gtest.h>

#include "secrets/credentials.hpp"

using namespace tavio;
using namespace tavio::credentials;

namespace {

// Covers the stored cloud session from its JSON text through the cache to the error a user sees.
// The fixture pairs a fresh in-memory store with an empty cache; a load asks the cache first and
// goes to the store only when nothing is remembered. Remembered answers include "no session",
// while failures are not kept. Because of that, a test that changes the stored text must call
// forget() on a loaded cache before the change can be seen.
class Session : public ::testing::Test {
protected:
    void SetUp() override { store = std::make_shared<MemoryStore>(); }
    std::size_t session_reads() const {
        std::size_t n = 0;
        // The comparison yields 0 or 1, so adding it counts the reads of the session entry and
        // leaves out reads of other entries.
        for (const auto& [service, account] : store->reads()) n += service == "tavio-auth" && account == "cognito-session";
        return n;
    }
    std::shared_ptr<MemoryStore> store;
    SessionCache cache;
};

}  // namespace

TEST(SessionFormat, MembersInAnyOrderExtraOnesSkipped) {
    const CognitoSession s{"a", "i", "r", 1700000000};
    // Writing uses a fixed member order, which makes the text comparable as a whole; reading
    // accepts the members in another order and skips unknown ones such as "x".
    EXPECT_EQ(session_json(s), R"({"access_token":"a","id_token":"i","refresh_token":"r","expires_at":1700000000})");
    EXPECT_EQ(parse_session(session_json(s)), s);
    EXPECT_EQ(parse_session(R"({"expires_at":1700000000,"x":[1],"refresh_token":"r","id_token":"i","access_token":"a"})"), s);
    // The refused texts include a session without its expiry and an expiry written as 1.0 or "1":
    // it has to be a JSON integer, with no conversion from a fraction or a string.
    for (const char* bad : {"", "not json", "[]", R"({"access_token":"a","id_token":"i","refresh_token":"r"})",
                            R"({"access_token":"a","id_token":"i","refresh_token":"r","expires_at":1.0})",
                            R"({"access_token":"a","id_token":"i","refresh_token":"r","expires_at":"1"})",
                            R"({"access_token":1,"id_token":"i","refresh_token":"r","expires_at":1})"})
        EXPECT_FALSE(parse_session(bad)) << bad;
}

TEST_F(Session, NoEntryIsReadOnceAndRemembered) {
    EXPECT_EQ(load_cognito_session(cache, *store).value(), std::nullopt);
    EXPECT_EQ(load_cognito_session(cache, *store).value(), std::nullopt);
    // Two loads cost one read, so the absence of a session is cached just like a session.
    EXPECT_EQ(session_reads(), 1u);

    // A stored session found by a fresh run is served from the cache afterwards.
    cache.forget();
    const CognitoSession s{"a", "i", "r", 5};
    store->put("tavio-auth", "cognito-session", session_json(s));
    EXPECT_EQ(load_cognito_session(cache, *store).value(), s);
    // The new text would not even parse, so getting the old session again proves the store was not
    // consulted.
    store->put("tavio-auth", "cognito-session", "changed behind our back");
    EXPECT_EQ(load_cognito_session(cache, *store).value(), s);
}

TEST_F(Session, AnUnreadableSessionIsDeleted) {
    // This is valid JSON but lacks three of the four members, which is enough to make it
    // unreadable.
    store->put("tavio-auth", "cognito-session", R"({"access_token":"a"})");
    auto r = load_cognito_session(cache, *store);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().to_object_text(),
              R"({"message":"Stored session could not be read. Please sign in again.","recoverable":true,"type":"auth"})");
    EXPECT_FALSE(store->peek("tavio-auth", "cognito-session"));
    // With the unreadable entry gone, the next load reports no session. The user sees the error
    // once and not at each start.
    EXPECT_EQ(load_cognito_session(cache, *store).value(), std::nullopt);
}

TEST_F(Session, StoreFailuresAreAuthErrorsAndLeaveTheCacheUnloaded) {
    store->set_fault([](MemoryStore::Op op, std::string_view, std::string_view) -> std::optional<StoreError> {
        // Failing to open the entry means there is no usable storage, so the error is not
        // recoverable. The Get fault further down, a store that answers but is locked, gives a
        // recoverable one.
        if (op == MemoryStore::Op::Open) return StoreError{StoreError::Kind::Unavailable, "no bus"};
        return std::nullopt;
    });
    auto r = load_cognito_session(cache, *store);
    EXPECT_EQ(r.error().message, "Secure storage is unavailable: no bus");
    EXPECT_FALSE(r.error().recoverable);

    store->set_fault([](MemoryStore::Op op, std::string_view, std::string_view) -> std::optional<StoreError> {
        if (op == MemoryStore::Op::Get) return StoreError{StoreError::Kind::Failed, "locked"};
        return std::nullopt;
    });
    r = load_cognito_session(cache, *store);
    EXPECT_EQ(r.error().message, "Failed to read session from secure storage: locked");
    EXPECT_TRUE(r.error().recoverable);

    store->set_fault(nullptr);
    store->put("tavio-auth", "cognito-session", session_json({"a", "i", "r", 9}));
    // No forget() comes before this load. It finds the new session because the two failures left
    // the cache unloaded.
    EXPECT_EQ(load_cognito_session(cache, *store).value()->expires_at, 9);
}
