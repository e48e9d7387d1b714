// Shared pieces of the workspace tests: one QApplication for the whole test
// program (offscreen), a pump that waits for a condition while running the
// event loop, and a form whose dialogs and area counts tests control.
#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QString>
#include <QStringList>
#include <QThread>
#include <functional>
#include <optional>
#include <vector>

#include "capture/captureUtilsImpl.h"
#include "common/EventLoopWait.h"
#include "workspace/CorvinaMainFormImplV3.h"

// Only the built-in Test Pattern, so the tests do not depend on a camera.
inline TDeviceSources TestPatternOnly() { return TDeviceSources{}; }

class TTestForm : public TCorvinaForm {
 public:
  explicit TTestForm(TDeviceSources sources = TestPatternOnly()) : TCorvinaForm(std::move(sources)) {}

  // Set, these stand in for the area collection's state in the update rule.
  std::optional<bool> currentArea;
  std::optional<int> areaCount;
  QStringList messages;
  std::vector<bool> answers;  // what the Yes/No questions get, in turn; No when used up
  QStringList questions;
  QString fileToOpen;  // what the open dialog answers; empty is Cancel
  int openDialogRuns = 0;
  QString openDialogTitle;

 protected:
  bool CurrentAreaExists() const override {
    return currentArea ? *currentArea : TCorvinaForm::CurrentAreaExists();
  }
  int AreaCount() const override { return areaCount ? *areaCount : TCorvinaForm::AreaCount(); }
  bool AskYesNo(const QString& text) override {
    questions << text;
    if (answers.empty()) return false;
    const bool yes = answers.front();
    answers.erase(answers.begin());
    return yes;
  }
  QString ExecuteOpenDialog(TFileDialogState& dialog) override {
    ++openDialogRuns;
    openDialogTitle = dialog.Title;
    if (!fileToOpen.isEmpty()) dialog.FileName = fileToOpen;
    return fileToOpen;
  }
  void ShowMessage(const QString& text) override { messages << text; }
};
