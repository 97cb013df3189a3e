/*
 * Turns a Value tree into indented JSON text. WritePrettyPrinted starts Write at depth 0, and
 * Write recurses by type. Every string and dictionary key goes through AppendQuoted, and every
 * dictionary entry line starts with Indent. Only dictionaries raise the depth; a list passes its
 * own depth to its elements.
 */
#include "platform/base/json/json_writer.h"

#include <cstdio>

#include "foundation/number_conversions.h"
#include "foundation/text_encoding.h"

namespace base {
namespace {

constexpr char kLineEnd[] = "\n";
// Spaces per nesting level, so depth 2 gives 6 spaces.
constexpr int kIndentWidth = 3;

void AppendQuoted(const std::string& utf8, std::string* out) {
  out->push_back('"');
  for (char16_t unit : Utf8ToUtf16(utf8)) {
    switch (unit) {
      case u'\b':
        out->append("\\b");
        break;
      case u'\f':
        out->append("\\f");
        break;
      case u'\n':
        out->append("\\n");
        break;
      case u'\r':
        out->append("\\r");
        break;
      case u'\t':
        out->append("\\t");
        break;
      case u'\\':
        out->append("\\\\");
        break;
      case u'"':
        out->append("\\\"");
        break;
      default:
        if (unit < 32 || unit > 126) {
          char escaped[8];
          std::snprintf(escaped, sizeof(escaped), "\\u%04X", static_cast<unsigned>(unit));
          out->append(escaped);
        } else {
          out->push_back(static_cast<char>(unit));
        }
    }
  }
  out->push_back('"');
}

void Indent(int depth, std::string* out) {
  out->append(static_cast<size_t>(depth * kIndentWidth), ' ');
}

void Write(const Value& value, int depth, std::string* out) {
  switch (value.type()) {
    case Value::Type::kNull:
      out->append("null");
      break;
    case Value::Type::kBoolean:
      out->append(value.GetBool() ? "true" : "false");
      break;
    case Value::Type::kInteger:
      out->append(std::to_string(value.GetInt()));
      break;
    case Value::Type::kDouble:
      // The six-decimal form always has a point and a leading digit, so the
      // writer adds nothing to it.
      out->append(DoubleToString(value.GetDouble()));
      break;
    case Value::Type::kString:
      AppendQuoted(value.GetString(), out);
      break;
    case Value::Type::kList: {
      // An empty list prints as "[  ]", the two padding spaces with nothing between them.
      out->append("[ ");
      bool first = true;
      for (const Value& element : value.GetList()) {
        if (!first) out->append(", ");
        first = false;
        // Same depth as the list, so the entries of a dictionary element indent one level under
        // the line that holds the list.
        Write(element, depth, out);
      }
      out->append(" ]");
      break;
    }
    case Value::Type::kDictionary: {
      // An empty dictionary still gets both line ends, so at depth 0 it prints as "{", an empty
      // line, then "}".
      out->append("{");
      out->append(kLineEnd);
      bool first = true;
      for (const auto& entry : value.GetDict()) {
        if (!first) {
          out->append(",");
          out->append(kLineEnd);
        }
        first = false;
        Indent(depth + 1, out);
        AppendQuoted(entry.first, out);
        out->append(": ");
        // The value starts after ": " on the key's line, so a nested dictionary closes with its
        // brace indented to the key's level, depth + 1.
        Write(entry.second, depth + 1, out);
      }
      out->append(kLineEnd);
      Indent(depth, out);
      out->append("}");
      break;
    }
  }
}

}  // namespace

std::string JSONWriter::WritePrettyPrinted(const Value& value) {
  std::string out;
  Write(value, 0, &out);
  // Only the outermost value gets a trailing line end.
  out.append(kLineEnd);
  return out;
}

}  // namespace base
