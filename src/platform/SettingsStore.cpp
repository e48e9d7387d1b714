#include "platform/SettingsStore.h"

#include <sys/stat.h>

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QLoggingCategory>
#include <QSaveFile>
#include <QMetaType>
#include <QStandardPaths>
#include <QStringList>
#include <algorithm>
#include <stdexcept>

#include "engine/Extended80.h"

Q_LOGGING_CATEGORY(lcSettings, "orvane.settings")

namespace {

// An INI file gives back integers and Booleans as text, while QSettings hands
// out what was set until the file is read again; treat both alike, so a value
// reads the same before and after a restart.
bool asText(const QVariant& v, QString& out) {
  switch (v.metaType().id()) {
    case QMetaType::QString:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Bool:
      out = v.toString();
      return true;
    default:
      return false;
  }
}

// What a file is, to tell whether a write replaced it.
struct FileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity identityOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return {};
  return {true, info.st_dev, info.st_ino};
}

// Empty when the path may be read as a settings file: missing, or a regular
// file of a sensible size. stat() never opens, so a FIFO cannot block here.
QString problemWith(const QString& path, qint64 maxSize) {
  const QFileInfo info(path);
  if (!info.exists()) return {};
  if (info.isDir()) return QStringLiteral("%1 is a folder").arg(path);
  if (!info.isFile()) return QStringLiteral("%1 is not a regular file").arg(path);
  if (info.size() > maxSize) return QStringLiteral("%1 is larger than %2 MB").arg(path).arg(maxSize >> 20);
  return {};
}

const char* kindName(int kind) {
  static const char* const names[] = {"an integer", "a text", "a Boolean", "a 10-byte float"};
  return names[kind];
}

}  // namespace

SettingsStore::SettingsStore(const QString& organization, const QString& application, const QString& group)
    : SettingsStore(SettingsFile{userFilePath(organization, application)}, group) {}

SettingsStore::SettingsStore(const SettingsFile& file, const QString& group)
    : path_(file.path), group_(group), problem_(problemWith(file.path, file.maxSize)) {
  if (!problem_.isEmpty()) {
    qCWarning(lcSettings).noquote() << QStringLiteral("%1: the settings are not read from it; the defaults are used, "
                                                      "and it is left as it is")
                                           .arg(problem_);
    return;
  }
  settings_ = std::make_unique<QSettings>(file.path, QSettings::IniFormat);
  // A half-written file must never replace a good one.
  settings_->setAtomicSyncRequired(true);
  // The file is parsed on first use; use it now, so damage is told at start.
  (void)settings_->contains(QStringLiteral("General"));
  if (settings_->status() == QSettings::FormatError)
    qCWarning(lcSettings).noquote()
        << QStringLiteral("%1: lines that cannot be read are left out; the next save drops them").arg(path_);
  if (!group_.isEmpty()) settings_->beginGroup(group_);
}

SettingsStore::~SettingsStore() = default;

QString SettingsStore::userFilePath(const QString& organization, const QString& application) {
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return config + QLatin1Char('/') + organization + QLatin1Char('/') + application + QStringLiteral(".conf");
}

QString SettingsStore::filePath() const { return path_; }

void SettingsStore::checkName(const QString& name) {
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
    throw std::invalid_argument("settings value name must be non-empty without '/' or '\\': " + name.toStdString());
}

bool SettingsStore::valueExists(const QString& name) const {
  checkName(name);
  return settings_ && settings_->contains(name);
}

QVariant SettingsStore::raw(const QString& name) const {
  checkName(name);
  return settings_ ? settings_->value(name) : QVariant();
}

void SettingsStore::put(const QString& name, const QVariant& value) {
  checkName(name);
  if (!settings_) return;
  settings_->setValue(name, value);
  dirty_ = true;
}

void SettingsStore::reportWrongKind(const QString& name, Kind expected, const QVariant& found) {
  if (reported_.contains(name)) return;
  reported_.insert(name);
  const QString where = group_.isEmpty() ? name : group_ + QLatin1Char('/') + name;
  qCWarning(lcSettings).noquote() << QStringLiteral("%1: value \"%2\" is not %3 (found %4); using the default")
                                         .arg(filePath(), where, QLatin1String(kindName(static_cast<int>(expected))),
                                              QLatin1String(found.metaType().name()));
}

int32_t SettingsStore::readInteger(const QString& name, int32_t defaultValue) {
  const QVariant v = raw(name);
  if (!v.isValid()) return defaultValue;
  QString text;
  bool ok = false;
  int32_t value = 0;
  if (asText(v, text)) value = text.toInt(&ok, 10);
  if (!ok) {
    reportWrongKind(name, Kind::Integer, v);
    return defaultValue;
  }
  return value;
}

void SettingsStore::writeInteger(const QString& name, int32_t value) { put(name, static_cast<int>(value)); }

QString SettingsStore::readString(const QString& name, const QString& defaultValue) {
  const QVariant v = raw(name);
  if (!v.isValid()) return defaultValue;
  QString text;
  if (!asText(v, text)) {
    reportWrongKind(name, Kind::Text, v);
    return defaultValue;
  }
  return text;
}

