// A process message as one line of text ("name 1,true,'text'"), so that a
// test compares what was sent with one EXPECT_EQ and a failure shows it.
// Header-only: the message type belongs to the embedding layer, which only
// the tests that send messages link.
#pragma once

#include <string>

#include "platform/cef/common/cef_process_message.h"

namespace testing_support {

inline std::string ProcessMessageText(const CefRefPtr<CefProcessMessage>& message) {
  std::string text = message->GetName();
  CefRefPtr<CefListValue> args = message->GetArgumentList();
  for (size_t i = 0; i < args->GetSize(); ++i) {
    text += i == 0 ? " " : ",";
    switch (args->GetType(i)) {
      case VTYPE_INT:
        text += std::to_string(args->GetInt(i));
        break;
      case VTYPE_BOOL:
        text += args->GetBool(i) ? "true" : "false";
        break;
      case VTYPE_STRING:
        text += "'" + args->GetString(i) + "'";
        break;
      default:
        text += "?";
        break;
    }
  }
  return text;
}

}  // namespace testing_support
