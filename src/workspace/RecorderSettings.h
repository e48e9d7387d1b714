// The screen recorder's settings as the workspace keeps and stores them. The
// recorder itself comes with recording; until then these values are only
// kept, written by the frame-rate and layout code, and stored with the window.
#pragma once
#include <cstdint>

struct RecorderSettings {
  // The recorded region: the composition view's place on the screen.
  int32_t screenLeft = 0;
  int32_t screenTop = 0;
  int32_t screenWidth = 300;
  int32_t screenHeight = 300;

  int32_t compressionQuality = 10000;
  int32_t keyFramesEvery = 20;
  int32_t playBackFps = 200;
  int32_t recordMspf = 5;
  int32_t selectedCompressor = -1;
  bool useAudioRecord = true;

  // Image effects, all off.
  bool useColorAdjusting = false;
  bool useContrast = false;
  bool useNoise = false;
  bool useSaturation = false;
  int32_t effectBlueValue = 0;
  int32_t effectBrightness = 0;
  int32_t effectContrast = 0;
  int32_t effectGreenValue = 0;
  int32_t effectNoise = 0;
  int32_t effectRedValue = 0;
  int32_t effectSaturation = 0;
  int32_t filterColor = 0;
  bool grayScale = false;
};
