// The calibration window's "Script" page: commit points, Run, Load/Save,
// Clear, the tool bar's enabling rule, and the editor's colouring.
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFocusEvent>
#include <QLabel>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>
#include <gtest/gtest.h>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "CalibrationTestSupport.h"
#include "model/ScriptEngine.h"
#include "model/ScriptFile.h"
#include "ui/CalibrationPanel.h"
#include "ui/ColorTrackBar.h"
#include "ui/ScriptEditor.h"

namespace {

// A CalibrationPanel with a fake MIDI output offering one port. Its message boxes and file dialogs
// are replaced by hooks that record each message and each dialog and answer every dialog with
// chosen_, where an empty string means cancelled. The area starts with the script "old\r\n" and a
// motion threshold of 1.0, so tests can tell committed text from text that was only typed.
class ScriptPage : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    auto midi = std::make_unique<FakeMidiOutput>();
    // The raw pointer is kept before the unique_ptr is moved into the panel, so tests can still
    // inspect the fake once the panel owns it.
    midi_ = midi.get();
    midi_->ports = {"Synth"};
    wizard_ = std::make_unique<CalibrationPanel>(nullptr, std::move(midi));
    wizard_->setMessageBox([this](const QString& text) { messages_.push_back(text); });
    wizard_->setDialogRunner([this](QFileDialog& dialog) {
      dialogs_.push_back(&dialog);
      // Returns chosen_ as it is when the dialog runs, so a test sets chosen_ before triggering an
      // action.
      return chosen_;
    });
    harness_ = std::make_unique<AreaHarness>(32, 32);
    harness_->source()->setScript("old\r\n");
    harness_->source()->setMotionThreshold(1.0);
    wizard_->bindArea(harness_.get()->area());
  }
  void TearDown() override {
    // Destroys the panel first, while the area it is bound to still exists.
    wizard_.reset();
    harness_.reset();
  }

  ScriptEditor* editor() const { return wizard_->script(); }
  QString path(const char* name) const { return dir_.filePath(QString::fromUtf8(name)); }
  static QByteArray readAll(const QString& path) {
    QFile file(path);
    // A file that cannot be opened yields an empty array instead of failing, so a missing file
    // simply compares as empty.
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
  }
  static void writeAll(const QString& path, const QByteArray& bytes) {
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(bytes);
  }
  // Sends a synthetic FocusOut straight to the editor, so the commit rule can be tested for each
  // focus reason without a focused window.
  void focusOut(Qt::FocusReason reason) {
    QFocusEvent event(QEvent::FocusOut, reason);
    QApplication::sendEvent(editor(), &event);
  }

  QTemporaryDir dir_;
  FakeMidiOutput* midi_ = nullptr;
  std::unique_ptr<CalibrationPanel> wizard_;
  std::unique_ptr<AreaHarness> harness_;
  // Texts the panel tried to show in message boxes, in order.
  std::vector<QString> messages_;
  // Every file dialog the panel ran, in order; the tests compare these pointers with the panel's
  // own open and save dialogs.
  std::vector<QFileDialog*> dialogs_;
  QString chosen_;
};

TEST_F(ScriptPage, TextReachesTheAreaOnlyWhenLeavingTheEditor) {
  // The stored "old\r\n" appears in the editor as "old": CR LF line ends become line breaks, and
  // the last one adds no empty line.
  EXPECT_EQ(editor()->toPlainText(), "old");
  editor()->setPlainText("Suspend 20 sec\nTrayMessage a,b,1\n");
  EXPECT_EQ(harness_->source()->script(), "old\r\n") << "typing alone commits nothing";

  // Losing the focus to a popup menu or to another window is not leaving.
  focusOut(Qt::PopupFocusReason);
  focusOut(Qt::ActiveWindowFocusReason);
  EXPECT_EQ(harness_->source()->script(), "old\r\n");

  // Leaving: every line, the last included, ends with CR LF; a final line
  // break in the editor adds no line.
  focusOut(Qt::TabFocusReason);
  EXPECT_EQ(harness_->source()->script(), "Suspend 20 sec\r\nTrayMessage a,b,1\r\n");

  editor()->setPlainText("\n\nx");
  focusOut(Qt::MouseFocusReason);
  // Leading empty lines are kept as lines, so "\n\nx" is three lines and each ends with CR LF.
  EXPECT_EQ(harness_->source()->script(), "\r\n\r\nx\r\n");
}

