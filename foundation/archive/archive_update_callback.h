// The call-back through which the library reads the files of a new archive.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/archive/com_object.h"
#include "foundation/archive/seven_zip_abi.h"

namespace sevenzip {

// One file or folder to pack.
struct CDirItem {
  uint64_t size = 0;
  FILETIME creation_time{};
  FILETIME access_time{};
  FILETIME write_time{};
  std::string name;       // the file name alone: its path inside the archive
  std::string full_path;  // where it is read from
  uint32_t attributes = 0;
};

// Every item is new (data and properties); none comes from an old archive.
// A file that cannot be opened is skipped by the library and recorded in
// failed_paths() with its Windows error code.
class CArchiveUpdateCallback final
    : public ComObject<IArchiveUpdateCallback2, ICryptoGetTextPassword2> {
 public:
  CArchiveUpdateCallback(SysAllocStringFn sys_alloc_string, VariantClearFn variant_clear)
      : sys_alloc_string_(sys_alloc_string), variant_clear_(variant_clear) {}

  void Init(const std::vector<CDirItem>* items) { items_ = items; }

  const std::vector<std::string>& failed_paths() const { return failed_paths_; }
  const std::vector<uint32_t>& failed_codes() const { return failed_codes_; }
  void Finish() { needs_closing_ = false; }

  HRESULT QueryInterface(const GUID& iid, void** object) noexcept override;
  HRESULT SetTotal(uint64_t total) noexcept override;
  HRESULT SetCompleted(const uint64_t* complete) noexcept override;
  HRESULT GetUpdateItemInfo(uint32_t index, int32_t* new_data, int32_t* new_props,
                            uint32_t* index_in_archive) noexcept override;
  HRESULT GetProperty(uint32_t index, PROPID prop_id, PROPVARIANT* value) noexcept override;
  HRESULT GetStream(uint32_t index, ISequentialInStream** in_stream) noexcept override;
  HRESULT SetOperationResult(int32_t result) noexcept override;
  HRESULT GetVolumeSize(uint32_t index, uint64_t* size) noexcept override;
  HRESULT GetVolumeStream(uint32_t index, ISequentialOutStream** volume_stream) noexcept override;
  HRESULT CryptoGetTextPassword2(int32_t* password_is_defined, BSTR* password) noexcept override;

  // Listing the callback's properties is not supported.
  HRESULT EnumProperties() const { return E_NOTIMPL; }

 private:
  ~CArchiveUpdateCallback() override = default;

  HRESULT OpenItem(uint32_t index, ISequentialInStream** in_stream);
  HRESULT OpenVolume(uint32_t index, ISequentialOutStream** volume_stream);

  SysAllocStringFn sys_alloc_string_;
  VariantClearFn variant_clear_;

  std::vector<uint64_t> volume_sizes_;
  std::string volume_name_;
  std::string volume_extension_;
  std::string folder_prefix_;
  const std::vector<CDirItem>* items_ = nullptr;
  bool password_is_defined_ = false;
  std::wstring password_;
  bool ask_password_ = false;
  bool needs_closing_ = false;
  std::vector<std::string> failed_paths_;
  std::vector<uint32_t> failed_codes_;
};

}  // namespace sevenzip
