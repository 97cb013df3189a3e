// The page policies on real WebKit views: what a page asks for and what
// reaches the program, the desktop and the disk.
#include "web/browser/view_policies.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <chrono>
#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/open_url.h"
#include "platform/base/file_util.h"
#include "tests/platform/cef/browser/display/web_view_fixture.h"
#include "tests/support/http_test_server.h"
#include "tests/support/page_script.h"
#include "tests/support/temp_dir.h"

namespace web_test {
namespace {

using namespace std::chrono_literals;

constexpr char kPopupPage[] = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>popups</title></head><body>
<a id="target" target="_blank" href="https://example.com/from-link">link</a>
<a id="file-target" target="_blank" href="file:///etc/hostname">file link</a>
<script>
function ask() {
  var got = [];
  got.push(window.open('http://127.0.0.1:9/from-open') === null);
  got.push(window.open('mailto:someone@example.com') === null);
  got.push(window.open('file:///etc/hostname') === null);
  got.push(window.open('javascript:void(0)') === null);
  got.push(window.open('tbres://zip/popups.html') === null);
  document.getElementById('file-target').click();
  document.getElementById('target').click();
  document.title = 'asked ' + got.join(',');
}
</script></body></html>)HTML";

// A remote page trying to open a page of the bundle, in the way its
// address's fragment names; its title says when it has tried.
constexpr char kReachingPage[] = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"></head><body><script>
const how = location.hash.substring(1);
const target = how.endsWith('-short') ? 'tbres://zip/reached.html' : 'tbres:///zip/reached.html';
if (how.startsWith('location')) {
  location.href = target;
} else if (how.startsWith('form')) {
  const form = document.createElement('form');
  form.method = 'POST';
  form.action = target;
  const field = document.createElement('input');
  field.name = 'x';
  field.value = 'y';
  form.appendChild(field);
  document.body.appendChild(form);
  form.submit();
} else if (how.startsWith('link')) {
  const link = document.createElement('a');
  link.href = target;
  document.body.appendChild(link);
  link.click();
} else if (how.startsWith('frame')) {
  const frame = document.createElement('iframe');
  frame.src = target;
  document.body.appendChild(frame);
}
document.title = 'tried ' + how;
</script></body></html>)HTML";

// Any load of this page that gets through reports its own address to the program as a
// tb.test.reached message, which the tests look for.
constexpr char kReachedPage[] = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>reached</title></head><body><script>
app.sendMessage('tb.test.reached', [location.href]);
</script></body></html>)HTML";

// run() writes the kind of dialog and its JSON-encoded answer into the title, with an alert's
// undefined answer written as "none". Waiting for a title therefore also waits for the dialog to
// be answered.
constexpr char kDialogPage[] = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>dialogs</title></head><body><script>
function run(kind) {
  var answer;
  if (kind === 'confirm') answer = confirm('Delete <all> "replays"?');
  else if (kind === 'prompt') answer = prompt('Name?', 'default');
  else answer = alert('Hello');
  document.title = kind + ':' + JSON.stringify(answer === undefined ? 'none' : answer);
}
</script></body></html>)HTML";

constexpr char kTitlePage[] = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>坦布 replays</title></head><body></body></html>)HTML";

// claimed() dispatches a synthetic drag event, carrying either a file or a file address, to one
// element and reports whether anything cancelled its default. The handled element stops
// propagation of its own drag events, and page_saw counts the drops it received.
constexpr char kDropPage[] = R"HTML(<!doctype html>
<html><head><meta charset="utf-8"><title>drops</title></head><body>
<div id="plain">drop here</div>
<div id="handled">the page's own</div>
<input id="text"><textarea id="area"></textarea><input id="readonly" readonly>
<div id="editable" contenteditable="true">e</div><input id="file" type="file">
<script>
var page_saw = 0;
var handled = document.getElementById('handled');
handled.addEventListener('drop', function (e) { page_saw++; e.stopPropagation(); });
handled.addEventListener('dragover', function (e) { e.stopPropagation(); });
// Whether the default of a drag event is cancelled by the time it is done.
function claimed(type, id, files) {
  var data = new DataTransfer();
  if (files) data.items.add(new File(['x'], 'dropped.txt', {type: 'text/plain'}));
  else data.setData('text/uri-list', 'file:///tmp/dropped.txt');
  var event = new DragEvent(type, {bubbles: true, cancelable: true, dataTransfer: data});
  document.getElementById(id).dispatchEvent(event);
  return event.defaultPrevented;
}
</script></body></html>)HTML";

