// The detection benchmark: plays clips made by bench/make_clips.py in real
// time through the program's own motion detection, set up as the mirror sets
// up its watched area, and scores its alarms against the clips' ground truth;
// beside it, plain frame differencing on the same frames.
//
//   bench_detection CLIP_FOLDER [--clips a,b,...] [--pass idle|load|both] [--busy N]
//
// Each pass plays every clip once and prints its tables (Markdown). The load
// pass starts N busy-looping processes (2 by default: one per core of the
// machine the figures were taken on) at normal priority for its whole
// length, so that the program's threads have to wait for the processor.
#include <QApplication>
#include <QDir>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <cmath>
#include <csignal>
#include <cstdio>
#include <memory>
#include <string>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "ClipPlayer.h"
#include "Scoring.h"
#include "engine/Filters.h"
#include "engine/ScriptText.h"
#include "model/FramePipeline.h"
#include "model/TransferArea.h"
#include "platform/MidiOutput.h"
#include "ui/CalibrationPanel.h"

using namespace detection;

namespace {

// The mirror's grab rate.
constexpr int kGrabRate = 25;
// Alarms less than this apart are one; an alarm this long after an episode still belongs to it.
constexpr double kMerge = 1.0;
constexpr double kTail = 0.5;
// Plain differencing: a point changed by more than this many grey levels ...
constexpr int kPlainLevels = 15;
// ... in more than this share of the rectangle.
constexpr double kPlainShare = 0.01;

class NoMidi : public MidiDeviceOutput {
 protected:
  std::vector<std::string> listPorts() override { return {}; }
  void openPort(int) override {}
  void closePort() noexcept override {}
  void send(const unsigned char*, size_t) override {}
};

struct StepRecord {
  double time = 0.0;
  int frame = -1;
  bool fired = false;  // the area's motion event in this step
  bool plain = false;  // plain differencing's alarm flag
  float vector = 0.0f;
  float threshold = 0.0f;
};

struct ClipResult {
  const Clip* clip = nullptr;
  Score detector;
  Score plain;
  double calibratedAt = -1.0;  // clip time of the first step with a threshold
  float threshold = 0.0f;      // the threshold then
  float finalThreshold = 0.0f;
  int steps = 0;
  int stepsWithFrame = 0;
  int repeated = 0;
  int framesInRange = 0;
  int skipped = 0;
  int neverDecoded = 0;
  int64_t clockDropped = 0;
  std::vector<double> quietVectors;    // new frames outside every episode and tail
  std::vector<double> episodeVectors;  // new frames inside episodes
};

bool plainAlarm(const PlayedFrame& previous, const PlayedFrame& current) {
  const size_t n = current.grey.size();
  if (previous.grey.size() != n || n == 0) return false;
  size_t changed = 0;
  for (size_t i = 0; i < n; ++i) changed += std::abs(int(current.grey[i]) - int(previous.grey[i])) > kPlainLevels;
  return changed > kPlainShare * static_cast<double>(n);
}

// What the mirror does to its watched area when it becomes the workspace's
// current area (WorkspaceWindow::attachCalibrationPanel).
void attach(TransferArea* area, CalibrationPanel& panel) {
  CopyArea* source = area->source();
  source->setDisplayMotion(true);
  source->setDetectionMode(1);
  source->setOptimizeLevel(2);
  panel.bindArea(area);
}

ClipResult playClip(const Clip& clip) {
  ClipResult result;
  result.clip = &clip;
  ClipPlayer player(clip);
  CalibrationPanel panel(nullptr, std::make_unique<NoMidi>());
  panel.setMessageBox([](const QString&) {});

  // The workspace's views: the source view at half the picture size, the
  // composition (the mirror picture) at 320x240.
  FramePipeline pipeline;
  pipeline.source().setViewSize(clip.width / 2, clip.height / 2);
  pipeline.composition().setViewSize(320, 240);
  pipeline.composition().picture() = Image(320, 240, kOpaqueBlack);
  Image mask;
  makeInitialMask(mask, 48, 48);
  pipeline.areas().setDefaultMask(&mask);

  std::shared_ptr<const PlayedFrame> taken, previous;
  Image takenImage;
  pipeline.setFrameSource([&](Image& frame) {
    std::shared_ptr<const PlayedFrame> f = player.latest();
    if (!f) return false;
    if (f != taken) {
      taken = f;
      takenImage = Image::borrowing(reinterpret_cast<const Argb*>(f->picture.constBits()), f->picture.width(),
                                    f->picture.height(), f);
    }
    frame = takenImage;
    return true;
  });

  // What the capture pipeline reports of each picture: a serial and a time,
  // so that a picture seen again and pictures lost under load are known.
  pipeline.setStampSource([&]() -> FramePipeline::FrameStamp {
    if (!taken) return {};
    return {taken->index, static_cast<int64_t>(clip.times[static_cast<size_t>(taken->index)] * 1e9), clip.fps};
  });

  TransferArea* area = nullptr;
  bool fired = false;
  QTimer scriptStart;
  scriptStart.setSingleShot(true);
  scriptStart.setInterval(1000);
  // WatchedArea::build on the first frame: the area over the watched
  // rectangle, made current (which binds the calibration panel: its automatic
  // calibration follows 500 ms later), then configured as the mirror does.
  QObject::connect(&pipeline, &FramePipeline::firstFrame, [&] {
    const Rect view{clip.rect.left / 2, clip.rect.top / 2, clip.rect.right / 2, clip.rect.bottom / 2};
    area = pipeline.areas().addArea(QStringLiteral("SpyArea"), view, Rect{0, 0, 320, 240});
    attach(area, panel);
    CopyArea* source = area->source();
    CopyArea* dest = area->dest();
    source->setDisplayMotion(false);
    source->setScriptSuspended(true);
    dest->setAlpha(192);
    area->setOptimizeLevel(1);
    dest->setLocked(true);
    source->setOptimizeLevel(2);
    source->onMotionDetected = [&fired](CopyArea*, const ChangeVector&, const Image&) { fired = true; };
    source->setScript(script::defaultScript());
    panel.showScript();
    source->setPreviewImage(nullptr);
    scriptStart.start();
  });
  // WatchedArea::startScripts a second later: the scripts run, the area is made current again.
  QObject::connect(&scriptStart, &QTimer::timeout, [&] {
    if (!area) return;
    area->source()->setScriptSuspended(false);
    panel.bindArea(nullptr);
    attach(area, panel);
    area->source()->setDisplayMotion(false);
    area->source()->setPreviewImage(nullptr);
  });

  std::vector<StepRecord> records;
  records.reserve(static_cast<size_t>(clip.duration() * kGrabRate * 1.2) + 16);
  QObject::connect(&pipeline, &FramePipeline::stepped, [&] {
    StepRecord r;
    r.time = player.clipTime();
    r.fired = fired;
    fired = false;
    if (taken) {
      r.frame = taken->index;
      r.plain = previous && previous != taken && plainAlarm(*previous, *taken);
      previous = taken;
    }
    if (area) {
      r.vector = area->source()->changes().vector;
      r.threshold = area->source()->motionThreshold();
    }
    records.push_back(r);
  });

  QEventLoop loop;
  QTimer::singleShot(static_cast<int>(clip.duration() * 1000.0) + 200, &loop, &QEventLoop::quit);
  player.start();
  pipeline.expectFirstFrame();
  pipeline.start(kGrabRate);
  loop.exec();
  pipeline.stop();
  player.stop();
  scriptStart.stop();
  if (area) area->source()->onMotionDetected = nullptr;
  panel.bindArea(nullptr);

  // ---- scoring ----
  const double to = clip.duration();
  double from = to;
  for (const StepRecord& r : records)
    if (r.threshold != 0.0f) {
      from = r.time;
      result.calibratedAt = r.time;
      result.threshold = r.threshold;
      break;
    }
  if (!records.empty()) result.finalThreshold = records.back().threshold;
  std::vector<StepFlag> detectorFlags, plainFlags;
  for (const StepRecord& r : records) {
    detectorFlags.push_back({r.time, r.fired});
    plainFlags.push_back({r.time, r.plain});
  }
  result.detector = score(clip.episodes, alarmsFrom(detectorFlags, from, kMerge), from, to, kTail);
  result.plain = score(clip.episodes, alarmsFrom(plainFlags, from, kMerge), from, to, kTail);

  // Frames: which ones the steps saw, how often one was seen twice.
  std::vector<bool> seen(clip.times.size(), false);
  int last = -1, first = -1;
  for (const StepRecord& r : records) {
    ++result.steps;
    if (r.frame < 0) continue;
    ++result.stepsWithFrame;
    if (r.frame == last) ++result.repeated;
    if (first < 0) first = r.frame;
    last = r.frame;
    seen[static_cast<size_t>(r.frame)] = true;
  }
  if (first >= 0) {
    result.framesInRange = last - first + 1;
    for (int i = first; i <= last; ++i) result.skipped += !seen[static_cast<size_t>(i)];
  }
  result.neverDecoded = player.neverDecoded();
  result.clockDropped = pipeline.clock().dropped();

  // The measure the threshold is up against, on new frames after calibration.
  int prev = -1;
  for (const StepRecord& r : records) {
    const bool fresh = r.frame >= 0 && r.frame != prev;
    prev = r.frame;
    if (!fresh || r.time < from) continue;
    const bool busy = std::any_of(clip.episodes.begin(), clip.episodes.end(),
                                  [&](const Episode& e) { return r.time >= e.start && r.time <= e.end + kTail; });
    const bool inside = std::any_of(clip.episodes.begin(), clip.episodes.end(),
                                    [&](const Episode& e) { return r.time >= e.start && r.time <= e.end; });
    if (!busy) result.quietVectors.push_back(r.vector);
    if (inside) result.episodeVectors.push_back(r.vector);
  }
  return result;
}

// ---- tables ----

std::string fixed(double v, int decimals) {
  if (v < 0) return "—";
  char buf[32];
  std::snprintf(buf, sizeof buf, "%.*f", decimals, v);
  return buf;
}

std::string percent(int part, int whole) { return whole > 0 ? fixed(100.0 * part / whole, 0) + " %" : "—"; }

std::string recallText(const Score& s) {
  return s.episodes > 0 ? fixed(s.recall(), 2) + " (" + std::to_string(s.detected) + "/" + std::to_string(s.episodes) + ")"
                        : "—";
}

std::string latencyText(const Score& s) { return s.latencies.empty() ? "—" : fixed(median(s.latencies) * 1000.0, 0); }

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return -1.0;
  std::sort(v.begin(), v.end());
  return v[static_cast<size_t>(std::min<double>(v.size() - 1, std::floor(q * (v.size() - 1) + 0.5)))];
}

