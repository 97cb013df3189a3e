#include "platform/base/logging.h"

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

}  // namespace