// A port on 127.0.0.1 that nothing listens on.
int ClosedPort() {
  // Binding to port 0 on the loopback address lets the system pick a free port, and getsockname
  // reads which one it was. Closing the socket leaves that port with no listener, so a connection
  // to it is refused.
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address = {};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof(address);
  EXPECT_EQ(0, bind(fd, reinterpret_cast<sockaddr*>(&address), size));
  EXPECT_EQ(0, getsockname(fd, reinterpret_cast<sockaddr*>(&address), &size));
  close(fd);
  return ntohs(address.sin_port);
}

class ViewPoliciesTest : public WebViewTest {
 protected:
  void SetUp() override {
    // The pages go on the fixture's server under these paths. Every launch of an outside address
    // is recorded and reported as done, so nothing reaches the desktop; TearDown clears the
    // replacement.
    Server()->Put("/popups.html", kPopupPage);
    Server()->Put("/dialogs.html", kDialogPage);
    Server()->Put("/title.html", kTitlePage);
    Server()->Put("/drops.html", kDropPage);
    Server()->Put("/reached.html", kReachedPage);
    SetUriLauncherForTesting([this](const std::string& uri) {
      launched_.push_back(uri);
      return true;
    });
  }
  void TearDown() override { SetUriLauncherForTesting(nullptr); }

  // A window whose view has the policies before its first page loads.
  std::unique_ptr<HostWindow> OpenWithPolicies(const std::string& url, ViewPolicyHooks hooks = {}) {
    // The window opens on no address, so the policies are attached before any page loads.
    std::unique_ptr<HostWindow> host = Open(std::string());
    AttachViewPolicies(View(*host), std::move(hooks));
    if (!url.empty()) host->browser()->GetMainFrame()->LoadURL(url);
    return host;
  }

  static WebKitWebView* View(const HostWindow& host) {
    return host.browser()->GetHost()->GetWebView();
  }

  static std::string Title(const HostWindow& host) {
    const char* title = webkit_web_view_get_title(View(host));
    return title ? title : "";
  }

  // Polls with PumpUntil's default timeout, then repeats the comparison as an expectation so a
  // failure reports the title actually shown. The returned flag lets callers stop the test with
  // ASSERT_TRUE.
  static bool WaitForTitle(const HostWindow& host, const std::string& title) {
    const bool reached = PumpUntil([&] { return Title(host) == title; });
    EXPECT_EQ(Title(host), title);
    return reached;
  }

  static void Run(const HostWindow& host, const std::string& code) {
    // Starts the code without waiting for it or reading any result; Evaluate below waits and
    // returns the result as text.
    webkit_web_view_evaluate_javascript(View(host), code.c_str(), -1, nullptr, nullptr, nullptr,
                                        nullptr, nullptr);
  }

  static std::string Evaluate(const HostWindow& host, const std::string& code) {
    return testing_support::EvaluateScript(View(host), code);
  }

  static int ToplevelCount() {
    GList* toplevels = gtk_window_list_toplevels();
    const int count = static_cast<int>(g_list_length(toplevels));
    g_list_free(toplevels);
    return count;
  }

  std::vector<std::string> launched_;
};

// The bundle's pages reach native code: a remote page may not navigate to
// them or frame them, whichever way it tries; the program itself still
// loads them into the same view, and they open one another.
TEST_F(ViewPoliciesTest, RemotePagesCannotOpenTheBundlesPages) {
  testing_support::HttpTestServer remote;
  remote.SetReply("/reach.html", testing_support::HttpReply::Ok(kReachingPage));
  for (const char* how : {"location", "location-short", "form", "form-short", "link", "frame"}) {
    SCOPED_TRACE(how);
    // Counting the fixture server's requests first limits the check below to the requests made in
    // this pass of the loop.
    const size_t asked_before = Server()->Requested().size();
    // The fragment names the way the remote page tries, and "-short" picks the shorter spelling of
    // the bundle address.
    std::unique_ptr<HostWindow> host = OpenWithPolicies(remote.Url("/reach.html#") + how);
    ASSERT_TRUE(WaitForTitle(*host, std::string("tried ") + how));
    // What was let through would have come by now.
    PumpFor(1s);
    // Neither a reached message nor a request for the reached page may appear, so the attempt must
    // be stopped before the page is even fetched.
    EXPECT_TRUE(host->client->Named("tb.test.reached").empty());
    const std::vector<std::string> asked = Server()->Requested();
    for (size_t i = asked_before; i < asked.size(); ++i) {
      EXPECT_EQ(std::string::npos, asked[i].find("reached.html")) << asked[i];
    }

    host->browser()->GetMainFrame()->LoadURL("tbres:///zip/reached.html");
    ASSERT_TRUE(PumpUntil([&] { return !host->client->Named("tb.test.reached").empty(); }));
    // A page of the bundle opens another.
    Run(*host, "location.href = 'tbres:///zip/title.html'");
    EXPECT_TRUE(WaitForTitle(*host, "坦布 replays"));
  }
}

