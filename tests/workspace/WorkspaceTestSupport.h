// Shared pieces of the workspace tests: one QApplication for the whole test
// program (offscreen), a pump that waits for a condition while running the
// event loop, and a window whose dialogs and area counts tests control.
#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>
#include <optional>
#include <vector>

#include "capture/CapturePipeline.h"
#include "common/EventLoopWait.h"
#include "workspace/WorkspaceWindow.h"

// Only the built-in Test Pattern, so the tests do not depend on a camera.
inline DeviceSources testPatternOnly() { return DeviceSources{}; }

class TestWorkspaceWindow : public WorkspaceWindow {
 public:
  explicit TestWorkspaceWindow(DeviceSources sources = testPatternOnly()) : WorkspaceWindow(std::move(sources)) {}

  // Set, these stand in for the area collection's state in the update rule.
  std::optional<bool> fakeCurrentArea;
  std::optional<int> fakeAreaCount;
  QStringList messages;
  std::vector<bool> answers;  // what the Yes/No questions get, in turn; No when used up
  QStringList questions;
  QString fileToOpen;  // what the open dialog answers; empty is Cancel
  int openDialogRuns = 0;
  QString openDialogTitle;

 protected:
  bool currentAreaExists() const override {
    return fakeCurrentArea ? *fakeCurrentArea : WorkspaceWindow::currentAreaExists();
  }
  int areaCount() const override { return fakeAreaCount ? *fakeAreaCount : WorkspaceWindow::areaCount(); }
  bool askYesNo(const QString& text) override {
    questions << text;
    if (answers.empty()) return false;
    const bool yes = answers.front();
    answers.erase(answers.begin());
    return yes;
  }
  QString runOpenDialog(FileDialogState& dialog) override {
    ++openDialogRuns;
    openDialogTitle = dialog.title;
    if (!fileToOpen.isEmpty()) dialog.fileName = fileToOpen;
    return fileToOpen;
  }
  void showMessage(const QString& text) override { messages << text; }
};
