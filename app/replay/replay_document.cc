/*
 * Builds the JSON document of a parsed replay from a ReplayInfo and serves its two uses:
 * ReplayToJson runs ParseReplay and writes either the document or the parse's failure text, and
 * IsReplayOfType reads the written document back to compare its replay_type. PlayerToJson fills
 * one player's dictionary, which PlayerValue wraps for the document's player list.
 */
#include "app/replay/replay_document.h"

#include <json/json.h>

#include "app/replay/file_time_text.h"
#include "app/replay/replay_page_name.h"
#include "app/replay/replay_parser.h"
#include "platform/base/json/json_reader.h"
#include "platform/base/json/json_writer.h"

namespace {

using base::Value;

Value PlayerValue(const ReplayPlayer& player) {
  Value dictionary(Value::Type::kDictionary);
  PlayerToJson(&dictionary, player);
  return dictionary;
}

}  // namespace

void PlayerToJson(base::Value* dictionary, const ReplayPlayer& player) {
  dictionary->Set("playerName", Value(player.playerName));
  dictionary->Set("battleTag", Value(player.battleTag));
  dictionary->Set("region", Value(player.region));
  dictionary->Set("programID", Value(player.programID));
  dictionary->Set("subregion", Value(player.subregion));
  dictionary->Set("uid", Value(player.uid));
  dictionary->Set("race", Value(player.race));
  dictionary->Set("colorA", Value(player.colorA));
  dictionary->Set("colorR", Value(player.colorR));
  dictionary->Set("colorG", Value(player.colorG));
  dictionary->Set("colorB", Value(player.colorB));
  dictionary->Set("control", Value(player.control));
  dictionary->Set("team", Value(player.team));
  dictionary->Set("handicap", Value(player.handicap));
  dictionary->Set("observe", Value(player.observe));
  dictionary->Set("result", Value(player.result));
  dictionary->Set("workingset", Value(player.workingset));
  dictionary->Set("heroName", Value(player.heroName));
  dictionary->Set("hero_id", Value(player.hero_id));
  dictionary->Set("combat", Value(player.combat));
  dictionary->Set("kill_times", Value(player.kill_times));
  dictionary->Set("deaths_times", Value(player.deaths_times));
}

std::string ReplayDocument(const std::string& path, const ReplayInfo& info) {
  Value document(Value::Type::kDictionary);
  document.Set("filename", Value(ReplayPageName(path)));
  document.Set("mapName", Value(info.mapName));
  document.Set("difficulty", Value(info.difficulty));
  document.Set("thumbnail", Value(info.thumbnail));
  document.Set("blizzard_map", Value(info.blizzard_map));
  document.Set("ver", Value(info.ver));
  document.Set("duration", Value(info.duration));
  document.Set("vid", Value(info.vid));
  document.Set("vmd5", Value(info.vmd5));
  // file_time is written as local time text and timezone as decimal text, while the other numbers
  // stay numbers.
  document.Set("file_time", Value(FileTimeToLocalText(info.file_time)));
  document.Set("timezone", Value(std::to_string(info.timezone)));

  // The page shows the side with result 1 first.
  Value players(Value::Type::kList);
  // Two passes keep slot order within each group: with results 2, 1, 0, 1 in slots 0 to 3, the
  // list holds slots 1, 3, 0, 2.
  for (const ReplayPlayer& player : info.players) {
    if (player.result == 1) players.Append(PlayerValue(player));
  }
  for (const ReplayPlayer& player : info.players) {
    if (player.result != 1) players.Append(PlayerValue(player));
  }
  document.Set("playes", std::move(players));
  document.Set("replay_type", Value(info.replay_type));
  return base::JSONWriter::WritePrettyPrinted(document);
}

bool ReplayToJson(const std::string& path, std::string* text, int* parse_result) {
  ReplayInfo info;
  const int result =
      path.find('\0') == std::string::npos ? ParseReplay(path, &info) : kReplayFileMissing;
  // parse_result is set before the branch, so callers get the result on failure as well.
  if (parse_result) *parse_result = result;
  if (result != kReplayParsed) {
    GetParseReplayMessage(result, text);
    return false;
  }
  *text = ReplayDocument(path, info);
  return true;
}

bool IsReplayOfType(const std::string& path, int type) {
  std::string document;
  if (!ReplayToJson(path, &document)) return false;
  Json::Value root;
  // The text is parsed again rather than the record being read, so replay_type is judged exactly
  // as written; a failed read or a non-object gives false.
  if (!base::ReadJson(document, base::JsonSyntax::kStrict, &root) || !root.isObject()) {
    return false;
  }
  const Json::Value replay_type = root.get("replay_type", Json::Value());
  // A missing or non-integer replay_type gives false.
  return replay_type.isInt() && replay_type.asInt() == type;
}
