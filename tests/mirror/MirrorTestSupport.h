// The mirror tests' shared pieces: a settings store in memory that logs every
// call, and a fixture that makes the mirror with it and records its balloons.
#pragma once
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QFrame>
#include <QImage>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QSettings>
#include <QTabWidget>
#include <QThread>
#include <QTimer>
#include <gtest/gtest.h>
#include <map>
#include <memory>

#include "model/ScriptEngine.h"
#include "ui/SelectionFrame.h"
#include "ui/ScriptEditor.h"
#include "model/AreaList.h"
#include "model/FramePipeline.h"
#include "model/TransferArea.h"
#include "ui/AreaFrames.h"
#include "capture/FrameClock.h"
#include "common/EventLoopWait.h"
#include "common/QtAppEnvironment.h"
#include "engine/ScriptText.h"
#include "platform/SettingsStore.h"
#include "mirror/MirrorSettingsWindow.h"
#include "mirror/MirrorTray.h"
#include "mirror/MirrorWindow.h"
#include "mirror/SkinWidgets.h"
#include "mirror/WatchedArea.h"
#include "ui/DropDownComboBox.h"
#include "ui/ImageView.h"
#include "ui/CalibrationPanel.h"
#include "ui/WindowFrame.h"

// Readable names in failure messages.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }


// A store in memory that logs every call as "R name" or "W name".
class RecordingStore : public MirrorStore {
 public:
  std::map<QString, QVariant> values;
  QStringList log;

  int32_t readInteger(const QString& name, int32_t d) override {
    log << QStringLiteral("R ") + name;
    auto it = values.find(name);
    return it == values.end() ? d : it->second.toInt();
  }
  void writeInteger(const QString& name, int32_t v) override {
    log << QStringLiteral("W ") + name;
    values[name] = v;
  }
  QString readString(const QString& name, const QString& d) override {
    log << QStringLiteral("R ") + name;
    auto it = values.find(name);
    return it == values.end() ? d : it->second.toString();
  }
  void writeString(const QString& name, const QString& v) override {
    log << QStringLiteral("W ") + name;
    values[name] = v;
  }
  bool readBool(const QString& name, bool d) override {
    log << QStringLiteral("R ") + name;
    auto it = values.find(name);
    return it == values.end() ? d : it->second.toBool();
  }
  void writeBool(const QString& name, bool v) override {
    log << QStringLiteral("W ") + name;
    values[name] = v;
  }
  void writeFloat(const QString& name, double v) override {
    log << QStringLiteral("W ") + name;
    values[name] = v;
  }
  bool exists(const QString& name) override { return values.count(name) > 0; }
  // The entries of the log that start with the prefix, in order, without it.
  QStringList names(const QString& prefix) const {
    QStringList out;
    for (const QString& entry : log)
      if (entry.startsWith(prefix)) out << entry.mid(prefix.size());
    return out;
  }
};

inline QStringList rectNames(const QString& prefix) {
  return {prefix + "_left", prefix + "_right", prefix + "_top", prefix + "_bottom"};
}

// Names without the window places, which move with the window system.
inline QStringList withoutPlaces(const QStringList& names) {
  QStringList out;
  for (const QString& name : names)
    if (!name.startsWith("main_") && !name.startsWith("edit_")) out << name;
  return out;
}

class Mirror : public ::testing::Test {
 protected:
  void SetUp() override {
    QFile::remove(SettingsStore::userFilePath(kSettingsOrganization, kMirrorSettingsApplication));
  }
  void make(DeviceSources sources = {}) {
    auto owned = std::make_unique<RecordingStore>();
    store = owned.get();
    store->values = initial;
    mirror = std::make_unique<MirrorWindow>(std::move(sources), std::move(owned));
    // The tests run the start-up step themselves.
    mirror->startUpTimer()->stop();
    mirror->workspace()->startUpTimer()->stop();
    mirror->tray()->onBalloon = [this](const QString& title, const QString& text, int ms) {
      balloons << title + "|" + text + "|" + QString::number(ms);
    };
  }
  void TearDown() override { mirror.reset(); }

  std::map<QString, QVariant> initial;
  RecordingStore* store = nullptr;
  std::unique_ptr<MirrorWindow> mirror;
  QStringList balloons;
};