TEST_F(ViewPoliciesTest, RequestedWindowsOpenOnlyWebAndMailAddressesOutside) {
  std::unique_ptr<HostWindow> host = OpenWithPolicies("tbres://zip/popups.html");
  ASSERT_TRUE(WaitForTitle(*host, "popups"));
  // Recorded before ask(), so the count afterwards shows that no window was opened inside the
  // program.
  const int toplevels = ToplevelCount();

  Run(*host, "ask()");
  // window.open gives the page nothing back, whatever the address.
  ASSERT_TRUE(WaitForTitle(*host, "asked true,true,true,true,true"));
  // Three of the seven attempts reach the launcher: the web and mail ones. The file, javascript
  // and bundle addresses are dropped. Launches arrive in no fixed order, so they are sorted before
  // comparing, after a wait that would let any extra launch show up.
  ASSERT_TRUE(PumpUntil([&] { return launched_.size() >= 3; }));
  PumpFor(500ms);
  std::vector<std::string> launched = launched_;
  std::sort(launched.begin(), launched.end());
  EXPECT_EQ(launched, (std::vector<std::string>{"http://127.0.0.1:9/from-open",
                                                "https://example.com/from-link",
                                                "mailto:someone@example.com"}));
  EXPECT_EQ(ToplevelCount(), toplevels);
  EXPECT_EQ(std::string(webkit_web_view_get_uri(View(*host))), "tbres://zip/popups.html");
}

// A desktop without a program for web addresses: the page that asked says
// so in its notice, naming the address (quotes and all, as text); a refused
// address says nothing.
TEST_F(ViewPoliciesTest, AnAddressTheDesktopCannotOpenIsSaidInThePage) {
  // The launcher now reports failure for every address, as on a desktop with no handler.
  SetUriLauncherForTesting([this](const std::string& uri) {
    launched_.push_back(uri);
    return false;
  });
  std::unique_ptr<HostWindow> host = OpenWithPolicies("tbres://zip/popups.html");
  ASSERT_TRUE(WaitForTitle(*host, "popups"));
  // Replaces alert before anything is opened, so the notices land in an array the test can read
  // instead of in dialogs.
  Run(*host, "window.notices = []; window.alert = (text) => window.notices.push(String(text));");
  // The first address contains a single quote, a double quote and a closing script tag, so a
  // notice that put it into the page as code would break. The file address is refused before it
  // reaches the launcher, and the link click is the third attempt.
  Run(*host, "window.open(" + std::string("'https://example.com/a\\'b\"c</script>'") +
                 "); window.open('file:///etc/hostname'); "
                 "document.getElementById('target').click();");
  // Two notices come: one for the quoted address and one for the link. The file address is never
  // launched and adds none, which the 500 ms wait then confirms.
  ASSERT_TRUE(PumpUntil([&] { return Evaluate(*host, "String(window.notices.length)") == "2"; }))
      << Evaluate(*host, "window.notices.join('|')");
  PumpFor(500ms);
  EXPECT_EQ("2", Evaluate(*host, "String(window.notices.length)"));
  const std::string notices = Evaluate(*host, "window.notices.join('|')");
  EXPECT_NE(std::string::npos, notices.find("无法打开网页")) << notices;
  EXPECT_NE(std::string::npos, notices.find("https://example.com/from-link")) << notices;
  // launched_.front() is the quoted address exactly as the launcher received it, so the notice
  // must show it unaltered.
  EXPECT_NE(std::string::npos, notices.find(launched_.front())) << notices;
  EXPECT_EQ(std::string::npos, notices.find("hostname")) << notices;
  EXPECT_EQ(std::string(webkit_web_view_get_uri(View(*host))), "tbres://zip/popups.html");
}

