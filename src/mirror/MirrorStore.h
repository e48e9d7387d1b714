// The mirror's store (`reg`): the value operations the mirror calls by name,
// and its two rectangle helpers. The program uses the user's Orvane.conf;
// tests hand in a store that records the order of the calls.
#pragma once
#include <QString>
#include <cstdint>
#include <memory>

#include "engine/Geometry.h"

class SettingsStore;

class MirrorStore {
 public:
  virtual ~MirrorStore() = default;
  virtual int32_t readInteger(const QString& name, int32_t defaultValue) = 0;
  virtual void writeInteger(const QString& name, int32_t value) = 0;
  virtual QString readString(const QString& name, const QString& defaultValue) = 0;
  virtual void writeString(const QString& name, const QString& value) = 0;
  virtual bool readBool(const QString& name, bool defaultValue) = 0;
  virtual void writeBool(const QString& name, bool value) = 0;
  virtual void writeFloat(const QString& name, double value) = 0;
  // Whether the store holds a value of this name.
  virtual bool exists(const QString& name) = 0;
  // Puts what was written on disk; false when that failed, with the cause in *reason.
  virtual bool flush(QString* reason = nullptr) {
    (void)reason;
    return true;
  }
};

// prefix_left, prefix_right, prefix_top, prefix_bottom, in that order.
Rect readRect(MirrorStore& store, const QString& prefix, const Rect& defaultValue);
void writeRect(MirrorStore& store, const QString& prefix, const Rect& value);

// The user's store: $XDG_CONFIG_HOME/Veltrani/Orvane.conf.
class MirrorSettingsFile final : public MirrorStore {
 public:
  MirrorSettingsFile();
  ~MirrorSettingsFile() override;
  int32_t readInteger(const QString& name, int32_t defaultValue) override;
  void writeInteger(const QString& name, int32_t value) override;
  QString readString(const QString& name, const QString& defaultValue) override;
  void writeString(const QString& name, const QString& value) override;
  bool readBool(const QString& name, bool defaultValue) override;
  void writeBool(const QString& name, bool value) override;
  void writeFloat(const QString& name, double value) override;
  bool exists(const QString& name) override;
  bool flush(QString* reason = nullptr) override;

 private:
  std::unique_ptr<SettingsStore> store_;
};
