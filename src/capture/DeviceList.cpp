// GStreamer first: its headers must not see Qt's keyword macros.
#include <gst/gst.h>
#include <gst/video/video.h>

#include "capture/DeviceList.h"

#include <QFileInfo>

#include "capture/CapturePipeline.h"

namespace {

// What makes two added sources the same: the address without credentials, or the file's full path.
QString sameSourceKey(const QString& fileOrUrl) {
  // An address is compared without its credentials, so the same stream given again with other
  // credentials counts as the same source; a file is compared by its absolute path, so a relative
  // and an absolute path to one file match.
  if (isStreamUrl(fileOrUrl)) return withoutCredentials(fileOrUrl);
  return QFileInfo(fileOrUrl).absoluteFilePath();
}

}  // namespace

void DeviceListEntry::select() {
  if (owner_) owner_->selectEntry(this);
}

DeviceList::DeviceList(QObject* owner) : DeviceList(owner, DeviceSources::forProgram()) {}

// captureApplication_ is null when the owner is not a CapturePipeline, and selectIndex then does
// nothing.
DeviceList::DeviceList(QObject* owner, DeviceSources sources)
    : QObject(owner), sources_(std::move(sources)), captureApplication_(qobject_cast<CapturePipeline*>(owner)) {}

DeviceList::~DeviceList() = default;

// The enumerated devices come first and the added sources follow in the order they were added;
// addVideoSource works out positions from that order.
std::vector<CaptureDevice> DeviceList::enumerateAll() const {
  std::vector<CaptureDevice> list = enumerateDevices(sources_);
  for (const QString& source : added_) list.push_back(videoSourceDevice(source));
  return list;
}

// The entries are rebuilt each time, each with its position as index, so entry pointers taken
// before a refresh do not outlive it. changed() is emitted only when the list of names differs.
void DeviceList::refresh() {
  const QStringList before = names_;
  devices_.clear();
  names_.clear();
  const std::vector<CaptureDevice> list = enumerateAll();
  for (size_t i = 0; i < list.size(); ++i) {
    devices_.push_back(std::make_unique<DeviceListEntry>(this, static_cast<int32_t>(i), list[i].name));
    names_.append(list[i].name);
  }
  if (names_ != before) emit changed();
}

int DeviceList::addVideoSource(const QString& fileOrUrl) {
  if (fileOrUrl.isEmpty()) return -1;
  const QString key = sameSourceKey(fileOrUrl);
  // The --video source is updated in place, never appended to added_.
  const bool isVideoArgument = !sources_.videoFile.isEmpty() && sameSourceKey(sources_.videoFile) == key;
  int i = 0;
  if (isVideoArgument) {
    sources_.videoFile = fileOrUrl;
  } else {
    while (i < added_.size() && sameSourceKey(added_[i]) != key) ++i;
    if (i == added_.size())
      added_.append(fileOrUrl);
    else
      added_[i] = fileOrUrl;
  }
  refresh();
  // The --video source and then the added ones close the list.
  const int firstAdded = count() - static_cast<int>(added_.size());
  // For example, with 3 enumerated devices (the --video one last) and 2 added sources, count() is
  // 5 and firstAdded is 3: the second added source (i = 1) is at 4, and the --video one is at 2.
  return isVideoArgument ? firstAdded - 1 : firstAdded + i;
}

QString DeviceList::videoArgumentName() const {
  return sources_.videoFile.isEmpty() ? QString() : videoSourceDevice(sources_.videoFile).name;
}

std::optional<CaptureDevice> DeviceList::findDevice(const QString& id, const QString& name) const {
  // Without an id the name decides; the first match in enumeration order wins.
  for (CaptureDevice& d : enumerateAll()) {
    if (id.isEmpty() ? d.name == name : d.id == id) return std::move(d);
  }
  return std::nullopt;
}

std::shared_ptr<void> DeviceList::watchSystemDevices(std::function<void()> changed) const {
  return sources_.system ? sources_.system->watch(std::move(changed)) : nullptr;
}

void DeviceList::selectIndex(int i) {
  if (!captureApplication_) return;
  // An exception from openDevice goes no further: a std::exception is logged, anything else is
  // dropped silently.
  try {
    captureApplication_->openDevice(i);
  } catch (const std::exception& e) {
    qCDebug(lcCapture) << "Opening device" << i << "failed:" << e.what();
  } catch (...) {
  }
}

void DeviceList::selectEntry(const DeviceListEntry* entry) {
  // An entry from an older refresh matches none here, and nothing is opened.
  for (size_t i = 0; i < devices_.size(); ++i) {
    if (devices_[i].get() == entry) {
      selectIndex(static_cast<int>(i));
      return;
    }
  }
}

std::optional<CaptureDevice> DeviceList::descriptionAt(int position) const {
  if (position < 0) return std::nullopt;
  // A fresh enumeration, so the answer can differ from devices_ when sources changed since the
  // last refresh.
  std::vector<CaptureDevice> list = enumerateAll();
  if (static_cast<size_t>(position) >= list.size()) return std::nullopt;
  return std::move(list[static_cast<size_t>(position)]);
}

