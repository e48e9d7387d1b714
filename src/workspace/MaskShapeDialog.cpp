/*
 * Builds a fixed-size dialog of hand-placed widgets in which every control change leads to redraw.
 * Redraw draws the chosen shape at the chosen size into picture_, applies the caller's blur for
 * the current pass count, updates the value labels and shows a scaled copy in the preview. Both
 * blur buttons share one slot, which reads a "tag" property from the sender to step passes_ down
 * or up. The constructor calls redraw once at the end, so picture_ and the labels are filled
 * before the dialog is shown.
 */
#include "workspace/MaskShapeDialog.h"

#include <QComboBox>
#include <QImage>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSlider>
#include <algorithm>
#include <iterator>

#include "engine/MaskShapes.h"

namespace {

// Side lengths offered by the size box, in order; the box's index picks from here, so index 1
// gives 47x47.
constexpr int kSizes[] = {31, 47, 63, 127, 255, 511};
// Width and height of the preview label; every picture is stretched or shrunk to this square,
// whatever its side.
constexpr int kPreviewSide = 128;

QLabel* label(const QString& text, QWidget* parent, const QRect& where) {
  auto* l = new QLabel(text, parent);
  l->setGeometry(where);
  return l;
}

// Page step 5 means a click beside the handle moves the value by 5.
QSlider* slider(QWidget* parent, int maximum, int value, int ticks, const QRect& where) {
  auto* s = new QSlider(Qt::Horizontal, parent);
  s->setRange(0, maximum);
  s->setValue(value);
  s->setPageStep(5);
  s->setTickInterval(ticks);
  s->setTickPosition(QSlider::TicksBelow);
  s->setCursor(Qt::PointingHandCursor);
  s->setGeometry(where);
  return s;
}

}  // namespace

MaskShapeDialog::MaskShapeDialog(BlurFunction blur, QWidget* parent) : QDialog(parent), blur_(std::move(blur)) {
  setWindowTitle(QStringLiteral("Shape Configuration"));
  setFixedSize(376, 231);

  label(QStringLiteral("Size"), this, QRect(10, 12, 50, 20));
  sizes_ = new QComboBox(this);
  for (int side : kSizes) sizes_->addItem(QStringLiteral("%1x%1").arg(side));
  // Near the size of the mask a new workspace starts with.
  sizes_->setCurrentIndex(1);
  sizes_->setGeometry(64, 10, 160, 24);

  label(QStringLiteral("Shape"), this, QRect(10, 44, 50, 20));
  shapes_ = new QComboBox(this);
  shapes_->addItems({QStringLiteral("Black"), QStringLiteral("White Ellipse"), QStringLiteral("White Rectangle"),
                     QStringLiteral("Half Horizontal"), QStringLiteral("Half Vertical")});
  shapes_->setCurrentIndex(1);
  shapes_->setGeometry(64, 42, 160, 24);

  label(QStringLiteral("Margin"), this, QRect(10, 80, 50, 20));
  margin_ = slider(this, 100, 2, 5, QRect(64, 76, 120, 28));
  marginValue_ = label(QString(), this, QRect(188, 80, 40, 20));

  label(QStringLiteral("Level"), this, QRect(10, 116, 50, 20));
  // Level runs 0 to 255 and starts at full, which the label shows as 100 %.
  level_ = slider(this, 255, 255, 15, QRect(64, 112, 120, 28));
  levelValue_ = label(QString(), this, QRect(188, 116, 40, 20));

  blurLess_ = new QPushButton(QStringLiteral("&Blur -"), this);
  // The tag is the step blurClicked adds to passes_.
  blurLess_->setProperty("tag", -1);
  blurLess_->setGeometry(10, 152, 70, 26);
  blurMore_ = new QPushButton(QStringLiteral("&Blur +"), this);
  blurMore_->setProperty("tag", 1);
  blurMore_->setGeometry(86, 152, 70, 26);
  passesValue_ = label(QString(), this, QRect(162, 156, 70, 20));

  preview_ = new QLabel(this);
  preview_->setObjectName(QStringLiteral("shapePreview"));
  preview_->setGeometry(238, 10, kPreviewSide, kPreviewSide);
  preview_->setStyleSheet(QStringLiteral("#shapePreview { background: black; }"));

  auto* ok = new QPushButton(QStringLiteral("&OK"), this);
  ok->setDefault(true);
  ok->setGeometry(206, 195, 75, 26);
  auto* cancel = new QPushButton(QStringLiteral("&Cancel"), this);
  cancel->setGeometry(291, 195, 75, 26);
  connect(ok, &QPushButton::clicked, this, &QDialog::accept);
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);

  connect(blurLess_, &QPushButton::clicked, this, &MaskShapeDialog::blurClicked);
  connect(blurMore_, &QPushButton::clicked, this, &MaskShapeDialog::blurClicked);
  // Connected only after every widget exists and holds its start value, so the earlier
  // setCurrentIndex and setValue calls never reach redraw while later members are still null.
  connect(sizes_, &QComboBox::currentIndexChanged, this, &MaskShapeDialog::redraw);
  connect(shapes_, &QComboBox::currentIndexChanged, this, &MaskShapeDialog::redraw);
  connect(margin_, &QSlider::valueChanged, this, &MaskShapeDialog::redraw);
  connect(level_, &QSlider::valueChanged, this, &MaskShapeDialog::redraw);
  redraw();
}

