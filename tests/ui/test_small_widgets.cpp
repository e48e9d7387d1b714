// The small widgets of the calibration panel and the side windows: the
// threshold slider, the window magnet and the fitting image view.
// The calibration window's threshold, calibration, binding, layout and MIDI page.
#include <QAction>
#include <QAbstractItemView>
#include <QApplication>
#include <QKeyEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QEventLoop>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <gtest/gtest.h>
#include <memory>
#include <string>
#include <vector>

#include "CalibrationTestSupport.h"
#include "model/AreaList.h"
#include "ui/WindowMagnet.h"
#include "engine/Rounding.h"
#include "ui/CalibrationPanel.h"
#include "ui/ColorTrackBar.h"
#include "ui/DropDownComboBox.h"
#include "ui/FitImageView.h"
#include "ui/ScriptEditor.h"

namespace {

TEST(ColorTrackBar, IgnoresOutOfRangeAndRepeatsAndReportsRealChanges) {
  ColorTrackBar bar;
  bar.resize(268, 24);
  std::vector<int32_t> reported;
  bar.onPosChange = [&reported](ColorTrackBar* sender) { reported.push_back(sender->position()); };
  bar.setPosition(66);
  bar.setPosition(66);   // the same: nothing
  bar.setPosition(101);  // outside: nothing
  bar.setPosition(-1);
  bar.setMax(10000);     // widening keeps the position
  bar.setPosition(10000);
  bar.setMax(500);       // narrowing pulls it in, and says so
  EXPECT_EQ(reported, std::vector<int32_t>({66, 10000, 500}));
  EXPECT_EQ(bar.position(), 500);

  // Pixels map onto the whole range, ends included.
  EXPECT_EQ(bar.positionAt(-50), 0);
  EXPECT_EQ(bar.positionAt(0), 0);
  EXPECT_EQ(bar.positionAt(bar.width() - 1), 500);
  EXPECT_EQ(bar.positionAt(bar.width() + 50), 500);
  EXPECT_NEAR(bar.positionAt(bar.width() / 2), 250, 2);  // the middle, to a pixel

  // Keys step by one, a tenth, or to the ends, never past them.
  struct Key {
    int key;
    int32_t position;
  };
  const Key keys[] = {{Qt::Key_Right, 251}, {Qt::Key_Left, 250}, {Qt::Key_PageUp, 300}, {Qt::Key_End, 500},
                      {Qt::Key_Right, 500}, {Qt::Key_Home, 0},   {Qt::Key_Left, 0},     {Qt::Key_PageDown, 0}};
  bar.setPosition(250);
  for (const Key& k : keys) {
    QKeyEvent press(QEvent::KeyPress, k.key, Qt::NoModifier);
    QApplication::sendEvent(&bar, &press);
    EXPECT_EQ(bar.position(), k.position) << k.key;
  }
}

TEST(WindowMagnet, SnapsToWorkAreaAndMainWindowEdges) {
  const QRect screen(0, 0, 1920, 1080);
  const QRect main(400, 100, 300, 200);  // x 400..699, y 100..299
  struct Case {
    QPoint at;
    QRect mainWindow;
    QPoint snapped;
  };
  const Case cases[] = {
      {{5, 300}, {}, {0, 300}},           // left screen edge
      {{1535, 300}, {}, {1543, 300}},     // right edge: 1535 + 377 = 1912, 8 short of 1920
      {{100, 3}, {}, {100, 0}},           // top
      {{100, 483}, {}, {100, 493}},       // bottom 10 short: still snaps
      {{100, 482}, {}, {100, 482}},       // 11 short: stays
      {{50, 50}, {}, {50, 50}},           // far from everything
      {{-6, -4}, {}, {0, 0}},             // partly off screen: pulled in
      {{705, 150}, main, {700, 150}},     // right of the main window
      {{705, 400}, main, {705, 400}},     // not beside it: no snap
      {{350, 305}, main, {350, 300}},     // below it
      {{18, 150}, main, {23, 150}},       // left of it: right edge meets 400
  };
  for (const Case& c : cases) {
    const QRect frame(c.at, QSize(377, 587));
    EXPECT_EQ(WindowMagnet::snap(frame, screen, c.mainWindow, CalibrationPanel::kMagnetDistance), c.snapped)
        << c.at.x() << "," << c.at.y();
  }
}

TEST(FitImageView, FitsAndCentres) {
  struct Case {
    QSize picture;
    QSize client;
    QRect fit;
  };
  const Case cases[] = {
      {{64, 40}, {76, 49}, {0, 0, 76, 48}},        // wide picture: full width
      {{40, 64}, {76, 49}, {22, 0, 31, 49}},       // tall picture: full height
      {{320, 240}, {76, 49}, {5, 0, 65, 49}},      // 4:3 in the preview
      {{76, 49}, {76, 49}, {0, 0, 76, 49}},        // same size
      {{8, 5}, {76, 49}, {0, 0, 76, 48}},          // enlarged too
      {{0, 5}, {76, 49}, {}},                      // empty picture
      {{10, 10}, {0, 49}, {}},                     // empty view
  };
  for (const Case& c : cases) EXPECT_EQ(FitImageView::fitRect(c.picture, c.client), c.fit) << c.picture.width();
}

// ---- MIDI page ----

}  // namespace

// A drop-down list shows its longest line whole, and is never narrower than its box.
TEST(DropDownComboBoxTest, TheListIsWideEnoughForItsLongestLine) {
  DropDownComboBox box;
  box.resize(120, 24);
  box.addItem(QStringLiteral("MJPG 1920x1080 30 fps (compressed), 60 fps at 1280x720"));
  box.addItem(QStringLiteral("YUY2 640x480"));
  int dropDowns = 0;
  QObject::connect(&box, &DropDownComboBox::dropDown, [&dropDowns] { ++dropDowns; });
  box.show();
  box.showPopup();
  EXPECT_EQ(dropDowns, 1);
  const QFontMetrics metrics(box.view()->font());
  EXPECT_GE(box.view()->width(), metrics.horizontalAdvance(box.itemText(0)));
  box.hidePopup();

  box.clear();
  box.addItem(QStringLiteral("A"));
  box.showPopup();
  EXPECT_GE(box.view()->width(), box.width());
  box.hidePopup();
}
