// Shared pieces of the transfer area tests: one offscreen application, two
// canvases with known pictures, and an area list on them.
#pragma once
#include <QCoreApplication>
#include <QObject>
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "common/QtAppEnvironment.h"
#include "engine/Image.h"
#include "model/AreaList.h"
#include "model/Canvas.h"
#include "platform/BalloonNotifier.h"

namespace areas_test {

// Opaque pixels with random colours.
inline void fillRandom(Image& bmp, uint32_t seed) {
  std::mt19937 rng(seed);
  for (int32_t y = 0; y < bmp.height(); ++y)
    for (int32_t x = 0; x < bmp.width(); ++x) bmp.setPixel(x, y, 0xFF000000u | (rng() & 0xFFFFFFu));
}

// Records the balloons a motion script shows.
class FakeTray : public BalloonNotifier {
 public:
  void showBalloon(const std::string& title, const std::string& text, int durationMs) override {
    balloons.push_back(title + "|" + text + "|" + std::to_string(durationMs));
  }
  std::vector<std::string> balloons;
};

// A source canvas with a 320 x 240 view showing a 640 x 480 random picture
// (scale 2) and a composition canvas with a 320 x 240 view showing a
// 320 x 240 grey picture (scale 1).
class AreasFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    src = std::make_unique<Canvas>();
    src->setViewSize(320, 240);
    src->picture().setSize(640, 480);
    fillRandom(src->picture(), 1234);
    dst = std::make_unique<Canvas>();
    dst->setViewSize(320, 240);
    dst->picture().setSize(320, 240);
    dst->picture().clear(0xFF808080);
    areas = std::make_unique<AreaList>(src.get(), dst.get());
  }

  void TearDown() override { areas.reset(); }

  TransferArea* add(const Rect& s = Rect{10, 20, 110, 70}, const Rect& d = Rect{0, 0, 50, 25},
                    const QString& name = QStringLiteral("AREA")) {
    return areas->addArea(name, s, d);
  }

  std::unique_ptr<Canvas> src;
  std::unique_ptr<Canvas> dst;
  std::unique_ptr<AreaList> areas;
};

}  // namespace areas_test
