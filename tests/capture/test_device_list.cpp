// The device list: what Refresh lists, and which device an entry opens.
#include <gtest/gtest.h>

#include "capture_test_support.h"

namespace {

class DeviceListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    testApp();
    fake = std::make_shared<FakeEnumerator>();
  }
  std::shared_ptr<FakeEnumerator> fake;
};

const char* const kCaps = "video/x-raw, format=YUY2, width=640, height=480, framerate=30/1";

TEST_F(DeviceListTest, RefreshListsSystemDevicesInOrderThenTestPatternThenVideoFile) {
  fake->devices = {{"USB Camera", kCaps, "cam-0"}, {"Integrated Webcam", kCaps, "cam-1"}, {"USB Camera", kCaps, "cam-2"}};
  DeviceList devices(nullptr, fakeSources(fake, "/home/user/takes/garden.avi"));
  devices.refresh();

  const QStringList expected = {"USB Camera", "Integrated Webcam", "USB Camera", "Test Pattern", "garden.avi"};
  EXPECT_EQ(devices.names(), expected);
  ASSERT_EQ(devices.count(), expected.size());
  for (int i = 0; i < devices.count(); ++i) {
    EXPECT_EQ(devices.device(i)->index, i);
    EXPECT_EQ(devices.device(i)->name, expected[i]);
    EXPECT_EQ(devices.device(i)->owner(), &devices);
  }
  // Equal names stay two entries; a look-up by name finds the first.
  EXPECT_EQ(devices.names().indexOf("USB Camera"), 0);

  // Refresh replaces the list instead of appending to it.
  fake->devices.pop_back();
  devices.refresh();
  EXPECT_EQ(devices.names(), (QStringList{"USB Camera", "Integrated Webcam", "Test Pattern", "garden.avi"}));
}

TEST_F(DeviceListTest, WithoutCamerasOnlyTheTestPatternIsListed) {
  DeviceList none(nullptr, fakeSources(fake));
  none.refresh();
  EXPECT_EQ(none.names(), QStringList{"Test Pattern"});

  DeviceSources noSystem;  // no enumerator at all
  DeviceList bare(nullptr, noSystem);
  bare.refresh();
  EXPECT_EQ(bare.names(), QStringList{"Test Pattern"});
}

TEST_F(DeviceListTest, VideoArgumentIsFoundInEitherSpelling) {
  struct Case {
    QStringList args;
    QString file;
  };
  const Case cases[] = {
      {{"orvane", "--video", "/tmp/a.mp4"}, "/tmp/a.mp4"},
      {{"orvane", "--video=/tmp/b.mkv"}, "/tmp/b.mkv"},
      {{"orvane", "--other", "x", "--video", "c.avi"}, "c.avi"},
      {{"orvane", "--video"}, ""},
      {{"orvane"}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(videoFileArgument(c.args), c.file) << c.args.join(' ').toStdString();
}

TEST_F(DeviceListTest, DevicePathsSortWithNumbersAsNumbers) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  };
  const Case cases[] = {
      {"/dev/video2", "/dev/video10", true},  {"/dev/video10", "/dev/video2", false},
      {"/dev/video0", "/dev/video1", true},   {"/dev/video1", "/dev/video1", false},
      {"/dev/video", "/dev/video0", true},    {"/dev/video02", "/dev/video3", true},
      {"Camera B", "Camera A", false},
  };
  for (const Case& c : cases) EXPECT_EQ(devicePathLess(c.a, c.b), c.less) << c.a << " < " << c.b;
}

TEST_F(DeviceListTest, OpeningAPositionTakesTheDeviceThatIsThereAtOpenTime) {
  fake->devices = {{"Cam A", kCaps, "cam-a"}, {"Cam B", kCaps, "cam-b"}, {"Cam C", kCaps, "cam-c"}};
  CapturePipeline capture(nullptr, fakeSources(fake));
  DeviceList* devices = capture.monikers();
  ASSERT_EQ(devices->captureApplication(), &capture);
  ASSERT_EQ(devices->names(), (QStringList{"Cam A", "Cam B", "Cam C", "Test Pattern"}));

  devices->device(1)->select();
  EXPECT_TRUE(capture.isOpen());
  EXPECT_EQ(sourceName(capture), "cam-b");
  EXPECT_EQ(capture.mediaFormats(), QStringList{"VideoInfo YUY2 640X480, 16 bits"});

  // "Cam A" is unplugged: the entry that still reads "Cam B" now opens "Cam C".
  fake->devices.erase(fake->devices.begin());
  devices->device(1)->select();
  EXPECT_EQ(sourceName(capture), "cam-c");
  EXPECT_EQ(capture.deviceName(), "Cam C");
  EXPECT_EQ(devices->names()[1], "Cam B");  // the list itself is not refreshed

  // Nothing is left at position 3: the open fails quietly and nothing stays open.
  fake->devices.clear();
  EXPECT_NO_THROW(devices->device(3)->select());
  EXPECT_FALSE(capture.isOpen());
  EXPECT_TRUE(capture.mediaFormats().isEmpty());

  // The Test Pattern moved up to position 0.
  devices->selectIndex(0);
  EXPECT_EQ(capture.deviceName(), "Test Pattern");
}

