// One application object for a whole test program, made before the first test
// and destroyed after the last: one left to static destruction outlives parts
// of Qt and crashes at exit. A QApplication where the program may use widgets,
// a QGuiApplication below them. Include this header from any file of the
// program; the inline variable registers the environment once.
#pragma once

#if __has_include(<QApplication>)
#include <QApplication>
#define ORVANE_TEST_APPLICATION QApplication
#else
#include <QGuiApplication>
#define ORVANE_TEST_APPLICATION QGuiApplication
#endif
#include <gtest/gtest.h>
#include <memory>

namespace orvane_test {

class QtAppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (QCoreApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "orvane_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<ORVANE_TEST_APPLICATION>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<ORVANE_TEST_APPLICATION> app_;
};

inline ::testing::Environment* const kQtAppEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

}  // namespace orvane_test
