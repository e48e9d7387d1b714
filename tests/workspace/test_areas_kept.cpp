// corvina keeps its areas between runs: every value and the masks go into
// Corvina.conf's own group and PNG files, and come back on the next start's
// first frame; areas not rebuilt yet are written back as they were read;
// broken stored values give defaults; the mirror's hidden workspace leaves
// all of it alone.
#include <QDir>
#include <QFile>
#include <QSettings>
#include <QStringList>
#include <QTemporaryDir>
#include <QAction>
#include <gtest/gtest.h>
#include <memory>

#include "WorkspaceTestSupport.h"
#include "model/AreaList.h"
#include "model/CopyArea.h"
#include "model/FramePipeline.h"
#include "model/TransferArea.h"
#include "workspace/AreaStore.h"

namespace {

// One line per kept value, so that a lost one shows by name.
QStringList describe(const AreaState& a) {
  // The pair's own name and optimize level come first; every later line carries a source. or dest.
  // prefix, so a failing comparison names the side as well as the value.
  QStringList lines = {QStringLiteral("name=") + a.name, QStringLiteral("optimize=%1").arg(a.optimizeLevel)};
  // The loop goes over pointers so that comparing addresses can tell the source side from the
  // destination, which chooses both the prefix and the source-only lines.
  for (const auto* side : {&a.source, &a.dest}) {
    const QString p = side == &a.source ? QStringLiteral("source.") : QStringLiteral("dest.");
    const AreaSideState& s = *side;
    const Rect& r = s.frameBounds;
    // Masks are compared here by size only; the first test checks their pixels separately against
    // copies taken before closing.
    lines << p + QStringLiteral("name=") + s.name << p + QStringLiteral("frame=%1,%2,%3,%4").arg(r.left).arg(r.top).arg(r.right).arg(r.bottom)
          << p + QStringLiteral("angle=%1").arg(s.angle) << p + QStringLiteral("alpha=%1").arg(s.alpha)
          << p + QStringLiteral("blend=%1").arg(s.blendMode) << p + QStringLiteral("hue=%1").arg(s.hue)
          << p + QStringLiteral("luma=%1").arg(s.luma) << p + QStringLiteral("saturation=%1").arg(s.saturation)
          << p + QStringLiteral("brightness=%1").arg(s.brightness) << p + QStringLiteral("contrast=%1").arg(s.contrast)
          << p + QStringLiteral("gamma=%1").arg(s.gamma) << p + QStringLiteral("flips=%1%2").arg(s.flipH).arg(s.flipV)
          << p + QStringLiteral("optimizedTransfer=%1").arg(s.optimizedTransfer)
          << p + QStringLiteral("locked=%1").arg(s.locked)
          << p + QStringLiteral("mask=%1x%2").arg(s.mask.width()).arg(s.mask.height());
    // Detection, threshold, display, script and suspended belong to the source side alone, so
    // destination lists never have these lines.
    if (side == &a.source)
      lines << p + QStringLiteral("detection=%1").arg(s.detectionMode) << p + QStringLiteral("threshold=%1").arg(s.motionThreshold)
            << p + QStringLiteral("display=%1").arg(s.displayMotion)
            << p + QStringLiteral("script=%1").arg(QString::fromStdString(s.script))
            << p + QStringLiteral("suspended=%1").arg(s.scriptSuspended);
  }
  return lines;
}

// One list of lines per area in list order, built from rememberAreas' AreaState records rather
// than from the live CopyArea objects.
std::vector<QStringList> describeAll(const AreaList& areas) {
  std::vector<QStringList> all;
  for (const AreaState& a : rememberAreas(areas)) all.push_back(describe(a));
  return all;
}

// Every value a user can set, within the controls' ranges, different per area.
void setEverything(TransferArea& a, int seed) {
  // The destination gets the effect values and the mask, the source gets the motion and script
  // values, and both sides get the name.
  CopyArea* d = a.dest();
  d->setAngle(30.5 + seed);
  d->setAlpha(100 + seed);
  d->setBlendMode(3 + seed);
  d->setHue(10 + seed);
  d->setLuma(20 + seed);
  d->setSaturation(40 + seed);
  d->setBrightness(7 + seed);
  d->setContrast(-9 - seed);
  d->setGamma(25 + seed);
  d->setFlipH(true);
  d->setFlipV(seed % 2 == 0);
  // The width follows the seed (20, 21, 22 pixels); row 5 gets x*9 in each of color32's three
  // arguments, e.g. 171 at x = 19, so the pixel comparison has more than one value to check.
  Image mask(20 + seed, 10, 0xFF000000u);
  for (int x = 0; x < mask.width(); ++x) mask.setPixel(x, 5, color32(static_cast<uint32_t>(x * 9), static_cast<uint32_t>(x * 9), static_cast<uint32_t>(x * 9)));
  d->setMask(mask);
  CopyArea* s = a.source();
  s->setMotionThreshold(12.25 + seed);
  // Mode 0 on the first area and 5 on the others, so modes differ between areas.
  s->setDetectionMode(seed == 0 ? 0 : 5);
  // The script ends in CR LF, and the stored value has to bring those characters back unchanged
  // for the comparison to pass.
  s->setScript("Launch /usr/bin/true,area-" + std::to_string(seed) + "\r\n");
  // Only the third area (seed 2) is suspended.
  s->setScriptSuspended(seed == 2);
  s->setName(QStringLiteral("Porch %1").arg(seed));
  d->setName(QStringLiteral("Porch %1").arg(seed));
}

// This fixture builds its windows itself, so one test can start several in turn on the same store
// file.
class AreasKept : public ::testing::Test {
 protected:
  // No store file and no mask folder at the start, so nothing from an earlier test is read back.
  void SetUp() override {
    QFile::remove(WorkspaceWindow::storeFilePath());
    QDir(area_store::defaultMaskFolder()).removeRecursively();
  }
  // Only the store file goes at the end; mask files stay until the next SetUp clears their folder.
  void TearDown() override { QFile::remove(WorkspaceWindow::storeFilePath()); }
  // The start-up timer is stopped so the window does nothing by itself, and setEmbedded comes
  // before restoreStoredProperties, so the store is read with the window already in its final
  // mode.
  std::unique_ptr<TestWorkspaceWindow> start(bool embedded = false) {
    auto w = std::make_unique<TestWorkspaceWindow>();
    w->startUpTimer()->stop();
    w->setEmbedded(embedded);
    w->restoreStoredProperties();
    return w;
  }
  // Stored areas come back on the first frame, so this waits up to 10 s for it; an ASSERT in a
  // void helper only leaves the helper, and the caller goes on after a timeout.
  static void open(TestWorkspaceWindow& w) {
    w.selectSource(QStringLiteral("Test Pattern"), 0, QStringLiteral("30"));
    ASSERT_TRUE(waitUntil([&] { return !w.firstFramePending(); }, 10000));
  }
};

}  // namespace

