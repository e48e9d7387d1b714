// The Source View panel: its controls from SourcePanel.ui, the pickers made
// plain editable, and the area toolbar laid out around the area-name box.
#include "workspace/SourcePanel.h"

#include <QToolBar>

#include "ui/DropDownComboBox.h"
#include "ui/ImageView.h"
#include "ui_SourcePanel.h"
#include "workspace/PanelLook.h"

namespace {

// Typing in a picker must not be completed or turned into a new list entry:
// the text is looked up in the list as typed.
void makePlainEditable(QComboBox* box) {
  box->setEditable(true);
  box->setInsertPolicy(QComboBox::NoInsert);
  box->setCompleter(nullptr);
}

}  // namespace

SourcePanel::SourcePanel(QWidget* parent) : MovablePanel(parent), ui_(std::make_unique<Ui::SourcePanel>()) {
  ui_->setupUi(this);
  panel_look::apply(this, ui_->caption);
  // Wide enough for both pickers and their buttons.
  setMinimumWidth(324);
  makePlainEditable(ui_->devicePicker);
  makePlainEditable(ui_->formatPicker);
  ui_->view->setBackground(Qt::black);

  areaNameBox_ = new DropDownComboBox(ui_->areaToolBar);
  areaNameBox_->setObjectName(QStringLiteral("areaNameBox"));
  makePlainEditable(areaNameBox_);
  areaNameBox_->setMinimumWidth(120);
  areaNameBox_->setToolTip(QStringLiteral("Area name"));
  ui_->areaToolBar->setIconSize(QSize(16, 16));
}

SourcePanel::~SourcePanel() = default;

GradientCaption* SourcePanel::caption() const { return ui_->caption; }
QComboBox* SourcePanel::devicePicker() const { return ui_->devicePicker; }
QToolButton* SourcePanel::deviceSettingsButton() const { return ui_->deviceSettingsButton; }
DropDownComboBox* SourcePanel::formatPicker() const { return ui_->formatPicker; }
QToolButton* SourcePanel::formatSettingsButton() const { return ui_->formatSettingsButton; }
ImageView* SourcePanel::view() const { return ui_->view; }
QToolBar* SourcePanel::areaToolBar() const { return ui_->areaToolBar; }
QGroupBox* SourcePanel::recordingBox() const { return ui_->recordingBox; }
QLineEdit* SourcePanel::recordingFileEdit() const { return ui_->recordingFileEdit; }
QToolButton* SourcePanel::recordingFileButton() const { return ui_->recordingFileButton; }
QLabel* SourcePanel::resolutionValue() const { return ui_->resolutionValue; }
QLineEdit* SourcePanel::rateEdit() const { return ui_->rateEdit; }
QPushButton* SourcePanel::recordButton() const { return ui_->recordButton; }
QToolButton* SourcePanel::recordingOptionsButton() const { return ui_->recordingOptionsButton; }

void SourcePanel::setAreaCommands(const QList<QAction*>& commands, QAction* motion) {
  QToolBar* bar = ui_->areaToolBar;
  bar->addActions(commands);
  bar->addSeparator();
  bar->addWidget(areaNameBox_);
  bar->addSeparator();
  bar->addAction(motion);
}

void SourcePanel::showResolution(int width, int height) {
  ui_->resolutionValue->setText(QString::asprintf("%dx%d", width, height));
}
