#include "shell/MirrorStore.h"

#include "platform/SettingsStore.h"

TRect ReadRect(TMirrorStore& store, const QString& prefix, const TRect& defaultValue) {
  TRect r;
  r.Left = store.ReadInteger(prefix + QStringLiteral("_left"), defaultValue.Left);
  r.Right = store.ReadInteger(prefix + QStringLiteral("_right"), defaultValue.Right);
  r.Top = store.ReadInteger(prefix + QStringLiteral("_top"), defaultValue.Top);
  r.Bottom = store.ReadInteger(prefix + QStringLiteral("_bottom"), defaultValue.Bottom);
  return r;
}

void WriteRect(TMirrorStore& store, const QString& prefix, const TRect& value) {
  store.WriteInteger(prefix + QStringLiteral("_left"), value.Left);
  store.WriteInteger(prefix + QStringLiteral("_right"), value.Right);
  store.WriteInteger(prefix + QStringLiteral("_top"), value.Top);
  store.WriteInteger(prefix + QStringLiteral("_bottom"), value.Bottom);
}

TMirrorSettingsFile::TMirrorSettingsFile()
    : store_(std::make_unique<TSettingsStore>(QString::fromLatin1(kSettingsOrganization),
                                              QString::fromLatin1(kMirrorSettingsApplication))) {}

TMirrorSettingsFile::~TMirrorSettingsFile() = default;

int32_t TMirrorSettingsFile::ReadInteger(const QString& name, int32_t defaultValue) {
  return store_->ReadInteger(name, defaultValue);
}
void TMirrorSettingsFile::WriteInteger(const QString& name, int32_t value) { store_->WriteInteger(name, value); }
QString TMirrorSettingsFile::ReadString(const QString& name, const QString& defaultValue) {
  return store_->ReadString(name, defaultValue);
}
void TMirrorSettingsFile::WriteString(const QString& name, const QString& value) { store_->WriteString(name, value); }
bool TMirrorSettingsFile::ReadBool(const QString& name, bool defaultValue) {
  return store_->ReadBool(name, defaultValue);
}
void TMirrorSettingsFile::WriteBool(const QString& name, bool value) { store_->WriteBool(name, value); }
void TMirrorSettingsFile::WriteFloat(const QString& name, double value) { store_->WriteFloat(name, value); }
bool TMirrorSettingsFile::Exists(const QString& name) { return store_->ValueExists(name); }
bool TMirrorSettingsFile::Flush(QString* reason) { return store_->Sync(reason); }
