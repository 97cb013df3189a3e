/*
 * Reads the game folder before and after handing the page's text on, and counts the folder as
 * changed only when the text was saved.
 */
#include "app/settings/page_settings.h"

#include "app/settings/game_installation.h"
#include "app/settings/tamblin_hos_settings.h"

PageSettingsOutcome ApplyPageSettings(CTamblinHOSSettings* settings, const std::string& page_text) {
  PageSettingsOutcome outcome;
  if (!settings) return outcome;
  std::string before;
  settings->GetGamePath(&before);
  outcome.taken = CJsonConfigurationFileBase::IsJsonObjectText(page_text);
  outcome.saved = outcome.taken && settings->SetContentAndApply(page_text, &outcome.kept_copy);
  std::string game_path;
  settings->GetGamePath(&game_path);
  // This is judged on the settings as they now stand, so a refused text still gets an answer from
  // the old folder.
  outcome.game_folder_found = IsGameFolder(game_path);
  outcome.game_folder_changed = outcome.saved && game_path != before;
  return outcome;
}
