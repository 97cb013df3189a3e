// The folders in which a parse has the replay worker unpack a replay's
// members. Each is held by its parse through a lock on the folder itself,
// so that it is known for a live parse's whatever happens to the program:
// it goes when its parse ends, when the program ends while the parse still
// runs (a read abandoned on quitting), or, when the program was ended
// without a chance to remove it, at a later start.
#pragma once

#include <cstdint>
#include <string>

class ParseWorkFolder {
 public:
  // Makes "<temp>/<stem>_XXXXXX" (the X's random), readable by the user
  // alone, and holds it; made() is false when it cannot be made or the
  // program is ending (RemoveParseWorkFoldersInUse).
  ParseWorkFolder(const std::string& temp, const std::string& stem);
  // Removes the members the worker may have written, then the folder; a
  // folder holding anything else is left as it is.
  ~ParseWorkFolder();
  ParseWorkFolder(const ParseWorkFolder&) = delete;
  ParseWorkFolder& operator=(const ParseWorkFolder&) = delete;

  bool made() const { return id_ != 0; }
  // The folder's path: its name of now.
  std::string folder() const;
  // The folder now goes by `path` (in the same folder), when it could be
  // renamed so.
  void RenameTo(const std::string& path);

 private:
  uint64_t id_ = 0;
};

// For the program's end: removes the work folders of the parses still
// running (which were abandoned, and whose workers may be stopping) and
// makes no new ones from now on.
void RemoveParseWorkFoldersInUse();

// Whether RemoveParseWorkFoldersInUse has been called: a parse failing from
// then on failed for the program's end, not for its file.
bool ParseWorkFoldersClosed();

// For a start: removes from `temp` the work folders that parses of programs
// no longer running left there: folders named as ParseWorkFolder names them
// (the X's, or the 32 hexadecimal digits of a replay's MD5, after the last
// '_'), not links, the user's own and closed to everyone else, held by no
// parse, and holding nothing but regular files of the members' names.
// Anything else, another user's or another program's, is left alone.
void RemoveLeftParseWorkFolders(const std::string& temp);
