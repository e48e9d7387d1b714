// The mirror's settings window. Little logic of its own: it offers
// placeholder shapes that the mirror replaces with the workspace's source view
// and source controls and with the calibration panel, the "Flip Image" box,
// and tells whenever it is shown or hidden.
#pragma once
#include <QWidget>

class QCheckBox;
class QFrame;
class QLabel;
class QScrollBar;
class WindowMagnet;

class MirrorSettingsWindow : public QWidget {
  Q_OBJECT
 public:
  explicit MirrorSettingsWindow(QWidget* parent = nullptr);
  ~MirrorSettingsWindow() override;

  // ---- placeholders (outlined frames until something is placed on them) ----
  QFrame* sourceShape() const { return sourceShape_; }
  QFrame* deviceShape() const { return deviceShape_; }
  QFrame* deviceSettingsShape() const { return deviceSettingsShape_; }
  QFrame* formatShape() const { return formatShape_; }
  QFrame* formatSettingsShape() const { return formatSettingsShape_; }
  QFrame* rateShape() const { return rateShape_; }
  QFrame* calibrationShape() const { return calibrationShape_; }
  QFrame* scriptShape() const { return scriptShape_; }
  QCheckBox* flipBox() const { return flipBox_; }
  WindowMagnet* magnet() const { return magnet_; }

  // Sets the box without telling anyone, for loading the stored state.
  void setFlipQuietly(bool checked);

  // The size the controls are placed in.
  static QSize designSize();
  QScrollBar* horizontalScrollBar() const { return horizontalBar_; }
  QScrollBar* verticalScrollBar() const { return verticalBar_; }
  // How far the content is scrolled (0,0 when the whole design size shows).
  QPoint scrollOffset() const { return offset_; }

 signals:
  void visibilityChanged(bool visible);
  // The user (or code other than setFlipQuietly) changed "Flip Image".
  void flipChanged(bool checked);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;
  void childEvent(QChildEvent* event) override;

 private:
  QFrame* shape(const char* name, int x, int y, int w, int h);
  QLabel* makeLabel(const QString& text, int x, int y);
  // Shows the scroll bars the present size needs and keeps the offset within them.
  void updateScrollBars();
  void scrollTo(const QPoint& offset);

  QFrame* sourceShape_ = nullptr;
  QFrame* deviceShape_ = nullptr;
  QFrame* deviceSettingsShape_ = nullptr;
  QFrame* formatShape_ = nullptr;
  QFrame* formatSettingsShape_ = nullptr;
  QFrame* rateShape_ = nullptr;
  QFrame* calibrationShape_ = nullptr;
  QFrame* scriptShape_ = nullptr;
  QCheckBox* flipBox_ = nullptr;
  WindowMagnet* magnet_ = nullptr;
  bool settingFlip_ = false;
  QScrollBar* horizontalBar_ = nullptr;
  QScrollBar* verticalBar_ = nullptr;
  QPoint offset_;
};
