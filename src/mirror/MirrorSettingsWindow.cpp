#include "mirror/MirrorSettingsWindow.h"

#include <QCheckBox>
#include <QFrame>
#include <QLabel>
#include <QPalette>

#include "ui/WindowMagnet.h"

MirrorSettingsWindow::MirrorSettingsWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint) {
  setObjectName(QStringLiteral("frmEdit"));
  setWindowTitle(QStringLiteral("Settings"));
  setFixedSize(666, 580);
  // A plain grey window, whatever the desktop's theme.
  QPalette pal = palette();
  pal.setColor(QPalette::Window, QColor(0xF0, 0xF0, 0xF0));
  setPalette(pal);
  setAutoFillBackground(true);

  label2_ = makeLabel("Label2", QStringLiteral("Video Source"), 8, 8);
  sSrc_ = shape("sSrc", 8, 26, 353, 233);
  sDevices_ = shape("sDevices", 8, 264, 321, 24);
  sDevicesCfg_ = shape("sDevicesCfg", 336, 264, 25, 24);
  label3_ = makeLabel("Label3", QStringLiteral("Video Format"), 8, 296);
  sModes_ = shape("sModes", 8, 312, 321, 24);
  sModeCfg_ = shape("sModeCfg", 336, 312, 25, 24);
  cbflip_ = new QCheckBox(QStringLiteral("Flip Image"), this);
  cbflip_->setObjectName(QStringLiteral("cbflip"));
  cbflip_->setGeometry(9, 353, 96, 17);
  label1_ = makeLabel("Label1", QStringLiteral("FPS"), 303, 355);
  sFramerate_ = shape("sFramerate", 328, 352, 33, 24);
  shpMotion_ = shape("shpMotion", 368, 9, 289, 380);
  shpScript_ = shape("shpScript", 8, 392, 649, 181);

  // toggled, not clicked: setting the box from code runs the handler too,
  // which is what UpdatingFlip is there to suppress.
  connect(cbflip_, &QCheckBox::toggled, this, [this](bool) { cbflipClick(); });

  magnet_ = new WindowMagnet(this);
  magnet_->setActive(true);
}

MirrorSettingsWindow::~MirrorSettingsWindow() {
  // Being destroyed is not a hide the mirror needs to hear about.
  visibilityCallback_ = nullptr;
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

QLabel* MirrorSettingsWindow::makeLabel(const char* name, const QString& text, int x, int y) {
  auto* label = new QLabel(text, this);
  label->setObjectName(QString::fromLatin1(name));
  label->adjustSize();
  label->move(x, y);
  return label;
}

void MirrorSettingsWindow::cbflipClick() {
  if (updatingFlip_) return;
  if (onFlipChanged) onFlipChanged(cbflip_->isChecked());
}

void MirrorSettingsWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Only real showings of the window, not a child's show event bubbling in.
  if (visibilityCallback_) visibilityCallback_(this, true);
}

void MirrorSettingsWindow::hideEvent(QHideEvent* event) {
  QWidget::hideEvent(event);
  if (visibilityCallback_) visibilityCallback_(this, false);
}
