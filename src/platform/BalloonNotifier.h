// Where the script engine's balloon messages go. The mirror implements it with
// its tray icon; tests use a fake that records the calls.
#pragma once
#include <string>

class BalloonNotifier {
 public:
  virtual ~BalloonNotifier() = default;
  // Shows a balloon with the information icon for durationMs milliseconds,
  // replacing any balloon already shown. Title and text are UTF-8.
  virtual void showBalloon(const std::string& title, const std::string& text, int durationMs) = 0;
};
