// The replay document: the JSON text of one parsed replay, which the page
// gets as a replay's details ("tb.action.get_replay_details" answers
// [ReplayToJson's result, its text]), which goes along with an upload, and
// from which the filter of new replays reads the replay type back.
//
// Paths are UTF-8 from the page to the parse and back, so that every name
// the file system can hold reaches the file.
#pragma once

#include <string>

#include "app/replay/replay_info.h"
#include "platform/base/json/values.h"

// Parses the replay at `path` into a wholly clear record and writes its
// document into `text`. When the parse fails, `text` gets the failure's text
// (GetParseReplayMessage; a parse without both results leaves `text` as it
// was) and the result is false. A path holding a zero byte names no file.
// `parse_result`, when given, gets ParseReplay's result.
bool ReplayToJson(const std::string& path, std::string* text, int* parse_result = nullptr);

// The pretty-printed document of a parsed record; `path` is its "filename".
// Keys: blizzard_map, difficulty, duration, file_time (local time text),
// filename, mapName, playes (the ten slots: those with result 1 first, then
// the others, each group in slot order), replay_type, thumbnail, timezone
// (decimal text), ver, vid, vmd5.
std::string ReplayDocument(const std::string& path, const ReplayInfo& info);

// Fills `dictionary` with the keys of one player slot.
void PlayerToJson(base::Value* dictionary, const ReplayPlayer& player);

// Whether the replay parses and its document's replay_type equals `type`
// (0 a game with a computer player, 1 otherwise).
bool IsReplayOfType(const std::string& path, int type);
