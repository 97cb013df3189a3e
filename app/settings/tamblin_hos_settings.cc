/*
 * Maps the client's keys onto the generic JSON settings file and keeps some of them in step with
 * state outside it: the registry copy of the game folder and the session's autostart entry. The
 * constructor runs after the base class has loaded the file, then writes the game folder and the
 * launch flag back. SetValue always writes the styled form, so once one of those saves succeeds,
 * even a first start's one-line default is rewritten styled. ApplyStartup repeats that sync after
 * a page replaces the whole text. The getters share one helper that writes a fallback on a miss,
 * and the setters forward to SetBool or SetString.
 */
#include "app/settings/tamblin_hos_settings.h"

#include "app/settings/game_association.h"
#include "app/settings/game_folder.h"
#include "foundation/autostart.h"
#include "foundation/module_directory.h"
#include "platform/win/wine_prefix.h"

// This text spells the key "bind_charictor", not kBindKey, so a fresh file has no value for
// GetBindCharactor, which then gives its fallback true.
const char kDefaultSettingsText[] =
    "{\"game_path\":\"\",\"launch_when_start_windows\":false,\"show_when_start\":true,"
    "\"check_update_when_start\":true,\"restart_when_updated\":false,"
    "\"main_wnd_close\":\"exit_with_notice\",\"bind_charictor\":true,\"x64client\":false}";

const char kSettingsAppName[] = "Tamblin-DEDU";

namespace {

constexpr char kGamePathKey[] = "game_path";
constexpr char kLaunchKey[] = "launch_when_start_windows";
constexpr char kShowKey[] = "show_when_start";
constexpr char kCheckUpdateKey[] = "check_update_when_start";
constexpr char kRestartKey[] = "restart_when_updated";
constexpr char kMainWndCloseKey[] = "main_wnd_close";
// The pages send back "bind_charictor" with the whole text; these accessors
// have always used this other spelling, and both stay as they are.
constexpr char kBindKey[] = "bind_charactor";
constexpr char kX64Key[] = "x64client";
constexpr char kAppNameKey[] = "app_name";

constexpr char kSilentParameter[] = "-silent";

}  // namespace

std::string SettingsFilePath() {
  const std::string folder = GetModuleDirectory();
  return folder.empty() ? std::string() : folder + "config/HosSetting.tbcfg";
}

// The registry copy wins. Only when it is empty is the folder looked for through the Wine prefix
// of the path already in the file, first by the file association, then in the prefix's default
// folder. When the file could not be read, these saves fail and the text rolls back, so the folder
// found lives only in the registry for this run.
CTamblinHOSSettings::CTamblinHOSSettings(const std::string& path)
    : CJsonConfigurationFileBase(path, kDefaultSettingsText) {
  std::string game_folder;
  GetGamePathFromRegistry(&game_folder);
  if (game_folder.empty()) {
    std::string setting;
    GetGamePath(&setting);
    const std::string prefix = win::FindGamePrefix(setting).folder;
    game_folder = GetGameDirFromAssociation(prefix);
    if (game_folder.empty()) game_folder = PrefixDefaultGameFolder(prefix);
  }
  if (!game_folder.empty()) SetGamePath(game_folder);
  // The flag follows the real autostart entry and not the other way round, so an entry removed
  // outside the client shows up as false.
  SetBool(kLaunchKey, IsAutoStartSet(kSettingsAppName));
}

CTamblinHOSSettings::~CTamblinHOSSettings() = default;

void CTamblinHOSSettings::AddRef() { ref_count_.fetch_add(1); }

bool CTamblinHOSSettings::Release() {
  // fetch_sub returns the count before the decrement. With a count of 1, that is 1, and 1 - 1 = 0,
  // so this call deletes.
  if (ref_count_.fetch_sub(1) - 1 != 0) return false;
  delete this;
  return true;
}

void CTamblinHOSSettings::Apply() { ApplyStartup(); }

