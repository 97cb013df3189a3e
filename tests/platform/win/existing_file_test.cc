/*
 * Checks ReadExistingFile against each kind of thing a path can name, under both LinkAtPath modes.
 * A missing path is a success that reports no file. FIFOs, folders and devices fail. A link is
 * read through with kFollow, but with kUnreadable it fails, even when it dangles. Every read goes
 * through CallWithoutWaitingOn, so a FIFO cannot block the run.
 */
#include "platform/win/existing_file.h"

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include <gtest/gtest.h>

#include "tests/support/fifo_wait.h"
#include "tests/support/temp_dir.h"

namespace {

using testing_support::TempDir;
using testing_support::WriteFile;

// The defaults match what a failed read is expected to leave, so cases can compare every field.
struct ReadResult {
  bool ok = false;
  bool exists = false;
  std::string text;
};

ReadResult ReadWithoutWaiting(const std::string& path, win::LinkAtPath links) {
  // Path and mode are captured by value, because the callback may run apart from this frame.
  return testing_support::CallWithoutWaitingOn(path, [path, links] {
    ReadResult result;
    result.ok = win::ReadExistingFile(path, &result.text, &result.exists, links);
    return result;
  });
}

TEST(ReadExistingFileTest, WhatIsAtThePathDecidesTheAnswer) {
  TempDir dir;
  const std::string file = dir.Child("file");
  WriteFile(file, "bytes");
  const std::string empty = dir.Child("empty");
  WriteFile(empty, "");
  const std::string fifo = dir.Child("fifo");
  ASSERT_EQ(0, mkfifo(fifo.c_str(), 0600));
  const std::string folder = dir.Child("folder");
  ASSERT_EQ(0, mkdir(folder.c_str(), 0700));
  const std::string link = dir.Child("link");
  ASSERT_EQ(0, symlink(file.c_str(), link.c_str()));
  const std::string dangling = dir.Child("dangling");
  ASSERT_EQ(0, symlink(dir.Child("gone").c_str(), dangling.c_str()));
  const std::string fifo_link = dir.Child("fifo-link");
  ASSERT_EQ(0, symlink(fifo.c_str(), fifo_link.c_str()));

  using win::LinkAtPath;
  // Note the difference between the two dangling cases. Followed, a dangling link counts as
  // missing (ok, no file). Not followed, it fails like any other link. A link to a FIFO fails just
  // as the FIFO itself does.
  const struct {
    std::string path;
    LinkAtPath links;
    bool ok;
    bool exists;
    const char* text;
  } cases[] = {
      {file, LinkAtPath::kFollow, true, true, "bytes"},
      {empty, LinkAtPath::kFollow, true, true, ""},
      {dir.Child("missing"), LinkAtPath::kFollow, true, false, ""},
      {dir.Child("missing"), LinkAtPath::kUnreadable, true, false, ""},
      {fifo, LinkAtPath::kFollow, false, false, ""},
      {fifo_link, LinkAtPath::kFollow, false, false, ""},
      {folder, LinkAtPath::kFollow, false, false, ""},
      {"/dev/null", LinkAtPath::kFollow, false, false, ""},
      {link, LinkAtPath::kFollow, true, true, "bytes"},
      {link, LinkAtPath::kUnreadable, false, false, ""},
      {dangling, LinkAtPath::kFollow, true, false, ""},
      {dangling, LinkAtPath::kUnreadable, false, false, ""},
  };
  for (const auto& c : cases) {
    // Paths repeat across the two modes, so the trace names both the path and the mode.
    SCOPED_TRACE(c.path + (c.links == LinkAtPath::kFollow ? " followed" : " not followed"));
    const ReadResult result = ReadWithoutWaiting(c.path, c.links);
    EXPECT_EQ(c.ok, result.ok);
    EXPECT_EQ(c.exists, result.exists);
    EXPECT_EQ(c.text, result.text);
  }
  // A reader that wants only the start of a file gets no more.
  std::string text;
  bool exists = false;
  // The fifth argument caps the bytes read. With a cap of 3, "bytes" becomes "byt", and the file
  // still counts as existing.
  EXPECT_TRUE(win::ReadExistingFile(file, &text, &exists, win::LinkAtPath::kFollow, 3));
  EXPECT_TRUE(exists);
  EXPECT_EQ("byt", text);
}

}  // namespace