TEST_F(AreasKept, ThreeAreasComeBackAfterARestartAlsoWhenTheSourceWasMissingOnce) {
  std::vector<QStringList> before;
  std::vector<Image> masks;
  {
    auto w = start();
    open(*w);
    std::vector<TransferArea*> made;
    made.push_back(w->createArea(QStringLiteral("ONE"), {10, 10, 60, 50}, {0, 0, 80, 60}));
    made.push_back(w->createArea(QStringLiteral("TWO"), {100, 120, 180, 200}, {150, 100, 300, 230}));
    made.push_back(w->createArea(QStringLiteral("THREE"), {200, 20, 260, 90}, {200, 20, 300, 120}));
    for (size_t i = 0; i < made.size(); ++i) setEverything(*made[i], static_cast<int>(i));
    w->selectArea(made[1]);
    setEverything(*made[1], 1);  // becoming current sets the sensing up; the user's values go back over it
    // Taken while the live areas still hold the values, before close writes them to the store.
    before = describeAll(*w->areas());
    for (TransferArea* a : made) masks.push_back(a->dest()->mask());
    w->close();
  }
  {
    // The next start finds no source: nothing is rebuilt, and closing writes the areas back as read.
    auto w = start();
    // No source was opened, so no first frame arrives and no stored area is rebuilt.
    EXPECT_EQ(w->areas()->count(), 0);
    w->close();
  }
  // Third run: the test pattern again, and all three areas must come back from what the second run
  // wrote.
  auto w = start();
  open(*w);
  ASSERT_EQ(w->areas()->count(), 3);
  const std::vector<QStringList> after = describeAll(*w->areas());
  // Compared area by area, so the list order must survive both restarts.
  for (size_t i = 0; i < before.size(); ++i) EXPECT_EQ(after[i], before[i]) << "area " << i;
  for (size_t i = 0; i < masks.size(); ++i)
    EXPECT_EQ(w->areas()->areas()[i]->dest()->mask(), masks[i]) << "mask pixels of area " << i;
  // Index 1 is the area selected in the first run.
  EXPECT_EQ(w->currentArea(), w->areas()->areas()[1].get()) << "the current area is current again";
}

