#include "mirror/MirrorSettingsWindow.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPalette>

#include "ui/WindowMagnet.h"

MirrorSettingsWindow::MirrorSettingsWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint) {
  setObjectName(QStringLiteral("mirrorSettings"));
  setWindowTitle(QStringLiteral("Settings"));
  setFixedSize(666, 580);
  // A plain grey window, whatever the desktop's theme.
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
  setPalette(pal);
  setAutoFillBackground(true);

  makeLabel(QStringLiteral("Video Source"), 8, 8);
  sourceShape_ = shape("sourceShape", 8, 26, 353, 233);
  deviceShape_ = shape("deviceShape", 8, 264, 321, 24);
  deviceSettingsShape_ = shape("deviceSettingsShape", 336, 264, 25, 24);
  makeLabel(QStringLiteral("Video Format"), 8, 296);
  formatShape_ = shape("formatShape", 8, 312, 321, 24);
  formatSettingsShape_ = shape("formatSettingsShape", 336, 312, 25, 24);
  flipBox_ = new QCheckBox(QStringLiteral("Flip Image"), this);
  flipBox_->setObjectName(QStringLiteral("flipBox"));
  flipBox_->setGeometry(9, 353, 96, 17);
  makeLabel(QStringLiteral("FPS"), 303, 355);
  rateShape_ = shape("rateShape", 328, 352, 33, 24);
  calibrationShape_ = shape("calibrationShape", 368, 9, 289, 380);
  scriptShape_ = shape("scriptShape", 8, 392, 649, 181);

  // toggled, not clicked: a change from code counts too, unless it is the
  // quiet one of loading the stored state.
  connect(flipBox_, &QCheckBox::toggled, this, [this](bool checked) {
    if (!settingFlip_) emit flipChanged(checked);
  });

  magnet_ = new WindowMagnet(this);
  magnet_->setActive(true);
}

MirrorSettingsWindow::~MirrorSettingsWindow() {
  // Being destroyed is not a hide anyone needs to hear about.
  blockSignals(true);
}

void MirrorSettingsWindow::setFlipQuietly(bool checked) {
  settingFlip_ = true;
  flipBox_->setChecked(checked);
  settingFlip_ = false;
}

QFrame* MirrorSettingsWindow::shape(const char* name, int x, int y, int w, int h) {
  auto* shape = new QFrame(this);
  shape->setObjectName(QString::fromLatin1(name));
  shape->setFrameShape(QFrame::Box);
  shape->setFrameShadow(QFrame::Plain);
  shape->setLineWidth(1);
  QPalette pal = shape->palette();
  pal.setColor(QPalette::WindowText, QColor(0xC0, 0xC0, 0xC0));
  shape->setPalette(pal);
  shape->setGeometry(x, y, w, h);
  return shape;
}

QLabel* MirrorSettingsWindow::makeLabel(const QString& text, int x, int y) {
  auto* label = new QLabel(text, this);
  label->adjustSize();
  label->move(x, y);
  return label;
}

void MirrorSettingsWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  emit visibilityChanged(true);
}

void MirrorSettingsWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  emit visibilityChanged(false);
}
