// The detection benchmark's scoring: alarms from the per-step flag, and the
// matching of alarms against episodes.
#include <gtest/gtest.h>

#include <vector>

#include "Scoring.h"

namespace detection {
namespace {

std::vector<StepFlag> flags(double step, const std::vector<int>& ups) {
  std::vector<StepFlag> out;
  for (size_t i = 0; i < ups.size(); ++i) out.push_back({static_cast<double>(i) * step, ups[i] != 0});
  return out;
}

TEST(DetectionScoring, AlarmsComeAtMostOnceASecondInsideTheWindow) {
  struct Case {
    const char* what;
    std::vector<int> ups;  // one step every 0.25 s
    double from;
    std::vector<double> alarms;
  };
  const Case cases[] = {
      {"nothing fires", {0, 0, 0, 0}, 0.0, {}},
      {"a flag held up alarms once a second", {0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, 0.0, {0.25, 1.25, 2.25}},
      // Flickering with repeated frames: up at 0.25, 0.75, 1.25, 1.75.
      {"ups under a second after the last alarm merge", {0, 1, 0, 1, 0, 1, 0, 1}, 0.0, {0.25, 1.25}},
      {"two a second apart are two", {1, 0, 0, 0, 1}, 0.0, {0.0, 1.0}},
      {"steps before the window are quiet", {1, 1, 1, 1}, 0.5, {0.5}},
      {"an alarm before the window does not hold one back", {0, 1, 0, 1}, 0.6, {0.75}},
  };
  for (const Case& c : cases) {
    const std::vector<double> got = alarmsFrom(flags(0.25, c.ups), c.from, 1.0);
    ASSERT_EQ(got.size(), c.alarms.size()) << c.what;
    for (size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], c.alarms[i], 1e-9) << c.what;
  }
}

TEST(DetectionScoring, AlarmsAreMatchedToEpisodes) {
  const std::vector<Episode> episodes{{2.0, 4.0}, {10.0, 12.0}, {20.0, 21.0}};
  // 0.5: before the window; 2.1: first of episode 1, 3.0 within it; 4.3: in its
  // tail; 5.0: false; 12.6: after the tail of episode 2, false; 20.4 detects episode 3.
  const Score s = score(episodes, {0.5, 2.1, 3.0, 4.3, 5.0, 12.6, 20.4}, 1.0, 30.0, 0.5);
  EXPECT_EQ(s.episodes, 3);
  EXPECT_EQ(s.detected, 2);
  ASSERT_EQ(s.latencies.size(), 2u);
  EXPECT_NEAR(s.latencies[0], 0.1, 1e-9);
  EXPECT_NEAR(s.latencies[1], 0.4, 1e-9);
  EXPECT_EQ(s.falseAlarms, 2);
  // 29 s of window less 2.5 + 2.5 + 1.5 s of episodes with their tails.
  EXPECT_NEAR(s.quietSeconds, 22.5, 1e-9);
  EXPECT_NEAR(s.recall(), 2.0 / 3.0, 1e-9);
  EXPECT_NEAR(s.falseAlarmsPerMinute(), 2 * 60.0 / 22.5, 1e-9);
}

TEST(DetectionScoring, EpisodesUnderwayAtCalibrationCountNeitherWay) {
  // The first episode starts before the window: its alarms are no false
  // alarms, it is no miss, and its time is not quiet time.
  const std::vector<Episode> episodes{{0.0, 3.0}, {8.0, 9.0}};
  const Score s = score(episodes, {1.5, 2.9, 3.4}, 1.0, 10.0, 0.5);
  EXPECT_EQ(s.episodes, 1);
  EXPECT_EQ(s.detected, 0);
  EXPECT_EQ(s.falseAlarms, 0);
  EXPECT_NEAR(s.quietSeconds, 9.0 - 2.5 - 1.5, 1e-9);
  EXPECT_EQ(median({}), -1.0);
}

TEST(DetectionScoring, OverlappingTailsAreCountedOnceAndScoresAdd) {
  const std::vector<Episode> episodes{{2.0, 4.0}, {4.2, 5.0}};
  Score s = score(episodes, {6.0}, 0.0, 10.0, 0.5);
  EXPECT_NEAR(s.quietSeconds, 10.0 - (5.5 - 2.0), 1e-9);
  EXPECT_EQ(s.falseAlarms, 1);
  EXPECT_EQ(s.detected, 0);
  const Score other = score(episodes, {2.2, 4.4}, 0.0, 10.0, 0.5);
  s += other;
  EXPECT_EQ(s.episodes, 4);
  EXPECT_EQ(s.detected, 2);
  EXPECT_NEAR(median(s.latencies), 0.2, 1e-9);
  EXPECT_NEAR(s.quietSeconds, 13.0, 1e-9);
}

}  // namespace
}  // namespace detection
