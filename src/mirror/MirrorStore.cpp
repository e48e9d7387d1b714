/*
 * Implements the rectangle helpers over any MirrorStore, and MirrorSettingsFile, which forwards
 * each operation to a SettingsStore it owns. Each rectangle is four keys named as the prefix
 * followed by _left, _right, _top and _bottom. Each edge is read with its matching default, so a
 * missing edge falls back on its own.
 */
#include "mirror/MirrorStore.h"

#include "platform/SettingsStore.h"

Rect readRect(MirrorStore& store, const QString& prefix, const Rect& defaultValue) {
  Rect r;
  // For example, prefix "main" with only main_left stored gives that left edge and the default's
  // other three edges.
  r.left = store.readInteger(prefix + QStringLiteral("_left"), defaultValue.left);
  r.right = store.readInteger(prefix + QStringLiteral("_right"), defaultValue.right);
  r.top = store.readInteger(prefix + QStringLiteral("_top"), defaultValue.top);
  r.bottom = store.readInteger(prefix + QStringLiteral("_bottom"), defaultValue.bottom);
  return r;
}

// All four edges are written every time, unlike SaveRule, which checks each edge.
void writeRect(MirrorStore& store, const QString& prefix, const Rect& value) {
  store.writeInteger(prefix + QStringLiteral("_left"), value.left);
  store.writeInteger(prefix + QStringLiteral("_right"), value.right);
  store.writeInteger(prefix + QStringLiteral("_top"), value.top);
  store.writeInteger(prefix + QStringLiteral("_bottom"), value.bottom);
}

MirrorSettingsFile::MirrorSettingsFile()
    : store_(std::make_unique<SettingsStore>(QString::fromLatin1(kSettingsOrganization),
                                              QString::fromLatin1(kMirrorSettingsApplication))) {}

// The destructor is defined here, where SettingsStore is a complete type, which unique_ptr needs
// in order to delete it.
MirrorSettingsFile::~MirrorSettingsFile() = default;

int32_t MirrorSettingsFile::readInteger(const QString& name, int32_t defaultValue) {
  return store_->readInteger(name, defaultValue);
}
void MirrorSettingsFile::writeInteger(const QString& name, int32_t value) { store_->writeInteger(name, value); }
QString MirrorSettingsFile::readString(const QString& name, const QString& defaultValue) {
  return store_->readString(name, defaultValue);
}
void MirrorSettingsFile::writeString(const QString& name, const QString& value) { store_->writeString(name, value); }
bool MirrorSettingsFile::readBool(const QString& name, bool defaultValue) {
  return store_->readBool(name, defaultValue);
}
void MirrorSettingsFile::writeBool(const QString& name, bool value) { store_->writeBool(name, value); }
void MirrorSettingsFile::writeFloat(const QString& name, double value) { store_->writeFloat(name, value); }
// SaveRule relies on this check to write keys that are missing from the store.
bool MirrorSettingsFile::exists(const QString& name) { return store_->valueExists(name); }
// The sync result and the reason pointer are passed through unchanged.
bool MirrorSettingsFile::flush(QString* reason) { return store_->sync(reason); }
