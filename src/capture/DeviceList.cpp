// GStreamer first: its headers must not see Qt's keyword macros.
#include <gst/gst.h>
#include <gst/video/video.h>

#include "capture/DeviceList.h"

#include "capture/CapturePipeline.h"

void DeviceListEntry::select() {
  if (owner_) owner_->selectEntry(this);
}

DeviceList::DeviceList(QObject* owner) : DeviceList(owner, DeviceSources::forProgram()) {}

DeviceList::DeviceList(QObject* owner, DeviceSources sources)
    : QObject(owner), sources_(std::move(sources)), captureApplication_(qobject_cast<CapturePipeline*>(owner)) {}

DeviceList::~DeviceList() = default;

void DeviceList::refresh() {
  devices_.clear();
  names_.clear();
  const std::vector<CaptureDevice> list = enumerateDevices(sources_);
  for (size_t i = 0; i < list.size(); ++i) {
    devices_.push_back(std::make_unique<DeviceListEntry>(this, static_cast<int32_t>(i), list[i].name));
    names_.append(list[i].name);
  }
}

void DeviceList::selectIndex(int i) {
  if (!captureApplication_) return;
  try {
    captureApplication_->openDevice(i);
  } catch (const std::exception& e) {
    qCDebug(lcCapture) << "Opening device" << i << "failed:" << e.what();
  } catch (...) {
  }
}

void DeviceList::selectEntry(const DeviceListEntry* entry) {
  for (size_t i = 0; i < devices_.size(); ++i) {
    if (devices_[i].get() == entry) {
      selectIndex(static_cast<int>(i));
      return;
    }
  }
}

std::optional<CaptureDevice> DeviceList::descriptionAt(int position) const {
  if (position < 0) return std::nullopt;
  std::vector<CaptureDevice> list = enumerateDevices(sources_);
  if (static_cast<size_t>(position) >= list.size()) return std::nullopt;
  return std::move(list[static_cast<size_t>(position)]);
}

