/*
 * Saves and loads the areas through a settings store: each area has a name, an optimise level and
 * a source and a destination side, whose values sit under keys built from the area's index, with
 * the mask as a PNG file in a folder or, with no folder, as base-64 PNG text in the store. Reading
 * checks numbers against ranges through RangedReader, turning bad values into defaults with a
 * warning, and caps counts and mask sizes; writing removes mask files no area refers to any more.
 */
#include "workspace/AreaStore.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>
#include <QSet>
#include <QStandardPaths>
#include <cmath>
#include <cstring>
#include <limits>
#include <optional>

#include "platform/SettingsStore.h"

namespace {

// Limits on what a read accepts: at most this many areas, masks no wider or taller than this, and
// bounds coordinates within plus or minus this.
constexpr int kMaxAreas = 1000;
constexpr int kMaxMaskSide = 4096;
constexpr int32_t kMaxCoordinate = 100000;

// Key of a value of area n, e.g. Area3.Name; sideKey adds the side, as in Area3.Source.Bounds.
QString areaKey(int n, const char* name) { return QStringLiteral("Area%1.%2").arg(n).arg(QLatin1String(name)); }
QString sideKey(int n, bool source, const char* name) {
  return QStringLiteral("Area%1.%2.%3").arg(n).arg(source ? QLatin1String("Source") : QLatin1String("Dest"), QLatin1String(name));
}
// The mask file of area n's side, such as area-3-source.png; write matches area-*.png when it
// removes old masks.
QString maskFileName(int n, bool source) {
  return QStringLiteral("area-%1-%2.png").arg(n).arg(source ? QLatin1String("source") : QLatin1String("dest"));
}

// The values a new area's side starts with.
AreaSideState freshSide() {
  AreaSideState s;
  s.hue = 180;
  s.luma = 100;
  s.saturation = 100;
  return s;
}

bool saveMask(const Image& mask, const QString& path, QString* why) {
  // The image wraps the mask's pixels without copying, four bytes a pixel with rows packed, so the
  // mask must outlive it.
  const QImage image(reinterpret_cast<const uchar*>(mask.bits()), mask.width(), mask.height(),
                     static_cast<qsizetype>(mask.width()) * 4, QImage::Format_ARGB32);
  // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed write
  // leaves an earlier mask in place; cancelWriting drops the partial file.
  QSaveFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    *why = file.errorString();
    return false;
  }
  QImageWriter writer(&file, "PNG");
  if (!writer.write(image)) {
    *why = writer.errorString();
    file.cancelWriting();
    return false;
  }
  if (!file.commit()) {
    *why = file.errorString();
    return false;
  }
  return true;
}

// The same wrapping as saveMask, encoded in memory so it can be stored as text.
QByteArray pngOf(const Image& mask) {
  const QImage image(reinterpret_cast<const uchar*>(mask.bits()), mask.width(), mask.height(),
                     static_cast<qsizetype>(mask.width()) * 4, QImage::Format_ARGB32);
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, "PNG");
  return bytes;
}

std::optional<Image> loadMask(QIODevice& device, QString* why);

std::optional<Image> loadMask(const QString& path, QString* why) {
  QFile file(path);
  if (!file.open(QIODevice::ReadOnly)) {
    *why = file.errorString();
    return std::nullopt;
  }
  return loadMask(file, why);
}

std::optional<Image> loadMask(QIODevice& device, QString* why) {
  QImageReader reader(&device);
  // The header's size is checked before decoding so a huge image is refused without allocating it;
  // the decoded size is checked again in case the header gave none.
  const QSize size = reader.size();
  if (size.isValid() && (size.width() > kMaxMaskSide || size.height() > kMaxMaskSide)) {
    *why = QStringLiteral("%1 x %2 pixels is too large").arg(size.width()).arg(size.height());
    return std::nullopt;
  }
  QImage image;
  if (!reader.read(&image) || image.width() > kMaxMaskSide || image.height() > kMaxMaskSide) {
    *why = reader.errorString();
    return std::nullopt;
  }
  // Converted to 32-bit ARGB so each row copies byte for byte into the mask, whatever format the
  // file had.
  image.convertTo(QImage::Format_ARGB32);
  Image mask(image.width(), image.height());
  for (int y = 0; y < image.height(); ++y)
    std::memcpy(mask.scanLine(y), image.constScanLine(y), static_cast<size_t>(image.width()) * 4);
  return mask;
}

