/*
 * Runs choose_range over a table of Range header values and file sizes and compares the kind,
 * offset and length of each answer with the expected ones.
 */
#include <gtest/gtest.h>

#include "shell/browser/ranges.hpp"

using tavio::shell::browser::choose_range;
using Kind = tavio::shell::browser::RangeChoice::Kind;

TEST(ByteRanges, EveryChoiceLiesInsideTheFile) {
    struct Case {
        const char* header;
        std::size_t size;
        Kind kind;
        std::size_t offset, length;
    };
    // The expected numbers follow from the size: `bytes=-30` asks for the last 30 of 100 bytes, so
    // it starts at 100 - 30 = 70, and `bytes= 90- ` runs to the end, 100 - 90 = 10 bytes. A header
    // that is not a valid byte range set gives the whole file, while a valid one with nothing
    // inside the file is unsatisfiable.
    const Case cases[] = {
        {"", 100, Kind::whole, 0, 100},
        {"bytes=0-99", 100, Kind::part, 0, 100},
        {"bytes=0-1000000", 100, Kind::part, 0, 100},
        {"bytes=0-99999999999999999999999999", 100, Kind::part, 0, 100},  // saturates, then is cut
        {"BYTES = 1-2", 100, Kind::whole, 0, 100},                         // not the unit's syntax: ignored
        {"Bytes=1-2", 100, Kind::part, 1, 2},
        {"bytes= 90- ", 100, Kind::part, 90, 10},
        {"bytes=-30", 100, Kind::part, 70, 30},
        {"bytes=-300", 100, Kind::part, 0, 100},
        {"bytes=99-", 100, Kind::part, 99, 1},
        {"bytes=100-", 100, Kind::unsatisfiable, 0, 0},
        {"bytes=99999999999999999999999999-", 100, Kind::unsatisfiable, 0, 0},
        {"bytes=-0", 100, Kind::unsatisfiable, 0, 0},
        {"bytes=0-0", 0, Kind::unsatisfiable, 0, 0},  // an empty file has no first byte
        {"bytes=0-1,50-60", 100, Kind::whole, 0, 100},
        {"bytes=200-300,50-", 100, Kind::whole, 0, 100},
        {"bytes=200-300,400-", 100, Kind::unsatisfiable, 0, 0},
        {"bytes=,,5-6,", 100, Kind::part, 5, 2},
        {"bytes=5-2", 100, Kind::whole, 0, 100},   // last before first: not a valid range set
        {"bytes=a-b", 100, Kind::whole, 0, 100},
        {"bytes=-", 100, Kind::whole, 0, 100},
        {"bytes=", 100, Kind::whole, 0, 100},
        {"items=0-5", 100, Kind::whole, 0, 100},
    };
    for (const auto& c : cases) {
        const auto r = choose_range(c.header, c.size);
        EXPECT_EQ(r.kind, c.kind) << c.header;
        EXPECT_EQ(r.offset, c.offset) << c.header;
        EXPECT_EQ(r.length, c.length) << c.header;
        // A table row with a wrong expectation could still agree with a wrong answer, so the bound
        // is checked on its own.
        EXPECT_LE(r.offset + r.length, c.size) << c.header;
    }
}
