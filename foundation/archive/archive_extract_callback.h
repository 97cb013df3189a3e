// The call-back through which the library writes out an archive's items.
#pragma once

#include <cstdint>
#include <string>

#include "foundation/archive/com_ptr.h"
#include "foundation/archive/com_object.h"
#include "foundation/archive/extract_progress.h"
#include "foundation/archive/file_streams.h"
#include "foundation/archive/seven_zip_abi.h"

namespace sevenzip {

// For each item the library asks for an output stream (GetStream), then
// reports the item's outcome (SetOperationResult). Files are written under
// the output folder by their item paths; folders are created.
//
// An item is refused, and the extraction stopped with E_ABORT, when its path
// would leave the output folder, when a file cannot be replaced or created,
// when a folder item cannot be made, or when the item is anything else than a
// file or a folder (a symbolic or hard link, a device ...): written as a file
// it would be something else than the archive holds, and a link written as
// one could lead later items outside the output folder. Items the library
// reports as not sound (CRC or data errors, unsupported methods) are counted
// in error_count(); the caller must treat any as a failed extraction.
// failure() says what went wrong first.
class CArchiveExtractCallback final
    : public ComObject<IArchiveExtractCallback, ICryptoGetTextPassword> {
 public:
  CArchiveExtractCallback(SysAllocStringFn sys_alloc_string, VariantClearFn variant_clear)
      : sys_alloc_string_(sys_alloc_string), variant_clear_(variant_clear) {}

  // Takes a reference on `archive` (dropping any held before), remembers the
  // output folder (a '/' is added when it has none) and the progress
  // receiver (not owned; may be null), reads the umask the items' modes are
  // narrowed by, and sets the error count to 0.
  void Init(IInArchive* archive, const std::string& output_folder, IExtractProgress* progress);

  // Writes the one item it is asked for to `file` instead of under the
  // output folder (call after Init), no more than `max_bytes` of it (0: no
  // limit); a folder item is refused then.
  void SetSingleFile(const std::string& file, uint64_t max_bytes) {
    single_file_ = file;
    single_file_max_bytes_ = max_bytes;
  }
  // Whether that file was created (and so may hold part of the item).
  bool single_file_created() const { return single_file_created_; }
  // Whether the item went past its limit.
  bool size_limit_reached() const;

  uint64_t error_count() const { return error_count_; }
  // Why the first refused or unsound item failed; empty while none has.
  const std::string& failure() const { return failure_; }

  HRESULT QueryInterface(const GUID& iid, void** object) noexcept override;
  HRESULT SetTotal(uint64_t total) noexcept override;
  HRESULT SetCompleted(const uint64_t* complete) noexcept override;
  HRESULT GetStream(uint32_t index, ISequentialOutStream** out_stream,
                    int32_t ask_extract_mode) noexcept override;
  HRESULT PrepareOperation(int32_t ask_extract_mode) noexcept override;
  HRESULT SetOperationResult(int32_t result) noexcept override;
  HRESULT CryptoGetTextPassword(BSTR* password) noexcept override;

 private:
  ~CArchiveExtractCallback() override = default;

  HRESULT PrepareItem(uint32_t index, ISequentialOutStream** out_stream, int32_t ask_extract_mode);
  HRESULT FinishItem();
  // Checks that the item is a file or folder; E_ABORT otherwise.
  HRESULT CheckItemType(uint32_t index);
  // Keeps the first failure's reason; returns E_ABORT.
  HRESULT Refuse(const std::string& reason);

  SysAllocStringFn sys_alloc_string_;
  VariantClearFn variant_clear_;

  ComPtr<IInArchive> archive_;
  std::string output_folder_;  // ends with '/'
  std::string item_path_;      // as the archive names it
  std::string disk_path_;
  std::string single_file_;  // empty: items go under the output folder
  uint64_t single_file_max_bytes_ = 0;
  bool single_file_created_ = false;
  bool too_large_ = false;
  bool extract_mode_ = false;
  FILETIME write_time_{};
  uint32_t attributes_ = 0;
  bool is_folder_ = false;
  bool attributes_defined_ = false;
  bool write_time_defined_ = false;
  ComPtr<OutFileStream> out_stream_;
  IExtractProgress* progress_ = nullptr;
  uint64_t error_count_ = 0;
  std::string failure_;
  mode_t umask_ = 022;
  bool password_is_defined_ = false;
  std::wstring password_;
};

}  // namespace sevenzip
