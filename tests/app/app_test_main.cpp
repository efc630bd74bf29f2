// The window tests need one QApplication for the whole run, made before any widget.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  // The windows are drawn off screen also when the tests are only listed (test discovery runs
  // without the tests' environment).
  if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
  QApplication app(argc, argv);
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