TEST_F(ScriptPage, MovingTheFocusCommitsButUnbindingDoesNot) {
  wizard_->show();
  wizard_->activateWindow();
  QApplication::processEvents();
  editor()->setFocus(Qt::OtherFocusReason);
  QApplication::processEvents();
  // Skips instead of failing, because without window focus the real focus change below never
  // happens.
  if (!editor()->hasFocus()) GTEST_SKIP() << "this platform gives the test window no focus";

  editor()->setPlainText("moved");
  // Moving the focus to another widget gives the editor a real focus-out with TabFocusReason,
  // which commits.
  wizard_->thresholdSlider()->setFocus(Qt::TabFocusReason);
  EXPECT_EQ(harness_->source()->script(), "moved\r\n");

  editor()->setFocus(Qt::MouseFocusReason);
  editor()->setPlainText("typed");
  // Disabling the editor takes its focus away; that is no leaving by the user.
  wizard_->bindArea(nullptr);
  EXPECT_FALSE(editor()->hasFocus());
  EXPECT_EQ(harness_->source()->script(), "moved\r\n");
  wizard_->hide();
}

TEST_F(ScriptPage, RunHandsTheTextToTheAreasEngine) {
  // The workspace gives the area's engine the window's MIDI output.
  ScriptEngine* engine = harness_->source()->scriptEngine();
  ASSERT_NE(engine, nullptr);
  // Debug output from the engine is collected as errors; the list stays empty if the script ran
  // without complaint.
  engine->setMidiOutput(wizard_->midiOutput());
  std::vector<std::string> errors;
  engine->setDebugOutput([&errors](const std::string& text) { errors.push_back(text); });
  ASSERT_EQ(wizard_->midiStateLabel()->text(), "OK");

  // Typed but not committed: the next motion still runs the old script.
  editor()->setPlainText("noteon 0,c4,123");
  // This frame must push the change vector above the threshold, as checked next; otherwise the
  // empty MIDI log below would prove nothing.
  harness_->motion(levelsPicture(32, 32, 4));
  ASSERT_GT(harness_->source()->changes().vector, harness_->source()->motionThreshold());
  EXPECT_TRUE(midi_->sent.empty());

  // Run commits without running anything now; the next motion runs the new
  // script through the area's engine, out of the chosen device.
  engine->suspensionElapsed();
  wizard_->runAction()->trigger();
  EXPECT_EQ(harness_->source()->script(), "noteon 0,c4,123\r\n");
  EXPECT_TRUE(midi_->sent.empty());
  harness_->motion(levelsPicture(32, 32, 4));
  // The one noteon line is expected to send these two 3-byte messages, in this order, through the
  // fake port.
  const std::vector<std::array<uint8_t, 3>> expected = {{0xC0, 0x00, 0x00}, {0x90, 0x3C, 0x7B}};
  EXPECT_EQ(midi_->sent, expected);
  EXPECT_TRUE(errors.empty());
}

TEST_F(ScriptPage, LoadAndSaveMasFiles) {
  // Save writes the editor's lines, each ended by CR LF, through the save dialog.
  editor()->setPlainText("// alarm\nTrayMessage Orvane,Motion Detected!,5000\n\nSuspend 5 s");
  chosen_ = path("alarm.mas");
  wizard_->saveAction()->trigger();
  ASSERT_EQ(dialogs_.size(), 1u);
  EXPECT_EQ(dialogs_[0], wizard_->saveDialog());
  // Save ends the last line with CR LF as well, although the editor text has no final line break.
  EXPECT_EQ(readAll(chosen_), QByteArray("// alarm\r\nTrayMessage Orvane,Motion Detected!,5000\r\n\r\nSuspend 5 s\r\n"));
  EXPECT_EQ(harness_->source()->script(), "old\r\n") << "saving commits nothing";

  // Load reads it back (any line ends) into the editor and commits it.
  editor()->clear();
  // Load runs the open dialog, not the save dialog, and commits what it reads at once.
  wizard_->loadAction()->trigger();
  ASSERT_EQ(dialogs_.size(), 2u);
  EXPECT_EQ(dialogs_[1], wizard_->openDialog());
  // The editor shows the loaded text with LF line breaks and no trailing break, while the area
  // gets the CR LF form.
  EXPECT_EQ(editor()->toPlainText(), "// alarm\nTrayMessage Orvane,Motion Detected!,5000\n\nSuspend 5 s");
  EXPECT_EQ(harness_->source()->script(),
            "// alarm\r\nTrayMessage Orvane,Motion Detected!,5000\r\n\r\nSuspend 5 s\r\n");

  // A file mixing a lone CR, a lone LF and CR LF: each counts as one line break, giving the three
  // lines a, b and c.
  writeAll(path("mixed.mas"), QByteArray("a\rb\nc\r\n"));
  chosen_ = path("mixed.mas");
  wizard_->loadAction()->trigger();
  EXPECT_EQ(editor()->toPlainText(), "a\nb\nc");
  EXPECT_EQ(harness_->source()->script(), "a\r\nb\r\nc\r\n");
}

