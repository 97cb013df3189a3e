// What a first start builds: the client's own programs and the pages they
// show, none of the tests or benchmarks, which take most of a fresh build.
// Read from the build system's own account of its targets: the code model
// of a fresh configuration, as a first start makes it.
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/json_text.h"
#include "tests/support/temp_dir.h"

namespace {

// Configures the sources afresh in `build`, asking CMake for its code model,
// and gives the folder of the answer.
std::string ConfigureWithCodeModel(const std::string& build) {
  const std::string query_dir = build + "/.cmake/api/v1/query";
  std::filesystem::create_directories(query_dir);
  testing_support::WriteFile(query_dir + "/codemodel-v2", "");
  const std::string command = std::string(TAMBLIN_CMAKE) + " -S '" + testing_support::SourceDir() +
                              "' -B '" + build + "' -DTAMBLIN_BUILD_BENCH=ON >/dev/null 2>&1";
  EXPECT_EQ(std::system(command.c_str()), 0) << command;
  return build + "/.cmake/api/v1/reply";
}

std::string ReplyIndexFile(const std::string& reply_dir) {
  std::string newest;
  for (const std::string& name : testing_support::FolderNames(reply_dir)) {
    // Index names sort by the time they were written.
    if (name.rfind("index-", 0) == 0) newest = name;
  }
  return newest.empty() ? std::string() : reply_dir + "/" + newest;
}

// Every target the named one needs built first, found through the direct
// dependencies the code model lists for each target.
std::set<std::string> TargetsBuiltFor(const std::string& reply_dir, const std::string& target) {
  const std::string index_file = ReplyIndexFile(reply_dir);
  EXPECT_FALSE(index_file.empty()) << "no code model in " << reply_dir;
  if (index_file.empty()) return {};
  const Json::Value index = testing_support::ReadJsonFile(index_file);
  const std::string codemodel_file = index["reply"]["codemodel-v2"]["jsonFile"].asString();
  const Json::Value codemodel = testing_support::ReadJsonFile(reply_dir + "/" + codemodel_file);
  std::map<std::string, std::string> name_of;
  std::map<std::string, std::vector<std::string>> needs;
  std::string start;
  for (const Json::Value& entry : codemodel["configurations"][0]["targets"]) {
    const std::string id = entry["id"].asString();
    name_of[id] = entry["name"].asString();
    if (name_of[id] == target) start = id;
    const Json::Value details =
        testing_support::ReadJsonFile(reply_dir + "/" + entry["jsonFile"].asString());
    for (const Json::Value& dependency : details["dependencies"])
      needs[id].push_back(dependency["id"].asString());
  }
  EXPECT_FALSE(start.empty()) << "no target " << target;
  std::set<std::string> built;
  std::vector<std::string> pending = {start};
  while (!pending.empty()) {
    const std::string id = pending.back();
    pending.pop_back();
    if (!built.insert(name_of[id]).second) continue;
    for (const std::string& next : needs[id]) pending.push_back(next);
  }
  return built;
}

TEST(ClientBuildTest, TheClientTargetBringsEverythingTheClientRunsWithAndNoTest) {
  testing_support::TempDir build;
  const std::set<std::string> built =
      TargetsBuiltFor(ConfigureWithCodeModel(build.path()), "TamblinClient");
  for (const char* needed :
       {"TamblinClient", "TamblinReplayWorker", "TamblinRender", "resources_pak"})
    EXPECT_TRUE(built.count(needed)) << needed << " is not built with the client";
  for (const std::string& name : built) {
    EXPECT_EQ(name.find("test"), std::string::npos) << name << " is built with the client";
    EXPECT_EQ(name.find("bench"), std::string::npos) << name << " is built with the client";
  }
}

TEST(ClientBuildTest, TheStartScriptBuildsTheClientTargetOnly) {
  const std::string script =
      testing_support::ReadFile(testing_support::SourceDir() + "/scripts/run");
  ASSERT_FALSE(script.empty());
  std::istringstream lines(script);
  std::string line;
  int builds = 0;
  while (std::getline(lines, line)) {
    if (line.find("cmake --build") == std::string::npos) continue;
    ++builds;
    EXPECT_NE(line.find("--target TamblinClient"), std::string::npos) << line;
  }
  EXPECT_EQ(builds, 1);
}

}  // namespace
