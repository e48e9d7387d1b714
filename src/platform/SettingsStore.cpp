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
bool AsText(const QVariant& v, QString& out) {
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
struct TFileIdentity {
  bool exists = false;
  dev_t device = 0;
  ino_t inode = 0;
  bool operator==(const TFileIdentity&) const = default;
};

TFileIdentity IdentityOf(const QString& path) {
  struct stat info {};
  if (::stat(QFile::encodeName(path).constData(), &info) != 0) return {};
  return {true, info.st_dev, info.st_ino};
}

// Empty when the path may be read as a settings file: missing, or a regular
// file of a sensible size. stat() never opens, so a FIFO cannot block here.
QString ProblemWith(const QString& path) {
  const QFileInfo info(path);
  if (!info.exists()) return {};
  if (info.isDir()) return QStringLiteral("%1 is a folder").arg(path);
  if (!info.isFile()) return QStringLiteral("%1 is not a regular file").arg(path);
  if (info.size() > kMaxSettingsFileSize) return QStringLiteral("%1 is larger than 1 MB").arg(path);
  return {};
}

const char* KindName(int kind) {
  static const char* const names[] = {"an integer", "a text", "a Boolean", "a 10-byte float"};
  return names[kind];
}

}  // namespace

TSettingsStore::TSettingsStore(const QString& organization, const QString& application, const QString& group)
    : TSettingsStore(TSettingsFile{UserFilePath(organization, application)}, group) {}

TSettingsStore::TSettingsStore(const TSettingsFile& file, const QString& group)
    : path_(file.Path), group_(group), problem_(ProblemWith(file.Path)) {
  if (!problem_.isEmpty()) {
    qCWarning(lcSettings).noquote() << QStringLiteral("%1: the settings are not read from it; the defaults are used, "
                                                      "and it is left as it is")
                                           .arg(problem_);
    return;
  }
  settings_ = std::make_unique<QSettings>(file.Path, QSettings::IniFormat);
  // A half-written file must never replace a good one.
  settings_->setAtomicSyncRequired(true);
  // The file is parsed on first use; use it now, so damage is told at start.
  (void)settings_->contains(QStringLiteral("General"));
  if (settings_->status() == QSettings::FormatError)
    qCWarning(lcSettings).noquote()
        << QStringLiteral("%1: lines that cannot be read are left out; the next save drops them").arg(path_);
  if (!group_.isEmpty()) settings_->beginGroup(group_);
}

TSettingsStore::~TSettingsStore() = default;

QString TSettingsStore::UserFilePath(const QString& organization, const QString& application) {
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return config + QLatin1Char('/') + organization + QLatin1Char('/') + application + QStringLiteral(".conf");
}

QString TSettingsStore::FilePath() const { return path_; }

void TSettingsStore::CheckName(const QString& name) {
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
    throw std::invalid_argument("settings value name must be non-empty without '/' or '\\': " + name.toStdString());
}

bool TSettingsStore::ValueExists(const QString& name) const {
  CheckName(name);
  return settings_ && settings_->contains(name);
}

QVariant TSettingsStore::Raw(const QString& name) const {
  CheckName(name);
  return settings_ ? settings_->value(name) : QVariant();
}

void TSettingsStore::Put(const QString& name, const QVariant& value) {
  CheckName(name);
  if (!settings_) return;
  settings_->setValue(name, value);
  dirty_ = true;
}

void TSettingsStore::ReportWrongKind(const QString& name, TKind expected, const QVariant& found) {
  if (reported_.contains(name)) return;
  reported_.insert(name);
  const QString where = group_.isEmpty() ? name : group_ + QLatin1Char('/') + name;
  qCWarning(lcSettings).noquote() << QStringLiteral("%1: value \"%2\" is not %3 (found %4); using the default")
                                         .arg(FilePath(), where, QLatin1String(KindName(static_cast<int>(expected))),
                                              QLatin1String(found.metaType().name()));
}

