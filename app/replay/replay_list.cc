#include "app/replay/replay_list.h"

#include <malloc.h>

#include <json/json.h>

#include "app/replay/replay_file_name.h"
#include "app/replay/replay_folder.h"
#include "app/replay/unreadable_replays.h"

namespace {

Json::Value PlaceholderPlayer(const char* name) {
  Json::Value player(Json::objectValue);
  player["name"] = name;
  player["img"] = "images/simg_03.jpg";
  player["point"] = "0";
  player["kill"] = "0";
  player["death"] = "0";
  return player;
}

Json::Value PlaceholderLines() {
  Json::Value pair(Json::arrayValue);
  pair.append(PlaceholderPlayer("Player01"));
  pair.append(PlaceholderPlayer("Player02"));
  Json::Value lines(Json::arrayValue);
  for (int i = 0; i < 5; ++i) lines.append(pair);
  return lines;
}

}  // namespace

std::string BuildReplayListJson(const std::vector<ReplayFileEntry>& files) {
  const Json::Value lines = PlaceholderLines();
  Json::Value list;  // stays null without a file
  int position = 1;
  for (const ReplayFileEntry& file : files) {
    const std::string title = FileTitle(file.path);
    Json::Value item(Json::objectValue);
    item["label1"] = title;
    item["label2"] = "";
    item["label3"] = "";
    item["label4"] = "";
    item["label5"] = "-1";
    item["label6"] = file.time_text;
    item["label7"] = std::to_string(position++);
    item["label7x"] = file.path;
    item["localpath"] = file.path;
    item["rplurl"] = "";
    item["maptype"] = "images/listbg_01.png";
    item["mapname"] = title;
    item["gametime"] = "--:--";
    item["version"] = "v0.1 dev alpha";
    item["lines"] = lines;
    if (file.failed_before) item["damaged"] = "1";
    list.append(std::move(item));
  }
  Json::StyledWriter writer;
  return writer.write(list);
}

std::string ListReplaysJson(const std::string& game_path_setting) {
  const std::string folder = GetReplayFolder(game_path_setting);
  if (folder.empty()) return BuildReplayListJson({});
  std::vector<ReplayFileEntry> files = EnumerateReplayFiles(folder);
  for (ReplayFileEntry& file : files) file.failed_before = ReplayFailedBefore(file.file_path);
  std::string text = BuildReplayListJson(files);
  // The list's values, some kilobytes for each replay, are gone by now, but
  // the allocator would keep their pages for the rest of the run (a hundred
  // megabytes for a library of thousands): they go back to the system.
  malloc_trim(0);
  return text;
}
