// The settings' accessors of the remembered login. They work on the login
// store alone and never touch the settings file.
#include "app/settings/local_info_store.h"
#include "app/settings/tamblin_hos_settings.h"

// A missing check value reads as 0 and so gives false; the getter always reports success, so
// callers cannot tell a stored false from a missing one.
bool CTamblinHOSSettings::GetGuestCheck(bool* check) const {
  *check = ReadLocalInfoInt(kGuestSection, kGuestCheckKey, 0) != 0;
  return true;
}

// Each text getter yields an empty string when the store holds no value and still returns true.
bool CTamblinHOSSettings::GetGuestDoor(std::string* door) const {
  *door = ReadLocalInfoString(kGuestSection, kGuestDoorKey, std::string());
  return true;
}

bool CTamblinHOSSettings::GetGuestKey(std::string* key) const {
  *key = ReadLocalInfoString(kGuestSection, kGuestKeyKey, std::string());
  return true;
}

bool CTamblinHOSSettings::GetGuestKey2(std::string* key2) const {
  *key2 = ReadLocalInfoString(kGuestSection, kGuestKey2Key, std::string());
  return true;
}

bool CTamblinHOSSettings::SetGuestCheck(bool check) {
  return WriteLocalInfoInt(kGuestSection, kGuestCheckKey, check ? 1 : 0);
}

bool CTamblinHOSSettings::SetGuestDoor(const std::string& door) {
  return WriteLocalInfoString(kGuestSection, kGuestDoorKey, door);
}

bool CTamblinHOSSettings::SetGuestKey(const std::string& key) {
  return WriteLocalInfoString(kGuestSection, kGuestKeyKey, key);
}

bool CTamblinHOSSettings::SetGuestKey2(const std::string& key2) {
  return WriteLocalInfoString(kGuestSection, kGuestKey2Key, key2);
}

// Writes door, key2 and check in one call, with check as the text "1" or "0". Key is not written
// here, so an old Key value stays until SetGuestKey empties it.
bool CTamblinHOSSettings::SetGuestLogin(const std::string& door, const std::string& key2,
                                        bool check) {
  return WriteLocalInfoStrings(
      kGuestSection,
      {{kGuestDoorKey, door}, {kGuestKey2Key, key2}, {kGuestCheckKey, check ? "1" : "0"}});
}