TEST_F(ScriptPage, FailedOrCancelledFileOperationsChangeNothing) {
  editor()->setPlainText("kept");
  struct Case {
    const char* what;
    QString path;
  };
  // Cancelled, missing, a folder, and a file without read permission (which
  // root can still read, so that one only counts when not run as root).
  const QString locked = path("locked.mas");
  writeAll(locked, "secret\r\n");
  // Leaves only the owner's write permission, so a process without root rights cannot open the
  // file for reading.
  QFile::setPermissions(locked, QFileDevice::WriteOwner);
  // An empty path is what the hook returns for a cancelled dialog; a missing file and a directory
  // must both fail to load.
  const Case loads[] = {{"cancelled", QString()}, {"missing", path("none.mas")}, {"folder", dir_.path()}};
  for (const Case& c : loads) {
    chosen_ = c.path;
    wizard_->loadAction()->trigger();
    EXPECT_EQ(editor()->toPlainText(), "kept") << c.what;
    EXPECT_EQ(harness_->source()->script(), "old\r\n") << c.what;
  }
  // Runs the unreadable case only when this process really cannot open the file.
  if (!QFile(locked).open(QIODevice::ReadOnly)) {
    chosen_ = locked;
    wizard_->loadAction()->trigger();
    EXPECT_EQ(editor()->toPlainText(), "kept") << "unreadable";
  }

  // A save into a folder that does not exist fails quietly.
  chosen_ = path("no/such/folder/x.mas");
  wizard_->saveAction()->trigger();
  EXPECT_FALSE(QFile::exists(chosen_));
  // The failed save shows no message box either.
  EXPECT_TRUE(messages_.empty());
}

TEST_F(ScriptPage, FileDialogsAreSetUpForScripts) {
  QFileDialog* openDialog = wizard_->openDialog();
  QFileDialog* saveDialog = wizard_->saveDialog();
  EXPECT_EQ(openDialog->windowTitle(), "Load Motion Action Script");
  EXPECT_EQ(openDialog->acceptMode(), QFileDialog::AcceptOpen);
  EXPECT_EQ(openDialog->fileMode(), QFileDialog::ExistingFile);
  // Both dialogs use the same single filter from scriptFileFilter(), so loading and saving list
  // the same kind of file.
  EXPECT_EQ(openDialog->nameFilters(), QStringList{scriptFileFilter()});
  EXPECT_EQ(saveDialog->windowTitle(), "Save Motion Action Script");
  EXPECT_EQ(saveDialog->acceptMode(), QFileDialog::AcceptSave);
  EXPECT_EQ(saveDialog->defaultSuffix(), "mas");
  EXPECT_EQ(saveDialog->nameFilters(), QStringList{scriptFileFilter()});
  // Overwrite confirmation stays on for saves.
  EXPECT_FALSE(saveDialog->testOption(QFileDialog::DontConfirmOverwrite));
}

