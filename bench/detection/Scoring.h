// Scoring of the detection benchmark: alarms from the per-step motion flag,
// and alarms matched against the clip's motion episodes. Pure C++, times in
// seconds of clip time.
#pragma once
#include <vector>

namespace detection {

struct Episode {
  double start = 0.0;  // the first frame with motion in the watched rectangle
  double end = 0.0;    // the last one
};

// One frame step: when it ran and whether the detector fired in it.
struct StepFlag {
  double time = 0.0;
  bool up = false;
};

// Alarms as the user gets them: a step with the flag up at least `merge`
// seconds after the last alarm (the first one up is one). A flag going up
// and down with every repeated frame makes one alarm a second, and so does a
// flag held up: a detector that never stops firing is not one alarm, and an
// episode that starts while the flag is still up from a false alarm gets its
// own alarm within the second. Steps before `from` count as quiet.
std::vector<double> alarmsFrom(const std::vector<StepFlag>& steps, double from, double merge);

struct Score {
  int episodes = 0;  // episodes that start within [from, to)
  int detected = 0;
  std::vector<double> latencies;  // seconds, one per detected episode
  int falseAlarms = 0;
  double quietSeconds = 0.0;  // [from, to) outside every episode and its tail

  double recall() const;
  double falseAlarmsPerMinute() const;
  Score& operator+=(const Score& other);
};

// Matches alarms in [from, to) against the episodes: an episode is detected
// by its first alarm in [start, end + tail]; an alarm within no episode's
// [start, end + tail] is a false alarm. Episodes starting before `from`
// (while the detector was still being calibrated) count neither way, and
// their alarms are no false alarms either.
Score score(const std::vector<Episode>& episodes, const std::vector<double>& alarms, double from, double to,
            double tail);

// The median, or -1 for an empty list.
double median(std::vector<double> values);

}  // namespace detection
