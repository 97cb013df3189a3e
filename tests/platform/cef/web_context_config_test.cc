/*
 * Tests MakeWebContextConfig, which maps the client's CefSettings, its command line and a base
 * directory onto the WebContextConfig handed to WebKit. It also tests CefCommandLine switch
 * matching. The first test fills the settings as a client would, and the second sets only a port
 * and a locale, so every other field must stay empty or at its default.
 */
#include "platform/cef/web_context_config.h"

#include <string>

#include <gtest/gtest.h>

namespace {

CefSettings ClientSettings() {
  CefSettings settings;
  settings.no_sandbox = true;
  settings.command_line_args_disabled = true;
  settings.user_agent = "TamblinUI";
  settings.log_severity = 99;
  settings.remote_debugging_port = 2288;
  settings.browser_subprocess_path = "/opt/tamblin/TamblinRender.exe";
  settings.locales_dir_path = "/opt/tamblin/locales/";
  settings.resources_dir_path = "/opt/tamblin/";
  settings.locale = "zh-CN.pak";
  return settings;
}

TEST(WebContextConfigTest, TheClientsSettingsMapOntoWebKit) {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  command_line->AppendSwitch("--disable-gpu");
  const WebContextConfig config =
      MakeWebContextConfig(ClientSettings(), *command_line, "/opt/tamblin");
  EXPECT_EQ("TamblinUI", config.user_agent);
  // A port gives a loopback inspector address and turns developer extras on.
  EXPECT_EQ("127.0.0.1:2288", config.inspector_address);
  EXPECT_TRUE(config.developer_extras);
  // The locale file name loses its .pak suffix and becomes the only language.
  EXPECT_EQ((std::vector<std::string>{"zh-CN"}), config.languages);
  // The appended --disable-gpu switch turns hardware acceleration off.
  EXPECT_FALSE(config.hardware_acceleration);
  // The extensions directory is the base directory with render/ added.
  EXPECT_EQ("/opt/tamblin/render/", config.web_extensions_directory);
}

TEST(WebContextConfigTest, UnsetValuesLeaveWebKitsDefaults) {
  const struct {
    int port;
    const char* locale;
    const char* address;
    std::vector<std::string> languages;
  } cases[] = {
      {0, "", "", {}},
      {-1, "en-US", "", {"en-US"}},
      {65536, "ZH-TW.PAK", "", {"ZH-TW"}},
      {65535, ".pak", "127.0.0.1:65535", {}},
  };
  // Ports 0, -1 and 65536 give no address, while 65535 does. The suffix is stripped in any case,
  // as in ZH-TW.PAK, and ".pak" alone leaves no language. A base that ends in '/' gets no doubled
  // slash.
  for (const auto& c : cases) {
    CefSettings settings;
    settings.remote_debugging_port = c.port;
    settings.locale = c.locale;
    const WebContextConfig config =
        MakeWebContextConfig(settings, *CefCommandLine::CreateCommandLine(), "/p/");
    EXPECT_EQ("", config.user_agent);
    EXPECT_EQ(c.address, config.inspector_address) << c.port;
    EXPECT_EQ(!std::string(c.address).empty(), config.developer_extras) << c.port;
    EXPECT_EQ(c.languages, config.languages) << c.locale;
    EXPECT_TRUE(config.hardware_acceleration);
    EXPECT_EQ("/p/render/", config.web_extensions_directory);
  }
}

// Names match with or without their leading dashes, and only whole names match. A bare "--" adds
// no empty switch.
TEST(CefCommandLineTest, SwitchesAreKeptWithoutTheirDashes) {
  CefRefPtr<CefCommandLine> command_line = CefCommandLine::CreateCommandLine();
  EXPECT_FALSE(command_line->HasSwitch("disable-gpu"));
  command_line->AppendSwitch("disable-gpu");
  EXPECT_TRUE(command_line->HasSwitch("--disable-gpu"));
  EXPECT_TRUE(command_line->HasSwitch("disable-gpu"));
  EXPECT_FALSE(command_line->HasSwitch("disable"));
  command_line->AppendSwitch("--");
  EXPECT_FALSE(command_line->HasSwitch(""));
}

}  // namespace
