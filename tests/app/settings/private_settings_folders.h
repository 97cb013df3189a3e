// Every folder the settings touch, private to one test: the program folder
// (config/ with the settings file and the login store), the configuration
// folder (the registry file, the autostart entry) and the Wine prefix (the
// file association).
#pragma once

#include <string>

#include "platform/base/path_service.h"
#include "tests/support/scoped_env_var.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

class PrivateSettingsFolders {
 public:
  PrivateSettingsFolders() : saved_program_(base::GetExecutableDirectory()) {
    base::SetExecutableDirectoryForTesting(program_.path());
  }
  ~PrivateSettingsFolders() { base::SetExecutableDirectoryForTesting(saved_program_); }
  PrivateSettingsFolders(const PrivateSettingsFolders&) = delete;
  PrivateSettingsFolders& operator=(const PrivateSettingsFolders&) = delete;

  const std::string& program() const { return program_.path(); }
  const std::string& config() const { return config_.path(); }
  const std::string& wine_prefix() const { return wine_.path(); }

  std::string SettingsFile() const { return program() + "/config/HosSetting.tbcfg"; }
  std::string LoginStoreFile() const { return program() + "/config/LocalInfo.ini"; }
  std::string RegistryFile() const { return config() + "/Tamblin/machine.reg"; }
  std::string AutoStartEntry() const { return config() + "/autostart/Tamblin-DEDU.desktop"; }
  // The full path the autostart entry runs: this test program, as if it
  // lived in the program folder.
  std::string OwnProgram() const { return program() + "/app_tests"; }

 private:
  std::string saved_program_;
  TempDir program_;
  TempDir config_;
  TempDir wine_;
  ScopedEnvVar config_var_{"XDG_CONFIG_HOME", config_.path()};
  ScopedEnvVar wine_var_{"WINEPREFIX", wine_.path()};
};

}  // namespace testing_support