int32_t TSettingsStore::ReadInteger(const QString& name, int32_t defaultValue) {
  const QVariant v = Raw(name);
  if (!v.isValid()) return defaultValue;
  QString text;
  bool ok = false;
  int32_t value = 0;
  if (AsText(v, text)) value = text.toInt(&ok, 10);
  if (!ok) {
    ReportWrongKind(name, TKind::Integer, v);
    return defaultValue;
  }
  return value;
}

void TSettingsStore::WriteInteger(const QString& name, int32_t value) { Put(name, static_cast<int>(value)); }

QString TSettingsStore::ReadString(const QString& name, const QString& defaultValue) {
  const QVariant v = Raw(name);
  if (!v.isValid()) return defaultValue;
  QString text;
  if (!AsText(v, text)) {
    ReportWrongKind(name, TKind::Text, v);
    return defaultValue;
  }
  return text;
}

void TSettingsStore::WriteString(const QString& name, const QString& value) { Put(name, value); }

bool TSettingsStore::ReadBool(const QString& name, bool defaultValue) {
  static const char* const trueWords[] = {"TRUE", "YES", "Y"};
  static const char* const falseWords[] = {"FALSE", "NO", "N"};
  const QVariant v = Raw(name);
  if (!v.isValid()) return defaultValue;
  QString text;
  if (AsText(v, text)) {
    const auto is = [&text](const char* word) { return text.compare(QLatin1String(word), Qt::CaseInsensitive) == 0; };
    if (std::any_of(std::begin(trueWords), std::end(trueWords), is)) return true;
    if (std::any_of(std::begin(falseWords), std::end(falseWords), is)) return false;
  }
  ReportWrongKind(name, TKind::Boolean, v);
  return defaultValue;
}

void TSettingsStore::WriteBool(const QString& name, bool value) {
  Put(name, value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
}

double TSettingsStore::ReadFloat(const QString& name, double defaultValue) {
  const QVariant v = Raw(name);
  if (!v.isValid()) return defaultValue;
  if (v.metaType().id() == QMetaType::QByteArray) {
    const QByteArray bytes = v.toByteArray();
    TExtended80 ext{};
    if (bytes.size() == static_cast<qsizetype>(ext.size())) {
      std::copy(bytes.begin(), bytes.end(), ext.begin());
      return DecodeExtended80(ext);
    }
  }
  ReportWrongKind(name, TKind::Float, v);
  return defaultValue;
}

void TSettingsStore::WriteFloat(const QString& name, double value) {
  const TExtended80 ext = EncodeExtended80(value);
  Put(name, QByteArray(reinterpret_cast<const char*>(ext.data()), static_cast<qsizetype>(ext.size())));
}

TRect TSettingsStore::ReadRect(const QString& prefix, const TRect& defaultValue) {
  TRect r;
  r.Left = ReadInteger(prefix + QStringLiteral("_left"), defaultValue.Left);
  r.Right = ReadInteger(prefix + QStringLiteral("_right"), defaultValue.Right);
  r.Top = ReadInteger(prefix + QStringLiteral("_top"), defaultValue.Top);
  r.Bottom = ReadInteger(prefix + QStringLiteral("_bottom"), defaultValue.Bottom);
  return r;
}

void TSettingsStore::WriteRect(const QString& prefix, const TRect& value) {
  WriteInteger(prefix + QStringLiteral("_left"), value.Left);
  WriteInteger(prefix + QStringLiteral("_right"), value.Right);
  WriteInteger(prefix + QStringLiteral("_top"), value.Top);
  WriteInteger(prefix + QStringLiteral("_bottom"), value.Bottom);
}

bool TSettingsStore::Sync(QString* reason) {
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
  const TFileIdentity before = IdentityOf(path_);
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
      ok = !dirty_ || IdentityOf(path_) != before;
      break;
    case QSettings::AccessError:
      ok = false;
      break;
  }
  if (ok)
    dirty_ = false;
  else if (reason)
    *reason = WriteFailureReason(path_);
  return ok;
}

QString TSettingsStore::WriteFailureReason(const QString& path) {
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
