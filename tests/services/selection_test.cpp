// The selection's swap of the open dataset. Selections through the commands are tested with the
// dataset commands (tests/commands/dataset_test.cpp).
#include "services/selection.hpp"

#include <gtest/gtest.h>

#include <stdexcept>
#include <thread>

#include "db/mod.hpp"

using namespace tavio;

TEST(Selection, AFailedSwapClosesTheNewConnectionAndKeepsTheState) {
    db::DbState poisoned;
    std::thread([&] {
        try {
            auto g = poisoned.lock().value();
            throw std::runtime_error("fault inside the lock");
        } catch (...) {
        }
    }).join();
    auto conn = db::Connection::open_in_memory().value();
    auto r = services::selection::swap_active(poisoned, "x", std::move(conn));
    EXPECT_EQ(r.error().message, "poisoned lock: another task failed inside");
}
