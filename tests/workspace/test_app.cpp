// One QApplication for the whole test program; gtest_main provides main().
#include <QApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

class QtEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    // Run directly (not through CTest) the tests still must not touch a real
    // user's settings or need a display.
    if (qEnvironmentVariableIsEmpty("XDG_CONFIG_HOME")) {
      home_ = std::make_unique<QTemporaryDir>();
      qputenv("XDG_CONFIG_HOME", home_->path().toLocal8Bit());
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "workspace_tests";
    static char* argv[] = {name, nullptr};
    app_ = std::make_unique<QApplication>(argc, argv);
    QApplication::setOrganizationName(QStringLiteral("Veltrani"));
    QApplication::setApplicationName(QStringLiteral("Corvina"));
  }
  void TearDown() override { app_.reset(); }

 private:
  std::unique_ptr<QTemporaryDir> home_;
  std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

}  // namespace
