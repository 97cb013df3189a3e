/*
 * Pins the exact text that JSONWriter::WritePrettyPrinted produces for nested documents, top-level
 * scalars, string escapes and key order, and checks base::Value's dictionary and container calls.
 * The expected output uses a three-space indent, a trailing newline, sorted keys and ASCII-only
 * escapes.
 */
#include "platform/base/json/json_writer.h"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

namespace {

using base::JSONWriter;
using base::Value;

// inner goes both into the list and into root, and it is expected in both places. Empty
// dictionaries print a blank line between their braces and empty lists print "[  ]". A list stays
// on one line, but a dictionary inside it breaks onto lines of its own.
TEST(JsonWriterTest, NestedDocumentInThePrettyForm) {
  Value inner(Value::Type::kDictionary);
  inner.Set("n", Value(-7));
  inner.Set("s", Value("x"));
  Value list(Value::Type::kList);
  list.Append(Value(1));
  list.Append(Value("two"));
  list.Append(inner);
  list.Append(Value(Value::Type::kList));
  Value root(Value::Type::kDictionary);
  root.Set("zeta", Value(true));
  root.Set("list", list);
  root.Set("child", inner);
  root.Set("empty", Value(Value::Type::kDictionary));
  root.Set("Alpha", Value());
  root.Set("flag", Value(false));

  EXPECT_EQ(
      "{\n"
      "   \"Alpha\": null,\n"
      "   \"child\": {\n"
      "      \"n\": -7,\n"
      "      \"s\": \"x\"\n"
      "   },\n"
      "   \"empty\": {\n"
      "\n"
      "   },\n"
      "   \"flag\": false,\n"
      "   \"list\": [ 1, \"two\", {\n"
      "      \"n\": -7,\n"
      "      \"s\": \"x\"\n"
      "   }, [  ] ],\n"
      "   \"zeta\": true\n"
      "}\n",
      JSONWriter::WritePrettyPrinted(root));
}

// Doubles print with six fixed decimals, so 0.0000001 comes out as 0.000000. NaN and both
// infinities, which JSON cannot hold, print as null.
TEST(JsonWriterTest, ScalarsAtTheTop) {
  const struct {
    Value value;
    const char* text;
  } cases[] = {
      {Value(), "null\n"},
      {Value(0), "0\n"},
      {Value(std::numeric_limits<int>::min()), "-2147483648\n"},
      {Value(1.5), "1.500000\n"},
      {Value(-0.25), "-0.250000\n"},
      {Value(100.0), "100.000000\n"},
      {Value(0.0000001), "0.000000\n"},
      {Value(std::nan("")), "null\n"},
      {Value(-std::numeric_limits<double>::infinity()), "null\n"},
      {Value(""), "\"\"\n"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.text, JSONWriter::WritePrettyPrinted(c.value));
}

TEST(JsonWriterTest, StringsComeOutAsAscii) {
  const struct {
    std::string text;
    const char* json;
  } cases[] = {
      {"quote \" backslash \\ slash /", R"("quote \" backslash \\ slash /")"},
      {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
      {std::string("nul\0one\x01", 8), R"("nul\u0000one\u0001")"},
      {"\x1f ~\x7f", R"("\u001F ~\u007F")"},
      {"<a href='x'>&amp;</a>", R"("<a href='x'>&amp;</a>")"},
      {"PipZTaichó", R"("PipZTaich\u00F3")"},
      {"电脑", R"("\u7535\u8111")"},
      {"😀", R"("\uD83D\uDE00")"},  // one unit at a time, as UTF-16 holds it
      {"bad \xff byte", R"("bad \uFFFD byte")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(std::string(c.json) + "\n", JSONWriter::WritePrettyPrinted(Value(c.text))) << c.json;
  }
}

// Keys sort by raw bytes, so 'B' (0x42) comes before 'a' (0x61), and the multi-byte UTF-8 key
// comes after every ASCII key because its lead byte is above 0x7F.
TEST(JsonWriterTest, KeysAreSortedByBytesAndEscaped) {
  Value root;
  root.Set("é", Value(1));
  root.Set("b", Value(2));
  root.Set("a\"b", Value(3));
  root.Set("B", Value(4));
  EXPECT_EQ(
      "{\n"
      "   \"B\": 4,\n"
      "   \"a\\\"b\": 3,\n"
      "   \"b\": 2,\n"
      "   \"\\u00E9\": 1\n"
      "}\n",
      JSONWriter::WritePrettyPrinted(root));
}

TEST(ValueTest, SettingAKeyAgainReplacesIt) {
  Value root;
  root.Set("k", Value(1));
  root.Set("k", Value("two"));
  ASSERT_EQ(1u, root.GetDict().size());
  ASSERT_NE(nullptr, root.Find("k"));
  EXPECT_EQ("two", root.Find("k")->GetString());
  EXPECT_EQ(nullptr, root.Find("missing"));
}

// Append and Set on an integer change nothing, and getters for the wrong type return empty values
// or nullptr instead of failing.
TEST(ValueTest, ContainerCallsLeaveOtherTypesAlone) {
  Value number(5);
  number.Append(Value(1));
  number.Set("k", Value(1));
  EXPECT_EQ(Value::Type::kInteger, number.type());
  EXPECT_EQ(5, number.GetInt());
  EXPECT_EQ(nullptr, number.Find("k"));
  EXPECT_EQ("", number.GetString());
  EXPECT_TRUE(number.GetList().empty());
}

}  // namespace
