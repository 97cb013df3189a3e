#include "web/browser/popup_policy.h"

#include <glib.h>

#include "foundation/open_url.h"
#include "platform/base/json/json_writer.h"
#include "platform/base/json/values.h"

bool MayOpenOutside(const std::string& url) {
  // Interned and lower-cased; null when the text does not begin with a
  // scheme at all.
  const char* scheme = g_uri_peek_scheme(url.c_str());
  if (scheme == nullptr || url.find('\0') != std::string::npos) return false;
  const std::string name = scheme;
  return name == "http" || name == "https" || name == "mailto";
}

OutsideOpening OpenRequestedWindowOutside(const std::string& url) {
  if (!MayOpenOutside(url)) return OutsideOpening::kRefused;
  return OpenUrl(url) ? OutsideOpening::kOpened : OutsideOpening::kFailed;
}

std::string CannotOpenAddressScript(const std::string& url) {
  std::string text = "无法打开网页：系统没有可以打开网址的程序。请在浏览器中访问：\n" + url;
  // A JSON string is a script string literal as well; no text of the page's
  // can end it.
  std::string literal = base::JSONWriter::WritePrettyPrinted(base::Value(text));
  while (!literal.empty() && literal.back() == '\n') literal.pop_back();
  return "alert(" + literal + ");";
}