void printScoreRow(const std::string& name, const std::string& fps, const Score& d, const Score& p,
                   const std::string& skipped, const std::string& repeated) {
  std::printf("| %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n", name.c_str(), fps.c_str(), recallText(d).c_str(),
              fixed(d.falseAlarmsPerMinute(), 1).c_str(), latencyText(d).c_str(), skipped.c_str(), repeated.c_str(),
              recallText(p).c_str(), fixed(p.falseAlarmsPerMinute(), 1).c_str(), latencyText(p).c_str());
}

void printTables(const std::vector<ClipResult>& results) {
  std::printf(
      "| clip | fps | recall | false alarms/min | median latency ms | skipped frames | repeated frames "
      "| plain recall | plain false alarms/min | plain median latency ms |\n");
  std::printf("|---|---|---|---|---|---|---|---|---|---|\n");
  Score allD, allP;
  int steps = 0, repeated = 0, frames = 0, skipped = 0;
  for (const ClipResult& r : results) {
    const Clip& c = *r.clip;
    printScoreRow(c.name.toStdString() + " (" + std::to_string(c.width) + "x" + std::to_string(c.height) + ")",
                  std::to_string(c.fps), r.detector, r.plain, percent(r.skipped, r.framesInRange),
                  percent(r.repeated, r.stepsWithFrame));
    if (c.name.contains(QLatin1String("shake"))) continue;
    allD += r.detector;
    allP += r.plain;
    steps += r.stepsWithFrame;
    repeated += r.repeated;
    frames += r.framesInRange;
    skipped += r.skipped;
  }
  printScoreRow("**all but the shaking camera**", "10, 30", allD, allP, percent(skipped, frames),
                percent(repeated, steps));
  std::printf("\n");
  std::printf(
      "| clip | threshold set by calibration (at s) | threshold at the end | measure on quiet frames: median / "
      "95th pct / max | measure in episodes: median / max | quiet minutes | frames never decoded | clock deadlines "
      "dropped |\n");
  std::printf("|---|---|---|---|---|---|---|---|\n");
  for (const ClipResult& r : results) {
    std::printf("| %s | %s (%s) | %s | %s / %s / %s | %s / %s | %s | %d | %lld |\n", r.clip->name.toUtf8().constData(),
                fixed(r.threshold, 2).c_str(), fixed(r.calibratedAt, 2).c_str(), fixed(r.finalThreshold, 2).c_str(),
                fixed(quantile(r.quietVectors, 0.5), 2).c_str(), fixed(quantile(r.quietVectors, 0.95), 2).c_str(),
                fixed(quantile(r.quietVectors, 1.0), 2).c_str(), fixed(quantile(r.episodeVectors, 0.5), 2).c_str(),
                fixed(quantile(r.episodeVectors, 1.0), 2).c_str(), fixed(r.detector.quietSeconds / 60.0, 2).c_str(),
                r.neverDecoded, static_cast<long long>(r.clockDropped));
  }
  std::printf("\n");
  std::fflush(stdout);
}

