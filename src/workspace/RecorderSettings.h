// The screen recorder's settings as the workspace keeps and stores them. The
// recorder itself comes with recording; until then these values are only
// kept, written by the frame-rate and layout code, and stored with the form.
#pragma once
#include <cstdint>

struct TRecorderSettings {
  // The recorded region: the composition view's place on the screen.
  int32_t ScreenLeft = 0;
  int32_t ScreenTop = 0;
  int32_t ScreenWidth = 300;
  int32_t ScreenHeight = 300;

  int32_t CompressionQuality = 10000;
  int32_t KeyFramesEvery = 20;
  int32_t PlayBack_FPS = 200;
  int32_t Record_MSPF = 5;
  int32_t SelectedCompressor = -1;
  bool UseAudioRecord = true;

  // Image effects, all off.
  bool UseColorAdjusting = false;
  bool UseContrast = false;
  bool UseNoise = false;
  bool UseSaturation = false;
  int32_t EffectBlueValue = 0;
  int32_t EffectBrightness = 0;
  int32_t EffectContrast = 0;
  int32_t EffectGreenValue = 0;
  int32_t EffectNoise = 0;
  int32_t EffectRedValue = 0;
  int32_t EffectSaturation = 0;
  int32_t FilterColor = 0;
  bool GrayScale = false;
};
