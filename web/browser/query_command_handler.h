// The page's query commands: a request "name:argument" from `tbQuery` is
// handed to the command of that name, which answers it once, at once or
// later. Requests naming no command are left to the router, which fails
// them.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "foundation/rc4_cipher.h"
#include "platform/cef/browser/cef_message_router.h"
#include "web/browser/query_file_dialogs.h"
#include "web/browser/query_http_request.h"

namespace tb_query_binding {

using QueryCommandHandler =
    std::function<void(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
                       const std::string& request, bool persistent,
                       CefRefPtr<CefMessageRouterBrowserSide::Callback> callback)>;

class Handler : public CefMessageRouterBrowserSide::Handler {
 public:
  // With GTK's choosers.
  Handler();
  explicit Handler(std::unique_ptr<FileDialogs> dialogs,
                   long transfer_timeout_ms = kQueryTransferTimeoutMs);
  ~Handler() override;
  Handler(const Handler&) = delete;
  Handler& operator=(const Handler&) = delete;

  bool OnQuery(CefRefPtr<CefBrowser> browser, CefRefPtr<CefFrame> frame, int64_t query_id,
               const std::string& request, bool persistent,
               CefRefPtr<CefMessageRouterBrowserSide::Callback> callback) override;

  // The first registration of a name wins.
  void RegisterCommand(const std::string& name, QueryCommandHandler handler);

  // For a page that sends secrets (a password): "getUrl", "postUrl" and
  // "postFile" reach https addresses alone, and any other fails with
  // kQueryInsecureRefused before anything is sent.
  void set_https_only(bool https_only) { https_only_ = https_only; }

 private:
  using Callback = CefRefPtr<CefMessageRouterBrowserSide::Callback>;
  using Command = void (Handler::*)(CefRefPtr<CefBrowser> browser, const std::string& argument,
                                    Callback callback);
  void Register(const std::string& name, Command command);

  void GetUrl(CefRefPtr<CefBrowser> browser, const std::string& argument, Callback callback);
  void PostUrl(CefRefPtr<CefBrowser> browser, const std::string& argument, Callback callback);
  void PostFile(CefRefPtr<CefBrowser> browser, const std::string& argument, Callback callback);
  void OpenFile(CefRefPtr<CefBrowser> browser, const std::string& argument, Callback callback);
  void OpenMultipleFile(CefRefPtr<CefBrowser> browser, const std::string& argument,
                        Callback callback);
  void SaveFile(CefRefPtr<CefBrowser> browser, const std::string& argument, Callback callback);
  void SelectPath(CefRefPtr<CefBrowser> browser, const std::string& argument, Callback callback);
  void IsFileExist(CefRefPtr<CefBrowser> browser, const std::string& argument, Callback callback);
  void EncryptData(CefRefPtr<CefBrowser> browser, const std::string& argument, Callback callback);
  void DecryptData(CefRefPtr<CefBrowser> browser, const std::string& argument, Callback callback);
  void Base64Encrypt(CefRefPtr<CefBrowser> browser, const std::string& argument, Callback callback);
  void Base64Dncrypt(CefRefPtr<CefBrowser> browser, const std::string& argument, Callback callback);
  void Cipher(bool encrypt, const std::string& argument, Callback callback);
  // False, with the query failed, when the handler keeps to https and `url`
  // is not.
  bool MaySend(const std::string& url, const Callback& callback) const;

  std::map<std::string, QueryCommandHandler> commands_;
  // Where "SelectPath" opens when the page names no folder; the last folder
  // a page named.
  std::string start_folder_;
  Rc4Cipher cipher_;
  std::unique_ptr<FileDialogs> dialogs_;
  const long transfer_timeout_ms_;
  bool https_only_ = false;
};

// "{ret:true,result:"..."}": the keys unquoted and the result as it is,
// which is what the pages read.
std::string RetResultText(bool ret, const std::string& result);

// One new handler into the client's set (keeping to https when
// `https_only`); the client registers it with its router and deletes it.
void CreateMessageHandlers(std::set<CefMessageRouterBrowserSide::Handler*>& handlers,
                           bool https_only);

}  // namespace tb_query_binding
