// The mirror's tray icon and the menu it shares with the mirror picture.
// The icon has four states (0 off, 1 watching, 2 the blink's lit half, 3
// spare); the script's and the mirror's balloons are shown from it.
#pragma once
#include <QIcon>
#include <QObject>
#include <array>
#include <functional>
#include <string>

#include "platform/BalloonNotifier.h"

class QAction;
class QActionGroup;
class QMenu;
class QSystemTrayIcon;
class QWidget;

// The menu's entries. The three detection entries form a radio group.
struct MirrorActions {
  QAction* settings = nullptr;
  QAction* noDetection = nullptr;
  QAction* againstBackground = nullptr;
  QAction* againstLastFrame = nullptr;
  QAction* showVectors = nullptr;
  QAction* recordOnMotion = nullptr;
  QAction* hideToTray = nullptr;
  QAction* restore = nullptr;
  QAction* about = nullptr;
  QAction* quit = nullptr;
};

class MirrorTray : public QObject, public BalloonNotifier {
  Q_OBJECT
 public:
  // The menu and its actions belong to the window.
  explicit MirrorTray(QWidget* window);
  ~MirrorTray() override;
  QSystemTrayIcon* icon() const { return icon_; }
  int iconIndex() const { return iconIndex_; }
  void setIconIndex(int index);
  // Whether a tray host shows the icon, so that hiding to the tray is safe.
  bool available() const;
  void showBalloon(const std::string& title, const std::string& text, int durationMs) override;
  // Told of every balloon after it was handed to the tray.
  std::function<void(const QString& title, const QString& text, int durationMs)> onBalloon;

  QMenu* menu() const { return menu_; }
  QMenu* pluginsMenu() const { return pluginsMenu_; }
  const MirrorActions& actions() const { return actions_; }
  // The radio entry of a detection mode (0 none, 1 background, 2 last frame).
  QAction* detectionAction(int mode) const;

 signals:
  // A double click on the icon: hide the mirror or bring it back.
  void toggleRequested();

 private:
  void createMenu(QWidget* window);

  QSystemTrayIcon* icon_ = nullptr;
  std::array<QIcon, 4> icons_;
  int iconIndex_ = -1;
  QMenu* menu_ = nullptr;
  QMenu* pluginsMenu_ = nullptr;
  MirrorActions actions_;
};
