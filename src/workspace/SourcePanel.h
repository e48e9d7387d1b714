// SourcePanel: the workspace's Source View panel. The camera picture with the
// device and format pickers above it, the area toolbar below it (the window
// gives it its commands; the area-name box is the panel's), and the recording
// group: file name, the recorded size, the frame rate, REC and the options.
#pragma once
#include <QList>
#include <memory>

#include "ui/MovablePanel.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolBar;
class QToolButton;
class DropDownComboBox;
class ImageView;

namespace Ui {
class SourcePanel;
}

class SourcePanel : public MovablePanel {
  Q_OBJECT
 public:
  explicit SourcePanel(QWidget* parent = nullptr);
  ~SourcePanel() override;

  GradientCaption* caption() const;
  QComboBox* devicePicker() const;
  QToolButton* deviceSettingsButton() const;
  DropDownComboBox* formatPicker() const;
  QToolButton* formatSettingsButton() const;
  ImageView* view() const;
  QToolBar* areaToolBar() const;
  DropDownComboBox* areaNameBox() const { return areaNameBox_; }

  QGroupBox* recordingBox() const;
  QLineEdit* recordingFileEdit() const;
  QToolButton* recordingFileButton() const;
  // The size a recording gets: the composition view's, as "WxH".
  QLabel* resolutionValue() const;
  QLineEdit* rateEdit() const;
  QPushButton* recordButton() const;
  QToolButton* recordingOptionsButton() const;

  // Lays out the area toolbar: the commands, the area-name box, then the
  // motion command. Called once, by the window that owns the actions.
  void setAreaCommands(const QList<QAction*>& commands, QAction* motion);
  void showResolution(int width, int height);

 private:
  std::unique_ptr<Ui::SourcePanel> ui_;
  DropDownComboBox* areaNameBox_ = nullptr;
};