TEST_F(AreasKept, BrokenStoredValuesGiveDefaultsAndTheOtherAreasStay) {
  {
    // Written by hand in INI format; the QSettings object is destroyed at the end of the block,
    // which writes the file before the window reads it.
    QSettings ini(WorkspaceWindow::storeFilePath(), QSettings::IniFormat);
    ini.beginGroup(QStringLiteral("Areas"));
    // Version 1 is read, as the count of 2 below shows; the next test shows that 99 is not.
    ini.setValue("Version", 1);
    ini.setValue("Count", 2);
    ini.setValue("Current", 7);  // no such area
    for (int n : {0, 1}) {
      const QString a = QStringLiteral("Area%1.").arg(n);
      ini.setValue(a + "Name", QStringLiteral("KEPT %1").arg(n));
      for (const char* side : {"Source.", "Dest."}) {
        // Area0 spans 10..60 by 10..50 on both sides, Area1 lies 100 to the right at 110..160.
        ini.setValue(a + side + "Bounds_left", 10 + 100 * n);
        ini.setValue(a + side + "Bounds_top", 10);
        ini.setValue(a + side + "Bounds_right", 60 + 100 * n);
        ini.setValue(a + side + "Bounds_bottom", 50);
      }
      // Both areas get the valid hue 42, which shows that good keys next to broken ones are still
      // read.
      ini.setValue(a + "Dest.Hue", 42);
    }
    // The second area's broken values, each with the default it gets.
    ini.setValue("Area1.Dest.Alpha", 999);
    // With the alpha of 999 above, these come back as the defaults checked below: alpha 255, blend
    // mode 0, angle 0 from the text nan, luma 100 from a word, motion threshold 0 from -3.
    ini.setValue("Area1.Dest.BlendMode", -1);
    ini.setValue("Area1.Dest.Angle", "nan");
    ini.setValue("Area1.Dest.Luma", "bright");
    ini.setValue("Area1.Source.MotionThreshold", "-3");
    // A mask file that does not exist gives the window's default mask picture; the path that
    // climbs out of the mask folder leaves the source mask empty.
    ini.setValue("Area1.Dest.Mask", "missing.png");
    ini.setValue("Area1.Source.Mask", "../../../../etc/passwd");
    ini.setValue("Area0.Dest.Bounds_right", 5);  // right of left: no rectangle
  }
  auto w = start();
  open(*w);
  // Current names area 7, which does not exist, yet both areas load.
  ASSERT_EQ(w->areas()->count(), 2);
  const std::vector<AreaState> states = rememberAreas(*w->areas());
  const AreaSideState& broken = states[1].dest;
  EXPECT_EQ(broken.hue, 42) << "the values that were fine stay";
  EXPECT_EQ(broken.alpha, 255);
  EXPECT_EQ(broken.blendMode, 0);
  EXPECT_EQ(broken.angle, 0.0);
  EXPECT_EQ(broken.luma, 100);
  EXPECT_EQ(states[1].source.motionThreshold, 0.0);
  EXPECT_EQ(broken.mask, w->maskPicture()) << "a mask that cannot be read is the default one";
  EXPECT_TRUE(states[1].source.mask.empty());
  EXPECT_EQ(states[0].dest.hue, 42);
  // Right 5 against left 10 gives no width, so the whole rectangle, not only its right edge,
  // becomes 0,0,80,60.
  EXPECT_EQ(states[0].dest.frameBounds, (Rect{0, 0, 80, 60})) << "a rectangle that is none is the default one";
}

