/*
 * Loads a recorded clip from a folder and replays it in real time on a worker thread. Clip::load
 * reads three text files (settings, one capture time per frame, truth episodes) and the JPEG bytes
 * of every frame. ClipPlayer::start launches run(), which on each wake picks the newest frame
 * whose capture time has passed, decodes only that one into a 32-bit picture plus a grey crop of
 * the clip's rect, and publishes it under mutex_ as latest_. Readers poll latest(); frames passed
 * over are counted in neverDecoded_. stop() sets the flag under the mutex, wakes the worker and
 * joins it, and the destructor calls stop().
 */
#include "ClipPlayer.h"

#include <QDir>
#include <QFile>
#include <QTextStream>

namespace detection {

namespace {

// Trims each line and keeps only lines that are not empty and do not start with '#'; if the file
// cannot be opened it sets error, returns false and leaves lines as they were.
bool readLines(const QString& path, QStringList& lines, QString& error) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
    error = QStringLiteral("cannot read %1").arg(path);
    return false;
  }
  QTextStream in(&file);
  while (!in.atEnd()) {
    const QString line = in.readLine().trimmed();
    if (!line.isEmpty() && !line.startsWith(u'#')) lines << line;
  }
  return true;
}

}  // namespace

bool Clip::load(const QString& folder, QString& error) {
  name = QDir(folder).dirName();
  QStringList meta, timeLines, truth;
  // Short-circuits, so the first file that fails stops the load and keeps its own error text.
  if (!readLines(folder + QStringLiteral("/clip.txt"), meta, error) ||
      !readLines(folder + QStringLiteral("/times.txt"), timeLines, error) ||
      !readLines(folder + QStringLiteral("/truth.txt"), truth, error))
    return false;
  int frames = 0;
  // Each line is a key and its values; a line with the wrong count of fields is ignored, and a
  // repeated key keeps its last value. Text that toInt cannot read becomes 0 and is caught by the
  // check below.
  for (const QString& line : meta) {
    const QStringList f = line.split(u' ', Qt::SkipEmptyParts);
    if (f[0] == QLatin1String("width") && f.size() == 2) width = f[1].toInt();
    if (f[0] == QLatin1String("height") && f.size() == 2) height = f[1].toInt();
    if (f[0] == QLatin1String("fps") && f.size() == 2) fps = f[1].toInt();
    if (f[0] == QLatin1String("frames") && f.size() == 2) frames = f[1].toInt();
    if (f[0] == QLatin1String("rect") && f.size() == 5) rect = Rect{f[1].toInt(), f[2].toInt(), f[3].toInt(), f[4].toInt()};
  }
  if (width <= 0 || height <= 0 || fps <= 0 || frames <= 0 || rect.isEmpty()) {
    error = QStringLiteral("%1: clip.txt is incomplete").arg(name);
    return false;
  }
  times.clear();
  for (const QString& line : timeLines) times.push_back(line.toDouble());
  // frames is not stored; it fixes how many capture times, and below how many JPEGs, must be
  // present.
  if (static_cast<int>(times.size()) != frames) {
    error = QStringLiteral("%1: %2 times for %3 frames").arg(name).arg(times.size()).arg(frames);
    return false;
  }
  episodes.clear();
  for (const QString& line : truth) {
    const QStringList f = line.split(u' ', Qt::SkipEmptyParts);
    if (f.size() != 2) {
      error = QStringLiteral("%1: bad episode line '%2'").arg(name, line);
      return false;
    }
    episodes.push_back({f[0].toDouble(), f[1].toDouble()});
  }
  jpegs.assign(static_cast<size_t>(frames), QByteArray());
  for (int i = 0; i < frames; ++i) {
    // Five digits, zero-padded: frame 42 is read from frame_00042.jpg.
    QFile file(folder + QStringLiteral("/frame_%1.jpg").arg(i, 5, 10, QLatin1Char('0')));
    if (!file.open(QIODevice::ReadOnly)) {
      error = QStringLiteral("%1: frame %2 is missing").arg(name).arg(i);
      return false;
    }
    jpegs[static_cast<size_t>(i)] = file.readAll();
  }
  return true;
}

