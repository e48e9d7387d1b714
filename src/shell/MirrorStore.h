// The mirror's store (`reg`): the value operations the mirror calls by name,
// and its two rectangle helpers. The program uses the user's Orvane.conf;
// tests hand in a store that records the order of the calls.
#pragma once
#include <QString>
#include <cstdint>
#include <memory>

#include "engine/Types.h"

class TSettingsStore;

class TMirrorStore {
 public:
  virtual ~TMirrorStore() = default;
  virtual int32_t ReadInteger(const QString& name, int32_t defaultValue) = 0;
  virtual void WriteInteger(const QString& name, int32_t value) = 0;
  virtual QString ReadString(const QString& name, const QString& defaultValue) = 0;
  virtual void WriteString(const QString& name, const QString& value) = 0;
  virtual bool ReadBool(const QString& name, bool defaultValue) = 0;
  virtual void WriteBool(const QString& name, bool value) = 0;
  virtual void WriteFloat(const QString& name, double value) = 0;
  // Whether the store holds a value of this name.
  virtual bool Exists(const QString& name) = 0;
  // Puts what was written on disk; false when that failed, with the cause in *reason.
  virtual bool Flush(QString* reason = nullptr) {
    (void)reason;
    return true;
  }
};

// prefix_left, prefix_right, prefix_top, prefix_bottom, in that order.
TRect ReadRect(TMirrorStore& store, const QString& prefix, const TRect& defaultValue);
void WriteRect(TMirrorStore& store, const QString& prefix, const TRect& value);

// The user's store: $XDG_CONFIG_HOME/Veltrani/Orvane.conf.
class TMirrorSettingsFile final : public TMirrorStore {
 public:
  TMirrorSettingsFile();
  ~TMirrorSettingsFile() override;
  int32_t ReadInteger(const QString& name, int32_t defaultValue) override;
  void WriteInteger(const QString& name, int32_t value) override;
  QString ReadString(const QString& name, const QString& defaultValue) override;
  void WriteString(const QString& name, const QString& value) override;
  bool ReadBool(const QString& name, bool defaultValue) override;
  void WriteBool(const QString& name, bool value) override;
  void WriteFloat(const QString& name, double value) override;
  bool Exists(const QString& name) override;
  bool Flush(QString* reason = nullptr) override;

 private:
  std::unique_ptr<TSettingsStore> store_;
};
