// A home folder private to one test, laid out as the game's launchers lay
// out theirs: Wine prefixes under ~/.wine, ~/Games (Lutris), Bottles,
// PlayOnLinux and Steam's compatdata, holding the game's Documents folder,
// its replays and its installation. WINEPREFIX is unset and USER is
// "tester" while the object lives, so only the tree decides.
#pragma once

#include <time.h>

#include <string>

#include "tests/support/scoped_env_var.h"
#include "tests/support/temp_dir.h"

namespace testing_support {

// The game installed where its installer puts it in `prefix` (the game's
// program and its switcher), with drive C: linked and ".StormReplay"
// registered to the switcher in the prefix's user.reg; the game folder,
// links resolved.
std::string InstallGameInPrefix(const std::string& prefix);

class LauncherHome {
 public:
  static constexpr char kUser[] = "tester";

  const std::string& home() const { return home_.path(); }
  // home() + "/" + relative.
  std::string Path(const std::string& relative) const { return home_.Child(relative); }

  // Makes `prefix` a Wine prefix whose user `user` has the game's folder in
  // Documents; the Documents folder.
  std::string AddGamePrefix(const std::string& prefix, const std::string& user = kUser);
  // A prefix whose Documents is a link to the desktop's ~/Documents, which
  // holds the game's folder; the link.
  std::string AddLinkedGamePrefix(const std::string& prefix);
  // A replay of one account below the Documents folder, last written at
  // `time` (seconds since the epoch); its path.
  std::string AddReplay(const std::string& documents, const std::string& name, time_t time);
  // InstallGameInPrefix.
  std::string InstallGame(const std::string& prefix) { return InstallGameInPrefix(prefix); }

 private:
  TempDir home_;
  ScopedEnvVar home_var_{"HOME", home_.path()};
  ScopedEnvVar user_var_{"USER", kUser};
  ScopedEnvVar wine_var_{"WINEPREFIX", nullptr};
};

}  // namespace testing_support
