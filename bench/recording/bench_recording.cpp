// What recording costs: the frame pipeline stepping at 30 frames a second on
// 640x480 pictures with 4 areas for a while, once without and once with a
// take of every composed picture, in real time. Prints the process's CPU use
// (in % of one core) and the frame step's time on the UI thread (with the
// hand-over to the recorder), median and 90th percentile.
//   bench_recording [SECONDS]
#include <time.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QThread>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <random>
#include <vector>

#include "capture/CapsRef.h"
#include "capture/Recorder.h"
#include "engine/Filters.h"
#include "model/FramePipeline.h"
#include "model/TransferArea.h"

namespace {

constexpr int kW = 640, kH = 480, kRate = 30;

double cpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// A camera-like picture: a gradient with sensor noise.
std::shared_ptr<Image> cameraFrame(uint32_t seed) {
  auto p = std::make_shared<Image>(kW, kH);
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> noise(-8, 8);
  for (int y = 0; y < kH; ++y)
    for (int x = 0; x < kW; ++x) {
      const auto c = [&](int v) { return static_cast<uint32_t>(std::clamp(v + noise(rng), 0, 255)); };
      p->setPixel(x, y, color32(c(x * 255 / kW), c(y * 255 / kH), c(128)));
    }
  return p;
}

struct Result {
  double cpuPercent;
  double medianUs;
  double p90Us;
  double handOverUs;  // median of the recorder's addPicture
  int64_t dropped;
};

Result run(double seconds, Recorder* recorder) {
  FramePipeline pipeline;
  std::shared_ptr<Image> frames[2] = {cameraFrame(1), cameraFrame(2)};
  int64_t n = 0;
  pipeline.source().setViewSize(kW, kH);
  pipeline.composition().setViewSize(kW, kH);
  pipeline.composition().picture() = Image(kW, kH, 0xFFFFFFFFu);
  pipeline.setFrameSource([&](Image& frame) {
    const std::shared_ptr<Image>& next = frames[n++ % 2];
    frame = Image::borrowing(std::as_const(*next).bits(), kW, kH, next);
    return true;
  });
  pipeline.expectFirstFrame();
  pipeline.step();
  Image mask;
  makeInitialMask(mask, 48, 48);
  pipeline.areas().setDefaultMask(&mask);
  for (int i = 0; i < 4; ++i) {
    const Rect r{(i % 2) * kW / 2, (i / 2) * kH / 2, (i % 2 + 1) * kW / 2, (i / 2 + 1) * kH / 2};
    TransferArea* a = pipeline.areas().addArea(QStringLiteral("Area"), r, r);
    a->source()->setOptimizeLevel(2);
    a->source()->setDetectionMode(1);
  }
  pipeline.step();

  QTemporaryDir dir;
  if (recorder) {
    recorder->startEncoding({kW, kH, kRate});
    recorder->startTake(dir.filePath(QStringLiteral("bench.avi")), false);
  }
  std::vector<double> steps;
  std::vector<double> handOvers;
  QElapsedTimer clock;
  clock.start();
  const double cpu0 = cpuSeconds();
  int64_t tick = 0;
  while (clock.elapsed() < seconds * 1000) {
    if (clock.elapsed() >= tick * 1000 / kRate) {
      ++tick;
      QElapsedTimer step;
      step.start();
      pipeline.step();
      steps.push_back(static_cast<double>(step.nsecsElapsed()) / 1000.0);
      if (recorder) {
        QElapsedTimer handOver;
        handOver.start();
        recorder->addPicture(pipeline.composed());
        handOvers.push_back(static_cast<double>(handOver.nsecsElapsed()) / 1000.0);
      }
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    // The rest of the interval is idle, as in the programs.
    QThread::usleep(500);
  }
  const double cpu = cpuSeconds() - cpu0;
  const double wall = clock.elapsed() / 1000.0;
  int64_t dropped = 0;
  if (recorder) {
    dropped = recorder->droppedPictures();
    recorder->finish();
  }
  std::sort(steps.begin(), steps.end());
  std::sort(handOvers.begin(), handOvers.end());
  const double handOver = handOvers.empty() ? 0.0 : handOvers[handOvers.size() / 2];
  return {100.0 * cpu / wall, steps[steps.size() / 2], steps[steps.size() * 9 / 10], handOver, dropped};
}

}  // namespace

int main(int argc, char** argv) {
  QCoreApplication app(argc, argv);
  ensureGStreamer();
  const double seconds = argc > 1 ? std::atof(argv[1]) : 15.0;
  // Idle first, so both runs meet a warm machine.
  run(2.0, nullptr);
  const Result off = run(seconds, nullptr);
  Recorder recorder(Recorder::Sound::None);
  const Result on = run(seconds, &recorder);
  std::printf("| 640x480, 30 fps, 4 areas, %.0f s | CPU, %% of one core | frame step median | 90th percentile | "
              "hand-over to the recorder, median | pictures dropped |\n",
              seconds);
  std::printf("|---|---|---|---|---|---|\n");
  std::printf("| not recording | %.1f | %.0f us | %.0f us | | |\n", off.cpuPercent, off.medianUs, off.p90Us);
  std::printf("| recording | %.1f | %.0f us | %.0f us | %.0f us | %lld |\n", on.cpuPercent, on.medianUs, on.p90Us,
              on.handOverUs, static_cast<long long>(on.dropped));
  std::printf("\nRecording costs %.1f %% of one core more (goal: at most 35).\n", on.cpuPercent - off.cpuPercent);
  return 0;
}
