// One owned reference to a GObject (a WebKit or JavaScriptCore object),
// dropped when the holder goes.
#pragma once

#include <glib-object.h>

#include <utility>

template <typename T>
class GObjectRef {
 public:
  GObjectRef() = default;
  GObjectRef(const GObjectRef& other) : ptr_(other.ptr_) {
    if (ptr_) g_object_ref(ptr_);
  }
  GObjectRef(GObjectRef&& other) noexcept : ptr_(std::exchange(other.ptr_, nullptr)) {}
  ~GObjectRef() { reset(); }
  GObjectRef& operator=(GObjectRef other) noexcept {
    std::swap(ptr_, other.ptr_);
    return *this;
  }

  // Takes over a reference the caller owns (a "transfer full" result).
  static GObjectRef Adopt(T* object) {
    GObjectRef ref;
    ref.ptr_ = object;
    return ref;
  }
  // Adds a reference of its own.
  static GObjectRef Retain(T* object) {
    if (object) g_object_ref(object);
    return Adopt(object);
  }

  T* get() const { return ptr_; }
  explicit operator bool() const { return ptr_ != nullptr; }
  void reset() {
    if (ptr_) g_object_unref(std::exchange(ptr_, nullptr));
  }

 private:
  T* ptr_ = nullptr;
};
