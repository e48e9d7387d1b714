// The mask editor's commands as the window runs them: the dialogs they need
// (open, save, the shape dialog), the messages when a file will not do, and
// the hand-over of every edit to the current side on the next frame.
#include <QAction>
#include <QFileDialog>
#include <QFileInfo>

#include "engine/Filters.h"
#include "model/CopyArea.h"
#include "workspace/MaskEditor.h"
#include "workspace/MaskShapeDialog.h"
#include "workspace/MaskView.h"
#include "workspace/WorkspaceWindow.h"

namespace {

// Filter indices count from one in the order of the save dialog's filter string, so the BMP filter
// is 1 and the PNG filter is 2.
constexpr int kPngFilterIndex = 2;
const QString kBmpFilter = QStringLiteral("Bitmap pictures (*.bmp)");
const QString kPngFilter = QStringLiteral("PNG pictures (*.png)");

// The file type of a chosen name: its ending, else the filter chosen.
const char* formatFor(const QString& fileName, int filterIndex) {
  // The ending is compared in lower case, so "Mask.PNG" saves as PNG; a name such as "mask.tif" or
  // one with no ending falls back to the filter index.
  const QString suffix = QFileInfo(fileName).suffix().toLower();
  if (suffix == QLatin1String("png")) return "PNG";
  if (suffix == QLatin1String("bmp")) return "BMP";
  return filterIndex == kPngFilterIndex ? "PNG" : "BMP";
}

}  // namespace

void WorkspaceWindow::connectMaskEditor() {
  MaskEditor* editor = maskEditor();
  const WorkspaceActions& c = commands_;
  connect(c.newMask, &QAction::triggered, this, &WorkspaceWindow::newMask);
  connect(c.invertMask, &QAction::triggered, editor, &MaskEditor::invert);
  connect(c.blurMask, &QAction::triggered, editor, [editor] { editor->blur(1); });
  connect(c.blurMaskMore, &QAction::triggered, editor, [editor] { editor->blur(5); });
  connect(c.importMask, &QAction::triggered, this, &WorkspaceWindow::importMask);
  connect(c.saveMask, &QAction::triggered, this, &WorkspaceWindow::saveMask);
  connect(c.paintTool, &QAction::triggered, editor, &MaskEditor::usePaintTool);
  connect(c.eraserTool, &QAction::triggered, editor, &MaskEditor::useEraserTool);
  connect(c.undoMask, &QAction::triggered, editor, &MaskEditor::undo);
  connect(c.redoMask, &QAction::triggered, editor, &MaskEditor::redo);
  // Undo and redo are enabled only while the editor has a step to take back or repeat.
  const auto followHistory = [c, editor] {
    c.undoMask->setEnabled(editor->canUndo());
    c.redoMask->setEnabled(editor->canRedo());
  };
  connect(editor, &MaskEditor::historyChanged, this, followHistory);
  // Called once here so both actions match the editor's history before its first change.
  followHistory();
  // The next frame step hands the picture to the current side.
  connect(editor, &MaskEditor::edited, this, [this] { setMaskChanged(true); });
}

void WorkspaceWindow::loadAreaMask(CopyArea* side) {
  if (side) maskEditor()->loadAreaMask(side->mask());
}

// Without a current side the edited mask stays in the editor only; the refresh comes after setMask
// so it works from the new mask.
void WorkspaceWindow::applyMaskToArea() {
  if (!currentSide_) return;
  currentSide_->setMask(maskPicture());
  currentSide_->refreshScaledMask();
}

void WorkspaceWindow::newMask() {
  // Cancelling the shape dialog leaves the current mask as it is.
  if (const std::optional<Image> picture = runShapeDialog()) maskEditor()->replaceMask(*picture);
}

std::optional<Image> WorkspaceWindow::runShapeDialog() {
  // The dialog gets the engine's blur as a callback and calls it with its own pass count.
  MaskShapeDialog dialog([](Image& picture, int passes) { ::blur(picture, passes); }, this);
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.picture();
}

void WorkspaceWindow::importMask() {
  const QString name = runOpenDialog(openDialogState_);
  if (name.isEmpty()) return;
  // An empty error string means the file was read; any other text is shown to the user.
  const QString error = maskEditor()->importFile(name);
  if (!error.isEmpty()) showMessage(error);
}

void WorkspaceWindow::saveMask() {
  const QString name = runSaveDialog(saveDialogState_);
  if (name.isEmpty()) return;
  // runSaveDialog has already stored the filter the user ended on, so a name without a known
  // ending follows that filter.
  const QString error = maskEditor()->saveFile(name, formatFor(name, saveDialogState_.filterIndex));
  if (!error.isEmpty()) showMessage(error);
}

QString WorkspaceWindow::runSaveDialog(FileDialogState& dialog) {
  // BMP first: every stored filter index but PNG's selects it.
  QFileDialog box(this, dialog.title, dialog.initialDir, kBmpFilter + QStringLiteral(";;") + kPngFilter);
  box.setAcceptMode(QFileDialog::AcceptSave);
  box.setFileMode(QFileDialog::AnyFile);
  const bool png = dialog.filterIndex == kPngFilterIndex;
  box.selectNameFilter(png ? kPngFilter : kBmpFilter);
  box.setDefaultSuffix(png ? QStringLiteral("png") : dialog.defaultExt);
  // Keeps the added ending in step with the filter as the user switches between the two.
  connect(&box, &QFileDialog::filterSelected, &box, [&box, &dialog](const QString& filter) {
    box.setDefaultSuffix(filter == kPngFilter ? QStringLiteral("png") : dialog.defaultExt);
  });
  if (!dialog.fileName.isEmpty()) box.selectFile(dialog.fileName);
  // Cancelling, or accepting with no file, returns an empty name and leaves the stored dialog
  // state unchanged.
  if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return {};
  // Picking PNG stores 2; picking BMP turns a stored 2 into 1 and keeps any other index, so a
  // stored 1 stays 1.
  if (box.selectedNameFilter() == kPngFilter)
    dialog.filterIndex = kPngFilterIndex;
  else if (dialog.filterIndex == kPngFilterIndex)
    dialog.filterIndex = 1;
  // The chosen file and its folder are kept, so the next save dialog opens there with that file
  // selected.
  dialog.fileName = box.selectedFiles().first();
  dialog.initialDir = QFileInfo(dialog.fileName).absolutePath();
  return dialog.fileName;
}
