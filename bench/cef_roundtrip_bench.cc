// The page bridge's round trip: a message from native code to a page, whose
// callback answers at once with a message back (the page-to-native-to-page
// path of every "tb.action." reply, seen from the native side), and a query
// from the page answered by a handler. Needs a display: run it by hand,
// e.g. `xvfb-run -a build/bench/cef_roundtrip_bench`. Reports the median and
// 99th percentile of single round trips, and messages per second.
#include <benchmark/benchmark.h>
#include <gtk/gtk.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/base/path_service.h"
#include "platform/cef/cef_app.h"
#include "platform/cef/cef_client.h"
#include "platform/cef/cef_message_router.h"
#include "platform/cef/cef_scheme.h"

namespace {

using Clock = std::chrono::steady_clock;

// Registers both callbacks before it sends bench.ready, which main waits for as the first message
// received. A ping's arguments come back as bench.pong, and a query's first argument goes out as
// "echo:" plus the argument, with the handler's answer reported as bench.answered.
constexpr char kPage[] =
    R"HTML(<!doctype html><html><head><meta charset="utf-8"></head><body><script>
app.setMessageCallback('bench.ping', function (name, args) {
  app.sendMessage('bench.pong', args);
  return true;
});
app.setMessageCallback('bench.query', function (name, args) {
  tbQuery({request: 'echo:' + args[0], onSuccess: function (response) {
    app.sendMessage('bench.answered', [response]);
  }});
  return true;
});
app.sendMessage('bench.ready', []);
</script></body></html>)HTML";

class PageFactory : public CefSchemeHandlerFactory {
 public:
  CefRefPtr<CefResourceHandler> Create(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>,
                                       const std::string&, CefRefPtr<CefRequest>) override {
    // sizeof counts the array's terminating NUL; minus one leaves only the HTML in the stream.
    return new CefStreamResourceHandler("text/html",
                                        CefStreamReader::CreateForData(kPage, sizeof(kPage) - 1));
  }

 private:
  IMPLEMENT_REFCOUNTING(PageFactory);
};

class App : public CefApp {
 public:
  void OnBeforeCommandLineProcessing(const std::string&, CefRefPtr<CefCommandLine> line) override {
    line->AppendSwitch("disable-gpu");
  }
  void OnRegisterCustomSchemes(CefRefPtr<CefSchemeRegistrar> registrar) override {
    registrar->AddCustomScheme("tbres", true, false, false);
  }

 private:
  IMPLEMENT_REFCOUNTING(App);
};

class EchoHandler : public CefMessageRouterBrowserSide::Handler {
 public:
  bool OnQuery(CefRefPtr<CefBrowser>, CefRefPtr<CefFrame>, int64_t, const std::string& request,
               bool, CefRefPtr<CefMessageRouterBrowserSide::Callback> callback) override {
    // Answers with everything after the first ':': "echo:payload" gives "payload". With no ':' at
    // all, npos + 1 wraps to 0 and the whole request comes back.
    callback->Success(request.substr(request.find(':') + 1));
    return true;
  }
};

class Client : public CefClient, public CefLifeSpanHandler {
 public:
  Client() {
    CefMessageRouterConfig config;
    // These names must match the function the page script calls, tbQuery.
    config.js_query_function = "tbQuery";
    config.js_cancel_function = "tbQueryCancel";
    router_ = CefMessageRouterBrowserSide::Create(config);
    router_->AddHandler(&echo_, false);
  }
  CefRefPtr<CefLifeSpanHandler> GetLifeSpanHandler() override { return this; }
  void OnAfterCreated(CefRefPtr<CefBrowser> created) override { browser = created; }
  bool OnProcessMessageReceived(CefRefPtr<CefBrowser> from, CefProcessId source,
                                CefRefPtr<CefProcessMessage> message) override {
    // Router traffic, the query and its answer, is consumed here. Only the page's own messages
    // (bench.ready, bench.pong, bench.answered) raise received, which WaitForMessage watches.
    if (router_->OnProcessMessageReceived(from, source, message)) return true;
    last = message->GetName();
    ++received;
    return true;
  }

  // Set by OnAfterCreated; the benchmarks send through it.
  CefRefPtr<CefBrowser> browser;
  std::string last;
  long received = 0;

 private:
  CefRefPtr<CefMessageRouterBrowserSide> router_;
  EchoHandler echo_;

  IMPLEMENT_REFCOUNTING(Client);
};