// Reads with a range: a value outside it (or of the wrong kind) gives the
// fallback and a warning; a missing one the fallback quietly.
class RangedReader {
 public:
  RangedReader(SettingsStore& store, QStringList* warnings) : store_(store), warnings_(warnings) {}
  // Passing the smallest int32 as fallback puts it below every range used here, so a value the
  // store returns it for is warned about; the raw text is re-read for the message.
  int32_t integer(const QString& key, int32_t lo, int32_t hi, int32_t fallback) {
    if (!store_.valueExists(key)) return fallback;
    const int32_t v = store_.readInteger(key, std::numeric_limits<int32_t>::min());
    if (v < lo || v > hi) {
      warn(key, store_.readString(key, QString()));
      return fallback;
    }
    return v;
  }
  // Reals are kept as text with 17 significant digits (see writeSide), so parsing the text gives
  // back the written double; NaN and infinities are refused.
  double real(const QString& key, double lo, double hi, double fallback) {
    if (!store_.valueExists(key)) return fallback;
    const QString text = store_.readString(key, QString());
    bool ok = false;
    const double v = text.toDouble(&ok);
    if (!ok || !std::isfinite(v) || v < lo || v > hi) {
      warn(key, text);
      return fallback;
    }
    return v;
  }
  bool boolean(const QString& key, bool fallback) { return store_.readBool(key, fallback); }
  QString text(const QString& key, const QString& fallback) { return store_.readString(key, fallback); }
  void warn(const QString& key, const QString& value) {
    if (warnings_) *warnings_ << QStringLiteral("%1 = '%2' is out of range: the default is used").arg(key, value);
  }

 private:
  SettingsStore& store_;
  QStringList* warnings_;
};

void writeSide(SettingsStore& s, int n, bool source, const AreaSideState& side, const QString& maskFolder,
               QSet<QString>& masks, QStringList* problems) {
  const auto key = [n, source](const char* name) { return sideKey(n, source, name); };
  s.writeString(key("Name"), side.name);
  s.writeRect(key("Bounds"), side.frameBounds);
  s.writeString(key("Angle"), QString::number(side.angle, 'g', 17));
  s.writeInteger(key("Alpha"), side.alpha);
  s.writeInteger(key("BlendMode"), side.blendMode);
  s.writeInteger(key("Hue"), side.hue);
  s.writeInteger(key("Luma"), side.luma);
  s.writeInteger(key("Saturation"), side.saturation);
  s.writeInteger(key("Brightness"), side.brightness);
  s.writeInteger(key("Contrast"), side.contrast);
  s.writeInteger(key("Gamma"), side.gamma);
  s.writeBool(key("FlipH"), side.flipH);
  s.writeBool(key("FlipV"), side.flipV);
  s.writeInteger(key("OptimizeLevel"), side.optimizeLevel);
  s.writeBool(key("OptimizedTransfer"), side.optimizedTransfer);
  s.writeBool(key("Locked"), side.locked);
  // Detection, motion and script values exist only on the source side; readSide reads them only
  // there too.
  if (source) {
    s.writeInteger(key("DetectionMode"), side.detectionMode);
    s.writeString(key("MotionThreshold"), QString::number(side.motionThreshold, 'g', 17));
    s.writeBool(key("DisplayMotion"), side.displayMotion);
    s.writeString(key("Script"), QString::fromStdString(side.script));
    s.writeBool(key("ScriptSuspended"), side.scriptSuspended);
  }
  // A side without a mask writes no mask key, which readSide takes as none: the destination then
  // gets the default mask, the source stays without.
  if (side.mask.empty()) return;
  if (maskFolder.isEmpty()) {
    s.writeString(key("MaskPng"), QString::fromLatin1(pngOf(side.mask).toBase64()));
    return;
  }
  // The name goes into the store relative to the folder, and into masks so the clean-up in write
  // keeps the file; a failed save writes no key.
  const QString file = maskFileName(n, source);
  QString why;
  if (saveMask(side.mask, QDir(maskFolder).filePath(file), &why)) {
    s.writeString(key("Mask"), file);
    masks.insert(file);
  } else if (problems) {
    *problems << QStringLiteral("The mask of %1 could not be saved to %2: %3")
                     .arg(side.name, QDir(maskFolder).filePath(file), why);
  }
}

