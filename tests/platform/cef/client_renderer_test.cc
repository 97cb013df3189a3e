/*
 * Tests client_app's render-side handlers without WebKit, using FakeBrowser, which records each
 * outgoing message instead of sending it. Each test makes a fresh app and calls
 * OnRenderThreadCreated and then OnWebKitInitialized before it calls any handler directly.
 */
#include "web/client_renderer.h"

#include <vector>

#include <gtest/gtest.h>

#include "tests/platform/cef/fake_browser.h"

namespace {

TEST(ClientRenderDelegateTest, TellsTheBrowserOnlyWhenEditabilityChanges) {
  CefRefPtr<client_app> app = new client_app();
  app->OnRenderThreadCreated(CefListValue::Create());
  app->OnWebKitInitialized();
  CefRefPtr<FakeBrowser> first = new FakeBrowser(1);
  CefRefPtr<FakeBrowser> second = new FakeBrowser(2);
  struct Step {
    CefRefPtr<FakeBrowser> browser;
    // The value 0 becomes a null node, meaning focus on nothing.
    int node;  // 0 none, 1 not editable, 2 editable
  };
  // Start-up state counts as not editable; the state is shared by the pages
  // of the process.
  const Step steps[] = {{first, 1},  {first, 0},  {first, 2}, {first, 2},
                        {second, 2}, {second, 1}, {first, 0}, {second, 2}};
  // Trace: the first two steps stay not editable; {first,2} sends true to first; the next two stay
  // editable because the state is shared; {second,1} sends false to second; {first,0} stays false;
  // the last step sends true to second.
  for (const Step& step : steps) {
    CefRefPtr<CefDOMNode> node = step.node == 0 ? nullptr : new CefDOMNode(step.node == 2);
    app->OnFocusedNodeChanged(step.browser.get(), nullptr, node);
  }
  auto notices = [](CefRefPtr<FakeBrowser> browser) {
    std::vector<bool> values;
    for (const auto& message : browser->sent) {
      EXPECT_EQ("ClientRenderer.FocusedNodeChanged", message->GetName());
      EXPECT_EQ(1u, message->GetArgumentList()->GetSize());
      EXPECT_EQ(VTYPE_BOOL, message->GetArgumentList()->GetType(0));
      values.push_back(message->GetArgumentList()->GetBool(0));
    }
    return values;
  };
  EXPECT_EQ((std::vector<bool>{true}), notices(first));
  EXPECT_EQ((std::vector<bool>{false, true}), notices(second));
  // Every notice goes to the browser process.
  for (CefProcessId target : first->targets) EXPECT_EQ(PID_BROWSER, target);
}

TEST(ClientRenderDelegateTest, MessagesOtherThanTheRoutersPassOn) {
  CefRefPtr<client_app> app = new client_app();
  app->OnRenderThreadCreated(CefListValue::Create());
  app->OnWebKitInitialized();
  CefRefPtr<FakeBrowser> browser = new FakeBrowser(1);
  // No page function: unhandled, whatever the name.
  EXPECT_FALSE(app->OnProcessMessageReceived(browser.get(), PID_BROWSER,
                                             CefProcessMessage::Create("tb.action.x")));
  // The router's own answers are taken even when nothing waits for them.
  CefRefPtr<CefProcessMessage> answer = CefProcessMessage::Create("tbQueryMsg");
  // A reply carrying the router's message name and four arguments. No query is pending for it, yet
  // the app still reports it as handled.
  answer->GetArgumentList()->SetInt(0, 1);
  answer->GetArgumentList()->SetInt(1, 1);
  answer->GetArgumentList()->SetBool(2, true);
  answer->GetArgumentList()->SetString(3, "x");
  EXPECT_TRUE(app->OnProcessMessageReceived(browser.get(), PID_BROWSER, answer));
}

}  // namespace
