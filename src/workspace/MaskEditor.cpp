// The Mask Editor panel: its controls from MaskEditor.ui and the mask picture
// its view holds.
#include "workspace/MaskEditor.h"

#include <QScrollArea>
#include <QToolBar>

#include "engine/Filters.h"
#include "ui/ImageView.h"
#include "ui_MaskEditor.h"
#include "workspace/PanelLook.h"

namespace {
constexpr int32_t kDefaultMaskSize = 48;
}  // namespace

MaskEditor::MaskEditor(QWidget* parent) : MovablePanel(parent), ui_(std::make_unique<Ui::MaskEditor>()) {
  ui_->setupUi(this);
  panel_look::apply(this, ui_->caption);
  ui_->view->setBackground(palette().color(QPalette::Window));

  QPalette black = ui_->brushArea->palette();
  black.setColor(QPalette::Window, Qt::black);
  ui_->brushArea->setPalette(black);
  ui_->brushArea->viewport()->setPalette(black);
  ui_->brushArea->viewport()->setAutoFillBackground(true);
  ui_->brushStrip->setPalette(black);
  ui_->brushStrip->setAutoFillBackground(true);

  // The six mask commands fit the panel in a slightly smaller font.
  QFont small = ui_->toolBar->font();
  small.setPointSizeF(small.pointSizeF() * 0.85);
  ui_->toolBar->setFont(small);

  resetMask(kDefaultMaskSize, kDefaultMaskSize);
}

MaskEditor::~MaskEditor() = default;

GradientCaption* MaskEditor::caption() const { return ui_->caption; }
QToolBar* MaskEditor::toolBar() const { return ui_->toolBar; }
ImageView* MaskEditor::view() const { return ui_->view; }
QScrollArea* MaskEditor::brushArea() const { return ui_->brushArea; }
Image& MaskEditor::mask() { return ui_->view->bitmap(); }
const Image& MaskEditor::mask() const { return ui_->view->bitmap(); }

void MaskEditor::resetMask(int32_t width, int32_t height) {
  makeInitialMask(ui_->view->bitmap(), width, height);
  ui_->view->update();
}

void MaskEditor::setMaskFromPicture(const Image& picture) {
  Image& mask = ui_->view->bitmap();
  mask.setSize(picture.width(), picture.height());
  const size_t n = static_cast<size_t>(picture.width()) * static_cast<size_t>(picture.height());
  const Argb* s = picture.bits();
  Argb* d = mask.bits();
  for (size_t i = 0; i < n; ++i) {
    const uint32_t g = static_cast<uint32_t>(intensity(s[i]));
    d[i] = color32(g, g, g);
  }
  ui_->view->update();
}
