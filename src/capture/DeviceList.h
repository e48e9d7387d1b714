// The list of video sources the pickers show, refreshed from the device
// sources and from the files and addresses added while the program runs;
// choosing an entry opens it through the capture pipeline.
#pragma once
#include <QObject>
#include <QStringList>
#include <memory>
#include <optional>
#include <vector>

#include "capture/CaptureDevice.h"

class CapturePipeline;
class DeviceList;

class DeviceListEntry {
 public:
  DeviceListEntry(DeviceList* owner, int32_t position, QString label)
      : index(position), name(std::move(label)), owner_(owner) {}
  int32_t index = 0;
  QString name;
  DeviceList* owner() const { return owner_; }
  // Asks the owner to open this entry (nothing when the entry is not in its list).
  void select();

 private:
  DeviceList* owner_;
};

class DeviceList : public QObject {
  Q_OBJECT
 public:
  explicit DeviceList(QObject* owner = nullptr);
  DeviceList(QObject* owner, DeviceSources sources);
  ~DeviceList() override;

  const std::vector<std::unique_ptr<DeviceListEntry>>& devices() const { return devices_; }
  const QStringList& names() const { return names_; }
  CapturePipeline* captureApplication() const { return captureApplication_; }
  int count() const { return static_cast<int>(devices_.size()); }

  void refresh();
  DeviceListEntry* device(int i) const { return devices_.at(static_cast<size_t>(i)).get(); }
  // Opens position i through the capture application; any failure is dropped.
  void selectIndex(int i);

  // The device now at a position, from a fresh enumeration; empty when none is.
  std::optional<CaptureDevice> descriptionAt(int position) const;
  // The device with this id (or, without one, this name) in a fresh enumeration.
  std::optional<CaptureDevice> findDevice(const QString& id, const QString& name) const;

  // Adds a video file or an rtsp://, http:// or https:// address to the list
  // (after the --video one; kept across refresh) and returns its position. The
  // same file or address again returns the position it has (an address given
  // again with other credentials keeps the new ones).
  int addVideoSource(const QString& fileOrUrl);

  // The list's name of the source given with --video; empty without one.
  QString videoArgumentName() const;

  // Calls `changed` on the UI thread when a system device comes or goes, while
  // the handle lives; null when the system cannot tell.
  std::shared_ptr<void> watchSystemDevices(std::function<void()> changed) const;

 signals:
  // The names changed (a refresh that found other devices, an added source).
  void changed();

 private:
  friend class DeviceListEntry;
  void selectEntry(const DeviceListEntry* entry);
  std::vector<CaptureDevice> enumerateAll() const;

  DeviceSources sources_;
  QStringList added_;  // files and addresses added at run time, full (credentials kept in memory)
  std::vector<std::unique_ptr<DeviceListEntry>> devices_;
  QStringList names_;
  CapturePipeline* captureApplication_ = nullptr;
};
