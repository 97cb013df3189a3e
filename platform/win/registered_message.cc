#include "platform/win/registered_message.h"

#include <map>
#include <mutex>

namespace win {

UINT RegisterWindowMessage(const std::string& name) {
  if (name.empty()) return 0;
  static std::mutex lock;
  static std::map<std::string, UINT>* const numbers = new std::map<std::string, UINT>();
  std::lock_guard<std::mutex> hold(lock);
  const auto found = numbers->find(name);
  if (found != numbers->end()) return found->second;
  // Numbers stop at 0xFFFF, as on Windows; past that, registering fails.
  if (numbers->size() > 0xFFFF - kFirstRegisteredMessage) return 0;
  const UINT number = kFirstRegisteredMessage + static_cast<UINT>(numbers->size());
  numbers->emplace(name, number);
  return number;
}

}  // namespace win
