/*
 * Builds grey test pictures and a transfer area whose source and destination canvases both match
 * the picture size. Frames are fed by replacing the source canvas's picture and running the area's
 * transfer; a motion step is a black frame followed by the picture.
 */
#include "CalibrationTestSupport.h"

#include <QApplication>
#include <gtest/gtest.h>

#include "common/QtAppEnvironment.h"

Image levelsPicture(int32_t w, int32_t h, int levels, int step, int first) {
  Image picture(w, h);
  // With levels 10, step 10 and first 10, point i gets grey 10 + 10 * (i % 10), so 10 to 100
  // repeats.
  for (int32_t i = 0; i < w * h; ++i)
    picture.bits()[i] = grey(static_cast<uint32_t>(first + step * (i % levels)));
  return picture;
}

AreaHarness::AreaHarness(int32_t w, int32_t h) : w_(w), h_(h) {
  sourceCanvas_ = std::make_unique<Canvas>();
  destCanvas_ = std::make_unique<Canvas>();
  for (Canvas* canvas : {sourceCanvas_.get(), destCanvas_.get()}) {
    canvas->setViewSize(w, h);
    canvas->picture().setSize(w, h);
  }
  area_ = std::make_unique<TransferArea>(sourceCanvas_.get(), destCanvas_.get(), QStringLiteral("Watch"),
                                         Rect{0, 0, w, h}, Rect{0, 0, w, h});
  area_->source()->setDetectionMode(1);
}

// The area goes first, while both canvases it was built on still exist.
AreaHarness::~AreaHarness() { area_.reset(); }

void AreaHarness::frame(const Image& picture) {
  sourceCanvas_->picture() = picture;
  area_->transfer();
}

void AreaHarness::motion(const Image& picture) {
  // The black frame first makes the next change the picture against black.
  frame(Image(w_, h_, grey(0)));
  frame(picture);
}
