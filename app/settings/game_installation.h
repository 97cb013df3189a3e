// What the client relies on of the game's installation: the names of its
// programs and folders under the game folder, and of its processes. The game
// itself is a Windows program that runs under Wine; these are the names as
// its installer lays them out, with '/' between folders.
#pragma once

#include <cstdint>
#include <string>

// Where the game's installer puts the game in a Wine prefix.
constexpr char kPrefixGameFolder[] = "drive_c/Program Files (x86)/Heroes of the Storm";
// In the game folder; a folder holding it counts as a game folder.
constexpr char kGameProgramName[] = "Heroes of the Storm.exe";
// The switchers, which start the game, or play a replay with the build it
// was recorded with.
constexpr char kSwitcherPath32[] = "Support/HeroesSwitcher.exe";
constexpr char kSwitcherPath64[] = "Support64/HeroesSwitcher_x64.exe";
// An installed build: kBuildFolderPrefix + build number, holding
// kBuildProgramName (for both clients).
constexpr char kBuildFolderPrefix[] = "Versions/Base";
constexpr char kBuildProgramName[] = "HeroesOfTheStorm.exe";
// The running game, as the process list names it.
constexpr char kGameProcessName32[] = "HeroesOfTheStorm.exe";
constexpr char kGameProcessName64[] = "HeroesOfTheStorm_x64.exe";
// Replays, and the switcher's parameter that plays one.
constexpr char kReplayExtension[] = ".StormReplay";
constexpr char kSwitcherPlayParameter[] = "-run";

// The switcher of the 64-bit or the 32-bit client; empty for an empty game
// folder. Whether it exists is not asked.
std::string GameSwitcherPath(const std::string& game_folder, bool x64);

// The build's program: "Versions/Base<build>/HeroesOfTheStorm.exe" under the
// game folder (the number in decimal, without leading zeros); empty for an
// empty game folder.
std::string BuildProgramPath(const std::string& game_folder, uint32_t build);

// True when the build's program exists.
bool IsBuildInstalled(const std::string& game_folder, uint32_t build);

const char* GameProcessName(bool x64);

// The game folder joined with kGameProgramName; empty for an empty folder.
std::string GameProgramPath(const std::string& game_folder);

// True when the folder is not empty and holds kGameProgramName.
bool IsGameFolder(const std::string& game_folder);
