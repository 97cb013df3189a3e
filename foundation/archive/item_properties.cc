/*
 * Frees the property values the library fills, and reads boolean item properties through them.
 */
#include "foundation/archive/item_properties.h"

namespace sevenzip {

void ScopedPropVariant::Clear() {
  // Only a value that holds something goes to the library's clear; the value is reset to VT_EMPTY
  // either way.
  if (value_.vt != VT_EMPTY && clear_) clear_(&value_);
  value_ = PROPVARIANT{};
  value_.vt = VT_EMPTY;
}

SEVENZIP_FOREIGN_CALLS
HRESULT GetArchiveItemBoolProp(IInArchive* archive, uint32_t index, PROPID prop_id,
                               VariantClearFn clear, bool* result) {
  *result = false;
  ScopedPropVariant prop(clear);
  // Any result but S_OK, S_FALSE included, is passed on with *result left false.
  const HRESULT hr = archive->GetProperty(index, prop_id, prop.Receive());
  if (hr != S_OK) return hr;
  switch (prop.value().vt) {
    case VT_BOOL:
      *result = prop.value().boolVal != VARIANT_FALSE;
      return S_OK;
    case VT_EMPTY:
      return S_OK;
    default:
      return E_FAIL;
  }
}

HRESULT IsArchiveItemDir(IInArchive* archive, uint32_t index, VariantClearFn clear, bool* result) {
  return GetArchiveItemBoolProp(archive, index, kpidIsDir, clear, result);
}

}  // namespace sevenzip
