/*
 * Tests client_app's renderer call-backs by filling its delegate set with recorders and checking
 * which recorders were asked, in what order and with which arguments. Every RecordingDelegate of a
 * test shares one `asked` list, which it joins when called. For a navigation, it answers from
 * `answers` at the index of its place in that list, so a case can choose which delegate asked
 * first answers true. InSetOrder gives the set's own iteration order to compare that list against.
 * LoadHandlerDelegate does the same for load handlers with a shared counter instead of a list.
 */
#include "web/renderer/client_app_renderer.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/cef/common/fake_browser.h"
#include "tests/platform/cef/renderer/page_context.h"

namespace {

// An application whose delegate set the test fills.
class TestApp : public client_app {
 public:
  using client_app::render_delegates;
};

// Keeps what reached it, and joins the list of those asked; the n-th one
// asked answers `answers[n]` to a navigation.
class RecordingDelegate : public client_app::RenderDelegate {
 public:
  RecordingDelegate(std::vector<RecordingDelegate*>* asked, const std::vector<bool>* answers)
      : asked_(asked), answers_(answers) {}

  bool OnBeforeNavigation(CefRefPtr<client_app> app, CefRefPtr<CefBrowser> browser,
                          CefRefPtr<CefFrame> /*frame*/, CefRefPtr<CefRequest> request,
                          NavigationType navigation_type, bool is_redirect) override {
    // The answer is read before this delegate joins the list, so the index is the number asked
    // before it. With answers {false, true, true}, the first asked sees size 0 and answers false,
    // and the second sees size 1 and answers true. A null answers list, or more delegates asked
    // than answers, gives false.
    const bool cancel =
        answers_ && asked_->size() < answers_->size() && (*answers_)[asked_->size()];
    asked_->push_back(this);
    seen_app = app.get();
    seen_browser = browser;
    seen_request = request;
    seen_navigation_type = navigation_type;
    seen_is_redirect = is_redirect;
    return cancel;
  }
  void OnUncaughtException(CefRefPtr<client_app> app, CefRefPtr<CefBrowser> browser,
                           CefRefPtr<CefFrame> /*frame*/, CefRefPtr<CefV8Context> context,
                           CefRefPtr<CefV8Exception> exception,
                           CefRefPtr<CefV8StackTrace> stack_trace) override {
    asked_->push_back(this);
    seen_app = app.get();
    seen_browser = browser;
    seen_context = context;
    seen_exception = exception;
    seen_stack_trace = stack_trace;
  }

  // Not a reference: the application holds the delegate.
  client_app* seen_app = nullptr;
  CefRefPtr<CefBrowser> seen_browser;
  CefRefPtr<CefRequest> seen_request;
  // Starts unlike the NAVIGATION_OTHER the tests pass, so a matching value at the end must have
  // come through the call.
  NavigationType seen_navigation_type = NAVIGATION_LINK_CLICKED;
  // Starts false while the tests pass true, for the same reason.
  bool seen_is_redirect = false;
  CefRefPtr<CefV8Context> seen_context;
  CefRefPtr<CefV8Exception> seen_exception;
  CefRefPtr<CefV8StackTrace> seen_stack_trace;

 private:
  // One list shared by every recorder of a test, so its order is the order of asking across all of
  // them.
  std::vector<RecordingDelegate*>* const asked_;
  const std::vector<bool>* const answers_;