void MaskShapeDialog::blurClicked() {
  // With no sender the tag is 0, and only a redraw happens.
  const int tag = sender() ? sender()->property("tag").toInt() : 0;
  // Kept at zero or above: a step of -1 from 0 passes stays at 0.
  passes_ = std::max(0, passes_ + tag);
  redraw();
}

void MaskShapeDialog::redraw() {
  // The clamp turns an index of -1 into 0, giving a side of 31.
  const int side = kSizes[std::clamp(sizes_->currentIndex(), 0, static_cast<int>(std::size(kSizes)) - 1)];
  // The box's index is cast straight to MaskShape, so the item order above must follow the enum's
  // order; -1 becomes 0.
  const auto shape = static_cast<MaskShape>(std::max(shapes_->currentIndex(), 0));
  // Drawn from scratch each time, so blur passes never pile up across redraws.
  picture_ = drawMaskShape(side, shape, margin_->value(), level_->value());
  // The blur is the caller's; each press redraws the shape and blurs it anew.
  if (blur_ && passes_ > 0) blur_(picture_, passes_);

  marginValue_->setText(QStringLiteral("%1 %").arg(margin_->value()));
  // Level as a rounded percent: 128 gives 128 * 100 / 255 = 50.2, shown as 50 %.
  levelValue_->setText(QStringLiteral("%1 %").arg(qRound(level_->value() * 100.0 / 255.0)));
  // Singular only for exactly one pass; zero reads "0 passes".
  passesValue_->setText(passes_ == 1 ? QStringLiteral("1 pass") : QStringLiteral("%1 passes").arg(passes_));
  blurLess_->setEnabled(passes_ > 0);

  // Wraps picture_'s pixels in place as 32-bit rows of four bytes per pixel, so picture_ must stay
  // alive until the pixmap below has been made from it.
  const QImage image(reinterpret_cast<const uchar*>(picture_.bits()), picture_.width(), picture_.height(),
                     static_cast<qsizetype>(picture_.width()) * 4, QImage::Format_RGB32);
  // Nearest-pixel scaling that ignores aspect: a 47-pixel side becomes 128, so each mask pixel
  // shows as a block.
  preview_->setPixmap(QPixmap::fromImage(image.scaled(kPreviewSide, kPreviewSide, Qt::IgnoreAspectRatio, Qt::FastTransformation)));
}
