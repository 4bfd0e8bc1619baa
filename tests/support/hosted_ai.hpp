// The fixture of the features that ask the AI and report by events (a chat turn, a statement
// import): the command fixture's dataset, a second App on the same data root and database state
// that records every event it emits, the AI state managed on it, and the hosted AI service faked on
// 127.0.0.1 with a signed-in account's access to it (a marker of its own).
//
//     class Import : public test::HostedAiDataset {};
//     TEST_F(Import, X) {
//         peer_.once("POST", test::hosted::kPath, test::hosted::stream({...}));
//         ASSERT_TRUE(services::statement_import::run_import(events_app_, access_, file, today));
//         EXPECT_EQ(events().front(), "import:progress {...}");
//     }
#pragma once

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "ai/hosted_client.hpp"
#include "ai/hosted_state.hpp"
#include "ai/state.hpp"
#include "fakes/fake_server.hpp"
#include "fakes/hosted.hpp"
#include "support/dataset.hpp"
#include "support/events.hpp"

namespace tavio::test {

class HostedAiDataset : public Dataset {
protected:
    void SetUp() override {
        Dataset::SetUp();
        events_app_.set_data_root(root());
        events_app_.manage(state_);
        events_app_.manage(ai_);
        access_.base_url = peer_.url();
        access_.tokens = hosted::signed_in();
        access_.marker = &marker_;
        access_.total_timeout = std::chrono::seconds(20);
    }

    // The events in the order they were emitted, as "name payload".
    std::vector<std::string> events() { return events_.lines(); }

    EventLog events_;
    App events_app_{App::Hooks{.emit = events_.hook(), .post_main = {}, .dialogs = dialogs_}, 1};
    std::shared_ptr<ai::SharedAiState> ai_ = std::make_shared<ai::SharedAiState>();
    FakeServer peer_;
    ai::hosted_bedrock::HostedAccess access_;
    ai::hosted_state::Marker marker_;
};

}  // namespace tavio::test
