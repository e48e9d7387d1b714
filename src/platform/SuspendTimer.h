// The script engine's suspension timer: one-shot, with an interval in
// milliseconds, an enabled state that can be read, and a handler run on the
// thread that owns the timer (the UI thread). Tests drive a manual fake.
#pragma once
#include <QTimer>
#include <functional>

class SuspendTimer {
 public:
  virtual ~SuspendTimer() = default;
  virtual void setInterval(int ms) = 0;
  virtual int interval() const = 0;
  // Enabling (re)starts the count from the full interval.
  virtual void setEnabled(bool enabled) = 0;
  virtual bool enabled() const = 0;

  // Called when the interval has elapsed, if assigned.
  std::function<void()> onTimer;
};

// QTimer-backed; needs a running Qt event loop on the owning thread.
class QtSuspendTimer : public SuspendTimer {
 public:
  QtSuspendTimer();
  void setInterval(int ms) override;
  int interval() const override;
  void setEnabled(bool enabled) override;
  bool enabled() const override;

 private:
  QTimer timer_;
};
