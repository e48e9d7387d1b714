// The automatic threshold on generated camera frames: a textured scene with
// sensor noise and flicker, a walking shape, a light switched on. Each frame
// is measured against the one before, as an area watching "against the last
// frame" does.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <random>
#include <vector>

#include "engine/MotionCalibrator.h"
#include "engine/MotionMeasure.h"

namespace {

constexpr int kW = 160;
constexpr int kH = 120;

class Scene {
 public:
  explicit Scene(unsigned seed) : random_(seed) {
    // Grass-like texture: fixed per point.
    std::uniform_int_distribution<int> texture(60, 180);
    base_.resize(kW * kH);
    for (int& v : base_) v = texture(random_);
  }
  // One frame: the texture, lit by `light`, with flicker and sensor noise;
  // a dark walker (a sixth of the height) at `walkerX` when it is >= 0.
  Image frame(double light = 1.0, int walkerX = -1) {
    std::normal_distribution<double> noise(0.0, 3.0);
    std::uniform_real_distribution<double> flicker(-0.02, 0.02);
    const double lit = light * (1.0 + flicker(random_));
    Image picture(kW, kH);
    for (int y = 0; y < kH; ++y) {
      for (int x = 0; x < kW; ++x) {
        double v = base_[y * kW + x] * lit;
        if (walkerX >= 0 && x >= walkerX && x < walkerX + 16 && y >= 60 && y < 60 + kH / 6) v = 20;
        const int g = std::clamp(static_cast<int>(std::lround(v + noise(random_))), 0, 255);
        picture.setPixel(x, y, 0xFF000000u | (g << 16) | (g << 8) | g);
      }
    }
    return picture;
  }

 private:
  std::mt19937 random_;
  std::vector<int> base_;
};

// Measures frame against the one before, as the per-area stage does.
struct Watch {
  Image last;
  ChangeVector changes;
  bool measure(const Image& frame) {
    const bool measured = !last.empty();
    if (measured) measureChangesAgainstFrame(frame, last, 0, changes, Rect{0, 0, kW, kH});
    last = frame;
    return measured;
  }
};

TEST(MotionCalibrator, AStillNoisySceneCalibratedAtAnyMomentGivesNoAlarmForAMinute) {
  for (const int startAt : {1, 7, 33, 400}) {
    SCOPED_TRACE(startAt);
    Scene scene(static_cast<unsigned>(startAt));
    Watch watch;
    MotionCalibrator calibrator;
    float threshold = 0.0f;
    int alarms = 0;
    bool calibrated = false;
    // A minute at 25 frames a second, after the start.
    for (int i = 0; i < startAt + 1500; ++i) {
      if (!watch.measure(scene.frame())) continue;
      if (i == startAt) calibrator.start();
      if (const auto t = calibrator.observe(watch.changes, threshold)) {
        threshold = *t;
        calibrated = true;
      }
      if (calibrated && watch.changes.vector > threshold && !calibrator.globalChange(watch.changes)) ++alarms;
    }
    EXPECT_TRUE(calibrated);
    EXPECT_EQ(alarms, 0) << "threshold " << threshold;
  }
}

TEST(MotionCalibrator, MotionWhileCalibratingWaitsForAStillMomentAndTheWalkerStillFires) {
  Scene scene(5);
  Watch watch;
  MotionCalibrator calibrator;
  float threshold = 0.0f;
  std::vector<float> walker;
  watch.measure(scene.frame());
  calibrator.start();
  // A walker crosses for over a second while calibrating: no threshold yet.
  for (int i = 0; i < 35; ++i) {
    watch.measure(scene.frame(1.0, 4 + i * 4));
    walker.push_back(watch.changes.vector);
    EXPECT_FALSE(calibrator.observe(watch.changes, threshold)) << "set during motion, frame " << i;
  }
  std::sort(walker.begin(), walker.end());
  EXPECT_TRUE(calibrator.calibrating()) << "calibrating is shown while it waits";
  // Then a still moment.
  for (int i = 0; i < 2 * MotionCalibrator::kWindow && calibrator.calibrating(); ++i) {
    watch.measure(scene.frame());
    if (const auto t = calibrator.observe(watch.changes, threshold)) threshold = *t;
  }
  ASSERT_FALSE(calibrator.calibrating());
  EXPECT_LT(threshold, walker[walker.size() / 2]) << "the next walker must cross it";
  // The next walker fires, and is no change of the whole picture.
  watch.measure(scene.frame(1.0, 40));
  watch.measure(scene.frame(1.0, 44));
  EXPECT_GT(watch.changes.vector, threshold);
  EXPECT_FALSE(calibrator.globalChange(watch.changes));
}

TEST(MotionCalibrator, MotionThatNeverStopsNeverGivesAThresholdAboveWhatWasSeen) {
  Scene scene(9);
  Watch watch;
  MotionCalibrator calibrator;
  watch.measure(scene.frame());
  calibrator.start();
  std::vector<float> seen;
  std::optional<float> threshold;
  for (int i = 0; i < MotionCalibrator::kPatience + MotionCalibrator::kWindow && !threshold; ++i) {
    // Walkers back and forth all the time.
    watch.measure(scene.frame(1.0, (i * 5) % (kW - 16)));
    seen.push_back(watch.changes.vector);
    threshold = calibrator.observe(watch.changes, 0.0f);
  }
  ASSERT_TRUE(threshold) << "calibration gives up waiting after a while";
  EXPECT_LE(*threshold, *std::max_element(seen.begin(), seen.end()));
}

TEST(MotionCalibrator, ALightSwitchedOnGivesNoAlarmAndTheNoiseIsFollowed) {
  Scene scene(3);
  Watch watch;
  MotionCalibrator calibrator;
  float threshold = 0.0f;
  watch.measure(scene.frame());
  calibrator.start();
  while (calibrator.calibrating()) {
    watch.measure(scene.frame());
    if (const auto t = calibrator.observe(watch.changes, threshold)) threshold = *t;
  }
  const float calibrated = threshold;
  EXPECT_NEAR(threshold, MotionCalibrator::thresholdFor(calibrator.noiseMean(), calibrator.noisePeak()), 1e-4);
  // 30 % brighter within half a second, at 10 frames a second: no alarm.
  int alarms = 0;
  for (int i = 1; i <= 5; ++i) {
    watch.measure(scene.frame(1.0 + 0.3 * i / 5.0));
    if (watch.changes.vector > threshold && !calibrator.globalChange(watch.changes)) ++alarms;
  }
  EXPECT_EQ(alarms, 0);
  // The threshold follows the quiet frames only, and stays near the noise.
  for (int i = 0; i < 500; ++i) {
    watch.measure(scene.frame(1.3));
    if (const auto t = calibrator.observe(watch.changes, threshold)) threshold = *t;
  }
  EXPECT_NEAR(threshold, calibrated, 0.35f * calibrated);
  // Set by hand, it stays.
  calibrator.setFollowing(false);
  watch.measure(scene.frame(1.3));
  EXPECT_FALSE(calibrator.observe(watch.changes, 99.0f));
}

}  // namespace
