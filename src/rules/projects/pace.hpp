// The pace of a savings project: what it needs each month to reach its target by its date, what
// was put aside per month over the last three months, and one status word ("good", "neutral",
// "caution", "over"). Pure: the caller passes today's date.
#pragma once

#include <string_view>

#include "base/date.hpp"
#include "records/project.hpp"

namespace tavio::projects::pace {

// The first day of the window of recent contributions: today minus three calendar months, the day
// clamped to the month's end.
date::Date window_start(date::Date today);

// The first rule that applies decides:
//  1. nothing left to save: "good", no amounts (whatever the date);
//  2. nothing saved and no whole month since creation yet: "neutral", no amounts;
//  3. no usable target date: "neutral", no amounts;
//  4. otherwise required = ceiling(remaining / months), actual = recent / 3 (truncated), and
//     the status is "over" after the target date, "good" when actual >= required, "over" below
//     75 % of required (compared in 128 bits), else "caution".
// An unreadable `today` counts as no date for rules 2 to 4.
records::ProjectPace compute_project_pace(const records::ProjectPaceRow& row, std::string_view today);

}  // namespace tavio::projects::pace
