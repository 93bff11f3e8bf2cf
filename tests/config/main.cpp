// The composition's tests build the whole service graph, whose change monitor may show message
// boxes: they need a QApplication. Listing the tests (as CTest does at build time) runs without.
#include <gtest/gtest.h>

#include <QApplication>

int main(int argc, char** argv) {
  testing::InitGoogleTest(&argc, argv);
  if (GTEST_FLAG_GET(list_tests)) return RUN_ALL_TESTS();
  QApplication app(argc, argv);
  return RUN_ALL_TESTS();
}
