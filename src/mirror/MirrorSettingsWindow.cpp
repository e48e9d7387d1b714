#include "mirror/MirrorSettingsWindow.h"

#include <QCheckBox>
#include <QChildEvent>
#include <QFrame>
#include <QLabel>
#include <QPalette>
#include <QScrollBar>

#include "ui/ScreenFit.h"
#include "ui/WindowMagnet.h"


MirrorSettingsWindow::MirrorSettingsWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                          Qt::CustomizeWindowHint) {
  setObjectName(QStringLiteral("mirrorSettings"));
  setWindowTitle(QStringLiteral("Settings"));
  setFixedSize(designSize());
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

  horizontalBar_ = new QScrollBar(Qt::Horizontal, this);
  verticalBar_ = new QScrollBar(Qt::Vertical, this);
  for (QScrollBar* bar : {horizontalBar_, verticalBar_}) {
    bar->hide();
    connect(bar, &QScrollBar::valueChanged, this,
            [this] { scrollTo(QPoint(horizontalBar_->value(), verticalBar_->value())); });
  }
  // Too large for its screen, it keeps a fixed size, the screen's.
  keepOnScreen(this);
}

QSize MirrorSettingsWindow::designSize() { return QSize(666, 580); }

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

void MirrorSettingsWindow::resizeEvent(QResizeEvent* event) {
  QWidget::resizeEvent(event);
  updateScrollBars();
}

void MirrorSettingsWindow::childEvent(QChildEvent* event) {
  QWidget::childEvent(event);
  // A control placed later raises itself; the scroll bars stay on top.
  if (event->added() && horizontalBar_ && verticalBar_)
    QMetaObject::invokeMethod(
        this,
        [this] {
          horizontalBar_->raise();
          verticalBar_->raise();
        },
        Qt::QueuedConnection);
}

void MirrorSettingsWindow::updateScrollBars() {
  if (!horizontalBar_ || !verticalBar_) return;
  const QSize design = designSize();
  const int barWidth = verticalBar_->sizeHint().width();
  const int barHeight = horizontalBar_->sizeHint().height();
  // Each bar takes room from the other direction, which may then need its own.
  bool needH = width() < design.width();
  bool needV = height() < design.height();
  needH = needH || (needV && width() - barWidth < design.width());
  needV = needV || (needH && height() - barHeight < design.height());
  const int viewWidth = width() - (needV ? barWidth : 0);
  const int viewHeight = height() - (needH ? barHeight : 0);

  horizontalBar_->setGeometry(0, viewHeight, viewWidth, barHeight);
  horizontalBar_->setRange(0, needH ? design.width() - viewWidth : 0);
  horizontalBar_->setPageStep(viewWidth);
  horizontalBar_->setSingleStep(20);
  horizontalBar_->setVisible(needH);
  verticalBar_->setGeometry(viewWidth, 0, barWidth, viewHeight);
  verticalBar_->setRange(0, needV ? design.height() - viewHeight : 0);
  verticalBar_->setPageStep(viewHeight);
  verticalBar_->setSingleStep(20);
  verticalBar_->setVisible(needV);
  horizontalBar_->raise();
  verticalBar_->raise();
  // A range that shrank has clamped the values already; the content follows.
  scrollTo(QPoint(horizontalBar_->value(), verticalBar_->value()));
}

void MirrorSettingsWindow::scrollTo(const QPoint& offset) {
  const QPoint delta = offset_ - offset;
  if (delta.isNull()) return;
  offset_ = offset;
  // Every control is a direct child placed by position (the placeholders and
  // what was put on them), so moving them all scrolls the content.
  for (QWidget* child : findChildren<QWidget*>(Qt::FindDirectChildrenOnly)) {
    if (child == horizontalBar_ || child == verticalBar_ || child->isWindow()) continue;
    child->move(child->pos() + delta);
  }
}
