/*
 * Turns the per-step detector flag into alarms and scores those alarms against a clip's motion
 * episodes, in seconds of clip time. The output of alarmsFrom is the alarm list that score takes,
 * and both use the same window start `from`. Scores from several clips add up with +=, and median
 * summarizes their latencies.
 */
#include "Scoring.h"

#include <algorithm>

namespace detection {

std::vector<double> alarmsFrom(const std::vector<StepFlag>& steps, double from, double merge) {
  std::vector<double> alarms;
  for (const StepFlag& step : steps) {
    // The merge gap is measured only from kept alarms, so steps before `from` never hold one back:
    // with steps every 0.25 s up at 0.25 and 0.75 and from 0.6, the alarm is 0.75.
    if (step.up && step.time >= from && (alarms.empty() || step.time - alarms.back() >= merge))
      alarms.push_back(step.time);
  }
  return alarms;
}

// -1 marks a score with no episodes, as the tables print for negative values.
double Score::recall() const { return episodes > 0 ? static_cast<double>(detected) / episodes : -1.0; }

double Score::falseAlarmsPerMinute() const { return quietSeconds > 0.0 ? falseAlarms * 60.0 / quietSeconds : -1.0; }

Score& Score::operator+=(const Score& other) {
  episodes += other.episodes;
  detected += other.detected;
  latencies.insert(latencies.end(), other.latencies.begin(), other.latencies.end());
  falseAlarms += other.falseAlarms;
  quietSeconds += other.quietSeconds;
  return *this;
}

Score score(const std::vector<Episode>& episodes, const std::vector<double>& alarms, double from, double to,
            double tail) {
  Score s;
  auto within = [tail](const Episode& e, double t) { return t >= e.start && t <= e.end + tail; };

  for (const Episode& e : episodes) {
    if (e.start < from || e.start >= to) continue;
    ++s.episodes;
    for (double t : alarms) {
      // Alarms must be in time order: the loop stops at `to`, and the first one inside the episode
      // is its detection.
      if (t >= to) break;
      if (within(e, t)) {
        ++s.detected;
        s.latencies.push_back(t - e.start);
        break;
      }
    }
  }
  for (double t : alarms) {
    if (t < from || t >= to) continue;
    // An alarm inside any episode is no false alarm, even if that episode started before `from`.
    if (std::none_of(episodes.begin(), episodes.end(), [&](const Episode& e) { return within(e, t); }))
      ++s.falseAlarms;
  }

  // Quiet time: the window less the union of the episodes with their tails.
  std::vector<Episode> busy;
  for (const Episode& e : episodes) {
    const double a = std::max(e.start, from), b = std::min(e.end + tail, to);
    if (a < b) busy.push_back({a, b});
  }
  std::sort(busy.begin(), busy.end(), [](const Episode& x, const Episode& y) { return x.start < y.start; });
  // reach is the furthest end merged so far, so overlaps count once: [2, 4.5] and [4.2, 5.5] cover
  // 2.5 + 1 = 3.5 s.
  double covered = 0.0, reach = from;
  for (const Episode& e : busy) {
    const double a = std::max(e.start, reach);
    if (e.end > a) covered += e.end - a;
    reach = std::max(reach, e.end);
  }
  s.quietSeconds = std::max(0.0, to - from - covered);
  return s;
}

double median(std::vector<double> values) {
  if (values.empty()) return -1.0;
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  // An even count averages the two middle values: {0.1, 0.3} gives 0.2.
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

}  // namespace detection
