// What the main window does with the settings text its page sends when the
// user applies the options: take the text, put it into effect, and tell
// whether the game folder it names holds the game, so that the window can
// ask the user for another one when the text changed it.
#pragma once

#include <string>

class CTamblinHOSSettings;

struct PageSettingsOutcome {
  // False when the text was not a JSON object and was refused: the settings
  // and their file are as they were, and nothing was applied.
  bool taken = false;
  // Whether the file now holds the text and it was applied. A text taken
  // but not saved (a full disk) changes nothing, as a refused one.
  bool saved = false;
  // Whether the settings' game folder (as they stand afterwards) holds the
  // game's program.
  bool game_folder_found = false;
  // Whether the saved text named another game folder than the settings held.
  bool game_folder_changed = false;
  // Where the save kept the text it replaced, when that text was no plain
  // JSON object (see CJsonConfigurationFileBase::ContentReadable); empty
  // otherwise.
  std::string kept_copy;
};

PageSettingsOutcome ApplyPageSettings(CTamblinHOSSettings* settings, const std::string& page_text);
