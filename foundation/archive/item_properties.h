// Reading item properties of an opened archive.
#pragma once

#include <cstdint>

#include "foundation/archive/seven_zip_abi.h"

namespace sevenzip {

// A PROPVARIANT the library fills; whatever it holds is freed with the
// library's own VariantClear.
class ScopedPropVariant {
 public:
  explicit ScopedPropVariant(VariantClearFn clear) : clear_(clear) { value_.vt = VT_EMPTY; }
  ~ScopedPropVariant() { Clear(); }
  ScopedPropVariant(const ScopedPropVariant&) = delete;
  ScopedPropVariant& operator=(const ScopedPropVariant&) = delete;

  // Empties the value and gives it to be filled.
  PROPVARIANT* Receive() {
    Clear();
    return &value_;
  }
  const PROPVARIANT& value() const { return value_; }

 private:
  void Clear();

  VariantClearFn clear_;
  PROPVARIANT value_{};
};

// The boolean property of an item: VT_BOOL gives its truth, VT_EMPTY false,
// another type E_FAIL; a failure of the archive is passed on.
HRESULT GetArchiveItemBoolProp(IInArchive* archive, uint32_t index, PROPID prop_id,
                               VariantClearFn clear, bool* result);

// Whether the item is a folder (its kpidIsDir property).
HRESULT IsArchiveItemDir(IInArchive* archive, uint32_t index, VariantClearFn clear, bool* result);

}  // namespace sevenzip