// ---- load ----

class BusyLoops {
 public:
  explicit BusyLoops(int count) {
    for (int i = 0; i < count; ++i) {
      const pid_t pid = fork();
      if (pid == 0) {
        // Dies with the benchmark, whatever ends it.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        volatile unsigned long spin = 0;
        for (;;) spin = spin + 1;
      }
      if (pid > 0) pids_.push_back(pid);
    }
  }
  ~BusyLoops() {
    for (pid_t pid : pids_) kill(pid, SIGKILL);
    for (pid_t pid : pids_) waitpid(pid, nullptr, 0);
  }
  BusyLoops(const BusyLoops&) = delete;
  BusyLoops& operator=(const BusyLoops&) = delete;

 private:
  std::vector<pid_t> pids_;
};

std::string loadAverage() {
  FILE* f = std::fopen("/proc/loadavg", "r");
  if (!f) return "?";
  char buf[64] = {};
  if (!std::fgets(buf, sizeof buf, f)) buf[0] = 0;
  std::fclose(f);
  std::string s(buf);
  while (!s.empty() && (s.back() == '\n')) s.pop_back();
  return s;
}

int usage() {
  std::fprintf(stderr, "usage: bench_detection CLIP_FOLDER [--clips a,b,...] [--pass idle|load|both] [--busy N]\n");
  return 2;
}

}  // namespace

