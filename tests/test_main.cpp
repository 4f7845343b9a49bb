// The test programs' entry: keeps the operations log of code under test out of the user's folders.

#include <gtest/gtest.h>

#include <cstdlib>

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  // Code under test logs as it does in the program; tests that read the log configure their own.
  setenv("TOVENIX_OPS_LOG", "off", 0);
  return RUN_ALL_TESTS();
}
