// A fresh folder under the test's temporary root, removed with everything in
// it when the object goes away.
#pragma once

#include <string>
#include <vector>

namespace testing_support {

class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  const std::string& path() const { return path_; }
  // path() + "/" + name.
  std::string Child(const std::string& name) const;

 private:
  std::string path_;
};

// Writes a file (creating nothing above it) and fails the test on error.
void WriteFile(const std::string& path, const std::string& contents);
// The file's bytes; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// The names inside a folder, "." and ".." left out, sorted; none when it
// cannot be read.
std::vector<std::string> FolderNames(const std::string& path);
// Removes a tree without following symbolic links.
void RemoveTree(const std::string& path);

// The project's source folder (for fixtures).
std::string SourceDir();
// The shared replay folder beside the project's, as an absolute path. When
// it is missing, throws an error naming where it was expected: the test
// fails at once with it (GoogleTest reports the exception) instead of
// reading empty files.
std::string SharedReplaysDir();

}  // namespace testing_support
