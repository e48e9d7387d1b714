// RecordingFrame: the red frame around the composition view while it is
// recorded, with " RECORDING VIDEO" above and " Use <ESC> to stop!!! " below.
// Drawn over the view on the screen only: the recording takes the composed
// pictures, not the screen.
#pragma once
#include <QWidget>

class RecordingFrame : public QWidget {
  Q_OBJECT
 public:
  // Covers `view`, following its size; hidden until shown.
  explicit RecordingFrame(QWidget* view);

  static QString captionText() { return QStringLiteral(" RECORDING VIDEO"); }
  static QString hintText() { return QStringLiteral(" Use <ESC> to stop!!! "); }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
};
