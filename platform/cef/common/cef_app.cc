/*
 * Ignores both arguments and always answers -1.
 */
#include "platform/cef/common/cef_app.h"

int CefExecuteProcess(const CefMainArgs& /*args*/, CefRefPtr<CefApp> /*application*/) { return -1; }
