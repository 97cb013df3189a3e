/*
 * Builds the HTML page shown when a URL fails to load, and decides which error codes get such a
 * page. The failed URL and the error text are escaped before they go into the markup, so a '<' or
 * a quote in them cannot change the page's structure.
 */
#include "web/load_error_page.h"

std::string EscapeHtml(const std::string& text) {
  std::string escaped;
  // Reserves only the input size; each special character makes the result longer, e.g. "a<b" (3
  // bytes) becomes "a&lt;b" (6 bytes).
  escaped.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&':
        escaped += "&amp;";
        break;
      case '<':
        escaped += "&lt;";
        break;
      case '>':
        escaped += "&gt;";
        break;
      case '"':
        escaped += "&quot;";
        break;
      case '\'':
        escaped += "&#39;";
        break;
      default:
        escaped += c;
        break;
    }
  }
  return escaped;
}

bool ShowsLoadErrorPage(int error_code) {
  return error_code != kLoadErrorAborted && error_code != kLoadErrorUnknownScheme;
}

std::string MakeLoadErrorPage(const std::string& failed_url, const std::string& error_text,
                              int error_code) {
  return "<html><body bgcolor=\"white\"><h2>Failed to load URL " + EscapeHtml(failed_url) +
         " with error " + EscapeHtml(error_text) + " (" + std::to_string(error_code) +
         ").</h2></body></html>";
}