TEST_F(ViewPoliciesTest, ScriptDialogsGoToTheHook) {
  // Each dialog is recorded and answered at once with the current answer and a fixed text. Confirm
  // yields that answer, prompt yields the text when the answer is true and null when it is false,
  // and alert ignores both.
  struct Asked {
    cef_jsdialog_type_t type;
    std::string message;
  };
  std::vector<Asked> asked;
  bool answer = true;
  ViewPolicyHooks hooks;
  hooks.js_dialog = [&](cef_jsdialog_type_t type, const std::string& message,
                        CefRefPtr<CefJSDialogCallback> callback) {
    asked.push_back({type, message});
    callback->Continue(answer, "typed 文字");
    return true;
  };
  std::unique_ptr<HostWindow> host = OpenWithPolicies("tbres://zip/dialogs.html", hooks);
  ASSERT_TRUE(WaitForTitle(*host, "dialogs"));

  Run(*host, "run('confirm')");
  ASSERT_TRUE(WaitForTitle(*host, "confirm:true"));
  answer = false;
  Run(*host, "run('confirm')");
  ASSERT_TRUE(WaitForTitle(*host, "confirm:false"));
  answer = true;
  Run(*host, "run('prompt')");
  ASSERT_TRUE(WaitForTitle(*host, "prompt:\"typed 文字\""));
  answer = false;
  Run(*host, "run('prompt')");
  ASSERT_TRUE(WaitForTitle(*host, "prompt:null"));
  Run(*host, "run('alert')");
  ASSERT_TRUE(WaitForTitle(*host, "alert:\"none\""));

  // Five dialogs in all, in the order they were run. The messages reach the hook as plain text,
  // with angle brackets and quotes untouched.
  ASSERT_EQ(asked.size(), 5u);
  EXPECT_EQ(asked[0].type, JSDIALOGTYPE_CONFIRM);
  EXPECT_EQ(asked[0].message, "Delete <all> \"replays\"?");
  EXPECT_EQ(asked[2].type, JSDIALOGTYPE_PROMPT);
  EXPECT_EQ(asked[2].message, "Name?");
  EXPECT_EQ(asked[4].type, JSDIALOGTYPE_ALERT);
  EXPECT_EQ(asked[4].message, "Hello");
}

// The dialog windows answer from their own modal run, after the signal.
TEST_F(ViewPoliciesTest, AHookMayAnswerLater) {
  CefRefPtr<CefJSDialogCallback> pending;
  ViewPolicyHooks hooks;
  hooks.js_dialog = [&](cef_jsdialog_type_t, const std::string&,
                        CefRefPtr<CefJSDialogCallback> callback) {
    // The hook keeps the callback and reports that it has taken the dialog, so the page stays
    // blocked until Continue is called.
    pending = callback;
    return true;
  };
  std::unique_ptr<HostWindow> host = OpenWithPolicies("tbres://zip/dialogs.html", hooks);
  ASSERT_TRUE(WaitForTitle(*host, "dialogs"));

  Run(*host, "run('confirm')");
  ASSERT_TRUE(PumpUntil([&] { return pending != nullptr; }));
  PumpFor(200ms);
  EXPECT_EQ(Title(*host), "dialogs");  // the page still waits
  pending->Continue(true, std::string());
  pending = nullptr;
  EXPECT_TRUE(WaitForTitle(*host, "confirm:true"));
}

TEST_F(ViewPoliciesTest, DialogsNobodyTakesAreCancelled) {
  int asked = 0;
  CefRefPtr<CefJSDialogCallback> kept;
  ViewPolicyHooks declining;
  declining.js_dialog = [&](cef_jsdialog_type_t, const std::string&,
                            CefRefPtr<CefJSDialogCallback> callback) {
    // Only the pass with this hook can add to the count, once for each of the three dialogs.
    ++asked;
    // Answers given by a hook that then declines do not count.
    callback->Continue(true, "early");
    kept = callback;
    return false;
  };
  for (const bool with_hook : {false, true}) {
    SCOPED_TRACE(with_hook ? "declining hook" : "no hook");
    std::unique_ptr<HostWindow> host =
        OpenWithPolicies("tbres://zip/dialogs.html", with_hook ? declining : ViewPolicyHooks());
    ASSERT_TRUE(WaitForTitle(*host, "dialogs"));
    Run(*host, "run('confirm')");
    // With no hook and with a declining hook alike, the confirm is cancelled: the early true was
    // not taken.
    ASSERT_TRUE(WaitForTitle(*host, "confirm:false"));
    // A hook that said no cannot answer afterwards.
    if (kept) kept->Continue(true, "late");
    Run(*host, "run('prompt')");
    ASSERT_TRUE(WaitForTitle(*host, "prompt:null"));
    Run(*host, "run('alert')");
    ASSERT_TRUE(WaitForTitle(*host, "alert:\"none\""));
    kept = nullptr;
  }
  // Three calls, all from the declining pass; the pass without a hook asked nobody.
  EXPECT_EQ(asked, 3);
}

