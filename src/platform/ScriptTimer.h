// The script engine's suspension timer: one-shot, with an interval in
// milliseconds, an enabled state that can be read, and a handler run on the
// thread that owns the timer (the UI thread). Tests drive a manual fake.
#pragma once
#include <QTimer>
#include <functional>

class TScriptTimer {
 public:
  virtual ~TScriptTimer() = default;
  virtual void SetInterval(int ms) = 0;
  virtual int Interval() const = 0;
  // Enabling (re)starts the count from the full interval.
  virtual void SetEnabled(bool enabled) = 0;
  virtual bool Enabled() const = 0;

  // Called when the interval has elapsed, if assigned.
  std::function<void()> OnTimer;
};

// QTimer-backed; needs a running Qt event loop on the owning thread.
class TQtScriptTimer : public TScriptTimer {
 public:
  TQtScriptTimer();
  void SetInterval(int ms) override;
  int Interval() const override;
  void SetEnabled(bool enabled) override;
  bool Enabled() const override;

 private:
  QTimer timer_;
};
