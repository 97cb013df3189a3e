/*
 * Checks that base::ReadJson refuses text nested too deeply without throwing and leaves the root
 * null, that only brackets that open real values count toward the depth limit, and which texts
 * each of the three syntaxes accepts. Repeat and the nesting helpers build the large inputs from
 * small pieces.
 */
#include "platform/base/json/json_reader.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string Repeat(const std::string& piece, int times) {
  std::string text;
  for (int i = 0; i < times; ++i) text += piece;
  return text;
}

// `depth` arrays or objects one inside the other, closed.
std::string NestedArrays(int depth) { return Repeat("[", depth) + Repeat("]", depth); }
// Each level adds one key, so depth 2 gives {"a":{"a":1}}, with a single scalar at the bottom.
std::string NestedObjects(int depth) { return Repeat("{\"a\":", depth) + "1" + Repeat("}", depth); }

// The root starts as the number 7, so the null check proves that a refused read resets it rather
// than leaving it untouched.
TEST(JsonReaderTest, TextsNestedTooDeepAreRefusedWithoutThrowing) {
  const struct {
    const char* label;
    std::string text;
  } cases[] = {
      // Past the library's own limit, which throws.
      {"5,000 arrays", Repeat("[", 5000)},
      {"5,000 closed arrays", NestedArrays(5000)},
      {"2,000 objects", NestedObjects(2000)},
      {"objects and arrays", Repeat("{\"a\":[", 1000)},
      {"deep inside a sound member", "{\"version\":\"1\",\"x\":" + NestedArrays(3000) + "}"},
      // Past this reader's limit only.
      {"one level too deep", NestedArrays(base::kJsonMaxDepth + 1)},
  };
  for (const auto& c : cases) {
    for (base::JsonSyntax syntax :
         {base::JsonSyntax::kStrict, base::JsonSyntax::kLenient, base::JsonSyntax::kPlain}) {
      Json::Value root(7);
      bool read = true;
      // read starts true, so if the call throws and never assigns it, the expectation below still
      // fails instead of passing by accident.
      EXPECT_NO_THROW(read = base::ReadJson(c.text, syntax, &root)) << c.label;
      EXPECT_FALSE(read) << c.label;
      EXPECT_TRUE(root.isNull()) << c.label;
    }
  }
}

TEST(JsonReaderTest, OnlyBracketsThatOpenValuesCount) {
  Json::Value root;
  // Exactly kJsonMaxDepth levels still parse, and the "one level too deep" case above fails, which
  // pins the limit as inclusive.
  ASSERT_TRUE(base::ReadJson(NestedArrays(base::kJsonMaxDepth), base::JsonSyntax::kStrict, &root));
  EXPECT_TRUE(root.isArray());
  // Brackets inside strings (escaped quotes too) and comments open nothing.
  const std::string many = Repeat("[{", 3000);
  // The string holds 6000 brackets on each side of an escaped quote, and each comment holds 6000
  // more; if any of them counted toward the depth, the read would fail.
  const std::string text =
      "{\"a\":\"" + many + "\\\"" + many + "\", /* " + many + " */ \"b\": 1 // " + many + "\n}";
  ASSERT_TRUE(base::ReadJson(text, base::JsonSyntax::kStrict, &root));
  EXPECT_EQ(many + "\"" + many, root["a"].asString());
  EXPECT_EQ(1, root["b"].asInt());
  // A line comment ends at a carriage return as well, as the parser ends it.
  EXPECT_FALSE(base::NestsWithin("// x\r" + Repeat("[", 10), 5));
  EXPECT_TRUE(base::NestsWithin("// x" + Repeat("[", 10) + "\n", 5));
}

// Strict accepts comments but not trailing text, lenient also accepts text after the value, and
// plain accepts neither; none of the three accepts trailing commas, an empty text or an unfinished
// value.
TEST(JsonReaderTest, TheThreeSyntaxes) {
  const struct {
    const char* text;
    bool strict;
    bool lenient;
    bool plain;
  } cases[] = {
      {"{\"a\":1}", true, true, true},
      {"{\"a\":1} // why\n", true, true, false},
      {"/* a */ {\"a\":1}", true, true, false},
      {"{\"a\":1 /* b */}", true, true, false},
      {"{\"a\":1, // b\n\"c\":2}", true, true, false},
      {"{\"a\":\"/* not a comment */ // nor this\"}", true, true, true},
      {"{\"a\":1} trailing", false, true, false},
      {"{\"a\":1,}", false, false, false},
      {"[1,2,]", false, false, false},
      {"\xEF\xBB\xBF{\"a\":1}", false, false, false},
      {"", false, false, false},
      {"{\"a\":", false, false, false},
  };
  for (const auto& c : cases) {
    Json::Value root;
    EXPECT_EQ(c.strict, base::ReadJson(c.text, base::JsonSyntax::kStrict, &root)) << c.text;
    EXPECT_EQ(c.lenient, base::ReadJson(c.text, base::JsonSyntax::kLenient, &root)) << c.text;
    EXPECT_EQ(c.plain, base::ReadJson(c.text, base::JsonSyntax::kPlain, &root)) << c.text;
  }
}

}  // namespace
