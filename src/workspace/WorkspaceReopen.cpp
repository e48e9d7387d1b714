// The source starting again: another device or format chosen, a lost camera
// or stream that came back, a picture that changed its size. Each drops the
// areas, which are sized for the old picture. The mirror rebuilds its one
// area itself; the workspace keeps every area's values and rebuilds them all
// on the new source's first frame, in their order, from their view
// rectangles, as the mirror does. Also the notice of what went wrong with
// the source, shown over both views.
#include <QComboBox>
#include <QLoggingCategory>
#include <QSignalBlocker>
#include <exception>

#include "capture/CapturePipeline.h"
#include "model/AreaList.h"
#include "model/CopyArea.h"
#include "model/FramePipeline.h"
#include "model/TransferArea.h"
#include "ui/ImageView.h"
#include "workspace/WorkspaceWindow.h"

Q_LOGGING_CATEGORY(lcReopen, "orvane.areas")

void WorkspaceWindow::dropAreasForReopen() {
  // With no areas there is nothing new to keep: a failed opening in between
  // must not forget the areas kept before it.
  if (!embedded_ && areaCount() > 0) {
    keptAreas_ = rememberAreas(pipeline_->areas());
    keptCurrentArea_ = currentAreaPosition();
  }
  clearAllAreas();
}

void WorkspaceWindow::sourceStartsAgain() {
  dropAreasForReopen();
  pipeline_->expectFirstFrame();
}

void WorkspaceWindow::rebuildKeptAreas() {
  if (embedded_ || keptAreas_.empty()) return;
  const std::vector<AreaState> kept = std::move(keptAreas_);
  keptAreas_.clear();
  std::vector<TransferArea*> rebuilt(kept.size(), nullptr);
  for (size_t i = 0; i < kept.size(); ++i) {
    const AreaState& state = kept[i];
    try {
      rebuilt[i] = createArea(state.name, state.source.frameBounds, state.dest.frameBounds, &state);
      // Becoming current set its sensing up for the calibration panel: its own values go back over that.
      if (rebuilt[i]) state.applyTo(*rebuilt[i]);
    } catch (const std::exception& e) {
      qCWarning(lcReopen, "Area %s not rebuilt: %s", qUtf8Printable(state.name), e.what());
      rebuilt[i] = nullptr;
    }
  }
  // The area that was current becomes current again; becoming current sets
  // its sensing up for the calibration panel, so its own values go back over that.
  const int current = keptCurrentArea_;
  keptCurrentArea_ = -1;
  if (current < 0 || current >= static_cast<int>(kept.size())) return;
  TransferArea* area = rebuilt[static_cast<size_t>(current)];
  if (!area) return;
  selectArea(area);
  if (currentArea_ == area) kept[static_cast<size_t>(current)].applyTo(*area);
}

void WorkspaceWindow::setSourceNotice(const QString& text) {
  if (text == sourceNotice_) return;
  sourceNotice_ = text;
  sourceView()->setNotice(text);
  compositionView()->setNotice(text);
  emit sourceNoticeChanged(text);
}

void WorkspaceWindow::connectCapture() {
  connect(capture_, &CapturePipeline::statusChanged, this, &WorkspaceWindow::setSourceNotice);
  connect(capture_, &CapturePipeline::restarted, this, &WorkspaceWindow::sourceStartsAgain);
  connect(capture_->monikers(), &DeviceList::changed, this, &WorkspaceWindow::refreshDevices);
}

void WorkspaceWindow::refreshDevices() {
  // The list changes under the user's choice, which is the picker's text.
  QComboBox* picker = devicePicker();
  const QString text = picker->currentText();
  const QSignalBlocker block(picker);
  picker->clear();
  picker->addItems(capture_->monikers()->names());
  picker->setCurrentIndex(-1);
  picker->setEditText(text);
}
