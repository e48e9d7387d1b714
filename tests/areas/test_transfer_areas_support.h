// Shared pieces of the transfer area tests: one offscreen QApplication, two
// image views with known pictures, and a collection on them.
#pragma once
#include <QApplication>
#include <QCoreApplication>
#include <QEvent>
#include <gtest/gtest.h>

#include "common/QtAppEnvironment.h"
#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "areas/MovableShapeImpl.h"
#include "areas/TransferAreasImpl.h"
#include "engine/Bitmap32.h"
#include "platform/TrayBalloon.h"
#include "workspace/ImageView.h"

namespace areas_test {


// Widgets of removed areas are freed once their events are over.
inline void flushDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Opaque pixels with random colours.
inline void fillRandom(TBitmap32& bmp, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < bmp.height(); ++y)
    for (int32_t x = 0; x < bmp.width(); ++x) bmp.setPixel(x, y, 0xFF000000u | (rng() & 0xFFFFFFu));
}

inline bool hasLayer(const TImgView32& view, const TBitmapLayer* layer) {
  for (int i = 0; i < view.layerCount(); ++i)
    if (view.layer(i).get() == layer) return true;
  return false;
}

// Records the balloons a motion script shows.
class FakeTray : public TTrayBalloon {
 public:
  void showBalloon(const std::string& title, const std::string& text, int durationMs) override {
    balloons.push_back(title + "|" + text + "|" + std::to_string(durationMs));
  }
  std::vector<std::string> balloons;
};

// A 320 x 240 source view showing a 640 x 480 random picture (scale 2) and a
// 320 x 240 composition view showing a 320 x 240 grey picture (scale 1).
class AreasFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    src = std::make_unique<TImgView32>();
    src->resize(320, 240);
    src->bitmap().setSize(640, 480);
    fillRandom(src->bitmap(), 1234);
    dst = std::make_unique<TImgView32>();
    dst->resize(320, 240);
    dst->bitmap().setSize(320, 240);
    dst->bitmap().clear(0xFF808080);
    areas = std::make_unique<TTransferAreas>(src.get(), dst.get());
  }

  void TearDown() override {
    areas.reset();
    flushDeferredDeletes();
  }

  TTransferArea* add(const TRect& s = TRect{10, 20, 110, 70}, const TRect& d = TRect{0, 0, 50, 25},
                     const QString& name = QStringLiteral("AREA")) {
    return areas->addArea(name, s, d);
  }

  std::unique_ptr<TImgView32> src;
  std::unique_ptr<TImgView32> dst;
  std::unique_ptr<TTransferAreas> areas;
};

}  // namespace areas_test
