/*
 * Implements CommaLocaleTest's switch. SetUp tries a fixed list of locale names that use a decimal
 * comma. If none is installed, it compiles de_DE.UTF-8 with localedef into the fixture's temporary
 * folder and retries with LOCPATH pointing there. The C locale name is saved first, and the C++
 * global locale only when a switch succeeds, so TearDown restores exactly what changed.
 */
#include "tests/support/comma_locale.h"

#include <locale.h>
#include <stdlib.h>

#include <stdexcept>

namespace testing_support {
namespace {

// Switches both locales to the first comma locale that exists; its name, or
// nullptr.
const char* SwitchToCommaLocale(std::locale* saved) {
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8", "ru_RU.UTF-8",
                           "ru_RU.utf8", "es_ES.UTF-8", "it_IT.UTF-8"}) {
    if (!setlocale(LC_ALL, name)) continue;
    // A locale that loads but keeps a dot as its decimal point is skipped.
    if (std::string(",") != localeconv()->decimal_point) continue;
    try {
      *saved = std::locale::global(std::locale(name));
      return name;
    } catch (const std::runtime_error&) {
    }
  }
  return nullptr;
}

}  // namespace

void CommaLocaleTest::SetUp() {
  // Copied into a string because the pointer setlocale returns may be overwritten by the next
  // setlocale call.
  saved_c_locale_ = setlocale(LC_ALL, nullptr);
  if (SwitchToCommaLocale(&saved_cpp_locale_)) {
    switched_ = true;
    return;
  }
  const std::string command =
      "localedef -i de_DE -f UTF-8 '" + locales_.Child("de_DE.UTF-8") + "' >/dev/null 2>&1";
  if (std::system(command.c_str()) == 0) {
    setenv("LOCPATH", locales_.path().c_str(), 1);
    if (SwitchToCommaLocale(&saved_cpp_locale_)) {
      switched_ = true;
      return;
    }
  }
  setlocale(LC_ALL, saved_c_locale_.c_str());
  GTEST_SKIP() << "no locale with a decimal comma is installed, and localedef could not make one";
}

void CommaLocaleTest::TearDown() {
  setlocale(LC_ALL, saved_c_locale_.c_str());
  if (switched_) std::locale::global(saved_cpp_locale_);
  unsetenv("LOCPATH");
}

}  // namespace testing_support
