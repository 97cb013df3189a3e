/*
 * Keeps a process-wide registry of scheme handler factories, keyed by lower-cased scheme and
 * domain and guarded by one mutex. Registering a null factory removes that key's entry, while an
 * empty scheme name is refused. A lookup tries the exact host first, then the scheme's
 * empty-domain entry, so a factory registered without a domain serves every host of its scheme
 * that has no factory of its own.
 */
#include "platform/cef/cef_scheme.h"

#include <map>
#include <mutex>
#include <utility>

namespace {

std::string ToLowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

using FactoryMap =
    std::map<std::pair<std::string, std::string>, CefRefPtr<CefSchemeHandlerFactory>>;

std::mutex g_lock;
FactoryMap& Factories() {
  // Allocated once and never deleted, so the map outlives the order of static destruction.
  static FactoryMap* factories = new FactoryMap();
  return *factories;
}

}  // namespace

bool CefRegisterSchemeHandlerFactory(const std::string& scheme_name, const std::string& domain_name,
                                     CefRefPtr<CefSchemeHandlerFactory> factory) {
  if (scheme_name.empty()) return false;
  const auto key = std::make_pair(ToLowerAscii(scheme_name), ToLowerAscii(domain_name));
  CefRefPtr<CefSchemeHandlerFactory> previous;  // released outside the lock
  std::lock_guard<std::mutex> hold(g_lock);
  FactoryMap& factories = Factories();
  auto it = factories.find(key);
  if (it != factories.end()) {
    previous = it->second;
    if (factory) {
      it->second = factory;
    } else {
      factories.erase(it);
    }
  } else if (factory) {
    factories.emplace(key, factory);
  }
  return true;
}

bool CefClearSchemeHandlerFactories() {
  // Swapping with a local empties the registry under the lock. The factories are released when
  // `dropped` goes out of scope, after the lock is let go.
  FactoryMap dropped;
  {
    std::lock_guard<std::mutex> hold(g_lock);
    dropped.swap(Factories());
  }
  return true;
}

namespace cef_internal {

CefRefPtr<CefSchemeHandlerFactory> FindSchemeHandlerFactory(const std::string& scheme,
                                                            const std::string& host) {
  std::lock_guard<std::mutex> hold(g_lock);
  FactoryMap& factories = Factories();
  auto it = factories.find(std::make_pair(ToLowerAscii(scheme), ToLowerAscii(host)));
  if (it == factories.end())
    it = factories.find(std::make_pair(ToLowerAscii(scheme), std::string()));
  return it == factories.end() ? nullptr : it->second;
}

}  // namespace cef_internal
