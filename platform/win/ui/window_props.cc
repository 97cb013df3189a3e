#include "platform/win/ui/window_props.h"

#include "platform/win/ui/window_state.h"

namespace win {

bool SetProp(HWND hwnd, const std::string& name, HANDLE value) {
  std::shared_ptr<WindowState> state = FindWindowState(hwnd);
  // A window that is ending takes no new values, though GetProp and RemoveProp still reach the
  // ones it has.
  if (!state || state->ending) return false;
  state->props[name] = value;
  return true;
}

HANDLE GetProp(HWND hwnd, const std::string& name) {
  std::shared_ptr<WindowState> state = FindWindowState(hwnd);
  if (!state) return nullptr;
  auto it = state->props.find(name);
  // A stored null and a missing name both come back as null.
  return it == state->props.end() ? nullptr : it->second;
}

HANDLE RemoveProp(HWND hwnd, const std::string& name) {
  std::shared_ptr<WindowState> state = FindWindowState(hwnd);
  if (!state) return nullptr;
  auto it = state->props.find(name);
  if (it == state->props.end()) return nullptr;
  HANDLE value = it->second;
  state->props.erase(it);
  return value;
}

}  // namespace win
