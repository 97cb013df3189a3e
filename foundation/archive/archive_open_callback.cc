/*
 * Answers the library while it opens an archive: it ignores progress and answers password requests
 * through AnswerPasswordRequest, which the extraction call-back shares.
 */
#include "foundation/archive/archive_open_callback.h"

namespace sevenzip {

HRESULT AnswerPasswordRequest(bool defined, const std::wstring& password,
                              SysAllocStringFn sys_alloc_string, BSTR* out) {
  *out = nullptr;
  // *out stays null, so no string is left for the library to free.
  if (!defined) return E_ABORT;
  *out = sys_alloc_string ? sys_alloc_string(password.c_str()) : nullptr;
  return *out ? S_OK : E_OUTOFMEMORY;
}

HRESULT CArchiveOpenCallback::QueryInterface(const GUID& iid, void** object) noexcept {
  if (iid == IID_IUnknown || iid == IID_ICryptoGetTextPassword)
    return Hand(static_cast<ICryptoGetTextPassword*>(this), object);
  if (iid == IID_IArchiveOpenCallback)
    return Hand(static_cast<IArchiveOpenCallback*>(this), object);
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT CArchiveOpenCallback::SetTotal(const uint64_t*, const uint64_t*) noexcept { return S_OK; }

HRESULT CArchiveOpenCallback::SetCompleted(const uint64_t*, const uint64_t*) noexcept {
  return S_OK;
}

HRESULT CArchiveOpenCallback::CryptoGetTextPassword(BSTR* password) noexcept {
  return AnswerPasswordRequest(password_is_defined_, password_, sys_alloc_string_, password);
}

}  // namespace sevenzip
