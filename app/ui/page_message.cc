#include "app/ui/page_message.h"

#include <memory>
#include <utility>

#include "platform/cef/browser/cef_task.h"
#include "web/browser/client_handler.h"
#include "web/browser/ui_window.h"

namespace {

// Sends a message built elsewhere; both references end here, on the UI
// thread.
class SendToPageTask : public CefTask {
 public:
  SendToPageTask(CefRefPtr<CefBrowser> browser, CefRefPtr<CefProcessMessage> message)
      : browser_(std::move(browser)), message_(std::move(message)) {}

  void Execute() override {
    SendToPage(browser_, message_);
    browser_ = nullptr;
    message_ = nullptr;
  }

 private:
  CefRefPtr<CefBrowser> browser_;
  CefRefPtr<CefProcessMessage> message_;

  IMPLEMENT_REFCOUNTING(SendToPageTask);
};

// The worker's half: it builds the answer and hands the browser straight
// on, so that the worker holds no reference to it once it has run.
class WorkerAnswerTask : public CefTask {
 public:
  WorkerAnswerTask(CefRefPtr<CefBrowser> browser,
                   std::function<CefRefPtr<CefProcessMessage>()> work)
      : browser_(std::move(browser)), work_(std::move(work)) {}

  void Execute() override {
    CefRefPtr<CefProcessMessage> message = work_();
    work_ = nullptr;
    CefPostTask(TID_UI, new SendToPageTask(std::move(browser_), std::move(message)));
  }

 private:
  CefRefPtr<CefBrowser> browser_;
  std::function<CefRefPtr<CefProcessMessage>()> work_;

  IMPLEMENT_REFCOUNTING(WorkerAnswerTask);
};

// Holds a browser for senders on other threads; whichever thread lets the
// holder go, the browser itself goes on the UI thread.
struct BrowserOnUiThread {
  CefRefPtr<CefBrowser> browser;
  ~BrowserOnUiThread() {
    if (browser && !CefCurrentlyOn(TID_UI)) {
      CefPostTask(TID_UI, new SendToPageTask(std::move(browser), nullptr));
    }
  }
};

}  // namespace

std::string PageArgumentString(const CefRefPtr<CefProcessMessage>& message, size_t index) {
  if (!message) return std::string();
  return message->GetArgumentList()->GetString(index);
}

bool SendToPage(const CefRefPtr<CefBrowser>& browser, CefRefPtr<CefProcessMessage> message) {
  if (!browser || !message) return false;
  return browser->SendProcessMessage(PID_RENDERER, std::move(message));
}

CefRefPtr<CefBrowser> PageBrowserOf(CTamblinUIWindow* window) {
  if (window == nullptr) return nullptr;
  CefRefPtr<ClientHandler> handler = window->GetClientHandler();
  return handler ? handler->GetBrowser() : nullptr;
}

bool SendNoticeToPage(const CefRefPtr<CefBrowser>& browser, const std::string& name) {
  return SendToPage(browser, CefProcessMessage::Create(name));
}

void AnswerPageFromWorker(CefRefPtr<CefBrowser> browser,
                          std::function<CefRefPtr<CefProcessMessage>()> work) {
  CefRefPtr<WorkerAnswerTask> task = new WorkerAnswerTask(std::move(browser), std::move(work));
  // Without a file thread (none could be started: a process limit reached)
  // the page is answered all the same, from here.
  if (!CefPostTask(TID_FILE_USER_BLOCKING, task)) task->Execute();
}

std::function<void(CefRefPtr<CefProcessMessage>)> PageSenderForAnyThread(
    CefRefPtr<CefBrowser> browser) {
  auto holder = std::make_shared<BrowserOnUiThread>();
  holder->browser = std::move(browser);
  return [holder](CefRefPtr<CefProcessMessage> message) {
    if (CefCurrentlyOn(TID_UI)) {
      SendToPage(holder->browser, std::move(message));
    } else {
      CefPostTask(TID_UI, new SendToPageTask(holder->browser, std::move(message)));
    }
  };
}