TEST_F(ScriptPage, ToolBarEnablingClearAndFavourites) {
  // The actions in needLines are enabled only while the editor holds at least one line; those in
  // always are enabled whatever the text.
  QAction* const needLines[] = {wizard_->saveAction(), wizard_->saveFavoritesAction(), wizard_->clearAction(), wizard_->runAction()};
  QAction* const always[] = {wizard_->loadAction(), wizard_->loadFavoritesAction()};
  struct Case {
    QString text;
    bool enabled;
  };
  // An empty line is a line; the empty text has none.
  const Case cases[] = {{"x", true}, {"", false}, {"\n", true}, {" ", true}, {"", false}};
  for (const Case& c : cases) {
    editor()->setPlainText(c.text);
    for (QAction* action : needLines) EXPECT_EQ(action->isEnabled(), c.enabled) << action->text().toStdString();
    for (QAction* action : always) EXPECT_TRUE(action->isEnabled());
  }

  // Clear empties the editor and the area's script; Run is then disabled.
  editor()->setPlainText("Suspend 1");
  wizard_->clearAction()->trigger();
  EXPECT_EQ(editor()->toPlainText(), "");
  EXPECT_EQ(harness_->source()->script(), "");
  // After Clear the editor holds no line, so Run is disabled by the same rule as above.
  EXPECT_FALSE(wizard_->runAction()->isEnabled());

  wizard_->loadFavoritesAction()->trigger();
  wizard_->saveFavoritesAction()->setEnabled(true);
  wizard_->saveFavoritesAction()->trigger();
  EXPECT_EQ(messages_, std::vector<QString>({"Not implemented yet!", "Not implemented yet!"}));
  EXPECT_TRUE(dialogs_.empty());
}

TEST_F(ScriptPage, RebindingRefreshesTheEditorFromTheArea) {
  editor()->setPlainText("typed, never committed");
  // Sets the script on the area directly, without going through the editor.
  harness_->source()->setScript("Launch a,b\r\nSuspend 1\r\n");
  wizard_->bindArea(nullptr);
  wizard_->bindArea(harness_->area());
  // Rebinding reloads the editor from the area and drops the typed text without committing it; CR
  // LF come back as LF, with no trailing break.
  EXPECT_EQ(editor()->toPlainText(), "Launch a,b\nSuspend 1");
  EXPECT_EQ(harness_->source()->script(), "Launch a,b\r\nSuspend 1\r\n");
}

// ---- colouring ----

enum class Kind { Plain, Comment, Number, String, Symbol, Command };

// Takes the format of the last range that covers position; a position no range covers leaves a
// format with no properties, read as Plain.
Kind kindAt(const QTextBlock& block, int position) {
  QTextCharFormat format;
  for (const QTextLayout::FormatRange& range : block.layout()->formats())
    if (position >= range.start && position < range.start + range.length) format = range.format;
  // Compares only the foreground, italic and weight, so formats differing in other properties
  // still count as the same kind.
  const auto same = [&format](const QTextCharFormat& wanted) {
    return format.foreground() == wanted.foreground() && format.fontItalic() == wanted.fontItalic() &&
           format.fontWeight() == wanted.fontWeight();
  };
  if (format.properties().isEmpty()) return Kind::Plain;
  if (same(ScriptHighlighter::commentFormat())) return Kind::Comment;
  if (same(ScriptHighlighter::numberFormat())) return Kind::Number;
  if (same(ScriptHighlighter::stringFormat())) return Kind::String;
  if (same(ScriptHighlighter::symbolFormat())) return Kind::Symbol;
  if (same(ScriptHighlighter::commandFormat())) return Kind::Command;
  // A format matching none of the five kinds is also read as Plain.
  return Kind::Plain;
}

