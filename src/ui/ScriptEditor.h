// The calibration window's script editor and its syntax colouring.
//
// The colouring follows the script language's own rules, so what looks like a
// comment or a command is exactly what the engine will skip or run:
// - a line whose first non-blank character is "/" is a comment (italic olive);
//   "//" after a command is no comment, and is not shown as one;
// - the command word is everything before the first space (a tab does not
//   separate); when it is NOTEON, NOTEOFF, SUSPEND, LAUNCH or TRAYMESSAGE in
//   any case it is bold;
// - numbers (decimal, $hex, 0x hex) are navy, "double-quoted" text purple
//   (to the end of the line when unterminated), other punctuation blue.
#pragma once
#include <QPlainTextEdit>
#include <QSyntaxHighlighter>
#include <QTextCharFormat>
#include <string>
#include <vector>

class ScriptHighlighter : public QSyntaxHighlighter {
  Q_OBJECT
 public:
  explicit ScriptHighlighter(QTextDocument* document);

  static QTextCharFormat commentFormat();
  static QTextCharFormat numberFormat();
  static QTextCharFormat stringFormat();
  static QTextCharFormat symbolFormat();
  static QTextCharFormat commandFormat();
  // Whether a command word (as written) names one of the five commands.
  static bool isCommand(const QString& word);

 protected:
  void highlightBlock(const QString& text) override;
};

// A plain-text editor without gutter, with tab stops at columns 3 and 5 (then
// every 2), that reports leaving it through Exit. Losing the focus to a popup
// menu or to another window is not leaving it.
class ScriptEditor : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit ScriptEditor(QWidget* parent = nullptr);

  // The text as lines: a break after the last line adds none, the empty text
  // has none.
  std::vector<std::string> lines() const;
  void setLines(const std::vector<std::string>& lines);

 signals:
  void exit();

 protected:
  void focusOutEvent(QFocusEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  void applyTabStops();
};
