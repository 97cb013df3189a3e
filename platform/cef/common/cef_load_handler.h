// What an application hears of a web process's page loads. The embedding
// reports no page loads to the web process, so there is nothing to hear:
// the interface exists for CefRenderProcessHandler::GetLoadHandler, whose
// answer is none.
#pragma once

#include "platform/cef/common/cef_base.h"

class CefLoadHandler : public virtual CefBase {};