TEST_F(ViewPoliciesTest, AFailedLoadShowsTheErrorPageUnderItsUrl) {
  std::unique_ptr<HostWindow> host = OpenWithPolicies(std::string());
  // The port has no listener, so the load fails. The apostrophe and ampersand in the path check
  // that the address appears on the error page as text.
  const std::string url =
      "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/it's&more/page.html";
  host->browser()->GetMainFrame()->LoadURL(url);
  // The error page is recognised by its error code in the body text. The body may be null while
  // the page is loading, hence the guard.
  ASSERT_TRUE(PumpUntil([&] {
    return Evaluate(*host, "document.body ? document.body.textContent : ''").find("(-102)") !=
           std::string::npos;
  }));
  const std::string text = Evaluate(*host, "document.body.textContent");
  EXPECT_EQ(text.find("Failed to load URL " + url + " with error "), 0u) << text;
  EXPECT_NE(text.find(" (-102)."), std::string::npos) << text;
  // The URL and the error text are text: the page holds just its heading.
  EXPECT_EQ(Evaluate(*host, "document.body.querySelectorAll('*').length"), "1");
  EXPECT_EQ(Evaluate(*host, "document.body.firstElementChild.tagName"), "H2");
  // The view keeps the failed address rather than showing an address of its own for the error
  // page.
  EXPECT_EQ(std::string(webkit_web_view_get_uri(View(*host))), url);
}

// What became of the downloads a context started.
struct DownloadsSeen {
  int started = 0;
  int cancelled = 0;
  int finished = 0;

  // Counts a start and connects failed and finished on that download to the same counters. Only a
  // failure with the cancelled-by-user error counts as cancelled. WebKit emits finished after a
  // failure too, so a cancelled download counts once in each.
  static void OnStarted(WebKitWebContext*, WebKitDownload* download, gpointer data) {
    ++static_cast<DownloadsSeen*>(data)->started;
    g_signal_connect(download, "failed", G_CALLBACK(&DownloadsSeen::OnFailed), data);
    g_signal_connect(download, "finished", G_CALLBACK(&DownloadsSeen::OnFinished), data);
  }
  static void OnFailed(WebKitDownload*, GError* error, gpointer data) {
    if (g_error_matches(error, WEBKIT_DOWNLOAD_ERROR, WEBKIT_DOWNLOAD_ERROR_CANCELLED_BY_USER)) {
      ++static_cast<DownloadsSeen*>(data)->cancelled;
    }
  }
  static void OnFinished(WebKitDownload*, gpointer data) {
    ++static_cast<DownloadsSeen*>(data)->finished;
  }
};

class DownloadTest : public ViewPoliciesTest {
 protected:
  void SetUp() override {
    ViewPoliciesTest::SetUp();
    // The reply declares an attachment, so WebKit treats the load as a download rather than as a
    // page.
    testing_support::HttpReply reply = testing_support::HttpReply::Ok("not for the disk");
    reply.headers = {{"Content-Type", "application/octet-stream"},
                     {"Content-Disposition", "attachment; filename=\"fetched.bin\""}};
    server_.SetReply("/fetched.bin", reply);
  }

  // Loads the attachment in `view` and waits until its download is over.
  void Fetch(WebKitWebView* view) {
    WebKitWebContext* context = webkit_web_view_get_context(view);
    // The handler is connected to the view's context before the load so the start is not missed.
    // It is disconnected after a further wait for late signals, so seen_ is not touched after the
    // test moves on.
    const gulong watch = g_signal_connect(context, "download-started",
                                          G_CALLBACK(&DownloadsSeen::OnStarted), &seen_);
    webkit_web_view_load_uri(view, server_.Url("/fetched.bin").c_str());
    EXPECT_TRUE(PumpUntil([&] { return seen_.finished > 0; }));
    PumpFor(500ms);
    g_signal_handler_disconnect(context, watch);
  }

