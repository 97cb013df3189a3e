// The client's settings: the settings file with its typed values, the two
// values kept in the registry (the first-run flag and a copy of the game
// folder), the start-with-the-session entry, and the remembered login, which
// lives in an ini file of its own.
//
// One object is made by the main window and lent to the other windows and
// to tasks on other threads; each holder takes a reference (AddRef) and
// gives it back (Release), and the release that brings the count to 0
// deletes the object, which saves the file once more.
#pragma once

#include <atomic>
#include <cstdint>
#include <string>

#include "app/settings/json_configuration_file.h"

// The settings text of a first start: one line, no white space.
extern const char kDefaultSettingsText[];

// The name the client goes by in the registry and in the session's
// autostart entries.
extern const char kSettingsAppName[];

// "config/HosSetting.tbcfg" in the program folder; empty when the program
// folder is unknown.
std::string SettingsFilePath();

class CTamblinHOSSettings : public CJsonConfigurationFileBase {
 public:
  // Loads the file, then brings it in line with the outside world: the game
  // folder from the registry (else from the ".StormReplay" association)
  // replaces the file's, and "launch_when_start_windows" follows whether
  // the autostart entry runs this program.
  explicit CTamblinHOSSettings(const std::string& path);
  ~CTamblinHOSSettings() override;

  // The reference count, 0 after construction.
  void AddRef();
  // True when this release deleted the object.
  bool Release();
  int32_t ref_count() const { return ref_count_.load(); }

  // ApplyStartup.
  void Apply() override;
  // Puts the start-up options into effect after the page replaced the text:
  // the file's game folder goes to the registry, and the autostart entry is
  // written (with "-silent" when the window is not to show) or removed.
  void ApplyStartup();

  // Each gives true when the key held a value of its JSON type, else false
  // with *out set to the fallback.
  bool GetCheckUpdateWhenStart(bool* out) const;  // fallback true
  bool GetShowWhenStart(bool* out) const;         // fallback true
  bool GetX64Client(bool* out) const;             // fallback false
  bool GetGamePath(std::string* out) const;       // fallback ""
  bool GetBindCharactor(bool* out) const;         // fallback true
  bool GetRestartWhenUpdated(bool* out) const;    // fallback true
  bool GetMainWndClose(std::string* out) const;   // fallback "exit_with_notice"
  bool GetAppName(std::string* out) const;        // fallback "Tamblin-DEDU"

  // SetBool / SetString of the key. SetGamePath writes the registry copy
  // first; SetLaunchWhenStartWindows writes or removes the autostart entry
  // first.
  bool SetGamePath(const std::string& path);
  bool SetLaunchWhenStartWindows(bool launch);
  bool SetAppName(const std::string& name);
  bool SetMainWndClose(const std::string& action);
  bool SetBindCharactor(bool bind);
  bool SetCheckUpdateWhenStart(bool check);
  bool SetRestartWhenUpdated(bool restart);
  bool SetShowWhenStart(bool show);
  bool SetX64Client(bool x64);

  // Registry values. *first_run is true unless "FirstRun" holds the DWORD 0;
  // returns true. SetFirstRun gives whether the write worked.
  bool GetFirstRun(bool* first_run) const;
  bool SetFirstRun(bool first_run);
  // *path is left alone when there is no readable "GamePath"; false then.
  bool GetGamePathFromRegistry(std::string* path) const;
  bool SetGamePathToRegistry(const std::string& path);

  // Whether the autostart entry runs this program; returns true.
  bool IsAutoStartRegistered(bool* registered) const;

  // The remembered login (section "Guest" of the login store). The getters
  // return true; reads of a missing file or key give 0 and "". The setters
  // return whether the store now holds the value (false on a full disk or a
  // store that cannot be written, the store then as it was).
  bool GetGuestCheck(bool* check) const;
  bool GetGuestDoor(std::string* door) const;
  bool GetGuestKey(std::string* key) const;
  bool GetGuestKey2(std::string* key2) const;
  bool SetGuestCheck(bool check);
  bool SetGuestDoor(const std::string& door);
  bool SetGuestKey(const std::string& key);
  bool SetGuestKey2(const std::string& key2);
  // "Door", "Key2" and "Check" in one rewrite of the store, so that no
  // crash or kill leaves the texts of one save beside those of another.
  bool SetGuestLogin(const std::string& door, const std::string& key2, bool check);

 private:
  std::atomic<int32_t> ref_count_{0};
};