  IMPLEMENT_REFCOUNTING(RecordingDelegate);
};

// The recorders in the set's own order.
std::vector<RecordingDelegate*> InSetOrder(TestApp& app) {
  std::vector<RecordingDelegate*> order;
  for (const auto& delegate : app.render_delegates()) {
    if (auto* recorder = dynamic_cast<RecordingDelegate*>(delegate.get())) {
      order.push_back(recorder);
    }
  }
  return order;
}

TEST(ClientAppRendererTest, UncaughtExceptionsReachEveryDelegateWithTheApplicationFirst) {
  CefRefPtr<TestApp> app = new TestApp();
  app->OnRenderThreadCreated(CefListValue::Create());
  std::vector<RecordingDelegate*> asked;
  // A null answers list is enough here, because exceptions take no answer.
  for (int i = 0; i < 3; ++i)
    app->render_delegates().insert(new RecordingDelegate(&asked, nullptr));
  CefRefPtr<FakeBrowser> browser = new FakeBrowser(7);
  PageContext page(browser);
  CefRefPtr<CefV8Exception> exception = new CefV8Exception("Error: e", "tbres://zip/a.html", 3, 9);
  CefRefPtr<CefV8StackTrace> stack = CefV8StackTrace::Parse("f@tbres://zip/a.html:3:9");

  app->OnUncaughtException(browser.get(), nullptr, page.context(), exception, stack);

  // Equality with the set's recorders shows that each recorder was asked exactly once, in set
  // order.
  EXPECT_EQ(InSetOrder(*app), asked);
  for (RecordingDelegate* delegate : asked) {
    EXPECT_EQ(app.get(), delegate->seen_app);
    EXPECT_EQ(browser.get(), delegate->seen_browser.get());
    EXPECT_EQ(page.context().get(), delegate->seen_context.get());
    EXPECT_EQ(exception.get(), delegate->seen_exception.get());
    EXPECT_EQ(stack.get(), delegate->seen_stack_trace.get());
  }
  // The exception path sent no process message to the browser.
  EXPECT_TRUE(browser->sent.empty());
}

TEST(ClientAppRendererTest, TheFirstDelegateAnsweringTrueCancelsTheNavigation) {
  struct Case {
    std::vector<bool> answers;  // in the order asked
    size_t asked;
    bool cancelled;
  };
  // Traced for {false, true, true}: the first delegate asked answers false, the second answers
  // true, and asking stops, so 2 are asked and the navigation is cancelled.
  const Case cases[] = {
      {{false, false, false}, 3, false},
      {{false, true, true}, 2, true},
      {{true, false, false}, 1, true},
  };
  for (const Case& c : cases) {
    CefRefPtr<TestApp> app = new TestApp();
    app->OnRenderThreadCreated(CefListValue::Create());
    std::vector<RecordingDelegate*> asked;
    for (size_t i = 0; i < c.answers.size(); ++i) {
      app->render_delegates().insert(new RecordingDelegate(&asked, &c.answers));
    }
    CefRefPtr<FakeBrowser> browser = new FakeBrowser(3);
    CefRefPtr<CefRequest> request = CefRequest::Create("tbres://zip/next.html");

    EXPECT_EQ(c.cancelled,
              app->OnBeforeNavigation(browser.get(), nullptr, request, NAVIGATION_OTHER, true));

    std::vector<RecordingDelegate*> expected = InSetOrder(*app);
    // Cutting the set order to the first `c.asked` recorders requires that no delegate after the
    // one that cancelled is asked.
    expected.resize(c.asked);
    EXPECT_EQ(expected, asked);
    for (RecordingDelegate* delegate : asked) {
      EXPECT_EQ(app.get(), delegate->seen_app);
      EXPECT_EQ(browser.get(), delegate->seen_browser.get());
      EXPECT_EQ(request.get(), delegate->seen_request.get());
      EXPECT_EQ(NAVIGATION_OTHER, delegate->seen_navigation_type);
      EXPECT_TRUE(delegate->seen_is_redirect);
    }
  }
}

// Uses a plain client_app after OnWebKitInitialized, so only the client's own delegates answer.
// This is checked for both redirect values, and they send nothing to the browser.
TEST(ClientAppRendererTest, TheClientsOwnDelegatesNeverCancelANavigation) {
  CefRefPtr<client_app> app = new client_app();
  app->OnRenderThreadCreated(CefListValue::Create());
  app->OnWebKitInitialized();
  CefRefPtr<FakeBrowser> browser = new FakeBrowser(1);
  for (bool is_redirect : {false, true}) {
    EXPECT_FALSE(app->OnBeforeNavigation(browser.get(), nullptr,
                                         CefRequest::Create("tbres://zip/index.html"),
                                         NAVIGATION_OTHER, is_redirect));
  }
  EXPECT_TRUE(browser->sent.empty());
}

// A bare reference-counted handler; the tests only compare its identity.
class TestLoadHandler : public CefLoadHandler {
  IMPLEMENT_REFCOUNTING(TestLoadHandler);
};

// The n-th one asked for a load handler gives `handlers[n]`.
class LoadHandlerDelegate : public client_app::RenderDelegate {
 public:
  LoadHandlerDelegate(size_t* asked, const std::vector<CefRefPtr<CefLoadHandler>>* handlers)
      : asked_(asked), handlers_(handlers) {}
  CefRefPtr<CefLoadHandler> GetLoadHandler(CefRefPtr<client_app> /*app*/) override {
    // The post-increment returns the handler at the count of earlier calls across all these
    // delegates, then counts this call.
    return (*handlers_)[(*asked_)++];
  }

 private:
  size_t* asked_;
  const std::vector<CefRefPtr<CefLoadHandler>>* handlers_;
  IMPLEMENT_REFCOUNTING(LoadHandlerDelegate);
};

// The first delegate asked that has a load handler gives it, and the rest
// are not asked; the client's own delegates have none.
TEST(ClientAppRendererTest, TheLoadHandlerIsTheFirstOneADelegateHas) {
  CefRefPtr<client_app> own = new client_app();
  own->OnRenderThreadCreated(CefListValue::Create());
  own->OnWebKitInitialized();
  // The client's own delegates give no load handler.
  EXPECT_EQ(nullptr, own->GetLoadHandler().get());

  const CefRefPtr<CefLoadHandler> first = new TestLoadHandler();
  const CefRefPtr<CefLoadHandler> second = new TestLoadHandler();
  struct Case {
    std::vector<CefRefPtr<CefLoadHandler>> handlers;  // in the order asked
    size_t asked;
    CefLoadHandler* answer;
  };
  // Traced for {nullptr, first, second}: the first delegate asked gives null, and the second gives
  // `first`, so 2 are asked and the answer is `first`.
  const Case cases[] = {
      {{nullptr, nullptr, nullptr}, 3, nullptr},
      {{nullptr, first, second}, 2, first.get()},
      {{second, nullptr, first}, 1, second.get()},
  };
  for (const Case& c : cases) {
    CefRefPtr<TestApp> app = new TestApp();
    size_t asked = 0;
    for (size_t i = 0; i < c.handlers.size(); ++i) {
      app->render_delegates().insert(new LoadHandlerDelegate(&asked, &c.handlers));
    }
    EXPECT_EQ(c.answer, app->GetLoadHandler().get());
    // The counter shows that delegates after the one that answered were never called.
    EXPECT_EQ(c.asked, asked);
  }
}

}  // namespace
