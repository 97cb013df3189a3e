// A fixture that runs its tests with the C library's and the C++ global
// locale set to one whose decimal point is a comma, as GTK's start-up leaves
// them for many users. When no such locale is installed, one is compiled into
// a private folder that glibc finds through LOCPATH.
#pragma once

#include <locale>
#include <string>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace testing_support {

class CommaLocaleTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 private:
  std::string saved_c_locale_;
  std::locale saved_cpp_locale_;
  bool switched_ = false;
  TempDir locales_;
};

}  // namespace testing_support
