// The short page a view shows in place of a main-frame load that failed.
#pragma once

#include <string>

// The load was aborted (stopped, replaced by another, turned into a
// download): nothing to show.
constexpr int kLoadErrorAborted = -3;
// The URL's scheme has no handler: the view stays as it is.
constexpr int kLoadErrorUnknownScheme = -302;

// `text` with & < > " ' as character references, so that page text can hold
// it without becoming markup.
std::string EscapeHtml(const std::string& text);

// False for the codes that show no page (aborted, unknown scheme).
bool ShowsLoadErrorPage(int error_code);

// The page naming the failed URL, the error text and the code. The URL and
// text come from the network and the page, so both are escaped.
std::string MakeLoadErrorPage(const std::string& failed_url, const std::string& error_text,
                              int error_code);
