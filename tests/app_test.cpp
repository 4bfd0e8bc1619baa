/*
 * Queues two throwing tasks and a normal one on a single worker, then checks that the last one ran
 * and that both exceptions were logged.
 */
#include "app.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "support/log_capture.hpp"

using namespace tavio;

TEST(App, AnExceptionLeavingAWorkerTaskIsLoggedAndTheWorkersGoOn) {
    test::LogCapture log;
    std::atomic<int> ran{0};
    {
        App app(App::Hooks{}, 1);  // one worker: the task after the throw runs on the same thread
        app.spawn([] { throw std::runtime_error("catalogue file vanished"); });
        app.spawn([] { throw 7; });
        app.spawn([&] { ++ran; });
        // The counter and the log are read only after this, when the tasks have finished.
        app.join_workers();
    }
    EXPECT_EQ(ran.load(), 1);
    const auto errors = log.messages("ERROR");
    // A thrown int carries no message, so its line names none.
    for (const char* line : {"A background task ended by an unexpected exception: catalogue file vanished",
                             "A background task ended by an unexpected exception of an unknown type"})
        EXPECT_NE(std::find(errors.begin(), errors.end(), line), errors.end()) << line;
}
