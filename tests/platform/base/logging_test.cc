#include "platform/base/logging.h"

#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/base/path_service.h"
#include "tests/support/temp_dir.h"

namespace {

TEST(LoggingTest, AppendsLinesToDebugLogInTheProgramFolder) {
  testing_support::TempDir program;
  const std::string saved = base::GetExecutableDirectory();
  base::SetExecutableDirectoryForTesting(program.path());

  EXPECT_EQ(program.Child("debug.log"), logging::GetLogFilePath());
  LOG(INFO) << "Could not unset send timeout, continuing...";
  LOG(WARNING) << "second " << 2;

  const std::string log = testing_support::ReadFile(program.Child("debug.log"));
  base::SetExecutableDirectoryForTesting(saved);

  const std::string::size_type first = log.find(":INFO:logging_test.cc(");
  ASSERT_NE(std::string::npos, first) << log;
  EXPECT_NE(std::string::npos, log.find(")] Could not unset send timeout, continuing...\n"));
  EXPECT_NE(std::string::npos, log.find(":WARNING:logging_test.cc("));
  EXPECT_NE(std::string::npos, log.find(")] second 2\n"));
  EXPECT_EQ('[', log[0]);
}

// Whatever writes to it, the log stays the user's alone and bounded: a line
// too long is cut, and a file grown past its limit keeps its last part from
// a whole line on, with the newest lines.
TEST(LoggingTest, TheLogIsPrivateAndBounded) {
  testing_support::TempDir program;
  const std::string saved = base::GetExecutableDirectory();
  base::SetExecutableDirectoryForTesting(program.path());
  const std::string log = program.Child("debug.log");
  auto mode_of = [&log] {
    struct stat st;
    EXPECT_EQ(0, stat(log.c_str(), &st));
    return st.st_mode & 0777;
  };

  LOG(INFO) << "first";
  EXPECT_EQ(0600u, mode_of());
  // An older log, readable by others and near its limit.
  std::string old_lines;
  for (int i = 0; old_lines.size() < logging::kLogFileLimit - 100; ++i) {
    old_lines += "[old line " + std::to_string(i) + "]\n";
  }
  testing_support::WriteFile(log, old_lines);
  ASSERT_EQ(0, chmod(log.c_str(), 0644));
  LOG(WARNING) << std::string(3 * logging::kLogLineLimit, 'x') << " end of a long line";
  LOG(INFO) << "after "
            << "é中";
  // A page can have lines written in a loop.
  for (int i = 0; i < 2000; ++i) LOG(ERROR) << "again " << i << std::string(1000, 'y');
  LOG(INFO) << "last";

  const std::string text = testing_support::ReadFile(log);
  base::SetExecutableDirectoryForTesting(saved);
  EXPECT_EQ(0600u, mode_of());
  EXPECT_LE(text.size(), logging::kLogFileLimit);
  EXPECT_GT(text.size(), logging::kLogFileKept / 2);
  EXPECT_EQ('[', text[0]);
  EXPECT_EQ('\n', text.back());
  EXPECT_NE(std::string::npos, text.find(")] last\n"));
  EXPECT_EQ(std::string::npos, text.find("[old line 0]"));
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    ASSERT_NE(std::string::npos, end);
    EXPECT_LE(end + 1 - start, logging::kLogLineLimit);
    start = end + 1;
  }
}

TEST(LoggingTest, ALongLineIsCutWithinItsLimit) {
  testing_support::TempDir program;
  const std::string saved = base::GetExecutableDirectory();
  base::SetExecutableDirectoryForTesting(program.path());
  // Cut inside a three-byte character: the cut keeps whole characters.
  std::string wide;
  while (wide.size() < logging::kLogLineLimit) wide += "中";
  LOG(INFO) << wide;
  LOG(INFO) << "next";
  const std::string text = testing_support::ReadFile(program.Child("debug.log"));
  base::SetExecutableDirectoryForTesting(saved);
  const size_t first_end = text.find('\n');
  ASSERT_NE(std::string::npos, first_end);
  EXPECT_LE(first_end + 1, logging::kLogLineLimit);
  EXPECT_EQ("中...", text.substr(first_end - 6, 6));
  EXPECT_NE(std::string::npos, text.find(")] next\n"));
}

}  // namespace
