// MirrorSettingsWindow: the mirror's settings window. Little logic of its own: it offers
// placeholder shapes that the mirror replaces with the workspace's source view
// and source controls and with the calibration window, the "Flip Image" box,
// and tells the mirror whenever it is shown or hidden.
#pragma once
#include <QWidget>
#include <functional>

class QCheckBox;
class QFrame;
class QLabel;
class WindowMagnet;

class MirrorSettingsWindow : public QWidget {
  Q_OBJECT
 public:
  using VisibilityCallback = std::function<void(QObject* sender, bool visible)>;

  explicit MirrorSettingsWindow(QWidget* parent = nullptr);
  ~MirrorSettingsWindow() override;

  // ---- placeholders (outlined frames until something is placed on them) ----
  QFrame* sSrc() const { return sSrc_; }
  QFrame* sDevices() const { return sDevices_; }
  QFrame* sDevicesCfg() const { return sDevicesCfg_; }
  QFrame* sModes() const { return sModes_; }
  QFrame* sModeCfg() const { return sModeCfg_; }
  QFrame* sFramerate() const { return sFramerate_; }
  QFrame* shpMotion() const { return shpMotion_; }
  QFrame* shpScript() const { return shpScript_; }
  QLabel* label1() const { return label1_; }
  QLabel* label2() const { return label2_; }
  QLabel* label3() const { return label3_; }
  QCheckBox* cbflip() const { return cbflip_; }
  WindowMagnet* jvFormMagnet1() const { return magnet_; }

  void setVisibilityCallback(VisibilityCallback callback) { visibilityCallback_ = std::move(callback); }
  // Set while the mirror loads the stored flip state: the box's handler then does nothing.
  bool updatingFlip() const { return updatingFlip_; }
  void setUpdatingFlip(bool value) { updatingFlip_ = value; }
  // What a change of "Flip Image" does to the mirror's watched area.
  std::function<void(bool checked)> onFlipChanged;

  void cbflipClick();

 protected:
  void showEvent(QShowEvent* event) override;
  void hideEvent(QHideEvent* event) override;

 private:
  QFrame* shape(const char* name, int x, int y, int w, int h);
  QLabel* makeLabel(const char* name, const QString& text, int x, int y);

  QFrame* sSrc_ = nullptr;
  QFrame* sDevices_ = nullptr;
  QFrame* sDevicesCfg_ = nullptr;
  QFrame* sModes_ = nullptr;
  QFrame* sModeCfg_ = nullptr;
  QFrame* sFramerate_ = nullptr;
  QFrame* shpMotion_ = nullptr;
  QFrame* shpScript_ = nullptr;
  QLabel* label1_ = nullptr;
  QLabel* label2_ = nullptr;
  QLabel* label3_ = nullptr;
  QCheckBox* cbflip_ = nullptr;
  WindowMagnet* magnet_ = nullptr;
  VisibilityCallback visibilityCallback_;
  bool updatingFlip_ = false;
};
