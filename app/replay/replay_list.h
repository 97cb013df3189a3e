// The replay list the main page shows ("tb.action.get_local_video_list"
// answers [ListReplaysJson()]): one entry per replay file, from the file's
// name and time alone; the page fills in the rest.
#pragma once

#include <string>
#include <vector>

#include "app/replay/replay_file_enumerator.h"

// The list as jsoncpp's StyledWriter writes it: an array of one object per
// file, in the given order, every value a string: label1 and mapname the
// file's title, label2-label4 "", label5 "-1", label6 the time text, label7
// the position counted from 1, label7x and localpath the full path, rplurl
// "", maptype "images/listbg_01.png", gametime "--:--", version
// "v0.1 dev alpha", and lines, five pairs of placeholder players; a file
// that could not be read at an earlier start (ReplayFileEntry::failed_before)
// also has damaged "1". With no file the text is "null" and a line feed.
std::string BuildReplayListJson(const std::vector<ReplayFileEntry>& files);

// The list of every replay file under the game's replay folder
// (GetReplayFolder with the game_path setting), each marked when it could
// not be read before (ReplayFailedBefore). No replay file is opened.
std::string ListReplaysJson(const std::string& game_path_setting);