TEST_F(AreasKept, AreasOfANewerVersionAreNeitherReadNorWrittenOver) {
  {
    QSettings ini(WorkspaceWindow::storeFilePath(), QSettings::IniFormat);
    // Version 99 is above what is read; the Areas/ prefix reaches the same group that the other
    // test opens with beginGroup.
    ini.setValue("Areas/Version", 99);
    ini.setValue("Areas/Count", 1);
    ini.setValue("Areas/Area0.Name", "FROM THE FUTURE");
  }
  auto w = start();
  open(*w);
  // The newer group is skipped entirely.
  EXPECT_EQ(w->areas()->count(), 0);
  // An area is made and the window closed, which writes a readable group; the checks below show
  // that this one still holds its version 99 contents.
  w->createArea(QStringLiteral("NEW"), {10, 10, 60, 50}, {0, 0, 80, 60});
  w->close();
  QSettings ini(WorkspaceWindow::storeFilePath(), QSettings::IniFormat);
  EXPECT_EQ(ini.value("Areas/Version").toInt(), 99);
  EXPECT_EQ(ini.value("Areas/Area0.Name").toString(), QStringLiteral("FROM THE FUTURE"));
}

TEST_F(AreasKept, TheMirrorsHiddenWorkspaceLeavesTheAreasAlone) {
  {
    auto w = start();
    open(*w);
    setEverything(*w->createArea(QStringLiteral("MINE"), {10, 10, 60, 50}, {0, 0, 80, 60}), 0);
    w->close();
  }
  // Every key of the Areas group after a normal run, for comparison after the embedded run.
  QSettings before(WorkspaceWindow::storeFilePath(), QSettings::IniFormat);
  before.beginGroup(QStringLiteral("Areas"));
  QMap<QString, QVariant> stored;
  for (const QString& key : before.allKeys()) stored.insert(key, before.value(key));
  const QStringList maskFiles = QDir(area_store::defaultMaskFolder()).entryList(QDir::Files);
  // The area's mask must have made at least one file, or the folder comparison at the end would
  // pass with nothing in it.
  ASSERT_FALSE(maskFiles.isEmpty());

  auto hidden = start(true);
  open(*hidden);
  EXPECT_EQ(hidden->areas()->count(), 0) << "no stored area runs in the mirror";
  // An area made inside the mirror must not reach the store either.
  hidden->createArea(QStringLiteral("SpyArea"), {0, 76, 353, 156}, {0, 0, 378, 86});
  hidden->close();
  // Destroying the window before reading means anything it writes as it goes is already in the
  // file.
  hidden.reset();

  QSettings after(WorkspaceWindow::storeFilePath(), QSettings::IniFormat);
  after.beginGroup(QStringLiteral("Areas"));
  QMap<QString, QVariant> now;
  for (const QString& key : after.allKeys()) now.insert(key, after.value(key));
  // Same keys with same values: nothing added, removed or changed.
  EXPECT_EQ(now, stored);
  EXPECT_EQ(QDir(area_store::defaultMaskFolder()).entryList(QDir::Files), maskFiles);
}

