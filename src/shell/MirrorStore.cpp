/*
 * Implements the store helpers and the file-backed store. The rectangle helpers map one rectangle
 * to four integer names: the prefix plus _left, _right, _top and _bottom. TMirrorSettingsFile
 * forwards each value operation to the TSettingsStore it owns, opened with the settings
 * organization and mirror application names.
 */
#include "shell/MirrorStore.h"

#include "platform/SettingsStore.h"

TRect readRect(TMirrorStore& store, const QString& prefix, const TRect& defaultValue) {
  TRect r;
  // Each edge falls back to its own default: with only prefix_left stored, left comes from the
  // store and the other three edges come from defaultValue.
  r.left = store.readInteger(prefix + QStringLiteral("_left"), defaultValue.left);
  r.right = store.readInteger(prefix + QStringLiteral("_right"), defaultValue.right);
  r.top = store.readInteger(prefix + QStringLiteral("_top"), defaultValue.top);
  r.bottom = store.readInteger(prefix + QStringLiteral("_bottom"), defaultValue.bottom);
  return r;
}

void writeRect(TMirrorStore& store, const QString& prefix, const TRect& value) {
  store.writeInteger(prefix + QStringLiteral("_left"), value.left);
  store.writeInteger(prefix + QStringLiteral("_right"), value.right);
  store.writeInteger(prefix + QStringLiteral("_top"), value.top);
  store.writeInteger(prefix + QStringLiteral("_bottom"), value.bottom);
}

TMirrorSettingsFile::TMirrorSettingsFile()
    : store_(std::make_unique<TSettingsStore>(QString::fromLatin1(kSettingsOrganization),
                                              QString::fromLatin1(kMirrorSettingsApplication))) {}

// Defined here, where TSettingsStore is a complete type, because the header only declares it and
// the unique_ptr must delete it.
TMirrorSettingsFile::~TMirrorSettingsFile() = default;

int32_t TMirrorSettingsFile::readInteger(const QString& name, int32_t defaultValue) {
  return store_->readInteger(name, defaultValue);
}
void TMirrorSettingsFile::writeInteger(const QString& name, int32_t value) { store_->writeInteger(name, value); }
QString TMirrorSettingsFile::readString(const QString& name, const QString& defaultValue) {
  return store_->readString(name, defaultValue);
}
void TMirrorSettingsFile::writeString(const QString& name, const QString& value) { store_->writeString(name, value); }
bool TMirrorSettingsFile::readBool(const QString& name, bool defaultValue) {
  return store_->readBool(name, defaultValue);
}
void TMirrorSettingsFile::writeBool(const QString& name, bool value) { store_->writeBool(name, value); }
void TMirrorSettingsFile::writeFloat(const QString& name, double value) { store_->writeFloat(name, value); }
bool TMirrorSettingsFile::exists(const QString& name) { return store_->valueExists(name); }
// Passes on the sync result and its reason unchanged; a false result is left for the caller to
// report.
bool TMirrorSettingsFile::flush(QString* reason) { return store_->sync(reason); }
