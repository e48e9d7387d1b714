// SettingsStore: the per-user settings store. One INI file per product under
// the user's configuration folder ($XDG_CONFIG_HOME/Veltrani/Orvane.conf for
// the mirror, Veltrani/Corvina.conf with group "MainForm" for the workspace),
// read and written by value name through QSettings.
//
// Kinds as the values are kept in the file:
//   integer  signed 32-bit decimal text
//   text     any text, line breaks and all (QSettings escapes it)
//   Boolean  "TRUE" / "FALSE"; "TRUE", "YES", "Y", "FALSE", "NO", "N" in any case when read
//   float    the 10-byte extended encoding as a byte array
// A missing value reads as the caller's default. So does a value of the wrong
// kind; that one is also reported once per store and name on "orvane.settings".
//
// Names are kept exactly as given (case matters). A name that is empty or holds
// '/' or '\' is rejected with std::invalid_argument: QSettings would read
// either as a group separator and the value would land somewhere else.
//
// Writes reach the disk on Sync() or when the store is destroyed; the file is
// replaced atomically, so a crash leaves either the old file or the new one.
//
// A path that names something other than a regular file (a folder, a FIFO, a
// device) or a file over kMaxSettingsFileSize is not used at all: reading it
// could block or take seconds. Such a store reads every value as its default,
// keeps no writes, leaves the file as it is and says why in Problem().
#pragma once
#include <QSet>
#include <QSettings>
#include <QString>
#include <QVariant>
#include <cstdint>
#include <memory>

#include "engine/Geometry.h"

inline constexpr char kSettingsOrganization[] = "Veltrani";
inline constexpr char kMirrorSettingsApplication[] = "Orvane";
inline constexpr char kWorkspaceSettingsApplication[] = "Corvina";
inline constexpr char kWorkspaceSettingsGroup[] = "MainForm";
// A settings file is a few kilobytes; anything much larger is not ours.
inline constexpr qint64 kMaxSettingsFileSize = 1024 * 1024;

// Names an explicit settings file, to tell it apart from organisation/application.
struct SettingsFile {
  QString path;
  // Files larger than this are not used (set-up files with pictures in them
  // may be larger than settings).
  qint64 maxSize = kMaxSettingsFileSize;
};

class SettingsStore {
 public:
  // The user's store of one product: userFilePath(organization, application).
  SettingsStore(const QString& organization, const QString& application, const QString& group = QString());
  // A store in a file of the caller's choice (tests, or a moved configuration).
  explicit SettingsStore(const SettingsFile& file, const QString& group = QString());
  ~SettingsStore();

  SettingsStore(const SettingsStore&) = delete;
  SettingsStore& operator=(const SettingsStore&) = delete;

  // "<config folder>/<organization>/<application>.conf", the config folder being
  // $XDG_CONFIG_HOME when set, else ~/.config.
  static QString userFilePath(const QString& organization, const QString& application);

  QString filePath() const;
  const QString& group() const { return group_; }

  // False when the file is not used (see above); Problem() then says why, as
  // "<path> is a folder", "<path> is larger than 1 MB" and the like.
  bool usable() const { return settings_ != nullptr; }
  const QString& problem() const { return problem_; }

  bool valueExists(const QString& name) const;

  int32_t readInteger(const QString& name, int32_t defaultValue);
  void writeInteger(const QString& name, int32_t value);

  QString readString(const QString& name, const QString& defaultValue);
  void writeString(const QString& name, const QString& value);

  bool readBool(const QString& name, bool defaultValue);
  void writeBool(const QString& name, bool value);

  double readFloat(const QString& name, double defaultValue);
  void writeFloat(const QString& name, double value);

  // Four integers named prefix_left, prefix_right, prefix_top, prefix_bottom,
  // read and written in that order; each missing edge takes the default's edge.
  Rect readRect(const QString& prefix, const Rect& defaultValue);
  void writeRect(const QString& prefix, const Rect& value);

  // Writes pending changes to the file and rereads it; false when the file
  // could not be written, with the cause in *reason. A file that was damaged
  // when read and is now rewritten is a success. An unusable store writes
  // nothing and fails with its Problem().
  bool sync(QString* reason = nullptr);
  // Removes every value of the store's group (kept until sync, like writes).
  void clearGroup();

  // Why a file at this path cannot be written, in a few words, as far as the
  // file system tells (a part of the path that is no folder, a refused
  // folder, a full disk).
  static QString writeFailureReason(const QString& path);

 private:
  enum class Kind { Integer, Text, Boolean, Float };

  static void checkName(const QString& name);
  // The stored value as text or bytes, whichever QSettings gives; an invalid
  // variant when missing.
  QVariant raw(const QString& name) const;
  void reportWrongKind(const QString& name, Kind expected, const QVariant& found);
  void put(const QString& name, const QVariant& value);

  std::unique_ptr<QSettings> settings_;
  QString path_;
  QString group_;
  QString problem_;
  QSet<QString> reported_;
  bool dirty_ = false;
};
