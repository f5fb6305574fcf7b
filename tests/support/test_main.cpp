// main() for the tests without a window. The program runs in the user's locale
// (file names, the settings file's character set, lower-casing); so do the
// tests, in the one CTest sets (C.UTF-8) unless a test sets another on purpose.
#include <gtest/gtest.h>

#include <clocale>

int main(int argc, char** argv) {
  std::setlocale(LC_ALL, "");
  ::testing::InitGoogleTest(&argc, argv);
  return RUN_ALL_TESTS();
}
