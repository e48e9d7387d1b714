// Set-ups as files: the areas with their masks in one file of the user's
// choice (INI, with a version), so that several set-ups can be kept and moved
// between machines. Opening one replaces the areas only once the whole file
// has been read; a file that is not a set-up, or is of a newer version,
// changes nothing and says why.
#include <QAction>
#include <QFileDialog>
#include <QFileInfo>

#include "model/AreaList.h"
#include "model/FramePipeline.h"
#include "model/TransferArea.h"
#include "platform/SettingsStore.h"
#include "workspace/AreaStore.h"
#include "workspace/WorkspaceWindow.h"

namespace {

constexpr char kSetupGroup[] = "Setup";
// Masks are in the file: larger than settings, but still read whole.
constexpr qint64 kMaxSetupFileSize = qint64{64} << 20;
const QString kSetupFilter = QStringLiteral("Corvina set-ups (*.cvsetup);;All files (*)");

}  // namespace

void WorkspaceWindow::saveSetup() {
  const QString name = runSetupDialog(true);
  if (name.isEmpty()) return;
  const StoredAreas stored = areasToStore();
  SettingsStore store(SettingsFile{name, kMaxSetupFileSize}, QString::fromLatin1(kSetupGroup));
  QStringList problems;
  area_store::write(store, stored, QString(), &problems);
  QString reason;
  if (!store.sync(&reason)) {
    showMessage(QStringLiteral("The set-up could not be saved to '%1': %2").arg(name, reason));
    return;
  }
  setStatusText(QStringLiteral("Set-up saved: %1").arg(name));
}

void WorkspaceWindow::openSetup() {
  const QString name = runSetupDialog(false);
  if (name.isEmpty()) return;
  const auto refuse = [this, &name](const QString& why) {
    showMessage(QStringLiteral("The set-up '%1' was not opened: %2").arg(name, why));
  };
  const QFileInfo info(name);
  if (!info.isFile() || !info.isReadable()) {
    refuse(QStringLiteral("it is not a file that can be read"));
    return;
  }
  SettingsStore store(SettingsFile{name, kMaxSetupFileSize}, QString::fromLatin1(kSetupGroup));
  if (!store.usable()) {
    refuse(store.problem());
    return;
  }
  if (!store.valueExists(QStringLiteral("Count")) || !store.valueExists(QStringLiteral("Version"))) {
    refuse(QStringLiteral("it is not a set-up file"));
    return;
  }
  QStringList warnings;
  StoredAreas stored = area_store::read(store, QString(), maskPicture(), &warnings);
  if (stored.refused) {
    refuse(QStringLiteral("it was written by a newer version of the program"));
    return;
  }
  // Read completely: now the areas are replaced.
  clearAllAreas();
  keptAreas_ = std::move(stored.areas);
  keptCurrentArea_ = stored.current;
  // With a picture the areas are made now; else on the source's first frame.
  if (!firstFramePending() && !sourcePicture().empty()) rebuildKeptAreas();
  setStatusText(QStringLiteral("Set-up opened: %1").arg(name));
  if (!warnings.isEmpty())
    showMessage(QStringLiteral("Some values of the set-up could not be used; their defaults are:\n") +
                warnings.join(QLatin1Char('\n')));
}

QString WorkspaceWindow::runSetupDialog(bool save) {
  QFileDialog box(this, save ? QStringLiteral("Save Set-up As") : QStringLiteral("Open Set-up"), QString(), kSetupFilter);
  box.setAcceptMode(save ? QFileDialog::AcceptSave : QFileDialog::AcceptOpen);
  box.setFileMode(save ? QFileDialog::AnyFile : QFileDialog::ExistingFile);
  box.setDefaultSuffix(QStringLiteral("cvsetup"));
  if (box.exec() != QDialog::Accepted || box.selectedFiles().isEmpty()) return {};
  return box.selectedFiles().first();
}
