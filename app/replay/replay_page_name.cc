#include "app/replay/replay_page_name.h"

#include <sys/stat.h>

#include <map>
#include <mutex>

#include "app/replay/replay_file_name.h"
#include "foundation/text_encoding.h"

namespace {

// Names are only ever added while the client runs; a folder of that many
// files not named in UTF-8 is no player's, and the table starts afresh
// rather than grow without end (a name then forgotten makes its row's
// request fail as a gone file's, and the list is read again).
constexpr size_t kMostNames = 65536;

bool NamesAFile(const std::string& path) {
  struct stat st;
  return lstat(path.c_str(), &st) == 0;
}

struct PageNames {
  std::mutex lock;
  std::map<std::string, std::string> file_of_name;
  std::map<std::string, std::string> name_of_file;

  void Forget(const std::string& name) {
    const auto given = file_of_name.find(name);
    if (given == file_of_name.end()) return;
    name_of_file.erase(given->second);
    file_of_name.erase(given);
  }

  // Whether `name` stands for a file still there; the name of a file that
  // is gone is forgotten.
  bool Holds(const std::string& name) {
    const auto given = file_of_name.find(name);
    if (given == file_of_name.end()) return false;
    if (NamesAFile(given->second)) return true;
    Forget(name);
    return false;
  }
};

PageNames& Names() {
  static PageNames* names = new PageNames();
  return *names;
}

}  // namespace

std::string ReplayPageName(const std::string& file_path, std::string* displaced) {
  PageNames& names = Names();
  std::lock_guard<std::mutex> hold(names.lock);
  if (displaced) displaced->clear();
  if (IsWellFormedUtf8(file_path)) {
    // Until the next listing names that file anew, the name still stands
    // for the file it was given to.
    if (displaced && names.Holds(file_path)) *displaced = names.file_of_name[file_path];
    return file_path;
  }
  const auto known = names.name_of_file.find(file_path);
  if (known != names.name_of_file.end()) {
    // The name holds for the rest of the run unless a file has come to bear
    // it meanwhile.
    if (!NamesAFile(known->second)) return known->second;
    names.Forget(known->second);
  }
  if (names.file_of_name.size() >= kMostNames) {
    names.file_of_name.clear();
    names.name_of_file.clear();
  }
  const std::string shown = Utf16ToUtf8(Utf8ToUtf16(file_path));
  // The extension stays last, so that the page's title and the native
  // side's extension checks read the name as they read the file's.
  const std::string extension = FileExtension(shown);
  const std::string stem = shown.substr(0, shown.size() - extension.size());
  std::string name = shown;
  for (int n = 2; names.Holds(name) || NamesAFile(name); ++n) {
    name = stem + "~" + std::to_string(n) + extension;
  }
  names.file_of_name[name] = file_path;
  names.name_of_file[file_path] = name;
  return name;
}

std::string ReplayFileOfPageName(const std::string& page_path) {
  PageNames& names = Names();
  std::lock_guard<std::mutex> hold(names.lock);
  // A name whose file is gone (deleted, renamed, moved) ends with it: the
  // name then stands for the file that bears it, if any.
  return names.Holds(page_path) ? names.file_of_name.at(page_path) : page_path;
}
