// Waiting in tests for something the event loop brings about (frames from the
// grab thread, timers).
#pragma once
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>
#include <functional>

// Runs the event loop until pred() holds or the time is up; returns pred().
inline bool waitUntil(const std::function<bool()>& pred, int timeoutMs = 5000) {
  QElapsedTimer t;
  t.start();
  while (!pred()) {
    if (t.elapsed() > timeoutMs) return pred();
    QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    QThread::msleep(2);
  }
  return true;
}

// Runs the event loop for a while.
inline void pump(int ms) {
  waitUntil([] { return false; }, ms);
}
