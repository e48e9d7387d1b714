// SensorPanel: the workspace's Motion Sensor panel. Only a title of its own;
// the calibration panel is embedded below it when the window first shows.
// The panel says when it is shown or hidden, so that the motion overlay of
// the current area is drawn only while someone can see the sensor.
#pragma once
#include <QPointer>
#include <memory>

#include "ui/MovablePanel.h"

namespace Ui {
class SensorPanel;
}

class SensorPanel : public MovablePanel {
  Q_OBJECT
 public:
  explicit SensorPanel(QWidget* parent = nullptr);
  ~SensorPanel() override;

  GradientCaption* caption() const;
  // What the panel holds below its title; null until something is embedded.
  QWidget* content() const { return content_; }
  // The panel takes the widget's size (plus its title) and holds it below the
  // title, borderless and following the panel's size. The panel owns it then.
  void embed(QWidget* content);

 signals:
  void visibilityChanged(bool visible);

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  std::unique_ptr<Ui::SensorPanel> ui_;
  QPointer<QWidget> content_;
};
