/*
 * Reads, writes and removes the XDG autostart entry that starts the program with the user's
 * session. Every call derives the entry path from the name afresh. IsAutoStartSet parses the
 * entry's Exec line back into arguments and looks for the program's own path among them.
 * SetAutoStart builds the argument list, formats and escapes it, and replaces the file atomically.
 */
#include "foundation/autostart.h"

#include <glib.h>
#include <unistd.h>

#include <cstdlib>
#include <map>
#include <vector>

#include "foundation/desktop_entry.h"
#include "foundation/directory_tree.h"
#include "platform/base/file_util.h"
#include "platform/base/path_service.h"
#include "platform/win/command_line.h"

namespace {

bool IsEntryName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

// The program's own full path, in the program folder as the rest of the
// system sees it.
std::string OwnProgramPath() {
  std::string folder = base::GetExecutableDirectory();
  char target[4096];
  // readlink does not terminate its result, and a length that fills the whole buffer may be cut
  // short, so that case is refused.
  ssize_t n = readlink("/proc/self/exe", target, sizeof(target));
  if (folder.empty() || n <= 0 || static_cast<size_t>(n) >= sizeof(target)) return std::string();
  // Only the file name comes from /proc/self/exe; the folder is the one GetExecutableDirectory
  // reports.
  return base::JoinPath(folder, base::BaseName(std::string(target, static_cast<size_t>(n))));
}

// Lower case for any script. A path need not be UTF-8 on Linux; such a path
// is lowered in its ASCII letters only, since GLib's case mapping reads
// UTF-8 alone.
std::string Folded(const std::string& text) {
  // Example: "/Opt/App" becomes "/opt/app" in either branch; the branches differ only on non-ASCII
  // letters.
  if (!g_utf8_validate(text.data(), static_cast<gssize>(text.size()), nullptr)) {
    std::string result = text;
    for (char& c : result) c = g_ascii_tolower(c);
    return result;
  }
  char* lower = g_utf8_strdown(text.data(), static_cast<gssize>(text.size()));
  std::string result = lower;
  g_free(lower);
  return result;
}

}  // namespace

std::string AutoStartEntryPath(const std::string& name) {
  std::string config = base::GetUserConfigFolder();
  if (!IsEntryName(name) || config.empty()) return std::string();
  return base::JoinPath(base::JoinPath(config, "autostart"), name + ".desktop");
}

bool IsAutoStartSet(const std::string& name) {
  std::string path = AutoStartEntryPath(name);
  std::string program = OwnProgramPath();
  std::string text;
  if (path.empty() || program.empty() || !g_file_test(path.c_str(), G_FILE_TEST_IS_REGULAR))
    return false;
  {
    gchar* contents = nullptr;
    gsize length = 0;
    if (!g_file_get_contents(path.c_str(), &contents, &length, nullptr)) return false;
    text.assign(contents, length);
    g_free(contents);
  }
  std::map<std::string, std::string> keys = ReadDesktopEntryGroup(text);
  // operator[] yields "" for a missing key, so an entry without Type is rejected and one without
  // Hidden counts as visible.
  if (keys["Type"] != "Application" || keys["Hidden"] == "true") return false;
  std::vector<std::string> argv;
  // Unescaping comes before parsing, the reverse of the order in which SetAutoStart formats and
  // escapes.
  if (!ParseExecCommand(UnescapeDesktopString(keys["Exec"]), &argv)) return false;
  const std::string wanted = Folded(program);
  for (const std::string& argument : argv) {
    // This is a substring match, so an argument that embeds the path in longer text, such as a
    // shell command, still counts.
    if (Folded(argument).find(wanted) != std::string::npos) return true;
  }
  return false;
}

void SetAutoStart(const std::string& name, const std::string* command,
                  const std::string& parameters) {
  std::string path = AutoStartEntryPath(name);
  if (path.empty()) return;
  std::vector<std::string> argv;
  if (command) {
    // A given command replaces the program path entirely; both the command and the parameters are
    // split by Windows command-line rules.
    argv = win::SplitCommandLineArguments(*command);
  } else {
    std::string program = OwnProgramPath();
    if (program.empty()) return;
    argv.push_back(program);
  }
  std::vector<std::string> arguments = win::SplitCommandLineArguments(parameters);
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  if (argv.empty()) return;  // an entry that runs nothing would only mislead

  std::string text = "[Desktop Entry]\nType=Application\nName=" + EscapeDesktopString(name) +
                     "\nExec=" + EscapeDesktopString(FormatExecCommand(argv)) + "\n";
  // The entry is written only when the autostart folder exists or could be made.
  if (CreateParentDirectory(path) != 0) return;
  base::WriteFileAtomically(path, text);
}

void EnableAutoStart(const std::string& name, bool enable, const std::string* command,
                     const std::string& parameters) {
  if (enable) {
    SetAutoStart(name, command, parameters);
  } else {
    RemoveAutoStart(name);
  }
}

void RemoveAutoStart(const std::string& name) {
  std::string path = AutoStartEntryPath(name);
  if (!path.empty()) unlink(path.c_str());
}
