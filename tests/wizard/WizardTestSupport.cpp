/*
 * Builds grey test pictures and a harness that pushes frames through one transfer area spanning
 * two equal-sized views. The source and destination views live for the whole harness, and each
 * frame replaces the source bitmap before a transfer.
 */
#include "WizardTestSupport.h"

#include <QApplication>
#include <gtest/gtest.h>

#include "common/QtAppEnvironment.h"

TBitmap32 levelsPicture(int32_t w, int32_t h, int levels, int step, int first) {
  TBitmap32 picture(w, h);
  for (int32_t i = 0; i < w * h; ++i)
    picture.bits()[i] = grey(static_cast<uint32_t>(first + step * (i % levels)));
  return picture;
}

TAreaHarness::TAreaHarness(int32_t w, int32_t h) : w_(w), h_(h) {
  sourceView_ = std::make_unique<TImgView32>();
  destView_ = std::make_unique<TImgView32>();
  for (TImgView32* view : {sourceView_.get(), destView_.get()}) {
    view->resize(w, h);
    view->bitmap().setSize(w, h);
  }
  area_ = std::make_unique<TTransferArea>(sourceView_.get(), destView_.get(), QStringLiteral("Watch"),
                                          TRect{0, 0, w, h}, TRect{0, 0, w, h});
  area_->source()->setDetectionMode(1);
}

// The area holds raw pointers to both views, so it is freed first.
TAreaHarness::~TAreaHarness() { area_.reset(); }

void TAreaHarness::frame(const TBitmap32& picture) {
  sourceView_->bitmap() = picture;  // the view keeps its change notification
  area_->transfer(1);
}

void TAreaHarness::motion(const TBitmap32& picture) {
  // The uniform frame first makes the picture differ from the frame before it.
  frame(TBitmap32(w_, h_, grey(0)));
  frame(picture);
}
