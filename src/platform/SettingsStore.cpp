#include "platform/SettingsStore.h"

#include <QByteArray>
#include <QLoggingCategory>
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

const char* KindName(int kind) {
  static const char* const names[] = {"an integer", "a text", "a Boolean", "a 10-byte float"};
  return names[kind];
}

}  // namespace

TSettingsStore::TSettingsStore(const QString& organization, const QString& application, const QString& group)
    : TSettingsStore(TSettingsFile{UserFilePath(organization, application)}, group) {}

TSettingsStore::TSettingsStore(const TSettingsFile& file, const QString& group)
    : settings_(std::make_unique<QSettings>(file.Path, QSettings::IniFormat)), group_(group) {
  // A half-written file must never replace a good one.
  settings_->setAtomicSyncRequired(true);
  if (!group_.isEmpty()) settings_->beginGroup(group_);
}

TSettingsStore::~TSettingsStore() = default;

QString TSettingsStore::UserFilePath(const QString& organization, const QString& application) {
  const QString config = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
  return config + QLatin1Char('/') + organization + QLatin1Char('/') + application + QStringLiteral(".conf");
}

QString TSettingsStore::FilePath() const { return settings_->fileName(); }

void TSettingsStore::CheckName(const QString& name) {
  if (name.isEmpty() || name.contains(QLatin1Char('/')) || name.contains(QLatin1Char('\\')))
    throw std::invalid_argument("settings value name must be non-empty without '/' or '\\': " + name.toStdString());
}

bool TSettingsStore::ValueExists(const QString& name) const {
  CheckName(name);
  return settings_->contains(name);
}

QVariant TSettingsStore::Raw(const QString& name) const {
  CheckName(name);
  return settings_->value(name);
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

void TSettingsStore::WriteInteger(const QString& name, int32_t value) {
  CheckName(name);
  settings_->setValue(name, static_cast<int>(value));
}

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

void TSettingsStore::WriteString(const QString& name, const QString& value) {
  CheckName(name);
  settings_->setValue(name, value);
}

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
  CheckName(name);
  settings_->setValue(name, value ? QStringLiteral("TRUE") : QStringLiteral("FALSE"));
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
  CheckName(name);
  const TExtended80 ext = EncodeExtended80(value);
  settings_->setValue(name, QByteArray(reinterpret_cast<const char*>(ext.data()), static_cast<qsizetype>(ext.size())));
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

bool TSettingsStore::Sync() {
  // QSettings keeps a failed status for the rest of its life. After a failure
  // carry the unsaved values over to a fresh object, so this Sync retries them
  // and reports its own result.
  if (settings_->status() != QSettings::NoError) {
    if (!group_.isEmpty()) settings_->endGroup();
    auto fresh = std::make_unique<QSettings>(settings_->fileName(), QSettings::IniFormat);
    fresh->setAtomicSyncRequired(true);
    const QStringList keys = settings_->allKeys();
    for (const QString& key : keys) fresh->setValue(key, settings_->value(key));
    if (!group_.isEmpty()) fresh->beginGroup(group_);
    settings_ = std::move(fresh);
  }
  settings_->sync();
  return settings_->status() == QSettings::NoError;
}
