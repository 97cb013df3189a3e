/*
 * Checks the WebKit settings and web context that every view shares, and checks that a download
 * started by a page leaves no file behind. The settings test reads the object from
 * cef_internal::GetWebSettings and checks that each name in kHiddenPageThrottlingFeatures is an
 * existing feature that is turned off. It then opens a view and compares that view's settings and
 * context with the shared ones. The download test serves a page from LoopbackServer that clicks a
 * download link, counts the started and finished signals on the shared context, and then searches
 * the home folder for the suggested file name.
 */
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <map>
#include <string>
#include <thread>
#include <vector>

#include "platform/cef/web_context.h"
#include "platform/cef/web_context_config.h"
#include "tests/platform/cef/display/web_view_fixture.h"

namespace web_test {
namespace {

class WebContextTest : public WebViewTest {};

TEST_F(WebContextTest, EveryViewSharesTheClientsSettings) {
  WebKitSettings* settings = cef_internal::GetWebSettings();
  ASSERT_NE(nullptr, settings);
  EXPECT_STREQ("TamblinUI", webkit_settings_get_user_agent(settings));
  EXPECT_EQ(WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER,
            webkit_settings_get_hardware_acceleration_policy(settings));
  EXPECT_STREQ("utf-8", webkit_settings_get_default_charset(settings));
  EXPECT_TRUE(webkit_settings_get_enable_html5_local_storage(settings));
  EXPECT_TRUE(webkit_settings_get_javascript_can_open_windows_automatically(settings));
  EXPECT_FALSE(webkit_settings_get_enable_developer_extras(settings));  // no inspector port here
  EXPECT_TRUE(webkit_web_context_is_ephemeral(cef_internal::GetWebContext()));

  // Each throttling feature exists under its name, and is off.
  WebKitFeatureList* features = webkit_settings_get_all_features();
  std::vector<std::string> off;
  // A name is counted only when it matches an existing feature that is also disabled. So a
  // misspelt name and an enabled feature both leave off shorter than the list.
  for (gsize i = 0; i < webkit_feature_list_get_length(features); ++i) {
    WebKitFeature* feature = webkit_feature_list_get(features, i);
    for (const char* name : kHiddenPageThrottlingFeatures) {
      if (name == std::string(webkit_feature_get_identifier(feature)) &&
          !webkit_settings_get_feature_enabled(settings, feature)) {
        off.push_back(name);
      }
    }
  }
  webkit_feature_list_unref(features);
  EXPECT_EQ(std::size(kHiddenPageThrottlingFeatures), off.size());

  auto host = Open("about:blank");
  // The view holds the very settings pointer returned by GetWebSettings, not a separate object
  // with equal values.
  EXPECT_EQ(settings, webkit_web_view_get_settings(host->browser()->GetHost()->GetWebView()));
  EXPECT_EQ(cef_internal::GetWebContext(),
            webkit_web_view_get_context(host->browser()->GetHost()->GetWebView()));
}

// A loopback HTTP server answering each connection with the page or file
// its path names.
class LoopbackServer {
 public:
  // The address is zeroed, so the socket binds to port 0 on loopback and the kernel picks a free
  // port; getsockname then reads that port back for Url. The serving thread starts only after
  // listen.
  explicit LoopbackServer(std::map<std::string, std::string> responses)
      : responses_(std::move(responses)) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = {};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    listen(listener_, 8);
    thread_ = std::thread([this] { Serve(); });
  }
  // Serve returns once accept fails, and shutting down and closing the listener are what make it
  // fail. join then waits at most for the connection being served.
  ~LoopbackServer() {
    shutdown(listener_, SHUT_RDWR);
    close(listener_);
    thread_.join();
  }
  std::string Url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
  }