  // Cancelled, once, and nothing of it anywhere under the test's home,
  // downloads and temporary folders.
  void ExpectCancelledAndNowhere() {
    // Exactly one request, one start, one user cancel and one finish: the download ended as
    // cancelled and was not retried.
    EXPECT_EQ(server_.request_count(), 1u);
    EXPECT_EQ(seen_.started, 1);
    EXPECT_EQ(seen_.cancelled, 1);
    EXPECT_EQ(seen_.finished, 1);
    std::vector<std::string> found;
    // Walks each root recursively and notes every entry whose name contains "fetched". Symbolic
    // links to folders are not followed, so a link cycle cannot make the walk endless.
    std::function<void(const std::string&)> walk = [&](const std::string& folder) {
      GDir* dir = g_dir_open(folder.c_str(), 0, nullptr);
      if (!dir) return;
      while (const char* name = g_dir_read_name(dir)) {
        const std::string path = folder + "/" + name;
        if (std::string(name).find("fetched") != std::string::npos) found.push_back(path);
        if (g_file_test(path.c_str(), G_FILE_TEST_IS_DIR) &&
            !g_file_test(path.c_str(), G_FILE_TEST_IS_SYMLINK)) {
          walk(path);
        }
      }
      g_dir_close(dir);
    };
    for (const char* root :
         {g_get_home_dir(), g_get_tmp_dir(), g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD)}) {
      // A root may be null, as g_get_user_special_dir returns when no downloads folder is
      // configured.
      if (root) walk(root);
    }
    EXPECT_TRUE(found.empty()) << found.front();
  }

  testing_support::HttpTestServer server_;
  DownloadsSeen seen_;
};

TEST_F(DownloadTest, AnAttachmentNeverReachesTheDiskAndThePageStays) {
  std::unique_ptr<HostWindow> host = OpenWithPolicies("tbres://zip/title.html");
  ASSERT_TRUE(WaitForTitle(*host, "坦布 replays"));
  Fetch(View(*host));
  ExpectCancelledAndNowhere();
  // No error page covers the page.
  EXPECT_EQ(Title(*host), "坦布 replays");
  EXPECT_EQ(std::string(webkit_web_view_get_uri(View(*host))), "tbres://zip/title.html");
}

// Views of a context of their own: the first view's policies refuse its
// downloads, and a second view on it does not refuse them twice.
TEST_F(DownloadTest, AnotherContextIsGuardedOnce) {
  // An ephemeral context shared by two views, each with policies attached. One fetch through the
  // second view must be cancelled exactly once, which seen_.cancelled checks.
  WebKitWebContext* context = webkit_web_context_new_ephemeral();
  GtkWidget* windows[2];
  WebKitWebView* views[2];
  for (int i = 0; i < 2; ++i) {
    windows[i] = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    views[i] = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context, nullptr));
    gtk_container_add(GTK_CONTAINER(windows[i]), GTK_WIDGET(views[i]));
    gtk_widget_show_all(windows[i]);
    AttachViewPolicies(views[i], ViewPolicyHooks());
  }
  Fetch(views[1]);
  ExpectCancelledAndNowhere();
  for (GtkWidget* window : windows) gtk_widget_destroy(window);
  g_object_unref(context);
}

TEST_F(ViewPoliciesTest, AnEndedWebProcessReachesTheHook) {
  int ended = 0;
  ViewPolicyHooks hooks;
  hooks.web_process_terminated = [&] { ++ended; };
  std::unique_ptr<HostWindow> host = OpenWithPolicies("tbres://zip/title.html", hooks);
  ASSERT_TRUE(WaitForTitle(*host, "坦布 replays"));
  webkit_web_view_terminate_web_process(View(*host));
  EXPECT_TRUE(PumpUntil([&] { return ended == 1; }));
}

