// The call-back given to the library while it opens an archive.
#pragma once

#include <string>

#include "foundation/archive/com_object.h"
#include "foundation/archive/seven_zip_abi.h"

namespace sevenzip {

// Progress of the opening is not followed. No password is ever defined, so
// an archive whose directory is encrypted fails to open.
class CArchiveOpenCallback final : public ComObject<IArchiveOpenCallback, ICryptoGetTextPassword> {
 public:
  explicit CArchiveOpenCallback(SysAllocStringFn sys_alloc_string)
      : sys_alloc_string_(sys_alloc_string) {}

  HRESULT QueryInterface(const GUID& iid, void** object) noexcept override;
  HRESULT SetTotal(const uint64_t* files, const uint64_t* bytes) noexcept override;
  HRESULT SetCompleted(const uint64_t* files, const uint64_t* bytes) noexcept override;
  HRESULT CryptoGetTextPassword(BSTR* password) noexcept override;

 private:
  ~CArchiveOpenCallback() override = default;

  SysAllocStringFn sys_alloc_string_;
  bool password_is_defined_ = false;
  std::wstring password_;
};

// The answer to a password request: the password as a new library string
// when one is defined, E_ABORT otherwise (the operation then stops).
HRESULT AnswerPasswordRequest(bool defined, const std::wstring& password,
                              SysAllocStringFn sys_alloc_string, BSTR* out);

}  // namespace sevenzip
