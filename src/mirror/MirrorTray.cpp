/*
 * Builds a tray icon and its context menu for a window: four icon pictures loaded from resources,
 * and a menu whose actions belong to the window, with the three detection entries in one radio
 * group. A single click on the icon pops the menu up at the cursor, and a double click emits
 * toggleRequested. setIconIndex swaps the picture only for a valid, new index. showBalloon hands
 * each message to the tray, logs it when no tray host shows the icon, then tells onBalloon.
 */
#include "mirror/MirrorTray.h"

#include <QAction>
#include <QActionGroup>
#include <QCursor>
#include <QLoggingCategory>
#include <QMenu>
#include <QSystemTrayIcon>
#include <QWidget>

Q_LOGGING_CATEGORY(lcTray, "orvane.tray")

MirrorTray::MirrorTray(QWidget* window) : QObject(window) {
  // icons_ holds four slots, so this loads tray-0 to tray-3; a missing resource leaves a null
  // icon.
  for (size_t i = 0; i < icons_.size(); ++i) icons_[i] = QIcon(QStringLiteral(":/orvane/tray-%1.png").arg(i));
  icon_ = new QSystemTrayIcon(this);
  icon_->setToolTip(QStringLiteral("Orvane"));
  // iconIndex_ starts at -1, so index 0 counts as a change and the first picture is really set.
  setIconIndex(0);
  createMenu(window);
  // createMenu must run first, since menu_ is null until it does.
  icon_->setContextMenu(menu_);
  connect(icon_, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason reason) {
    if (reason == QSystemTrayIcon::Trigger)
      menu_->popup(QCursor::pos());
    else if (reason == QSystemTrayIcon::DoubleClick)
      emit toggleRequested();
  });
  icon_->show();
}

MirrorTray::~MirrorTray() = default;

void MirrorTray::createMenu(QWidget* window) {
  auto make = [window](const char* name, const QString& caption) {
    // The window, not the tray, is the parent, so the actions live and die with the window; the
    // object names let them be found by name.
    auto* action = new QAction(caption, window);
    action->setObjectName(QString::fromLatin1(name));
    return action;
  };
  MirrorActions& a = actions_;
  a.settings = make("settings", QStringLiteral("&Settings"));
  a.noDetection = make("noDetection", QStringLiteral("No Motion Detection"));
  a.againstBackground = make("againstBackground", QStringLiteral("Against a Predefined Background"));
  a.againstLastFrame = make("againstLastFrame", QStringLiteral("Against Last Frame"));
  a.showVectors = make("showVectors", QStringLiteral("Show Detection Vectors"));
  a.showVectors->setCheckable(true);
  a.recordOnMotion = make("recordOnMotion", QStringLiteral("Record on Motion"));
  a.recordOnMotion->setCheckable(true);
  a.hideToTray = make("hideToTray", QStringLiteral("&Minimize on Tray"));
  a.restore = make("restore", QStringLiteral("&Restore"));
  a.about = make("about", QStringLiteral("&About"));
  a.quit = make("quit", QStringLiteral("&Quit"));

  // Choosing an entry again keeps it checked and runs it again.
  auto* group = new QActionGroup(window);
  group->setExclusionPolicy(QActionGroup::ExclusionPolicy::Exclusive);
  for (QAction* mode : {a.noDetection, a.againstBackground, a.againstLastFrame}) {
    mode->setCheckable(true);
    group->addAction(mode);
  }
  // Mode 0 is checked at start, matching detectionAction's fallback entry.
  a.noDetection->setChecked(true);

  menu_ = new QMenu(window);
  menu_->setObjectName(QStringLiteral("mirrorMenu"));
  menu_->addAction(a.settings);
  QMenu* motion = menu_->addMenu(QStringLiteral("Motion Detection"));
  motion->addAction(a.noDetection);
  motion->addAction(a.againstBackground);
  motion->addAction(a.againstLastFrame);
  motion->addSeparator();
  motion->addAction(a.showVectors);
  menu_->addAction(a.recordOnMotion);
  menu_->addSeparator();
  // Nothing loads plug-ins, so this stays empty.
  pluginsMenu_ = menu_->addMenu(QStringLiteral("Plugins"));
  menu_->addSeparator();
  menu_->addAction(a.hideToTray);
  menu_->addAction(a.restore);
  menu_->addSeparator();
  menu_->addAction(a.about);
  menu_->addSeparator();
  menu_->addAction(a.quit);
}

QAction* MirrorTray::detectionAction(int mode) const {
  switch (mode) {
    case 1:
      return actions_.againstBackground;
    case 2:
      return actions_.againstLastFrame;
    // Any mode other than 1 or 2, negatives included, falls back to no detection.
    default:
      return actions_.noDetection;
  }
}

void MirrorTray::setIconIndex(int index) {
  // For example, 4 or -1 is ignored, and repeating the current index skips the setIcon call.
  if (index < 0 || index > 3 || index == iconIndex_) return;
  iconIndex_ = index;
  icon_->setIcon(icons_[static_cast<size_t>(index)]);
}

bool MirrorTray::available() const { return QSystemTrayIcon::isSystemTrayAvailable() && icon_->isVisible(); }

void MirrorTray::showBalloon(const std::string& title, const std::string& text, int durationMs) {
  const QString t = QString::fromStdString(title);
  const QString m = QString::fromStdString(text);
  // Without a tray host the message would vanish; the log keeps it.
  if (!available()) qCInfo(lcTray).noquote() << t << "-" << m;
  // The message goes to the tray even without a host; onBalloon is told afterwards, only if it is
  // set.
  icon_->showMessage(t, m, QSystemTrayIcon::Information, durationMs);
  if (onBalloon) onBalloon(t, m, durationMs);
}