CefRefPtr<Client>& TheClient() {
  // The holder is allocated once and never deleted, so no destructor of it runs at exit.
  static CefRefPtr<Client>* client = new CefRefPtr<Client>();
  return *client;
}

// Each GLib iteration may block until some event is dispatched; the loop never returns if the
// awaited message never comes.
void WaitForMessage(long count) {
  while (TheClient()->received < count) g_main_context_iteration(nullptr, TRUE);
}

// With 200 samples, the median is samples[100] and the p99 index is min(199, 198) = 198.
// messages_per_s is messages_per_trip times the trip count over the summed seconds.
void Report(benchmark::State& state, std::vector<double>& samples, int messages_per_trip) {
  if (samples.empty()) return;
  std::sort(samples.begin(), samples.end());
  double total = 0;
  for (double sample : samples) total += sample;
  state.counters["median_us"] = samples[samples.size() / 2] * 1e6;
  state.counters["p99_us"] = samples[std::min(samples.size() - 1, samples.size() * 99 / 100)] * 1e6;
  state.counters["messages_per_s"] = messages_per_trip * samples.size() / total;
}

// Native -> page -> native, with `range(0)` string arguments of 64 bytes.
void BM_MessageRoundTrip(benchmark::State& state) {
  CefRefPtr<CefProcessMessage> ping = CefProcessMessage::Create("bench.ping");
  // Argument i is 64 copies of a letter, cycling 'a' to 'z'; range(0) 0 sends an empty list.
  for (int i = 0; i < state.range(0); ++i) {
    ping->GetArgumentList()->SetString(static_cast<size_t>(i), std::string(64, 'a' + i % 26));
  }
  std::vector<double> samples;
  for (auto _ : state) {
    // One more than already received: the reply to this iteration's message.
    const long expected = TheClient()->received + 1;
    const Clock::time_point start = Clock::now();
    TheClient()->browser->SendProcessMessage(PID_RENDERER, ping);
    WaitForMessage(expected);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // With UseManualTime, only this measured trip counts as the iteration's time.
    state.SetIterationTime(seconds);
    samples.push_back(seconds);
  }
  // Two crossings per trip: ping out, pong back.
  Report(state, samples, 2);
}
BENCHMARK(BM_MessageRoundTrip)->Arg(0)->Arg(16)->UseManualTime()->Unit(benchmark::kMicrosecond);

// Native -> page, which asks a query, answered by a handler, whose answer
// the page reports back: four crossings.
void BM_QueryRoundTrip(benchmark::State& state) {
  CefRefPtr<CefProcessMessage> ask = CefProcessMessage::Create("bench.query");
  ask->GetArgumentList()->SetString(0, "payload");
  std::vector<double> samples;
  for (auto _ : state) {
    const long expected = TheClient()->received + 1;
    const Clock::time_point start = Clock::now();
    TheClient()->browser->SendProcessMessage(PID_RENDERER, ask);
    WaitForMessage(expected);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    state.SetIterationTime(seconds);
    samples.push_back(seconds);
  }
  Report(state, samples, 4);
}
BENCHMARK(BM_QueryRoundTrip)->UseManualTime()->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  // The build folder holds render/libTamblinRender.so.
  base::SetExecutableDirectoryForTesting(TAMBLIN_BUILD_DIR);
  // Keeps GTK from connecting to the accessibility bus.
  g_setenv("NO_AT_BRIDGE", "1", TRUE);
  CefSettings settings;
  settings.user_agent = "TamblinUI";
  if (!CefInitialize(CefMainArgs(), settings, new App())) {
    std::fprintf(stderr, "cannot start: no display? (run under xvfb-run -a)\n");
    return 1;
  }
  CefRegisterSchemeHandlerFactory("tbres", "zip", new PageFactory());
  GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
  // The client must exist before the browser is created, since OnAfterCreated stores the browser
  // in it.
  TheClient() = new Client();
  CefWindowInfo info;
  info.parent_window = window;
  CefBrowserHost::CreateBrowserSync(info, TheClient().get(), "tbres:///zip/bench.html",
                                    CefBrowserSettings());
  gtk_widget_show_all(window);
  // Until bench.ready arrives, the page's callbacks may not be registered and a ping could go
  // unanswered.
  WaitForMessage(1);  // the page is ready

  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  gtk_widget_destroy(window);
  CefShutdown();
  return 0;
}
