// The availability marker on a pinned steady clock.
#include <gtest/gtest.h>

#include "ai/hosted_state.hpp"

using namespace std::chrono_literals;
using tavio::ai::hosted_state::Marker;

namespace {

struct Clock {
    std::chrono::steady_clock::time_point t{std::chrono::steady_clock::duration(1'000'000'000)};
    Marker::Now fn() {
        return [this] { return t; };
    }
};

}  // namespace

TEST(HostedMarker, HoldsSixtySecondsForItsAccountOnly) {
    Clock c;
    Marker m(c.fn());
    EXPECT_FALSE(m.is_unavailable("A"));
    m.mark_unavailable("A");
    c.t += 59'900ms;
    EXPECT_TRUE(m.is_unavailable("A"));
    c.t += 100ms;
    EXPECT_FALSE(m.is_unavailable("A"));
    c.t -= 30s;  // the slot was emptied by the expired check
    EXPECT_FALSE(m.is_unavailable("A"));

    m.mark_unavailable("A");
    EXPECT_FALSE(m.is_unavailable("B"));  // another account's check drops the mark
    EXPECT_FALSE(m.is_unavailable("A"));

    m.mark_unavailable("A");
    m.mark_unavailable("B");
    EXPECT_FALSE(m.is_unavailable("A"));
    m.mark_unavailable("A");
    m.clear();
    EXPECT_FALSE(m.is_unavailable("A"));

    // A mark set after the check read its clock counts as zero seconds old.
    m.mark_unavailable("A");
    c.t -= 1s;
    EXPECT_TRUE(m.is_unavailable("A"));
}
