/*
 * Feeds the library the items of a new archive from the items_ list. Every item is marked as new,
 * GetProperty describes it from its CDirItem, and GetStream opens its file under folder_prefix_,
 * while files that cannot be opened are skipped and remembered in failed_codes_ and failed_paths_
 * for the caller. Volumes are written to numbered files named from volume_name_ and
 * volume_extension_, and password requests are answered from password_ unless ask_password_ is set
 * and none is defined.
 */
#include "foundation/archive/archive_update_callback.h"

#include <cerrno>
#include <cstdio>
#include <new>

#include "foundation/archive/com_ptr.h"
#include "foundation/archive/file_streams.h"
#include "foundation/archive/item_attributes.h"
#include "foundation/archive/wide_text.h"
#include "platform/win/last_error.h"

namespace sevenzip {
namespace {

constexpr uint32_t kNoIndexInArchive = 0xFFFFFFFFu;

void SetBool(PROPVARIANT* value, bool flag) {
  value->vt = VT_BOOL;
  value->boolVal = flag ? VARIANT_TRUE : VARIANT_FALSE;
}

void SetFiletime(PROPVARIANT* value, const FILETIME& time) {
  value->vt = VT_FILETIME;
  value->filetime = time;
}

}  // namespace

HRESULT CArchiveUpdateCallback::QueryInterface(const GUID& iid, void** object) noexcept {
  if (iid == IID_IUnknown || iid == IID_IArchiveUpdateCallback2)
    return Hand(static_cast<IArchiveUpdateCallback2*>(this), object);
  if (iid == IID_ICryptoGetTextPassword2)
    return Hand(static_cast<ICryptoGetTextPassword2*>(this), object);
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT CArchiveUpdateCallback::SetTotal(uint64_t) noexcept { return S_OK; }

HRESULT CArchiveUpdateCallback::SetCompleted(const uint64_t*) noexcept { return S_OK; }

HRESULT CArchiveUpdateCallback::GetUpdateItemInfo(uint32_t, int32_t* new_data, int32_t* new_props,
                                                  uint32_t* index_in_archive) noexcept {
  // Each item takes new data and new properties and has no index in an older archive, so nothing
  // is copied from an existing one.
  if (new_data) *new_data = 1;
  if (new_props) *new_props = 1;
  if (index_in_archive) *index_in_archive = kNoIndexInArchive;
  return S_OK;
}

HRESULT CArchiveUpdateCallback::GetProperty(uint32_t index, PROPID prop_id,
                                            PROPVARIANT* value) noexcept {
  // Releases whatever the slot already held before it is overwritten, so a string from an earlier
  // answer is not leaked.
  if (value->vt != VT_EMPTY && variant_clear_) variant_clear_(value);
  *value = PROPVARIANT{};
  value->vt = VT_EMPTY;
  // Answered before the index check, so every index, even an unknown one, reports that it is not
  // an anti-item.
  if (prop_id == kpidIsAnti) {
    SetBool(value, false);
    return S_OK;
  }
  if (!items_ || index >= items_->size()) return E_INVALIDARG;
  const CDirItem& item = (*items_)[index];
  switch (prop_id) {
    case kpidPath: {
      try {
        const std::wstring name = Utf8ToWide(item.name);
        // Conversion or allocation failures both end with a null string, which becomes
        // E_OUTOFMEMORY below.
        value->bstrVal = sys_alloc_string_ ? sys_alloc_string_(name.c_str()) : nullptr;
      } catch (...) {
        value->bstrVal = nullptr;
      }
      if (!value->bstrVal) return E_OUTOFMEMORY;
      value->vt = VT_BSTR;
      break;
    }
    case kpidIsDir:
      SetBool(value, (item.attributes & kAttributeDirectory) != 0);
      break;
    case kpidSize:
      value->vt = VT_UI8;
      value->uhVal = item.size;
      break;
    case kpidAttrib:
      value->vt = VT_UI4;
      value->ulVal = item.attributes;
      break;
    case kpidCTime:
      SetFiletime(value, item.creation_time);
      break;
    case kpidATime:
      SetFiletime(value, item.access_time);
      break;
    case kpidMTime:
      SetFiletime(value, item.write_time);
      break;
    // Properties not named here stay VT_EMPTY, and S_OK tells the library the item simply lacks
    // them.
    default:
      break;
  }
  return S_OK;
}

HRESULT CArchiveUpdateCallback::GetStream(uint32_t index,
                                          ISequentialInStream** in_stream) noexcept {
  try {
    return OpenItem(index, in_stream);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT CArchiveUpdateCallback::OpenItem(uint32_t index, ISequentialInStream** in_stream) {
  *in_stream = nullptr;
  // Reset for every item and set again by SetOperationResult once the library has finished with
  // it.
  needs_closing_ = false;
  if (!items_ || index >= items_->size()) return E_INVALIDARG;
  const CDirItem& item = (*items_)[index];
  // A folder has no content, so it gets S_OK with a null stream.
  if (item.attributes & kAttributeDirectory) return S_OK;

  const std::string path = folder_prefix_ + item.full_path;
  ComPtr<InFileStream> stream(new InFileStream());
  if (!stream->Open(path)) {
    // The library skips the file; the caller learns of it from the list.
    failed_codes_.push_back(win::ErrnoToWinError(errno));
    failed_paths_.push_back(path);
    // S_FALSE makes the library leave the file out without ending the whole update.
    return S_FALSE;
  }
  stream->AddRef();
  *in_stream = stream.get();
  return S_OK;
}

HRESULT CArchiveUpdateCallback::SetOperationResult(int32_t) noexcept {
  needs_closing_ = true;
  return S_OK;
}

HRESULT CArchiveUpdateCallback::GetVolumeSize(uint32_t index, uint64_t* size) noexcept {
  if (volume_sizes_.empty()) return S_FALSE;
  // An index past the list reuses the last size: with sizes {100, 50}, index 3 gets 50.
  if (index >= volume_sizes_.size()) index = static_cast<uint32_t>(volume_sizes_.size() - 1);
  *size = volume_sizes_[index];
  return S_OK;
}

HRESULT CArchiveUpdateCallback::GetVolumeStream(uint32_t index,
                                                ISequentialOutStream** volume_stream) noexcept {
  try {
    return OpenVolume(index, volume_stream);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT CArchiveUpdateCallback::OpenVolume(uint32_t index, ISequentialOutStream** volume_stream) {
  *volume_stream = nullptr;
  char number[16];
  // Numbered from 1 with at least two digits: volume_name_ "pack" and volume_extension_ ".7z" give
  // "pack.01.7z" for index 0.
  std::snprintf(number, sizeof number, "%02u", index + 1);
  const std::string path = volume_name_ + "." + number + volume_extension_;
  ComPtr<OutFileStream> stream(new OutFileStream());
  // An error code must reach the library as a failure HRESULT: a bare
  // Windows code is a positive value, which it would take for success.
  if (!stream->Open(path, OutFileStream::Existing::kRefuse)) return HresultFromErrno();
  stream->AddRef();
  *volume_stream = stream.get();
  return S_OK;
}

HRESULT CArchiveUpdateCallback::CryptoGetTextPassword2(int32_t* password_is_defined,
                                                       BSTR* password) noexcept {
  *password = nullptr;
  // When a password is to be asked for but none is defined, the update stops.
  if (!password_is_defined_ && ask_password_) return E_ABORT;
  *password_is_defined = password_is_defined_ ? 1 : 0;
  *password = sys_alloc_string_ ? sys_alloc_string_(password_.c_str()) : nullptr;
  // A string is allocated even when no password is defined, so only a failed allocation returns
  // E_OUTOFMEMORY.
  return *password ? S_OK : E_OUTOFMEMORY;
}

}  // namespace sevenzip
