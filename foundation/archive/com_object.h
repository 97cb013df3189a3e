// Reference counting for the objects we hand to the archive library.
#pragma once

#include <atomic>

#include "foundation/archive/seven_zip_abi.h"

namespace sevenzip {

// Implements AddRef and Release for a class that implements `Interfaces`;
// the class supplies QueryInterface. The count starts at 0, and the object
// deletes itself when the last reference goes. The library may call from its
// own threads, so the count is atomic.
//
// The virtual destructor adds a slot only after every interface slot of the
// first base, so the vtables the library sees keep their declared layout.
template <typename... Interfaces>
class ComObject : public Interfaces... {
 public:
  ULONG AddRef() noexcept override { return ++references_; }
  ULONG Release() noexcept override {
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
  }

 protected:
  ComObject() = default;
  virtual ~ComObject() = default;
  ComObject(const ComObject&) = delete;
  ComObject& operator=(const ComObject&) = delete;

  // Hands out `view` through `object` with a new reference.
  HRESULT Hand(IUnknown* view, void** object) {
    view->AddRef();
    *object = view;
    return S_OK;
  }

 private:
  std::atomic<ULONG> references_{0};
};

}  // namespace sevenzip
