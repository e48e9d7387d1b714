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

#include "ui/SelectionFrame.h"
#include "model/TransferArea.h"
#include "engine/Image.h"
#include "platform/BalloonNotifier.h"
#include "ui/ImageView.h"

namespace areas_test {


// Widgets of removed areas are freed once their events are over.
inline void flushDeferredDeletes() { QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete); }

// Opaque pixels with random colours.
inline void fillRandom(Image& bmp, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < bmp.height(); ++y)
    for (int32_t x = 0; x < bmp.width(); ++x) bmp.setPixel(x, y, 0xFF000000u | (rng() & 0xFFFFFFu));
}

inline bool hasLayer(const ImageView& view, const ImageLayer* layer) {
  for (int i = 0; i < view.layerCount(); ++i)
    if (view.layer(i).get() == layer) return true;
  return false;
}

// Records the balloons a motion script shows.
class FakeTray : public BalloonNotifier {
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
    src = std::make_unique<ImageView>();
    src->resize(320, 240);
    src->bitmap().setSize(640, 480);
    fillRandom(src->bitmap(), 1234);
    dst = std::make_unique<ImageView>();
    dst->resize(320, 240);
    dst->bitmap().setSize(320, 240);
    dst->bitmap().clear(0xFF808080);
    areas = std::make_unique<AreaList>(src.get(), dst.get());
  }

  void TearDown() override {
    areas.reset();
    flushDeferredDeletes();
  }

  TransferArea* add(const Rect& s = Rect{10, 20, 110, 70}, const Rect& d = Rect{0, 0, 50, 25},
                     const QString& name = QStringLiteral("AREA")) {
    return areas->addArea(name, s, d);
  }

  std::unique_ptr<ImageView> src;
  std::unique_ptr<ImageView> dst;
  std::unique_ptr<AreaList> areas;
};

}  // namespace areas_test