AreaSideState readSide(SettingsStore& s, RangedReader& r, int n, bool source, const QString& maskFolder,
                       const Image& defaultMask, QStringList* warnings) {
  const auto key = [n, source](const char* name) { return sideKey(n, source, name); };
  AreaSideState side = freshSide();
  side.name = r.text(key("Name"), QString());
  // Bounds that are empty or have a coordinate beyond plus or minus 100000 fall back to (0, 0, 80,
  // 60) with a warning; a right edge of 200000, say, is refused.
  const Rect bounds = s.readRect(key("Bounds"), Rect{0, 0, 80, 60});
  const auto inRange = [](int32_t v) { return v >= -kMaxCoordinate && v <= kMaxCoordinate; };
  if (bounds.isEmpty() || !inRange(bounds.left) || !inRange(bounds.top) || !inRange(bounds.right) ||
      !inRange(bounds.bottom)) {
    r.warn(key("Bounds"), QStringLiteral("%1,%2,%3,%4").arg(bounds.left).arg(bounds.top).arg(bounds.right).arg(bounds.bottom));
    side.frameBounds = Rect{0, 0, 80, 60};
  } else {
    side.frameBounds = bounds;
  }
  side.angle = r.real(key("Angle"), -360.0, 360.0, 0.0);
  side.alpha = r.integer(key("Alpha"), 0, 255, 255);
  side.blendMode = r.integer(key("BlendMode"), 0, 27, 0);
  side.hue = r.integer(key("Hue"), 0, 360, 180);
  side.luma = r.integer(key("Luma"), 0, 100, 100);
  side.saturation = r.integer(key("Saturation"), 0, 100, 100);
  side.brightness = r.integer(key("Brightness"), -100, 100, 0);
  side.contrast = r.integer(key("Contrast"), -100, 100, 0);
  side.gamma = r.integer(key("Gamma"), -100, 100, 0);
  side.flipH = r.boolean(key("FlipH"), false);
  side.flipV = r.boolean(key("FlipV"), false);
  side.optimizeLevel = r.integer(key("OptimizeLevel"), -1, 10, 0);
  side.optimizedTransfer = r.boolean(key("OptimizedTransfer"), false);
  side.locked = r.boolean(key("Locked"), false);
  if (source) {
    side.detectionMode = r.integer(key("DetectionMode"), -1, 100000, -1);
    side.motionThreshold = r.real(key("MotionThreshold"), 0.0, 1000.0, 0.0);
    side.displayMotion = r.boolean(key("DisplayMotion"), false);
    side.script = r.text(key("Script"), QString()).toStdString();
    side.scriptSuspended = r.boolean(key("ScriptSuspended"), false);
  }
  if (maskFolder.isEmpty()) {
    // Without a folder the mask comes from base-64 text; absent text decodes to nothing, and the
    // loader is tried only on bytes.
    const QByteArray png = QByteArray::fromBase64(r.text(key("MaskPng"), QString()).toLatin1());
    QString why = QStringLiteral("none in the file");
    std::optional<Image> mask;
    if (!png.isEmpty()) {
      QBuffer buffer;
      buffer.setData(png);
      mask = loadMask(buffer, &why);
    }
    // A source keeps no mask when none reads; a destination falls back to the default. Only bytes
    // that fail to decode warn, so a side saved without a mask stays quiet.
    if (mask)
      side.mask = *mask;
    else if (!source)
      side.mask = defaultMask;
    if (!mask && !png.isEmpty() && warnings)
      *warnings << QStringLiteral("A mask in the file could not be read (%1): the default is used").arg(why);
    return side;
  }
  const QString file = r.text(key("Mask"), QString());
  if (!file.isEmpty()) {
    // Only a file in the folder, by its plain name.
    QString why = QStringLiteral("not a plain file name");
    std::optional<Image> mask;
    // Only a bare name is loaded from the folder; a stored value with a directory part, such as
    // ../x.png, is refused with a warning, like an unreadable file.
    if (QFileInfo(file).fileName() == file) mask = loadMask(QDir(maskFolder).filePath(file), &why);
    if (mask) {
      side.mask = *mask;
    } else {
      if (warnings) *warnings << QStringLiteral("The mask %1 could not be read (%2): the default is used").arg(file, why);
      if (!source) side.mask = defaultMask;
    }
  } else if (!source) {
    side.mask = defaultMask;
  }
  return side;
}

}  // namespace