ClipPlayer::ClipPlayer(const Clip& clip) : clip_(clip) {}

ClipPlayer::~ClipPlayer() { stop(); }

void ClipPlayer::start() {
  // The previous worker is joined first, so no thread runs while the flags, counters and origin_
  // are reset.
  stop();
  stop_ = false;
  latest_.reset();
  decoded_ = 0;
  neverDecoded_ = 0;
  origin_ = Clock::now();
  worker_ = std::thread([this] { run(); });
}

void ClipPlayer::stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  // The join happens only for a started worker, so calling stop() before start() or twice just
  // returns.
  if (worker_.joinable()) worker_.join();
}

// Hands out a copy of the shared pointer under the lock; the caller keeps its frame alive after a
// newer one is published.
std::shared_ptr<const PlayedFrame> ClipPlayer::latest() const {
  std::lock_guard<std::mutex> lock(mutex_);
  return latest_;
}

double ClipPlayer::clipTime() const { return std::chrono::duration<double>(Clock::now() - origin_).count(); }

std::shared_ptr<PlayedFrame> ClipPlayer::decode(int index) const {
  auto frame = std::make_shared<PlayedFrame>();
  frame->index = index;
  frame->picture = QImage::fromData(clip_.jpegs[static_cast<size_t>(index)], "JPG");
  // Reading each scanline as uint32_t below needs one of these two 32-bit formats.
  if (frame->picture.format() != QImage::Format_RGB32 && frame->picture.format() != QImage::Format_ARGB32)
    frame->picture = frame->picture.convertToFormat(QImage::Format_RGB32);
  const Rect& r = clip_.rect;
  frame->grey.resize(static_cast<size_t>(r.width()) * static_cast<size_t>(r.height()));
  uint8_t* out = frame->grey.data();
  // The weights sum to 256, so a grey pixel keeps its value: channels of 100 give 100*256 >> 8 =
  // 100.
  for (int y = r.top; y < r.bottom; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(frame->picture.constScanLine(y));
    for (int x = r.left; x < r.right; ++x) {
      const uint32_t p = row[x];
      *out++ = static_cast<uint8_t>((((p >> 16) & 0xFFu) * 77u + ((p >> 8) & 0xFFu) * 150u + (p & 0xFFu) * 29u) >> 8);
    }
  }
  return frame;
}

void ClipPlayer::run() {
  const int count = static_cast<int>(clip_.times.size());
  int shown = -1;
  while (true) {
    // The newest frame whose capture time has come.
    const double now = clipTime();
    // Catch up: if shown is 3 and the times of frames 4, 5 and 6 have all passed, due becomes 6
    // and frames 4 and 5 are counted as never decoded.
    int due = shown;
    while (due + 1 < count && clip_.times[static_cast<size_t>(due + 1)] <= now) ++due;
    if (due > shown) {
      neverDecoded_ += due - shown - 1;
      // Decoding runs outside the lock so latest() is not held up; only the hand-over is locked.
      std::shared_ptr<const PlayedFrame> frame = decode(due);
      ++decoded_;
      shown = due;
      std::lock_guard<std::mutex> lock(mutex_);
      latest_ = std::move(frame);
      if (stop_) return;
      continue;
    }
    std::unique_lock<std::mutex> lock(mutex_);
    if (stop_) return;
    if (shown + 1 >= count) {
      // The last frame stays the newest until the run ends.
      wake_.wait(lock, [this] { return stop_; });
      return;
    }
    // The next frame's capture time on the clock; the wait ends there or at stop, and the loop
    // then checks again.
    const auto next = origin_ + std::chrono::duration_cast<Clock::duration>(
                                    std::chrono::duration<double>(clip_.times[static_cast<size_t>(shown + 1)]));
    wake_.wait_until(lock, next, [this] { return stop_; });
  }
}

}  // namespace detection
