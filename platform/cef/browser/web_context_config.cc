/*
 * Turns the embedder's settings and command line into a WebContextConfig: the user agent, an
 * optional loopback inspector, at most one language, GPU use and the folder of web extensions.
 */
#include "platform/cef/browser/web_context_config.h"

#include "platform/base/file_util.h"

const char* const kHiddenPageThrottlingFeatures[3] = {
    "HiddenPageDOMTimerThrottling",
    "HiddenPageCSSAnimationSuspension",
    "PageVisibilityBasedProcessSuppression",
};

namespace {

// "zh-CN.pak" -> "zh-CN": the pack file's name is the language.
std::string LanguageOfLocale(const std::string& locale) {
  std::string language = locale;
  const std::string suffix = ".pak";
  // Only the tail's case is folded, and only for ASCII letters. "en-US.PAK" gives "en-US", while
  // "fr" (shorter than the suffix) and "de.pakx" come back unchanged.
  if (language.size() >= suffix.size()) {
    std::string tail = language.substr(language.size() - suffix.size());
    for (char& c : tail) {
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    if (tail == suffix) language.resize(language.size() - suffix.size());
  }
  return language;
}

}  // namespace

WebContextConfig MakeWebContextConfig(const CefSettings& settings,
                                      const CefCommandLine& command_line,
                                      const std::string& program_folder) {
  WebContextConfig config;
  config.user_agent = settings.user_agent;
  if (settings.remote_debugging_port > 0 && settings.remote_debugging_port <= 65535) {
    config.inspector_address = "127.0.0.1:" + std::to_string(settings.remote_debugging_port);
    config.developer_extras = true;
  }
  const std::string language = LanguageOfLocale(settings.locale);
  // An empty locale adds no language.
  if (!language.empty()) config.languages.push_back(language);
  config.hardware_acceleration = !command_line.HasSwitch("disable-gpu");
  config.web_extensions_directory = base::JoinPath(program_folder, "render/");
  return config;
}
