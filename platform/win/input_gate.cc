/*
 * Filters input events for a window that may be disabled, remembering which buttons and keys went
 * down while it was enabled so that their releases still get through.
 */
#include "platform/win/input_gate.h"

namespace win {
namespace {

bool AdmitPress(bool enabled, unsigned code, std::set<unsigned>* held) {
  if (!enabled) return false;
  held->insert(code);
  return true;
}

bool AdmitRelease(bool enabled, unsigned code, std::set<unsigned>* held) {
  // A release of a code pressed while enabled is admitted even when disabled, and forgets it:
  // button 1 goes down, the window is disabled, and the release of button 1 still passes.
  if (held->erase(code) != 0) return true;
  return enabled;
}

}  // namespace

bool InputGate::Admit(bool enabled, InputKind kind, unsigned code) {
  switch (kind) {
    case InputKind::kButtonPress:
      return AdmitPress(enabled, code, &held_buttons_);
    case InputKind::kButtonRelease:
      return AdmitRelease(enabled, code, &held_buttons_);
    case InputKind::kKeyPress:
      return AdmitPress(enabled, code, &held_keys_);
    case InputKind::kKeyRelease:
      return AdmitRelease(enabled, code, &held_keys_);
    case InputKind::kMotion:
    case InputKind::kScroll:
    case InputKind::kTouch:
      return enabled;
    case InputKind::kOther:
      return true;
  }
  return true;
}

}  // namespace win
