// One QApplication for a whole test program, made before the first test and
// destroyed after the last: one left to static destruction outlives parts of
// Qt and crashes at exit. Include this header from any file of the program;
// the inline variable registers the environment once.
#pragma once

#include <QApplication>
#include <gtest/gtest.h>
#include <memory>

namespace orvane_test {

class QtAppEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    if (QApplication::instance()) return;
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "orvane_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QApplication> app_;
};

inline ::testing::Environment* const kQtAppEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtAppEnvironment);

}  // namespace orvane_test
