// The settings' values in the registry: the first-run flag and the copy of
// the game folder.
#include "app/settings/tamblin_hos_settings.h"

#include "platform/win/registry_key.h"

namespace {

constexpr char kRegistryKey[] = "SOFTWARE\\Tamblin\\Tamblin-DEDU";
constexpr char kFirstRunValue[] = "FirstRun";
constexpr char kGamePathValue[] = "GamePath";

// ERROR_SUCCESS is cast to LONG so that it compares directly with the results of the RegKey reads
// and writes.
constexpr win::LONG kSuccess = static_cast<win::LONG>(win::ERROR_SUCCESS);

}  // namespace

// The value starts at 1, so a failed read (no key or no value) reports a first run; only a stored
// 0 gives false.
bool CTamblinHOSSettings::GetFirstRun(bool* first_run) const {
  win::RegKey key(win::HKEY_LOCAL_MACHINE, kRegistryKey, win::KEY_ALL_ACCESS);
  win::DWORD value = 1;
  *first_run = key.ReadValueDW(kFirstRunValue, &value) != kSuccess || value != 0;
  return true;
}

bool CTamblinHOSSettings::SetFirstRun(bool first_run) {
  win::RegKey key(win::HKEY_LOCAL_MACHINE, kRegistryKey, win::KEY_WRITE);
  // Stores 1 or 0 as a DWORD and returns false when the write fails.
  return key.WriteValue(kFirstRunValue, first_run ? 1u : 0u) == kSuccess;
}

bool CTamblinHOSSettings::GetGamePathFromRegistry(std::string* path) const {
  win::RegKey key(win::HKEY_LOCAL_MACHINE, kRegistryKey, win::KEY_ALL_ACCESS);
  // The read goes into a local, so that on failure *path is left untouched and false is returned.
  std::string value;
  if (key.ReadValue(kGamePathValue, &value) != kSuccess) return false;
  *path = value;
  return true;
}

bool CTamblinHOSSettings::SetGamePathToRegistry(const std::string& path) {
  win::RegKey key(win::HKEY_LOCAL_MACHINE, kRegistryKey, win::KEY_ALL_ACCESS);
  return key.WriteValue(kGamePathValue, path) == kSuccess;
}