// Set-up files: the areas and their masks round-trip through Save Set-up As
// and Open Set-up; a file that is not a set-up, is broken or is newer changes
// nothing and says why.
TEST_F(AreasKept, SetUpFilesRoundTripAndBadFilesChangeNothing) {
  // The set-up files go in a temporary folder that is removed with the test.
  QTemporaryDir dir;
  const QString file = dir.filePath(QStringLiteral("night.cvsetup"));
  auto w = start();
  open(*w);
  TransferArea* a = w->createArea(QStringLiteral("ONE"), {10, 10, 60, 50}, {0, 0, 80, 60});
  TransferArea* b = w->createArea(QStringLiteral("TWO"), {100, 120, 180, 200}, {150, 100, 300, 230});
  setEverything(*a, 0);
  setEverything(*b, 1);
  const std::vector<QStringList> saved = describeAll(*w->areas());
  const Image mask = b->dest()->mask();
  // The path the window takes as the user's choice when a set-up command asks for a file.
  w->setupFileAnswer = file;
  w->commands().saveSetup->trigger();
  // messages collects what the window tells the user; an empty list means the save went through.
  ASSERT_TRUE(w->messages.isEmpty()) << w->messages.join(QLatin1Char('\n')).toStdString();

  // Other areas meanwhile; opening the set-up replaces them.
  w->areas()->clearAll();
  w->createArea(QStringLiteral("OTHER"), {5, 5, 30, 30}, {5, 5, 30, 30});
  w->commands().openSetup->trigger();
  ASSERT_TRUE(w->messages.isEmpty()) << w->messages.join(QLatin1Char('\n')).toStdString();
  // Two, not three: opening the set-up removed OTHER.
  ASSERT_EQ(w->areas()->count(), 2);
  const std::vector<QStringList> opened = describeAll(*w->areas());
  for (size_t i = 0; i < saved.size(); ++i) EXPECT_EQ(opened[i], saved[i]) << "area " << i;
  EXPECT_EQ(w->areas()->areas()[1]->dest()->mask(), mask) << "the mask travels inside the file";
  EXPECT_TRUE(QDir(area_store::defaultMaskFolder()).entryList({QStringLiteral("*.png")}, QDir::Files).isEmpty())
      << "no mask file is needed beside it";

  // Bad files: each says why, and the two areas stay.
  const QString notSetup = dir.filePath(QStringLiteral("notes.txt"));
  // A plain text file, which the open step has to reject as not a set-up.
  QFile text(notSetup);
  ASSERT_TRUE(text.open(QIODevice::WriteOnly));
  text.write("shopping list\n");
  text.close();
  const QString newer = dir.filePath(QStringLiteral("newer.cvsetup"));
  // A copy of the good set-up, with only its Setup version raised to 2.
  QFile::copy(file, newer);
  {
    QSettings ini(newer, QSettings::IniFormat);
    ini.setValue("Setup/Version", 2);
  }
  // Each case pairs a file with a piece of the single message it must produce; a missing file and
  // a folder both count as unreadable.
  const struct {
    QString file;
    const char* says;
  } cases[] = {
      {notSetup, "it is not a set-up file"},
      {newer, "newer version"},
      {dir.filePath(QStringLiteral("gone.cvsetup")), "not a file that can be read"},
      {dir.path(), "not a file that can be read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file.toStdString());
    w->messages.clear();
    w->setupFileAnswer = c.file;
    w->commands().openSetup->trigger();
    ASSERT_EQ(w->messages.size(), 1);
    EXPECT_TRUE(w->messages.first().contains(QString::fromLatin1(c.says))) << w->messages.first().toStdString();
    // After every failed open the two saved areas are still there unchanged.
    EXPECT_EQ(describeAll(*w->areas()), saved);
  }

  // A folder that cannot be written: said, nothing else changes.
  w->messages.clear();
  // notes.txt is a file, so a path below it has no folder to write into.
  w->setupFileAnswer = notSetup + QStringLiteral("/x.cvsetup");
  w->commands().saveSetup->trigger();
  ASSERT_EQ(w->messages.size(), 1);
  EXPECT_TRUE(w->messages.first().startsWith(QStringLiteral("The set-up could not be saved to")));
  EXPECT_EQ(w->areas()->count(), 2);
}
