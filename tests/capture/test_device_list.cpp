// The device list: what Refresh lists, and which device an entry opens.
#include <gtest/gtest.h>

#include "capture_test_support.h"

namespace {

class DeviceListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    TestApp();
    fake = std::make_shared<TFakeEnumerator>();
  }
  std::shared_ptr<TFakeEnumerator> fake;
};

const char* const kCaps = "video/x-raw, format=YUY2, width=640, height=480, framerate=30/1";

TEST_F(DeviceListTest, RefreshListsSystemDevicesInOrderThenTestPatternThenVideoFile) {
  fake->devices = {{"USB Camera", kCaps, "cam-0"}, {"Integrated Webcam", kCaps, "cam-1"}, {"USB Camera", kCaps, "cam-2"}};
  TCaptureDevices devices(nullptr, FakeSources(fake, "/home/user/takes/garden.avi"));
  devices.Refresh();

  const QStringList expected = {"USB Camera", "Integrated Webcam", "USB Camera", "Test Pattern", "garden.avi"};
  EXPECT_EQ(devices.Names(), expected);
  ASSERT_EQ(devices.Count(), expected.size());
  for (int i = 0; i < devices.Count(); ++i) {
    EXPECT_EQ(devices.Device(i)->Index, i);
    EXPECT_EQ(devices.Device(i)->Name, expected[i]);
    EXPECT_EQ(devices.Device(i)->Owner(), &devices);
  }
  // Equal names stay two entries; a look-up by name finds the first.
  EXPECT_EQ(devices.Names().indexOf("USB Camera"), 0);

  // Refresh replaces the list instead of appending to it.
  fake->devices.pop_back();
  devices.Refresh();
  EXPECT_EQ(devices.Names(), (QStringList{"USB Camera", "Integrated Webcam", "Test Pattern", "garden.avi"}));
}

TEST_F(DeviceListTest, WithoutCamerasOnlyTheTestPatternIsListed) {
  TCaptureDevices none(nullptr, FakeSources(fake));
  none.Refresh();
  EXPECT_EQ(none.Names(), QStringList{"Test Pattern"});

  TDeviceSources noSystem;  // no enumerator at all
  TCaptureDevices bare(nullptr, noSystem);
  bare.Refresh();
  EXPECT_EQ(bare.Names(), QStringList{"Test Pattern"});
}

TEST_F(DeviceListTest, VideoArgumentIsFoundInEitherSpelling) {
  struct TCase {
    QStringList args;
    QString file;
  };
  const TCase cases[] = {
      {{"orvane", "--video", "/tmp/a.mp4"}, "/tmp/a.mp4"},
      {{"orvane", "--video=/tmp/b.mkv"}, "/tmp/b.mkv"},
      {{"orvane", "--other", "x", "--video", "c.avi"}, "c.avi"},
      {{"orvane", "--video"}, ""},
      {{"orvane"}, ""},
  };
  for (const TCase& c : cases) EXPECT_EQ(VideoFileArgument(c.args), c.file) << c.args.join(' ').toStdString();
}

TEST_F(DeviceListTest, DevicePathsSortWithNumbersAsNumbers) {
  struct TCase {
    const char* a;
    const char* b;
    bool less;
  };
  const TCase cases[] = {
      {"/dev/video2", "/dev/video10", true},  {"/dev/video10", "/dev/video2", false},
      {"/dev/video0", "/dev/video1", true},   {"/dev/video1", "/dev/video1", false},
      {"/dev/video", "/dev/video0", true},    {"/dev/video02", "/dev/video3", true},
      {"Camera B", "Camera A", false},
  };
  for (const TCase& c : cases) EXPECT_EQ(DevicePathLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST_F(DeviceListTest, OpeningAPositionTakesTheDeviceThatIsThereAtOpenTime) {
  fake->devices = {{"Cam A", kCaps, "cam-a"}, {"Cam B", kCaps, "cam-b"}, {"Cam C", kCaps, "cam-c"}};
  TCaptureApplication capture(nullptr, FakeSources(fake));
  TCaptureDevices* devices = capture.Monikers();
  ASSERT_EQ(devices->CaptureApplication(), &capture);
  ASSERT_EQ(devices->Names(), (QStringList{"Cam A", "Cam B", "Cam C", "Test Pattern"}));

  devices->Device(1)->Select();
  EXPECT_TRUE(capture.IsOpen());
  EXPECT_EQ(SourceName(capture), "cam-b");
  EXPECT_EQ(capture.MediaFormats(), QStringList{"VideoInfo YUY2 640X480, 16 bits"});

  // "Cam A" is unplugged: the entry that still reads "Cam B" now opens "Cam C".
  fake->devices.erase(fake->devices.begin());
  devices->Device(1)->Select();
  EXPECT_EQ(SourceName(capture), "cam-c");
  EXPECT_EQ(capture.DeviceName(), "Cam C");
  EXPECT_EQ(devices->Names()[1], "Cam B");  // the list itself is not refreshed

  // Nothing is left at position 3: the open fails quietly and nothing stays open.
  fake->devices.clear();
  EXPECT_NO_THROW(devices->Device(3)->Select());
  EXPECT_FALSE(capture.IsOpen());
  EXPECT_TRUE(capture.MediaFormats().isEmpty());

  // The Test Pattern moved up to position 0.
  devices->SelectIndex(0);
  EXPECT_EQ(capture.DeviceName(), "Test Pattern");
}

TEST_F(DeviceListTest, FailuresWhileOpeningAreDroppedAndStrayEntriesOpenNothing) {
  fake->devices = {{"Broken", kCaps, "broken", [] () -> GstElement* { throw EOrvaneError("device vanished"); }},
                   {"No element", kCaps, "none", [] () -> GstElement* { return nullptr; }}};
  TCaptureApplication capture(nullptr, FakeSources(fake));
  TCaptureDevices* devices = capture.Monikers();

  EXPECT_NO_THROW(devices->Device(0)->Select());
  EXPECT_FALSE(capture.IsOpen());
  EXPECT_FALSE(capture.OpenDevice(1));
  EXPECT_FALSE(capture.IsOpen());
  EXPECT_FALSE(capture.OpenDevice(-1));
  EXPECT_FALSE(capture.OpenDevice(3));

  const int before = fake->enumerations;
  TCaptureDevice stray(devices, 2, "Test Pattern");  // same name and index, but not in the list
  stray.Select();
  EXPECT_FALSE(capture.IsOpen());
  EXPECT_EQ(fake->enumerations, before);

  // A list owned by something other than a capture application opens nothing.
  QObject plainOwner;
  TCaptureDevices orphan(&plainOwner, FakeSources(fake));
  orphan.Refresh();
  EXPECT_EQ(orphan.CaptureApplication(), nullptr);
  EXPECT_NO_THROW(orphan.SelectIndex(0));
}

}  // namespace
