#include "platform/win/steam_library_folders.h"

#include <fcntl.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <set>

#include "platform/base/file_util.h"

namespace win {
namespace {

// Far above any real file (a few kilobytes even with hundreds of games),
// so that a stray huge file costs no more than this.
constexpr size_t kMaxFileBytes = 1 << 20;
constexpr size_t kMaxNesting = 64;
constexpr size_t kMaxLibraries = 256;
constexpr size_t kMaxPathBytes = PATH_MAX;

// The file's bytes when it is a regular file of at most kMaxFileBytes;
// empty otherwise. Opened without blocking, so that a FIFO in its place
// cannot hold the caller.
std::string ReadSmallFile(const std::string& path) {
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (fd < 0) return std::string();
  std::string text;
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
      static_cast<unsigned long long>(st.st_size) <= kMaxFileBytes) {
    char buffer[16384];
    while (text.size() <= kMaxFileBytes) {
      const ssize_t n = read(fd, buffer, sizeof(buffer));
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    if (text.size() > kMaxFileBytes) text.clear();  // it grew while read
  }
  close(fd);
  return text;
}

bool EqualsIgnoringAsciiCase(const std::string& text, const char* word) {
  size_t i = 0;
  for (; i < text.size() && word[i]; ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != word[i]) return false;
  }
  return i == text.size() && word[i] == '\0';
}

bool IsNumber(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// An absolute path without control characters, trailing '/' removed; empty
// for anything else.
std::string UsableLibraryPath(std::string path) {
  if (path.empty() || path[0] != '/' || path.size() > kMaxPathBytes) return std::string();
  for (unsigned char c : path) {
    if (c < 0x20 || c == 0x7f) return std::string();
  }
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Reads the tokens of a KeyValues text: quoted or bare words and braces.
class KeyValuesTokens {
 public:
  enum class Kind { kWord, kOpen, kClose, kEnd, kDamaged };

  explicit KeyValuesTokens(const std::string& text) : text_(text) {}

  Kind Next(std::string* word) {
    SkipBlanksAndComments();
    if (pos_ >= text_.size()) return Kind::kEnd;
    const char c = text_[pos_];
    if (c == '{') {
      ++pos_;
      return Kind::kOpen;
    }
    if (c == '}') {
      ++pos_;
      return Kind::kClose;
    }
    word->clear();
    if (c == '"') return ReadQuoted(word) ? Kind::kWord : Kind::kDamaged;
    while (pos_ < text_.size() && !IsBlank(text_[pos_]) && text_[pos_] != '{' &&
           text_[pos_] != '}' && text_[pos_] != '"') {
      word->push_back(text_[pos_++]);
    }
    return Kind::kWord;
  }

 private:
  static bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

  void SkipBlanksAndComments() {
    while (pos_ < text_.size()) {
      if (IsBlank(text_[pos_])) {
        ++pos_;
      } else if (text_.compare(pos_, 2, "//") == 0) {
        const size_t end = text_.find('\n', pos_);
        pos_ = end == std::string::npos ? text_.size() : end + 1;
      } else {
        break;
      }
    }
  }

  // A word in double quotes; Steam escapes '\' and '"' (and writes \n, \t).
  // False when the closing quote is missing.
  bool ReadQuoted(std::string* word) {
    ++pos_;
    while (pos_ < text_.size()) {
      const char c = text_[pos_++];
      if (c == '"') return true;
      if (c == '\\' && pos_ < text_.size()) {
        const char escaped = text_[pos_++];
        switch (escaped) {
          case 'n':
            word->push_back('\n');
            break;
          case 't':
            word->push_back('\t');
            break;
          case '\\':
          case '"':
            word->push_back(escaped);
            break;
          default:
            word->push_back('\\');
            word->push_back(escaped);
            break;
        }
        continue;
      }
      word->push_back(c);
    }
    return false;
  }

  const std::string& text_;
  size_t pos_ = 0;
};

}  // namespace

std::vector<std::string> ParseSteamLibraryFolders(const std::string& text) {
  std::vector<std::string> libraries;
  std::set<std::string> seen;
  const auto add = [&](const std::string& value) {
    const std::string path = UsableLibraryPath(value);
    if (!path.empty() && seen.insert(path).second) libraries.push_back(path);
  };

  KeyValuesTokens tokens(text);
  size_t depth = 0;
  std::string key;
  bool have_key = false;
  std::string word;
  while (libraries.size() < kMaxLibraries) {
    const KeyValuesTokens::Kind kind = tokens.Next(&word);
    if (kind == KeyValuesTokens::Kind::kEnd || kind == KeyValuesTokens::Kind::kDamaged) break;
    if (kind == KeyValuesTokens::Kind::kOpen) {
      // A block needs a name, and nothing real nests this deep.
      if (!have_key || ++depth > kMaxNesting) break;
      have_key = false;
    } else if (kind == KeyValuesTokens::Kind::kClose) {
      if (have_key || depth == 0) break;
      --depth;
    } else if (!have_key) {
      // Conditions such as [$WIN32] follow a value; they are no key.
      if (!word.empty() && word.front() == '[' && word.back() == ']') continue;
      key = word;
      have_key = true;
    } else {
      // "libraryfolders" { "1" { "path" "..." } }, or of old
      // "libraryfolders" { "1" "..." }.
      if ((depth == 2 && EqualsIgnoringAsciiCase(key, "path")) || (depth == 1 && IsNumber(key))) {
        add(word);
      }
      have_key = false;
    }
  }
  return libraries;
}

std::vector<std::string> SteamRootFolders(const std::string& home) {
  if (home.empty()) return {};
  return {home + "/.steam/steam", home + "/.local/share/Steam",
          home + "/.var/app/com.valvesoftware.Steam/.local/share/Steam"};
}

std::vector<std::string> SteamLibraryFolders(const std::string& home) {
  std::vector<std::string> folders;
  const auto add = [&](const std::string& folder) {
    if (base::DirectoryExists(folder) &&
        std::find(folders.begin(), folders.end(), folder) == folders.end()) {
      folders.push_back(folder);
    }
  };
  for (const std::string& root : SteamRootFolders(home)) add(root);
  const size_t roots = folders.size();
  for (size_t i = 0; i < roots; ++i) {
    const std::string text = ReadSmallFile(folders[i] + "/steamapps/libraryfolders.vdf");
    for (const std::string& library : ParseSteamLibraryFolders(text)) add(library);
  }
  return folders;
}

}  // namespace win