// Served from 127.0.0.1, where a page may ask for the location at all.
TEST_F(ViewPoliciesTest, ALocationRequestIsDeniedNotLeftOpen) {
  testing_support::HttpTestServer server;
  server.SetReply("/where.html", testing_support::HttpReply::Ok(R"HTML(<!doctype html>
<html><head><title>asking</title></head><body><script>
navigator.geolocation.getCurrentPosition(
    function () { document.title = 'granted'; },
    function (error) { document.title = 'refused ' + error.code; });
</script></body></html>)HTML"));
  std::unique_ptr<HostWindow> host = OpenWithPolicies(server.Url("/where.html"));
  EXPECT_TRUE(WaitForTitle(*host, "refused 1"));  // PERMISSION_DENIED
}

TEST_F(ViewPoliciesTest, ThePageTitleIsTheWindowTitle) {
  std::unique_ptr<HostWindow> host = OpenWithPolicies("tbres://zip/title.html");
  ASSERT_TRUE(WaitForTitle(*host, "坦布 replays"));
  // The window title follows the page's title both at load and when a script changes it later,
  // markup-like text included.
  EXPECT_STREQ(gtk_window_get_title(GTK_WINDOW(host->window)), "坦布 replays");
  Run(*host, "document.title = 'Changed <again>'");
  ASSERT_TRUE(PumpUntil([&] {
    const char* title = gtk_window_get_title(GTK_WINDOW(host->window));
    return title && std::string(title) == "Changed <again>";
  }));
}

TEST_F(ViewPoliciesTest, DragsOverThePageAreClaimedUnlessAFieldTakesThem) {
  std::unique_ptr<HostWindow> host = OpenWithPolicies("tbres://zip/drops.html");
  ASSERT_TRUE(WaitForTitle(*host, "drops"));
  struct Case {
    const char* target;
    bool files;
    bool claimed;
  };
  // Each case gives the target element, whether the drag carries a file rather than a link, and
  // whether the default must end up cancelled. Plain and handled areas are always claimed. The
  // text field, text area and editable area are left unclaimed for a link, but files on the text
  // field or editable area are claimed. The read-only field is claimed for a link, and the file
  // input takes files unclaimed.
  const Case cases[] = {
      {"plain", true, true},     {"plain", false, true},     {"handled", true, true},
      {"handled", false, true},  {"text", false, false},     {"text", true, true},
      {"area", false, false},    {"editable", false, false}, {"editable", true, true},
      {"readonly", false, true}, {"file", true, false},
  };
  for (const Case& c : cases) {
    for (const char* type : {"dragover", "drop"}) {
      SCOPED_TRACE(testing::Message()
                   << type << " on " << c.target << (c.files ? " with files" : " with a link"));
      const std::string code = std::string("claimed('") + type + "', '" + c.target + "', " +
                               (c.files ? "true" : "false") + ")";
      EXPECT_EQ(Evaluate(*host, code), c.claimed ? "true" : "false");
    }
  }
  // The page's own handlers still see the drops they handle.
  EXPECT_EQ(Evaluate(*host, "page_saw"), "2");
}

// Only what is dropped is kept from navigating: a file: address the view is
// sent to loads like any other.
TEST_F(ViewPoliciesTest, AFileUrlTheViewIsSentToLoads) {
  testing_support::TempDir dir;
  // A page written into a temporary folder and loaded by the program through its file address.
  const std::string file = dir.Child("local.html");
  testing_support::WriteFile(file, "<html><head><title>local</title></head></html>");
  std::unique_ptr<HostWindow> host = OpenWithPolicies("tbres://zip/title.html");
  ASSERT_TRUE(WaitForTitle(*host, "坦布 replays"));

  char* uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  const std::string file_uri = uri;
  g_free(uri);
  webkit_web_view_load_uri(View(*host), file_uri.c_str());
  ASSERT_TRUE(WaitForTitle(*host, "local"));
  EXPECT_EQ(std::string(webkit_web_view_get_uri(View(*host))), file_uri);
}

// A file dragged from another window with the pointer, the way a user
// drops one from a file manager.
class DragSource {
 public:
  // A 100 by 100 window at the screen's top left whose event box starts a drag on button 1. It
  // offers the address as a uri-list with copy, link or move, and the target list is static so it
  // outlives the constructor.
  explicit DragSource(const std::string& uri) : uri_(uri) {
    window_ = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window_), 100, 100);
    gtk_window_move(GTK_WINDOW(window_), 0, 0);
    GtkWidget* box = gtk_event_box_new();
    gtk_container_add(GTK_CONTAINER(window_), box);
    static const GtkTargetEntry kTargets[] = {{const_cast<char*>("text/uri-list"), 0, 0}};
    gtk_drag_source_set(
        box, GDK_BUTTON1_MASK, kTargets, 1,
        static_cast<GdkDragAction>(GDK_ACTION_COPY | GDK_ACTION_LINK | GDK_ACTION_MOVE));
    g_signal_connect(box, "drag-data-get", G_CALLBACK(&DragSource::OnDataGet), this);
    gtk_widget_show_all(window_);
  }
  ~DragSource() { gtk_widget_destroy(window_); }

 private:
  static void OnDataGet(GtkWidget*, GdkDragContext*, GtkSelectionData* data, guint, guint,
                        gpointer self) {
    // Runs when the drop target asks for the data and answers with the single address as a
    // one-entry, null-ended URI list.
    const std::string& uri = static_cast<DragSource*>(self)->uri_;
    const gchar* uris[] = {uri.c_str(), nullptr};
    gtk_selection_data_set_uris(data, const_cast<gchar**>(uris));
  }

  std::string uri_;
  GtkWidget* window_ = nullptr;
};

