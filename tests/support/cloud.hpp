// The cloud sign-in fixture: an App over a fresh data root with the "default" dataset open, an
// in-memory credential store, the fake identity service (TAVIO_TEST_IDENTITY_URL points at it),
// the sign-in states and a browser opener that records the addresses it was asked to open.
//
//     class SignIn : public test::CloudApp {};
//     TEST_F(SignIn, X) {
//         ASSERT_TRUE(call("start_login", {{"entry", "SignIn"}}).ok);
//         ASSERT_EQ(test::follow_sign_in(opened().back()), 200);
//         wait_for_event("auth:callback-received");
//     }
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <mutex>
#include <thread>

#include <nlohmann/json.hpp>

#include "ai/state.hpp"
#include "app.hpp"
#include "commands/mod.hpp"
#include "secrets/credentials.hpp"
#include "data_root/datasets.hpp"
#include "db/mod.hpp"
#include "fakes/fake_identity.hpp"
#include "services/auth.hpp"
#include "services/auth_listener.hpp"
#include "services/identity.hpp"
#include "services/selection.hpp"
#include "secrets/session_store.hpp"
#include "support/invoke.hpp"
#include "support/events.hpp"
#include "support/temp_dir.hpp"

namespace tavio::test {

class CloudApp : public ::testing::Test {
protected:
    void SetUp() override {
        ::setenv("TAVIO_TEST_IDENTITY_URL", identity.url().c_str(), 1);
        store = std::make_shared<credentials::MemoryStore>();
        app = std::make_unique<App>(App::Hooks{events.hook(), {}, {}}, 4);
        app->set_credentials(store);
        app->set_data_root(tmp.path());
        app->manage(std::make_shared<db::DbState>());
        app->manage(std::make_shared<ai::SharedAiState>());
        app->manage(std::make_shared<services::auth::PendingLogin>());
        listener = std::make_shared<services::auth::LoopbackListener>();
        app->manage(listener);
        app->manage(std::make_shared<services::auth::Opener>(services::auth::Opener{[this](const std::string& url) {
            std::lock_guard lock(opened_mu_);
            opened_.push_back(url);
            return opener_failure;
        }}));
        ASSERT_TRUE(datasets::bootstrap_registry_at(tmp.path(), app->clock()));
        std::lock_guard lock(services::selection::selection_lock());
        ASSERT_TRUE(services::selection::select_dataset_now(*app, "default"));
        events.clear();
    }
    void TearDown() override {
        services::auth_listener::stop(*app);
        app->join_workers();
        app.reset();
        ::unsetenv("TAVIO_TEST_IDENTITY_URL");
    }

    Answer call(const std::string& name, nlohmann::json args = nlohmann::json::object()) {
        return test::call(commands::registry(), *app, name, std::move(args));
    }

    std::vector<std::string> opened() {
        std::lock_guard lock(opened_mu_);
        return opened_;
    }
    std::vector<EventLog::Event> take_events() { return events.take(); }
    // The payload of the first event of that name, waiting up to 10 s for it (nullopt: none came).
    std::optional<std::string> wait_for_event(const std::string& name) { return events.wait_for(name); }
    // Gives a completion that just announced its outcome the moment to return.
    void settle() { std::this_thread::sleep_for(std::chrono::milliseconds(100)); }

    std::optional<credentials::CognitoSession> stored_session() const {
        auto text = store->peek("tavio-auth", "cognito-session");
        if (!text) return std::nullopt;
        return credentials::parse_session(*text);
    }
    bool pending() {
        auto p = app->try_state<services::auth::PendingLogin>();
        std::lock_guard lock(p->mu);
        return p->attempt.has_value();
    }
    std::string open_id() {
        auto r = datasets::active_dataset_id(*app);
        return r ? *r : std::string();
    }
    std::vector<records::Dataset> registry() { return datasets::load_registry_at(tmp.path()).value(); }

    FakeIdentity identity{services::identity::settings().client_id};
    TempDir tmp;
    std::shared_ptr<credentials::MemoryStore> store;
    std::unique_ptr<App> app;
    std::shared_ptr<services::auth::LoopbackListener> listener;
    std::optional<std::string> opener_failure;
    EventLog events;
    std::mutex opened_mu_;
    std::vector<std::string> opened_;
};

}  // namespace tavio::test
