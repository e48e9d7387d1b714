// The list of video sources the pickers show, refreshed from the device
// sources; choosing an entry opens it through the capture pipeline.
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

 private:
  friend class DeviceListEntry;
  void selectEntry(const DeviceListEntry* entry);

  DeviceSources sources_;
  std::vector<std::unique_ptr<DeviceListEntry>> devices_;
  QStringList names_;
  CapturePipeline* captureApplication_ = nullptr;
};
