// Shared pieces of the calibration window tests: a fake MIDI output, a
// transfer area on two small views that can be fed frames, and picture makers.
#pragma once
#include <QString>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "model/TransferArea.h"
#include "engine/Image.h"
#include "platform/MidiOutput.h"
#include "model/Canvas.h"

// MIDI ports that exist only in the test: opening a port listed in
// OpenFailures fails with that error number; everything is logged in order.
class FakeMidiOutput : public MidiDeviceOutput {
 public:
  std::vector<std::string> ports;
  std::map<int, int> openFailures;
  std::vector<std::string> log;
  std::vector<std::array<uint8_t, 3>> sent;

 protected:
  std::vector<std::string> listPorts() override { return ports; }
  void openPort(int index) override {
    log.push_back("open " + std::to_string(index));
    const auto failure = openFailures.find(index);
    if (failure != openFailures.end()) throw MidiOutputError(failure->second, "cannot open");
  }
  void closePort() noexcept override { log.push_back("close"); }
  void send(const unsigned char* bytes, size_t count) override {
    if (count == 3) sent.push_back({bytes[0], bytes[1], bytes[2]});
  }
};

// An opaque grey pixel; its intensity is exactly g.
constexpr Argb grey(uint32_t g) { return 0xFF000000u | (g << 16) | (g << 8) | g; }

// A picture whose points take `levels` grey levels (10, 20, ...) in turn, so
// that against black each level occurs equally often.
Image levelsPicture(int32_t w, int32_t h, int levels, int step = 10, int first = 10);

// A transfer area whose source view and picture are w x h (scale 1), watching
// the whole picture against the last frame, as the workspace sets it up.
class AreaHarness {
 public:
  AreaHarness(int32_t w, int32_t h);
  ~AreaHarness();

  TransferArea* area() const { return area_.get(); }
  CopyArea* source() const { return area_->source(); }
  // Makes `picture` the current frame and runs the pair's transfer.
  void frame(const Image& picture);
  // Black, then the picture: the area's Vector then measures the picture.
  void motion(const Image& picture);
  void destroy() { area_.reset(); }

 private:
  std::unique_ptr<Canvas> sourceCanvas_;
  std::unique_ptr<Canvas> destCanvas_;
  std::unique_ptr<TransferArea> area_;
  int32_t w_;
  int32_t h_;
};
