// When motion starts and ends takes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/MotionTakes.h"

namespace {

// Runs frames at 10 a second; `motion` holds the seconds with motion as
// [from, to) ranges. Returns the starts and stops as "S<t>" and "E<t>".
std::string run(const MotionTakeSettings& settings, double seconds, const std::vector<std::pair<double, double>>& motion) {
  // Frames run at tenths of a second from 0 up to and including `seconds`, so 40 seconds gives 401
  // frames.
  MotionTakes takes(settings);
  std::string out;
  for (int i = 0; i <= static_cast<int>(seconds * 10); ++i) {
    const double t = i / 10.0;
    bool moving = false;
    // The 1e-9 margin makes a frame landing on a range bound count as inside at `from` and outside
    // at `to`, whatever the rounding of i / 10.0.
    for (auto [from, to] : motion) moving = moving || (t >= from - 1e-9 && t < to - 1e-9);
    const MotionTakes::Action a = takes.step(t, moving);
    // Integer division prints whole seconds only, so any frame from 17.0 to 17.9 prints as E17.
    if (a == MotionTakes::Action::Start) out += "S" + std::to_string(i / 10) + " ";
    if (a == MotionTakes::Action::Stop) out += "E" + std::to_string(i / 10) + " ";
  }
  return out;
}

}  // namespace

// With postRoll 10, the burst from 5 to 8 last moves at 7.9, so the take stops in second 17; in
// endless motion each take is cut at 60 seconds and the next starts within the same printed
// second.
TEST(MotionTakes, MotionStartsATakeThatEndsAfterTheQuietOrTheLongestLength) {
  MotionTakeSettings s;
  s.postRoll = 10;
  s.maxLength = 60;
  const struct {
    const char* name;
    double seconds;
    std::vector<std::pair<double, double>> motion;
    const char* expected;
  } cases[] = {
      {"no motion", 30, {}, ""},
      {"one burst", 40, {{5, 8}}, "S5 E17 "},
      {"a second burst inside the quiet keeps the take", 60, {{5, 8}, {15, 16}}, "S5 E25 "},
      {"a burst after the take makes the next one", 60, {{5, 6}, {30, 31}}, "S5 E15 S30 E40 "},
      {"endless motion is cut into takes of the longest length", 130, {{0, 200}}, "S0 E60 S60 E120 S120 "},
  };
  for (const auto& c : cases) EXPECT_EQ(run(s, c.seconds, c.motion), c.expected) << c.name;
}

TEST(MotionTakes, SettingsStayWithinTheirBounds) {
  MotionTakeSettings wild;
  wild.preRoll = -4;
  wild.postRoll = 0;
  wild.maxLength = 1e9;
  // bounded clamps each setting into its kMin or kMax limit, and the constructor applies the same
  // bounds, as the settings() check below shows.
  const MotionTakeSettings b = wild.bounded();
  EXPECT_EQ(b.preRoll, MotionTakeSettings::kMinPreRoll);
  EXPECT_EQ(b.postRoll, MotionTakeSettings::kMinPostRoll);
  EXPECT_EQ(b.maxLength, MotionTakeSettings::kMaxLength);
  EXPECT_EQ(MotionTakes(wild).settings().postRoll, MotionTakeSettings::kMinPostRoll);
  const MotionTakeSettings defaults;
  EXPECT_EQ(defaults.bounded().preRoll, 3.0);
  EXPECT_EQ(defaults.bounded().postRoll, 10.0);
  EXPECT_EQ(defaults.bounded().maxLength, 300.0);
}
