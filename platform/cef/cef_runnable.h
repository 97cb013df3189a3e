// Tasks made from a call: a member function of a counted object, or a plain
// function, with its arguments copied into the task. A method task keeps
// one reference to its object until the task is gone.
#pragma once

#include <functional>
#include <tuple>
#include <type_traits>
#include <utility>

#include "platform/cef/cef_task.h"

namespace cef_internal {

template <typename Callable>
class CallTask : public CefTask {
 public:
  explicit CallTask(Callable callable) : callable_(std::move(callable)) {}
  void Execute() override { callable_(); }

 private:
  Callable callable_;

  IMPLEMENT_REFCOUNTING(CallTask);
};

template <typename Callable>
CefRefPtr<CefTask> MakeCallTask(Callable callable) {
  return new CallTask<Callable>(std::move(callable));
}

}  // namespace cef_internal

template <typename T, typename Method, typename... Args>
CefRefPtr<CefTask> NewCefRunnableMethod(T* object, Method method, Args&&... args) {
  return cef_internal::MakeCallTask(
      [object = CefRefPtr<T>(object), method,
       arguments = std::make_tuple(std::decay_t<Args>(std::forward<Args>(args))...)]() {
        std::apply([&](const auto&... values) { (object.get()->*method)(values...); }, arguments);
      });
}

template <typename Function, typename... Args>
CefRefPtr<CefTask> NewCefRunnableFunction(Function function, Args&&... args) {
  return cef_internal::MakeCallTask(
      [function, arguments = std::make_tuple(std::decay_t<Args>(std::forward<Args>(args))...)]() {
        std::apply([&](const auto&... values) { function(values...); }, arguments);
      });
}
