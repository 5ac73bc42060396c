// The controls' tests start the framework once, as a framework program does, then run.
#include <gtest/gtest.h>

#include "framework/app/app.h"

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  tarvel::fw::startFramework();
  return RUN_ALL_TESTS();
}
