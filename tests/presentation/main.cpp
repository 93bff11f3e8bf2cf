// The presentation tests need a QApplication: widgets, palettes and OpenGL contexts exist only
// with one. Listing the tests (as CTest does at build time) needs no display, so it runs without.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  // Qt's own file dialog, not a desktop theme's native one, so that tests can reach it.
  qunsetenv("QT_QPA_PLATFORMTHEME");
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
