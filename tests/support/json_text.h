// Reading JSON in tests: what the code under test wrote or answered, and
// the expected values kept beside the fixtures. Text that does not parse,
// or has anything after its value, fails the test with the reader's
// errors and the text.
#pragma once

#include <string>

#include <json/json.h>

namespace testing_support {

Json::Value ParseJson(const std::string& text);
// The file's value; a file that cannot be read fails the test with its
// path (and gives a null value).
Json::Value ReadJsonFile(const std::string& path);

}  // namespace testing_support
