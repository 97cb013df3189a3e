// A Wine user named "tester" whose prefix, home and configuration folder
// are private to one test: everything the documents-folder lookup reads.
#pragma once

#include <string>

#include "tests/support/scoped_env_var.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

class PrivateWineUser {
 public:
  const std::string& prefix() const { return prefix_.path(); }
  const std::string& home() const { return home_.path(); }
  const std::string& config() const { return config_.path(); }
  // The user's Documents folder inside the prefix.
  std::string Documents() const { return prefix() + "/drive_c/users/tester/Documents"; }

 private:
  TempDir prefix_;
  TempDir home_;
  TempDir config_;
  ScopedEnvVar wine_{"WINEPREFIX", prefix_.path()};
  ScopedEnvVar home_var_{"HOME", home_.path()};
  ScopedEnvVar config_var_{"XDG_CONFIG_HOME", config_.path()};
  ScopedEnvVar user_{"USER", "tester"};
};

}  // namespace testing_support
