// TamblinRender as a program. WebKit starts web processes of its own and
// loads the page side into them as a module (libTamblinRender.so), so this
// program is never one of them: started by hand, it ends at once with -1
// and shows nothing, as a render sub-process started without its switches
// did.
#include "platform/cef/common/cef_app.h"
#include "web/renderer/client_app_renderer.h"

int main(int argc, char** argv) {
  CefRefPtr<client_app> app = new client_app();
  return CefExecuteProcess(CefMainArgs(argc, argv), app.get());
}
