// The setup steps run in-process: the managed state they register and the URL-scheme handler.
#include "lib.hpp"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "ai/state.hpp"
#include "app.hpp"
#include "services/auth.hpp"
#include "data_root/datasets.hpp"
#include "db/mod.hpp"
#include "base/log.hpp"
#include "support/temp_dir.hpp"
#include "shell/addons.hpp"

namespace fs = std::filesystem;
using namespace tavio;

namespace {

// The messages of the data root's log lines from `target`.
std::vector<std::string> messages_of(const fs::path& root, const std::string& target) {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(root)) {
        if (e.path().filename().string().rfind("tavio.log.", 0) != 0) continue;
        std::ifstream in(e.path());
        for (std::string l; std::getline(in, l);) {
            const auto at = l.find(" " + target + ": ");
            if (at != std::string::npos) out.push_back(l.substr(at + target.size() + 3));
        }
    }
    return out;
}

}  // namespace

TEST(Setup, RegistersTheStatesAndConnectsTheUrlScheme) {
    test::TempDir tmp;
    ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
    ::unsetenv("DISPLAY");
    ::setenv("XDG_RUNTIME_DIR", tmp.path().c_str(), 1);
    const fs::path root = tmp.path() / "org.pelvaro.tavio";
    log::reset_for_tests();
    {
        App app(App::Hooks{}, 2);
        app.set_data_root(root);
        auto scheme = std::make_shared<shell::UrlScheme>(std::vector<std::string>{"tavio://auth/callback?code=9"});
        app.manage(scheme);
        setup(app);
        EXPECT_TRUE(app.try_state<ai::SharedAiState>());
        EXPECT_TRUE(app.try_state<services::auth::PendingLogin>());
        EXPECT_TRUE(app.try_state<services::auth::LoopbackListener>());
        EXPECT_EQ(datasets::active_dataset_id(app).value(), "default");

        // The launch URL was dispatched once the handler was connected; later ones follow it.
        scheme->open({"tavio://auth/callback?code=1", "https://example.com/x?y"});
        // The dispatch lines only: the callbacks' completions run on the worker pool and log when
        // they get there.
        auto dispatched = messages_of(root, "tavio_lib::commands::auth");
        std::erase_if(dispatched, [](const std::string& m) {
            return !m.starts_with("Deep link received") && !m.starts_with("Deep link ignored");
        });
        EXPECT_EQ(dispatched,
                  (std::vector<std::string>{
                      "Deep link received (source=cold_start): tavio://auth/callback [code=true, state=false, error=false]",
                      "Deep link received (source=on_open_url): tavio://auth/callback [code=true, state=false, error=false]",
                      "Deep link received (source=on_open_url): https://example.com/x [code=false, state=false, error=false]",
                      "Deep link ignored: https://example.com/x is not the auth callback"}));
        app.join_workers();
    }
    log::reset_for_tests();
}