int main(int argc, char** argv) {
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  const QStringList args = QCoreApplication::arguments();
  QString folder, pass = QStringLiteral("both");
  QStringList only;
  int busy = 2;
  for (int i = 1; i < args.size(); ++i) {
    if (args[i] == QLatin1String("--clips") && i + 1 < args.size()) {
      only = args[++i].split(u',', Qt::SkipEmptyParts);
    } else if (args[i] == QLatin1String("--busy") && i + 1 < args.size()) {
      busy = std::max(0, args[++i].toInt());
    } else if (args[i] == QLatin1String("--pass") && i + 1 < args.size()) {
      pass = args[++i];
    } else if (!args[i].startsWith(QLatin1String("--")) && folder.isEmpty()) {
      folder = args[i];
    } else {
      return usage();
    }
  }
  if (folder.isEmpty() || (pass != QLatin1String("idle") && pass != QLatin1String("load") && pass != QLatin1String("both")))
    return usage();

  std::vector<std::unique_ptr<Clip>> clips;
  const QStringList names = QDir(folder).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
  for (const QString& name : names) {
    if (name.endsWith(QLatin1String(".tmp")) || (!only.isEmpty() && !only.contains(name))) continue;
    clips.push_back(std::make_unique<Clip>());
    QString error;
    if (!clips.back()->load(folder + u'/' + name, error)) {
      std::fprintf(stderr, "bench_detection: %s\n", qUtf8Printable(error));
      return 1;
    }
  }
  if (clips.empty()) {
    std::fprintf(stderr, "bench_detection: no clips in %s\n", qUtf8Printable(folder));
    return 1;
  }

  for (const QString& run : {QStringLiteral("idle"), QStringLiteral("load")}) {
    if (pass != QLatin1String("both") && pass != run) continue;
    std::unique_ptr<BusyLoops> load;
    if (run == QLatin1String("load")) load = std::make_unique<BusyLoops>(busy);
    const std::string beside = run == QLatin1String("idle")
                                   ? std::string("nothing started beside it")
                                   : std::to_string(busy) + " busy-looping processes beside it";
    std::printf("### %s: %s, load average at the start %s\n\n", run == QLatin1String("idle") ? "Idle" : "Under load",
                beside.c_str(), loadAverage().c_str());
    std::fflush(stdout);
    std::vector<ClipResult> results;
    for (const auto& clip : clips) {
      std::fprintf(stderr, "playing %s (%.0f s)\n", qUtf8Printable(clip->name), clip->duration());
      results.push_back(playClip(*clip));
    }
    printTables(results);
  }
  return 0;
}
