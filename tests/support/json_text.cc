/*
 * Strict JSON parsing for tests: ParseJson fails the test, without stopping it, on any parse
 * error, and ReadJsonFile checks the file opens before parsing its whole contents.
 */
#include "tests/support/json_text.h"

#include <fstream>
#include <memory>

#include <gtest/gtest.h>

#include "tests/support/temp_dir.h"

namespace testing_support {

Json::Value ParseJson(const std::string& text) {
  Json::CharReaderBuilder builder;
  builder["failIfExtra"] = true;
  std::unique_ptr<Json::CharReader> reader(builder.newCharReader());
  Json::Value root;
  std::string errors;
  EXPECT_TRUE(reader->parse(text.data(), text.data() + text.size(), &root, &errors))
      << errors << "\n"
      << text;
  return root;
}

Json::Value ReadJsonFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) {
    ADD_FAILURE() << "cannot read " << path;
    return Json::Value();
  }
  // The trace tags any parse failure below with the file's path.
  SCOPED_TRACE(path);
  return ParseJson(ReadFile(path));
}

}  // namespace testing_support
