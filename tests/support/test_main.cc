// Every test binary starts here. Before any test runs, HOME, the XDG folders,
// TMPDIR and WINEPREFIX point into a private temporary root and the program
// folder is redirected there too, so that nothing a test does touches the
// real user's files. The root is removed at exit.
#include <stdlib.h>
#include <sys/stat.h>

#include <string>

#include <gtest/gtest.h>

#include "platform/base/path_service.h"
#include "tests/support/temp_dir.h"

namespace {

class PrivateEnvironment : public ::testing::Environment {
 public:
  void SetUp() override {
    const char* base = getenv("TMPDIR");
    std::string pattern = std::string(base && *base ? base : "/tmp") + "/tamblin-test-XXXXXX";
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    const char* folders[][2] = {
        {"HOME", "home"},          {"XDG_CONFIG_HOME", "config"}, {"XDG_RUNTIME_DIR", "run"},
        {"XDG_DATA_HOME", "data"}, {"XDG_CACHE_HOME", "cache"},   {"TMPDIR", "tmp"},
        {"WINEPREFIX", "wine"},
    };
    for (const auto& folder : folders) {
      std::string path = root_ + "/" + folder[1];
      mkdir(path.c_str(), 0700);
      setenv(folder[0], path.c_str(), 1);
    }
    std::string program = root_ + "/program";
    mkdir(program.c_str(), 0700);
    base::SetExecutableDirectoryForTesting(program);
  }

  void TearDown() override {
    base::SetExecutableDirectoryForTesting(std::string());
    testing_support::RemoveTree(root_);
  }

 private:
  std::string root_;
};

}  // namespace

int main(int argc, char** argv) {
  ::testing::InitGoogleTest(&argc, argv);
  ::testing::AddGlobalTestEnvironment(new PrivateEnvironment);
  return RUN_ALL_TESTS();
}