namespace area_store {

QString defaultMaskFolder() {
  const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
  return QDir(data).filePath(QStringLiteral("Veltrani/Corvina/areas"));
}

void write(SettingsStore& store, const StoredAreas& stored, const QString& maskFolder, QStringList* problems) {
  store.clearGroup();
  store.writeInteger(QStringLiteral("Version"), kVersion);
  store.writeInteger(QStringLiteral("Count"), static_cast<int32_t>(stored.areas.size()));
  store.writeInteger(QStringLiteral("Current"), stored.current);
  // The folder is made only when there are areas; if it cannot be, writing goes on and each mask
  // save then fails and is reported on its own.
  if (!stored.areas.empty() && !QDir().mkpath(maskFolder) && problems)
    *problems << QStringLiteral("The folder %1 for the areas' masks could not be made").arg(maskFolder);
  QSet<QString> masks;
  for (size_t i = 0; i < stored.areas.size(); ++i) {
    const int n = static_cast<int>(i);
    const AreaState& a = stored.areas[i];
    store.writeString(areaKey(n, "Name"), a.name);
    store.writeInteger(areaKey(n, "OptimizeLevel"), a.optimizeLevel);
    writeSide(store, n, true, a.source, maskFolder, masks, problems);
    writeSide(store, n, false, a.dest, maskFolder, masks, problems);
  }
  // Masks of areas that are gone.
  QDir folder(maskFolder);
  // Any area-*.png in the folder that this write did not save is deleted, including one whose save
  // just failed.
  for (const QString& old : folder.entryList({QStringLiteral("area-*.png")}, QDir::Files))
    if (!masks.contains(old)) folder.remove(old);
}

StoredAreas read(SettingsStore& store, const QString& maskFolder, const Image& defaultMask, QStringList* warnings) {
  StoredAreas stored;
  RangedReader r(store, warnings);
  // No Count means nothing was saved: an empty result, not a refused one.
  if (!store.valueExists(QStringLiteral("Count"))) return stored;
  const int version = store.readInteger(QStringLiteral("Version"), kVersion);
  // A newer format is not read at all and marks the result refused, so the caller can tell it from
  // an empty store.
  if (version > kVersion) {
    if (warnings) *warnings << QStringLiteral("The areas were saved by a newer version (%1): they are not read").arg(version);
    stored.refused = true;
    return stored;
  }
  // A Count outside 0 to kMaxAreas gives zero areas and a warning.
  const int count = r.integer(QStringLiteral("Count"), 0, kMaxAreas, 0);
  for (int n = 0; n < count; ++n) {
    AreaState a;
    a.name = r.text(areaKey(n, "Name"), QStringLiteral("AREA"));
    a.optimizeLevel = r.integer(areaKey(n, "OptimizeLevel"), -1, 10, 0);
    a.source = readSide(store, r, n, true, maskFolder, defaultMask, warnings);
    a.dest = readSide(store, r, n, false, maskFolder, defaultMask, warnings);
    stored.areas.push_back(std::move(a));
  }
  // Current must name a read area or be -1; with 3 areas the range is -1 to 2, and with none only
  // -1 passes.
  stored.current = r.integer(QStringLiteral("Current"), -1, count - 1, -1);
  return stored;
}

}  // namespace area_store
