// A text picture of a request of the embedding, for tracing what a page
// asked for.
#pragma once

#include <string>

#include "platform/cef/common/cef_request.h"

// "URL: " and the URL; "\nMethod: " and the method; "\nHeaders:" and a
// "\n\t<name>: <value>" line per header, when there are any; "\nPost Data:"
// and per piece "\n\tBytes: " with its bytes ("(empty)" for none) or
// "\n\tFile: " with its file name, when there is a body. Replaces `text`.
void FormatRequestDump(CefRefPtr<CefRequest> request, std::string& text);