 private:
  void Serve() {
    for (;;) {
      const int peer = accept(listener_, nullptr, nullptr);
      if (peer < 0) return;
      std::string request;
      char buffer[2048];
      // Reads until the blank line that ends the headers, or until the peer closes or a read
      // fails. Any request body is ignored.
      while (request.find("\r\n\r\n") == std::string::npos) {
        const ssize_t n = read(peer, buffer, sizeof(buffer));
        if (n <= 0) break;
        request.append(buffer, static_cast<size_t>(n));
      }
      // The path is the text between the first and second spaces of the request line. For example,
      // 'GET /file.bin HTTP/1.1' gives '/file.bin'.
      const size_t start = request.find(' ') + 1;
      const std::string path = request.substr(start, request.find(' ', start) - start);
      auto it = responses_.find(path);
      // An unknown path gets a 404 with an empty body. Only /file.bin is labelled
      // application/octet-stream; every other response is labelled text/html.
      const std::string body = it == responses_.end() ? std::string() : it->second;
      // Content-Length together with Connection: close marks the end of the response, which
      // matches the single request served on each connection.
      const std::string head =
          std::string(it == responses_.end() ? "HTTP/1.1 404 Not Found" : "HTTP/1.1 200 OK") +
          "\r\nContent-Length: " + std::to_string(body.size()) +
          (path == "/file.bin" ? "\r\nContent-Type: application/octet-stream"
                               : "\r\nContent-Type: text/html") +
          "\r\nConnection: close\r\n\r\n";
      const std::string response = head + body;
      if (write(peer, response.data(), response.size()) < 0) {
        // The view gave up on it: nothing to do.
      }
      close(peer);
    }
  }

  std::map<std::string, std::string> responses_;
  int listener_ = -1;
  int port_ = 0;
  std::thread thread_;
};

// Any file of that name under the folder (symbolic links not followed).
bool FoundUnder(const std::string& root, const std::string& name) {
  // Walks the tree depth first using an explicit stack of folders. A match is any entry, file or
  // folder, whose name contains the given name as a substring. Folders that cannot be opened are
  // skipped.
  std::vector<std::string> folders = {root};
  while (!folders.empty()) {
    const std::string folder = folders.back();
    folders.pop_back();
    GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
    if (!dir) continue;
    while (const gchar* entry = g_dir_read_name(dir)) {
      const std::string path = folder + "/" + entry;
      if (std::string(entry).find(name) != std::string::npos) {
        g_dir_close(dir);
        return true;
      }
      // Symbolic links to folders are not followed, which also keeps a link loop from being walked
      // forever.
      if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) &&
          !g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK)) {
        folders.push_back(path);
      }
    }
    g_dir_close(dir);
  }
  return false;
}

TEST_F(WebContextTest, DownloadsNeverProceed) {
  LoopbackServer server({{"/download.html",
                          "<!doctype html><a id='a' href='/file.bin' download='saved.bin'>f</a>"
                          "<script>document.getElementById('a').click();</script>"},
                         {"/file.bin", std::string(4096, 'x')}});
  struct Seen {
    int started = 0;
    int ended = 0;
  } seen;
  // The unary plus turns each captureless lambda into a plain function pointer that G_CALLBACK
  // accepts. The counters are reached through the user data pointer, so seen must outlive every
  // signal that can fire.
  auto on_started = +[](WebKitWebContext*, WebKitDownload* download, gpointer data) {
    static_cast<Seen*>(data)->started++;
    // Each started download gets its own finished handler, so ended counts downloads that have
    // come to an end.
    g_signal_connect(download, "finished", G_CALLBACK(+[](WebKitDownload*, gpointer seen_data) {
                       static_cast<Seen*>(seen_data)->ended++;
                     }),
                     data);
  };
  gulong handler = g_signal_connect(cef_internal::GetWebContext(), "download-started",
                                    G_CALLBACK(on_started), &seen);
  auto host = Open(server.Url("/download.html"));
  // The handler is disconnected before the assertion. If the wait fails, ASSERT returns early, and
  // the handler must not be left pointing at the stack-local seen.
  const bool over = RunUntil([&] { return seen.started > 0 && seen.ended > 0; });
  g_signal_handler_disconnect(cef_internal::GetWebContext(), handler);
  ASSERT_TRUE(over);
  // The suggested name must appear nowhere under the home folder, so the download ended without
  // writing the file.
  EXPECT_FALSE(FoundUnder(g_get_home_dir(), "saved.bin"));
}

}  // namespace
}  // namespace web_test
