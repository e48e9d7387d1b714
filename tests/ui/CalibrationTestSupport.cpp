#include "CalibrationTestSupport.h"

#include <QApplication>
#include <gtest/gtest.h>

#include "common/QtAppEnvironment.h"

Image levelsPicture(int32_t w, int32_t h, int levels, int step, int first) {
  Image picture(w, h);
  for (int32_t i = 0; i < w * h; ++i)
    picture.bits()[i] = grey(static_cast<uint32_t>(first + step * (i % levels)));
  return picture;
}

AreaHarness::AreaHarness(int32_t w, int32_t h) : w_(w), h_(h) {
  sourceView_ = std::make_unique<ImageView>();
  destView_ = std::make_unique<ImageView>();
  for (ImageView* view : {sourceView_.get(), destView_.get()}) {
    view->resize(w, h);
    view->bitmap().setSize(w, h);
  }
  area_ = std::make_unique<TransferArea>(sourceView_.get(), destView_.get(), QStringLiteral("Watch"),
                                          Rect{0, 0, w, h}, Rect{0, 0, w, h});
  area_->source()->setDetectionMode(1);
}

AreaHarness::~AreaHarness() { area_.reset(); }

void AreaHarness::frame(const Image& picture) {
  sourceView_->bitmap() = picture;  // the view keeps its change notification
  area_->transfer(1);
}

void AreaHarness::motion(const Image& picture) {
  frame(Image(w_, h_, grey(0)));
  frame(picture);
}