TEST_F(DeviceListTest, FailuresWhileOpeningAreDroppedAndStrayEntriesOpenNothing) {
  fake->devices = {{"Broken", kCaps, "broken", [] () -> GstElement* { throw OrvaneError("device vanished"); }},
                   {"No element", kCaps, "none", [] () -> GstElement* { return nullptr; }}};
  CapturePipeline capture(nullptr, fakeSources(fake));
  DeviceList* devices = capture.monikers();

  EXPECT_NO_THROW(devices->device(0)->select());
  EXPECT_FALSE(capture.isOpen());
  EXPECT_FALSE(capture.openDevice(1));
  EXPECT_FALSE(capture.isOpen());
  EXPECT_FALSE(capture.openDevice(-1));
  EXPECT_FALSE(capture.openDevice(3));

  const int before = fake->enumerations;
  DeviceListEntry stray(devices, 2, "Test Pattern");  // same name and index, but not in the list
  stray.select();
  EXPECT_FALSE(capture.isOpen());
  EXPECT_EQ(fake->enumerations, before);

  // A list owned by something other than a capture application opens nothing.
  QObject plainOwner;
  DeviceList orphan(&plainOwner, fakeSources(fake));
  orphan.refresh();
  EXPECT_EQ(orphan.captureApplication(), nullptr);
  EXPECT_NO_THROW(orphan.selectIndex(0));
}

TEST_F(DeviceListTest, NetworkCamerasAreListedByTheirAddressWithoutCredentials) {
  struct Case {
    const char* given;
    const char* listed;
  };
  const Case cases[] = {
      {"rtsp://admin:hunter22@192.168.1.20:554/Streaming/Channels/101", "rtsp://192.168.1.20:554/Streaming/Channels/101"},
      {"rtsp://viewer@cam.local/live", "rtsp://cam.local/live"},
      {"http://cam.local/video.mjpg", "http://cam.local/video.mjpg"},
      {"HTTPS://ops:p%40ss@cam.example.org/mjpg/video.cgi", "https://cam.example.org/mjpg/video.cgi"},
      // Cameras that take their credentials in the query.
      {"http://10.0.0.7/videostream.cgi?user=admin&pwd=hunter22&rate=0",
       "http://10.0.0.7/videostream.cgi?user=***&pwd=***&rate=0"},
      {"/home/user/takes/garden.avi", "garden.avi"},
  };
  for (const Case& c : cases) {
    DeviceList devices(nullptr, fakeSources(fake, c.given));
    devices.refresh();
    EXPECT_EQ(devices.names().last(), c.listed) << c.given;
    // Whatever quotes the address in a message loses the secrets too.
    const QString quoted = redactCredentials(QStringLiteral("Could not open '%1'.").arg(c.given), c.given);
    for (const char* secret : {"hunter22", "p%40ss", "p@ss"})
      EXPECT_FALSE(quoted.contains(secret)) << quoted.toStdString();
  }
  // The source element still gets the full address: it asks for the credentials itself.
  const std::optional<CaptureDevice> camera = [&] {
    DeviceList devices(nullptr, fakeSources(fake, cases[0].given));
    return devices.descriptionAt(1);
  }();
  ASSERT_TRUE(camera);
  EXPECT_EQ(camera->location, cases[0].given);
  EXPECT_EQ(camera->kind, SourceKind::Stream);
}

TEST_F(DeviceListTest, SourcesAddedWhileRunningStayInTheListOnceEach) {
  fake->devices = {{"USB Camera", kCaps, "cam-0"}};
  DeviceList devices(nullptr, fakeSources(fake, "/takes/garden.avi"));
  devices.refresh();
  int changes = 0;
  QObject::connect(&devices, &DeviceList::changed, [&] { ++changes; });

  EXPECT_EQ(devices.addVideoSource("/takes/pond.mp4"), 3);
  EXPECT_EQ(devices.addVideoSource("rtsp://cam:one@10.0.0.9/live"), 4);
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(devices.names(),
            (QStringList{"USB Camera", "Test Pattern", "garden.avi", "pond.mp4", "rtsp://10.0.0.9/live"}));
  // The same again: its position, no second entry, nothing changed for the pickers.
  EXPECT_EQ(devices.addVideoSource("/takes/pond.mp4"), 3);
  EXPECT_EQ(devices.addVideoSource("/takes/garden.avi"), 2);
  EXPECT_EQ(devices.addVideoSource("rtsp://cam:two@10.0.0.9/live"), 4);  // new credentials, same camera
  EXPECT_EQ(changes, 2);
  EXPECT_EQ(devices.count(), 5);
  EXPECT_EQ(devices.descriptionAt(4)->location, "rtsp://cam:two@10.0.0.9/live");

  // Kept across refresh, behind the cameras there are then.
  fake->devices.push_back({"Desk Camera", kCaps, "cam-1"});
  devices.refresh();
  EXPECT_EQ(changes, 3);
  EXPECT_EQ(devices.names().mid(3), (QStringList{"garden.avi", "pond.mp4", "rtsp://10.0.0.9/live"}));
  EXPECT_EQ(devices.descriptionAt(5)->name, "rtsp://10.0.0.9/live");
  EXPECT_EQ(devices.addVideoSource(""), -1);
}

}  // namespace
