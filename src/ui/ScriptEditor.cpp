/*
 * Colours script text line by line the way the engine reads it, and wraps a plain-text editor that
 * exchanges its text as UTF-8 lines. highlightBlock looks at each line alone: a leading "/" makes
 * the rest of the line a comment; otherwise a possible command word comes first, then strings,
 * words, $ numbers and ASCII punctuation from left to right. The editor puts a highlighter on its
 * own document and sets its tab stops from the font's space width, again on every font change.
 */
#include "ui/ScriptEditor.h"

#include <QFocusEvent>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QTextOption>
#include <array>

#include "engine/ScriptText.h"

namespace {

// Any code unit up to 32 counts as blank, so tabs and other control characters are blank as well
// as the space.
bool isBlank(QChar c) { return c.unicode() <= 32; }
bool isWordChar(QChar c) { return c.isLetterOrNumber() || c == u'_'; }
bool isDigit(QChar c) { return c >= u'0' && c <= u'9'; }
bool isHexDigit(QChar c) { return isDigit(c) || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F'); }

}  // namespace

ScriptHighlighter::ScriptHighlighter(QTextDocument* document) : QSyntaxHighlighter(document) {}

QTextCharFormat ScriptHighlighter::commentFormat() {
  QTextCharFormat f;
  f.setForeground(QColor(0x80, 0x80, 0x00));
  f.setFontItalic(true);
  return f;
}

QTextCharFormat ScriptHighlighter::numberFormat() {
  QTextCharFormat f;
  f.setForeground(QColor(0x00, 0x00, 0x80));
  return f;
}

QTextCharFormat ScriptHighlighter::stringFormat() {
  QTextCharFormat f;
  f.setForeground(QColor(0x80, 0x00, 0x80));
  return f;
}

QTextCharFormat ScriptHighlighter::symbolFormat() {
  QTextCharFormat f;
  f.setForeground(QColor(0x00, 0x00, 0xFF));
  return f;
}

QTextCharFormat ScriptHighlighter::commandFormat() {
  QTextCharFormat f;
  f.setFontWeight(QFont::Bold);
  return f;
}

bool ScriptHighlighter::isCommand(const QString& word) {
  // The engine upper-cases a..z only, so compare the same way (a long s or a
  // dotless i must not pass for s or i).
  static const std::array<std::string, 5> kCommands = {"NOTEON", "NOTEOFF", "SUSPEND", "LAUNCH", "TRAYMESSAGE"};
  // upperCase works on UTF-8 bytes, so the word is converted first.
  const QByteArray bytes = word.toUtf8();
  const std::string upper = script::upperCase(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
  for (const std::string& command : kCommands)
    if (upper == command) return true;
  return false;
}

void ScriptHighlighter::highlightBlock(const QString& text) {
  const qsizetype n = text.size();
  qsizetype i = 0;
  while (i < n && isBlank(text[i])) ++i;
  // A line that is all blank gets no formatting.
  if (i == n) return;
  if (text[i] == u'/') {
    setFormat(static_cast<int>(i), static_cast<int>(n - i), commentFormat());
    return;
  }

  // The command word runs to the first space.
  qsizetype wordEnd = text.indexOf(u' ', i);
  // Without a space the command word runs to the end of the line; a tab does not end it.
  if (wordEnd < 0) wordEnd = n;
  // A trailing blank that trimming would remove is not part of the word.
  qsizetype trimmedEnd = wordEnd;
  while (trimmedEnd > i && isBlank(text[trimmedEnd - 1])) --trimmedEnd;
  if (isCommand(text.mid(i, trimmedEnd - i))) {
    setFormat(static_cast<int>(i), static_cast<int>(trimmedEnd - i), commandFormat());
    // Only a command skips its word; any other first word is scanned below like the rest, so a
    // number in it can still be coloured.
    i = wordEnd;
  }

  while (i < n) {
    const QChar c = text[i];
    if (c == u'"') {
      qsizetype end = text.indexOf(u'"', i + 1);
      // An unterminated string is coloured to the end of the line.
      end = end < 0 ? n : end + 1;
      setFormat(static_cast<int>(i), static_cast<int>(end - i), stringFormat());
      i = end;
    } else if (isWordChar(c)) {
      // A number only when the whole word is one: "c4" is a note name, not 4.
      qsizetype end = i;
      while (end < n && isWordChar(text[end])) ++end;
      const QStringView word = QStringView(text).mid(i, end - i);
      bool number = true;
      // "0x" alone has size 2 and goes to the decimal test, which the x fails; "0x1F" is a number,
      // "0xG" and "c4" are not.
      if (word.size() > 2 && word[0] == u'0' && (word[1] == u'x' || word[1] == u'X')) {
        for (qsizetype k = 2; k < word.size(); ++k) number = number && isHexDigit(word[k]);
      } else {
        for (QChar d : word) number = number && isDigit(d);
      }
      if (number) setFormat(static_cast<int>(i), static_cast<int>(end - i), numberFormat());
      i = end;
    } else if (c == u'$') {
      qsizetype end = i + 1;
      while (end < n && isWordChar(text[end])) ++end;
      // A lone "$" or "$zz" colours only the "$" as a symbol; scanning resumes right after it, so
      // "zz" is then read as an ordinary word.
      bool number = end > i + 1;
      for (qsizetype k = i + 1; k < end; ++k) number = number && isHexDigit(text[k]);
      if (number) {
        setFormat(static_cast<int>(i), static_cast<int>(end - i), numberFormat());
        i = end;
      } else {
        setFormat(static_cast<int>(i), 1, symbolFormat());
        ++i;
      }
    } else if (c.unicode() < 128 && (c.isPunct() || c.isSymbol())) {
      setFormat(static_cast<int>(i), 1, symbolFormat());
      ++i;
    } else {
      ++i;
    }
  }
}

ScriptEditor::ScriptEditor(QWidget* parent) : QPlainTextEdit(parent) {
  setFont(QFontDatabase::systemFont(QFontDatabase::FixedFont));
  setLineWrapMode(QPlainTextEdit::NoWrap);
  // The highlighter is parented to the document, which owns it.
  new ScriptHighlighter(document());
  applyTabStops();
}

std::vector<std::string> ScriptEditor::lines() const {
  const QByteArray bytes = toPlainText().toUtf8();
  return script::splitLines(std::string_view(bytes.constData(), static_cast<size_t>(bytes.size())));
}

void ScriptEditor::setLines(const std::vector<std::string>& lines) {
  QString text;
  for (size_t i = 0; i < lines.size(); ++i) {
    // Lines are joined with "\n" and no final break, so lines() returns the same list.
    if (i > 0) text += u'\n';
    text += QString::fromUtf8(lines[i].data(), static_cast<qsizetype>(lines[i].size()));
  }
  setPlainText(text);
}

void ScriptEditor::focusOutEvent(QFocusEvent* event) {
  QPlainTextEdit::focusOutEvent(event);
  // Any other loss of focus, such as tabbing away or clicking elsewhere in the same window, emits
  // exit.
  if (event->reason() != Qt::PopupFocusReason && event->reason() != Qt::ActiveWindowFocusReason) emit exit();
}

void ScriptEditor::changeEvent(QEvent* event) {
  QPlainTextEdit::changeEvent(event);
  if (event->type() == QEvent::FontChange) applyTabStops();
}

void ScriptEditor::applyTabStops() {
  // Stops are in pixels from the width of a space; with a space 8 pixels wide they fall at 24 and
  // 40, then every 16.
  const qreal column = QFontMetricsF(font()).horizontalAdvance(u' ');
  QTextOption option = document()->defaultTextOption();
  QList<QTextOption::Tab> tabs;
  tabs << QTextOption::Tab(3 * column, QTextOption::LeftTab) << QTextOption::Tab(5 * column, QTextOption::LeftTab);
  option.setTabs(tabs);
  option.setTabStopDistance(2 * column);
  document()->setDefaultTextOption(option);
}