// Moves the pointer with the button held from (50, 50) to (x, y) and lets
// go, while the loop keeps running.
bool DragWithPointer(int x, int y) {
  const std::string to = std::to_string(x) + " " + std::to_string(y);
  // The button goes down at (50, 50), inside the drag source's window, and the pointer moves in
  // short steps with pauses so that a drag starts. At the target it moves 5 pixels off and back,
  // so the target gets motion before the release.
  const std::string script =
      "xdotool mousemove 50 50 sleep 0.3 mousedown 1 sleep 0.3"
      " mousemove 60 60 sleep 0.3 mousemove 80 80 sleep 0.3"
      " mousemove " +
      to + " sleep 0.3 mousemove " + std::to_string(x + 5) + " " + std::to_string(y + 5) +
      " sleep 0.3 mousemove " + to + " sleep 0.5 mouseup 1";
  gchar* argv[] = {const_cast<gchar*>("/bin/sh"), const_cast<gchar*>("-c"),
                   const_cast<gchar*>(script.c_str()), nullptr};
  GPid pid = 0;
  // The script runs in the background while the main loop keeps running, because this process must
  // answer for both the drag source and the drop target. A failed spawn returns false.
  if (!g_spawn_async(nullptr, argv, nullptr,
                     static_cast<GSpawnFlags>(G_SPAWN_DO_NOT_REAP_CHILD | G_SPAWN_SEARCH_PATH),
                     nullptr, nullptr, &pid, nullptr)) {
    return false;
  }
  bool done = false;
  // The child watch reaps the shell once it exits and sets the flag that ends the wait.
  g_child_watch_add(
      pid,
      [](GPid child, gint, gpointer flag) {
        g_spawn_close_pid(child);
        *static_cast<bool*>(flag) = true;
      },
      &done);
  return PumpUntil([&] { return done; });
}

// Both a file and a link: the script claims either drop for the page, so
// neither navigates, though the view would load either address if sent to it.
TEST_F(ViewPoliciesTest, WhatIsDroppedOnThePageDoesNotReplaceIt) {
  testing_support::TempDir dir;
  const std::string file = dir.Child("dropped.html");
  testing_support::WriteFile(file, "<html><head><title>dropped</title></head></html>");
  char* file_uri = g_filename_to_uri(file.c_str(), nullptr, nullptr);
  // A web link to a port with no listener, so a navigation, if one happened, would fail rather
  // than reach any server.
  const std::string link = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/dropped-link";
  for (const std::string& dropped : {std::string(file_uri), link}) {
    SCOPED_TRACE(dropped);
    DragSource source(dropped);
    std::unique_ptr<HostWindow> host = OpenWithPolicies("tbres://zip/drops.html");
    // The view's window moves to x 200, so the drop point (300, 100) lies over the page and not
    // over the drag source at the top left.
    gtk_window_move(GTK_WINDOW(host->window), 200, 0);
    ASSERT_TRUE(WaitForTitle(*host, "drops"));
    // A window-level listener counts every drop that reaches the page, whether or not its default
    // was cancelled.
    Run(*host, "window.drops = 0; window.addEventListener('drop', function () { drops++; });");
    PumpFor(300ms);

    ASSERT_TRUE(DragWithPointer(300, 100));
    PumpFor(1000ms);
    EXPECT_EQ(Title(*host), "drops");
    EXPECT_EQ(std::string(webkit_web_view_get_uri(View(*host))), "tbres://zip/drops.html");
    // The drop did arrive, and the page could have taken it.
    EXPECT_EQ(Evaluate(*host, "String(window.drops)"), "1");
  }
  g_free(file_uri);
}

}  // namespace
}  // namespace web_test
