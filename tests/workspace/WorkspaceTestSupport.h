// Shared pieces of the workspace tests: one QApplication for the whole test
// program (offscreen), a pump that waits for a condition while running the
// event loop, and a window whose dialogs and area counts tests control.
#pragma once
#include <QCoreApplication>
#include <QFile>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QTimer>
#include <functional>
#include <gtest/gtest.h>
#include <memory>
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
  QString fileToSave;  // what the save dialog answers; empty is Cancel
  int saveFilterChosen = 0;  // the type the user picks there; 0 leaves the dialog's
  int saveDialogRuns = 0;
  QStringList openedRecordings;  // files handed to the desktop's player
  QString captureFileAnswer;      // what the "Capture to file" dialog answers; empty is Cancel
  QString setupFileAnswer;        // what the set-up dialogs answer; empty is Cancel
  std::optional<Image> shapeResult;  // the shape dialog's picture; none is Cancel
  int shapeDialogRuns = 0;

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
  QString runSaveDialog(FileDialogState& dialog) override {
    ++saveDialogRuns;
    if (fileToSave.isEmpty()) return {};
    if (saveFilterChosen != 0) dialog.filterIndex = saveFilterChosen;
    dialog.fileName = fileToSave;
    return fileToSave;
  }
  std::optional<Image> runShapeDialog() override {
    ++shapeDialogRuns;
    return shapeResult;
  }
  QString runCaptureFileDialog(const QString&) override { return captureFileAnswer; }
  void openRecordedFile(const QString& fileName) override { openedRecordings << fileName; }
  QString runSetupDialog(bool) override { return setupFileAnswer; }
  void showMessage(const QString& text) override { messages << text; }
};

// A fresh workspace window for each test, with no stored properties and its
// start step stopped (most tests drive the steps themselves).
class WorkspaceWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    QFile::remove(WorkspaceWindow::storeFilePath());
    window = std::make_unique<TestWorkspaceWindow>();
    window->startUpTimer()->stop();
  }
  void TearDown() override {
    window.reset();
    QFile::remove(WorkspaceWindow::storeFilePath());
  }
  std::unique_ptr<TestWorkspaceWindow> window;
};