void SettingsStore::writeString(const QString& name, const QString& value) { put(name, value); }

bool SettingsStore::readBool(const QString& name, bool defaultValue) {
  static const char* const trueWords[] = {"TRUE", "YES", "Y"};
  static const char* const falseWords[] = {"FALSE", "NO", "N"};
  const QVariant v = raw(name);
  if (!v.isValid()) return defaultValue;
  QString text;
  if (asText(v, text)) {
    const auto is = [&text](const char* word) { return text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0; };
    if (std::any_of(std::begin(trueWords), std::end(trueWords), is)) return true;
    if (std::any_of(std::begin(falseWords), std::end(falseWords), is)) return false;
  }
  reportWrongKind(name, Kind::Boolean, v);
  return defaultValue;
}

void SettingsStore::writeBool(const QString& name, bool value) {
  put(name, value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
}

double SettingsStore::readFloat(const QString& name, double defaultValue) {
  const QVariant v = raw(name);
  if (!v.isValid()) return defaultValue;
  if (v.metaType().id() == QMetaType::QByteArray) {
    const QByteArray bytes = v.toByteArray();
    Extended80 ext{};
    if (bytes.size() == static_cast<qsizetype>(ext.size())) {
      std::copy(bytes.begin(), bytes.end(), ext.begin());
      return decodeExtended80(ext);
    }
  }
  reportWrongKind(name, Kind::Float, v);
  return defaultValue;
}

void SettingsStore::writeFloat(const QString& name, double value) {
  const Extended80 ext = encodeExtended80(value);
  put(name, QByteArray(reinterpret_cast<const char*>(ext.data()), static_cast<qsizetype>(ext.size())));
}

Rect SettingsStore::readRect(const QString& prefix, const Rect& defaultValue) {
  Rect r;
  r.left = readInteger(prefix + QStringLiteral("_left"), defaultValue.left);
  r.right = readInteger(prefix + QStringLiteral("_right"), defaultValue.right);
  r.top = readInteger(prefix + QStringLiteral("_top"), defaultValue.top);
  r.bottom = readInteger(prefix + QStringLiteral("_bottom"), defaultValue.bottom);
  return r;
}

void SettingsStore::writeRect(const QString& prefix, const Rect& value) {
  writeInteger(prefix + QStringLiteral("_left"), value.left);
  writeInteger(prefix + QStringLiteral("_right"), value.right);
  writeInteger(prefix + QStringLiteral("_top"), value.top);
  writeInteger(prefix + QStringLiteral("_bottom"), value.bottom);
}

bool SettingsStore::sync(QString* reason) {
  if (!settings_) {
    if (reason) *reason = QStringLiteral("%1: the settings are not read from it nor written to it").arg(problem_);
    return false;
  }
  // QSettings keeps a failed status for the rest of its life. After a failure
  // carry the unsaved values over to a fresh object, so this Sync retries them
  // and reports its own result.
  if (settings_->status() != QSettings::NoError) {
    if (!group_.isEmpty()) settings_->endGroup();
    auto fresh = std::make_unique<QSettings>(path_, QSettings::IniFormat);
    fresh->setAtomicSyncRequired(true);
    const QStringList keys = settings_->allKeys();
    for (const QString& key : keys) fresh->setValue(key, settings_->value(key));
    if (!group_.isEmpty()) fresh->beginGroup(group_);
    settings_ = std::move(fresh);
  }
  const FileIdentity before = identityOf(path_);
  settings_->sync();
  bool ok = false;
  switch (settings_->status()) {
    case QSettings::NoError:
      ok = true;
      break;
    case QSettings::FormatError:
      // A file that was damaged when read keeps that status even after it was
      // rewritten, and hides a failed write behind it: the file itself tells.
      // Every write replaces the file, so a new one means the write went through.
      ok = !dirty_ || identityOf(path_) != before;
      break;
    case QSettings::AccessError:
      ok = false;
      break;
  }
  if (ok)
    dirty_ = false;
  else if (reason)
    *reason = writeFailureReason(path_);
  return ok;
}

QString SettingsStore::writeFailureReason(const QString& path) {
  const QFileInfo file(path);
  const QString folder = file.absolutePath();
  // The nearest part of the path that exists tells most.
  QString existing = folder;
  while (!QFileInfo::exists(existing)) {
    const QString parent = QFileInfo(existing).absolutePath();
    if (parent == existing) break;
    existing = parent;
  }
  if (!QFileInfo(existing).isDir()) return QStringLiteral("%1 is not a folder").arg(existing);
  if (existing != folder && !QDir().mkpath(folder)) return QStringLiteral("the folder %1 cannot be made").arg(folder);
  if (file.isDir()) return QStringLiteral("%1 is a folder").arg(path);
  QSaveFile probe(path);
  if (!probe.open(QIODevice::WriteOnly)) return QStringLiteral("%1: %2").arg(path, probe.errorString());
  probe.cancelWriting();
  return QStringLiteral("%1 could not be written (is the disk full?)").arg(path);
}

void SettingsStore::clearGroup() {
  if (!settings_) return;
  // Inside the group, an empty key names all of it.
  settings_->remove(QString());
  dirty_ = true;
}