TEST(ScriptColouring, FormatsFollowTheScriptRules) {
  EXPECT_EQ(ScriptHighlighter::commentFormat().foreground().color(), QColor(128, 128, 0));
  EXPECT_TRUE(ScriptHighlighter::commentFormat().fontItalic());
  EXPECT_EQ(ScriptHighlighter::numberFormat().foreground().color(), QColor(0, 0, 128));
  EXPECT_EQ(ScriptHighlighter::stringFormat().foreground().color(), QColor(128, 0, 128));
  EXPECT_EQ(ScriptHighlighter::symbolFormat().foreground().color(), QColor(0, 0, 255));
  EXPECT_EQ(ScriptHighlighter::commandFormat().fontWeight(), QFont::Bold);

  struct Case {
    const char* line;
    int position;
    Kind kind;
  };
  // Each case gives a line, a 0-based character position and the kind expected there; in "NoteOn
  // 0,c4,123", for example, position 7 is the "0" (Number), 8 the first comma (Symbol) and 10 the
  // "4" of "c4" (Plain).
  const Case cases[] = {
      {"// noteon 0,c4,123", 0, Kind::Comment},
      {"// noteon 0,c4,123", 15, Kind::Comment},
      {"   /not a command", 5, Kind::Comment},
      {"NoteOn 0,c4,123", 0, Kind::Command},
      {"NoteOn 0,c4,123", 5, Kind::Command},
      {"NoteOn 0,c4,123", 6, Kind::Plain},
      {"NoteOn 0,c4,123", 7, Kind::Number},
      {"NoteOn 0,c4,123", 8, Kind::Symbol},
      {"NoteOn 0,c4,123", 10, Kind::Plain},  // the 4 of a note name
      {"NoteOn 0,c4,123", 12, Kind::Number},
      {"  noteoff 1,a#", 2, Kind::Command},
      {"  noteoff 1,a#", 13, Kind::Symbol},
      {"SUSPEND", 3, Kind::Command},
      {"Suspend 20 sec", 8, Kind::Number},
      {"Suspend 20 sec", 11, Kind::Plain},
      {"launch gedit,/tmp/x", 0, Kind::Command},
      {"launch gedit,/tmp/x", 13, Kind::Symbol},  // "/" inside a line is no comment
      {"TrayMessage Orvane,\"Hi, there\",5000", 0, Kind::Command},
      {"TrayMessage Orvane,\"Hi, there\",5000", 19, Kind::String},
      {"TrayMessage Orvane,\"Hi, there\",5000", 22, Kind::String},  // the comma inside
      {"TrayMessage Orvane,\"Hi, there\",5000", 31, Kind::Number},
      {"TrayMessage a,\"open", 18, Kind::String},  // unterminated: to the end
      {"noteon 0,c4,123 // comment", 16, Kind::Symbol},
      {"noteon 0,c4,123 // comment", 19, Kind::Plain},
      {"noteon $7F,0x1A,12ab", 7, Kind::Number},
      {"noteon $7F,0x1A,12ab", 11, Kind::Number},
      {"noteon $7F,0x1A,12ab", 16, Kind::Plain},
      {"noteon\t0,c4", 0, Kind::Plain},     // a tab does not end the command word
      {"NOTEONX 1", 0, Kind::Plain},
      {"traymessages x", 0, Kind::Plain},
      {"\xC5\xBFuspend 1", 0, Kind::Plain},  // a long s is not an s to the engine
      {"x noteon", 2, Kind::Plain},          // only the first word is a command
  };
  for (const Case& c : cases) {
    QTextDocument document;
    // A fresh document and highlighter for each case, so no block state carries over from the
    // previous line.
    ScriptHighlighter highlighter(&document);
    document.setPlainText(QString::fromUtf8(c.line));
    // Forces the highlighting to run now, before the formats are read.
    highlighter.rehighlight();
    EXPECT_EQ(static_cast<int>(kindAt(document.firstBlock(), c.position)), static_cast<int>(c.kind))
        << "'" << c.line << "' at " << c.position;
  }
}

TEST(ScriptColouring, TheCalibrationPanelsEditorIsColoured) {
  // Checks that the panel's own editor is coloured: its formats are read without any explicit
  // rehighlight.
  CalibrationPanel wizard(nullptr, std::make_unique<FakeMidiOutput>());
  wizard.script()->setPlainText("// hi\nSuspend 5");
  const QTextBlock first = wizard.script()->document()->firstBlock();
  // Position 3 of "// hi" lies inside the comment, and position 8 of "Suspend 5" is the number.
  EXPECT_EQ(static_cast<int>(kindAt(first, 3)), static_cast<int>(Kind::Comment));
  EXPECT_EQ(static_cast<int>(kindAt(first.next(), 0)), static_cast<int>(Kind::Command));
  EXPECT_EQ(static_cast<int>(kindAt(first.next(), 8)), static_cast<int>(Kind::Number));
}

}  // namespace