// A missing or non-boolean launch key leaves launch false. Writing the game path back sends the
// folder the page chose to the registry, and rewrites the text in styled form when the page's text
// was not.
void CTamblinHOSSettings::ApplyStartup() {
  bool launch = false;
  GetBool(kLaunchKey, &launch);
  bool show = true;
  GetShowWhenStart(&show);
  std::string game_path;
  GetGamePath(&game_path);
  SetGamePath(game_path);
  EnableAutoStart(kSettingsAppName, launch, nullptr, show ? std::string() : kSilentParameter);
}

namespace {

template <typename Value, typename Getter>
bool GetWithFallback(Getter get, Value* out, const Value& fallback) {
  // The getters leave *out alone on a miss, so the fallback must be written here.
  if (get(out)) return true;
  *out = fallback;
  return false;
}

}  // namespace

bool CTamblinHOSSettings::GetCheckUpdateWhenStart(bool* out) const {
  return GetWithFallback([this](bool* v) { return GetBool(kCheckUpdateKey, v); }, out, true);
}

bool CTamblinHOSSettings::GetShowWhenStart(bool* out) const {
  return GetWithFallback([this](bool* v) { return GetBool(kShowKey, v); }, out, true);
}

bool CTamblinHOSSettings::GetX64Client(bool* out) const {
  return GetWithFallback([this](bool* v) { return GetBool(kX64Key, v); }, out, false);
}

bool CTamblinHOSSettings::GetGamePath(std::string* out) const {
  return GetWithFallback([this](std::string* v) { return GetString(kGamePathKey, v); }, out,
                         std::string());
}

bool CTamblinHOSSettings::GetBindCharactor(bool* out) const {
  return GetWithFallback([this](bool* v) { return GetBool(kBindKey, v); }, out, true);
}

bool CTamblinHOSSettings::GetRestartWhenUpdated(bool* out) const {
  // True although a first start writes false: only a file without the key
  // gets here.
  return GetWithFallback([this](bool* v) { return GetBool(kRestartKey, v); }, out, true);
}

bool CTamblinHOSSettings::GetMainWndClose(std::string* out) const {
  return GetWithFallback([this](std::string* v) { return GetString(kMainWndCloseKey, v); }, out,
                         std::string("exit_with_notice"));
}

bool CTamblinHOSSettings::GetAppName(std::string* out) const {
  return GetWithFallback([this](std::string* v) { return GetString(kAppNameKey, v); }, out,
                         std::string(kSettingsAppName));
}

bool CTamblinHOSSettings::SetGamePath(const std::string& path) {
  SetGamePathToRegistry(path);
  return SetString(kGamePathKey, path);
}

bool CTamblinHOSSettings::SetLaunchWhenStartWindows(bool launch) {
  // No "-silent" here, unlike ApplyStartup, whatever show_when_start holds. The entry changes
  // before the file, so a failed save leaves the two differing until the next start, when the
  // constructor sets the flag from the entry again.
  EnableAutoStart(kSettingsAppName, launch, nullptr, std::string());
  return SetBool(kLaunchKey, launch);
}

bool CTamblinHOSSettings::SetAppName(const std::string& name) {
  return SetString(kAppNameKey, name);
}

bool CTamblinHOSSettings::SetMainWndClose(const std::string& action) {
  return SetString(kMainWndCloseKey, action);
}

bool CTamblinHOSSettings::SetBindCharactor(bool bind) { return SetBool(kBindKey, bind); }

bool CTamblinHOSSettings::SetCheckUpdateWhenStart(bool check) {
  return SetBool(kCheckUpdateKey, check);
}

bool CTamblinHOSSettings::SetRestartWhenUpdated(bool restart) {
  return SetBool(kRestartKey, restart);
}

bool CTamblinHOSSettings::SetShowWhenStart(bool show) { return SetBool(kShowKey, show); }

bool CTamblinHOSSettings::SetX64Client(bool x64) { return SetBool(kX64Key, x64); }

bool CTamblinHOSSettings::IsAutoStartRegistered(bool* registered) const {
  *registered = IsAutoStartSet(kSettingsAppName);
  return true;
}
