// An owning pointer to a reference-counted object of the archive library's
// interface family: one reference held, released when the pointer goes.
#pragma once

#include "foundation/archive/seven_zip_abi.h"

namespace sevenzip {

template <typename T>
class ComPtr {
 public:
  ComPtr() = default;
  // Takes a new reference on `object`.
  explicit ComPtr(T* object) { Reset(object); }
  ~ComPtr() { Reset(); }
  ComPtr(const ComPtr&) = delete;
  ComPtr& operator=(const ComPtr&) = delete;

  T* get() const { return object_; }
  T* operator->() const { return object_; }
  explicit operator bool() const { return object_ != nullptr; }

  // Holds `object` (taking a reference on it) in place of the current one.
  SEVENZIP_FOREIGN_CALLS void Reset(T* object = nullptr) {
    if (object) object->AddRef();
    T* old = object_;
    object_ = object;
    if (old) old->Release();
  }

  // For out-parameters that hand over a reference: releases the current
  // object and gives the slot to fill.
  void** ReceiveVoid() {
    Reset();
    return reinterpret_cast<void**>(&object_);
  }
  T** Receive() {
    Reset();
    return &object_;
  }

 private:
  T* object_ = nullptr;
};

}  // namespace sevenzip
