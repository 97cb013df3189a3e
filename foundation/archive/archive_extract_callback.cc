/*
 * Serves as the library's extraction call-back, driven item by item after Init. GetStream
 * (PrepareItem) reads the item's path, attributes, folder flag and modification time into members,
 * turns the path into a disk path, refuses unsafe or unwritable items through Refuse, and hands
 * the library an output file stream. PrepareOperation records whether the item is really being
 * extracted, and SetOperationResult counts unsound items before FinishItem closes the stream and
 * applies the time and mode. The per-item members are written by GetStream and read by
 * SetOperationResult, so the library's calls must alternate in that order for each item, while
 * failure_ keeps only the first reason across the whole run.
 */
#include "foundation/archive/archive_extract_callback.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <new>

#include "foundation/archive/archive_open_callback.h"
#include "foundation/archive/item_attributes.h"
#include "foundation/archive/item_path.h"
#include "foundation/archive/item_properties.h"
#include "foundation/archive/wide_text.h"
#include "foundation/directory_tree.h"
#include "platform/base/file_util.h"

namespace sevenzip {
namespace {

// The name given to an item the archive stores without a path, as
// single-file formats do.
constexpr char kNamelessItem[] = "[Content]";

// Removes whatever non-folder stands at `path` (a link itself, never its
// target). True when nothing is left there.
bool RemoveExistingFile(const std::string& path) {
  // lstat rather than stat, so a link at the path is examined and removed as itself. A missing
  // path counts as success (ENOENT), any other lstat failure does not, and a folder there makes
  // unlink fail, so the caller refuses the item.
  struct stat st;
  if (lstat(path.c_str(), &st) != 0) return errno == ENOENT;
  return unlink(path.c_str()) == 0;
}

}  // namespace

void CArchiveExtractCallback::Init(IInArchive* archive, const std::string& output_folder,
                                   IExtractProgress* progress) {
  progress_ = progress;
  error_count_ = 0;
  failure_.clear();
  // Read once per extraction; FinishItem narrows every item's mode by it.
  umask_ = base::ProcessUmask();
  archive_.Reset(archive);
  // For example "out" becomes "out/", so that disk paths are simply output_folder_ + relative
  // path.
  output_folder_ = base::EnsureTrailingSeparator(output_folder);
  // Init clears the single file, so SetSingleFile only takes effect when called after Init.
  single_file_.clear();
}

// IUnknown is answered through the ICryptoGetTextPassword pointer, and IID_IProgress through the
// IArchiveExtractCallback pointer.
HRESULT CArchiveExtractCallback::QueryInterface(const GUID& iid, void** object) noexcept {
  if (iid == IID_IUnknown || iid == IID_ICryptoGetTextPassword)
    return Hand(static_cast<ICryptoGetTextPassword*>(this), object);
  if (iid == IID_IArchiveExtractCallback || iid == IID_IProgress)
    return Hand(static_cast<IArchiveExtractCallback*>(this), object);
  *object = nullptr;
  return E_NOINTERFACE;
}

HRESULT CArchiveExtractCallback::SetTotal(uint64_t total) noexcept {
  if (progress_) progress_->SetTotal(total);
  return S_OK;
}

HRESULT CArchiveExtractCallback::SetCompleted(const uint64_t* complete) noexcept {
  // The library may pass a null pointer; nothing is reported then.
  if (progress_ && complete) progress_->SetCompleted(*complete);
  return S_OK;
}

HRESULT CArchiveExtractCallback::GetStream(uint32_t index, ISequentialOutStream** out_stream,
                                           int32_t ask_extract_mode) noexcept {
  // The method is noexcept and its caller is the library, so exceptions are turned into HRESULTs
  // here instead of escaping.
  try {
    return PrepareItem(index, out_stream, ask_extract_mode);
  } catch (const std::bad_alloc&) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

SEVENZIP_FOREIGN_CALLS
HRESULT CArchiveExtractCallback::PrepareItem(uint32_t index, ISequentialOutStream** out_stream,
                                             int32_t ask_extract_mode) {
  *out_stream = nullptr;
  // Drops any stream left from the previous item, so that FinishItem never closes or limits a
  // stale file.
  out_stream_.Reset();
  if (!archive_) return E_FAIL;

  ScopedPropVariant prop(variant_clear_);
  HRESULT hr = archive_->GetProperty(index, kpidPath, prop.Receive());
  if (hr != S_OK) return hr;
  // An item without a path gets "[Content]", so it still has a name for messages and for the disk
  // path.
  if (prop.value().vt == VT_EMPTY)
    item_path_ = kNamelessItem;
  else if (prop.value().vt == VT_BSTR)
    item_path_ = WideToUtf8(prop.value().bstrVal);
  else
    return E_FAIL;

  // Items that are only tested or skipped need nothing more than their path, which
  // SetOperationResult uses in its message; no stream is handed out for them.
  if (ask_extract_mode != kAskExtract) return S_OK;

  hr = archive_->GetProperty(index, kpidAttrib, prop.Receive());
  if (hr != S_OK) return hr;
  if (prop.value().vt == VT_EMPTY) {
    attributes_defined_ = false;
  } else if (prop.value().vt == VT_UI4) {
    attributes_ = prop.value().ulVal;
    attributes_defined_ = true;
  } else {
    return E_FAIL;
  }

  hr = IsArchiveItemDir(archive_.get(), index, variant_clear_, &is_folder_);
  if (hr != S_OK) return hr;

  hr = archive_->GetProperty(index, kpidMTime, prop.Receive());
  if (hr != S_OK) return hr;
  if (prop.value().vt == VT_EMPTY) {
    write_time_defined_ = false;
  } else if (prop.value().vt == VT_FILETIME) {
    write_time_ = prop.value().filetime;
    write_time_defined_ = true;
  } else {
    return E_FAIL;
  }

  // Empty when the path would climb out of the output folder; the item is then refused before
  // anything is written.
  const std::optional<std::string> relative = RelativeItemPath(item_path_);
  if (!relative) return Refuse("\"" + item_path_ + "\" would leave the output folder");
  // In single-file mode every item targets that same file, whatever its own path.
  disk_path_ = single_file_.empty() ? output_folder_ + *relative : single_file_;
  hr = CheckItemType(index);
  if (hr != S_OK) return hr;
  if (!single_file_.empty() && is_folder_)
    return Refuse("\"" + item_path_ + "\" is a folder, not the file asked for");

  // The folders above the item; a failure shows when the item is created.
  const std::string::size_type last_slash = relative->find_last_of('/');
  // Example: relative "a/b/c.txt" creates output_folder_ + "a/b". The result is ignored because a
  // failure surfaces when the file itself cannot be created.
  if (single_file_.empty() && last_slash != std::string::npos)
    CreateDirectoryTree(output_folder_ + relative->substr(0, last_slash));

  if (progress_) progress_->SetCurrentFile(disk_path_);

  if (is_folder_) {
    // A zero result means the folder now exists; anything else refuses the item.
    if (CreateDirectoryTree(disk_path_) == 0) return S_OK;
    return Refuse("cannot make the folder " + disk_path_);
  }

  // errno here comes from the failed lstat or unlink.
  if (!RemoveExistingFile(disk_path_))
    return Refuse("cannot replace " + disk_path_ + ": " + std::strerror(errno));
  ComPtr<OutFileStream> stream(new OutFileStream());
  // The file was just removed: one that appears again, or a link put there
  // meanwhile, is not written through.
  if (!stream->Open(disk_path_, OutFileStream::Existing::kRefuse))
    return Refuse("cannot create " + disk_path_ + ": " + std::strerror(errno));
  // Marked right after creation, so the caller knows a partial file may be left even if extraction
  // later fails.
  if (!single_file_.empty()) {
    single_file_created_ = true;
    stream->SetSizeLimit(single_file_max_bytes_);
  }
  // out_stream_ keeps one reference for FinishItem, and the AddRef gives the library its own
  // through *out_stream.
  out_stream_.Reset(stream.get());
  stream->AddRef();
  *out_stream = stream.get();
  return S_OK;
}

SEVENZIP_FOREIGN_CALLS
HRESULT CArchiveExtractCallback::CheckItemType(uint32_t index) {
  // The type shows in the POSIX mode (in the attributes, or a property of its
  // own in tar), or as a link target (tar names both kinds of link so).
  const char* type = nullptr;
  // With the Unix extension flag set, the POSIX mode sits in the high 16 bits: attributes
  // 0x81A40000 give 0x81A4, which is 0100644, a regular file.
  if (attributes_defined_ && (attributes_ & kAttributeUnixExtension))
    type = UnwritableFileType(static_cast<mode_t>(attributes_ >> 16));
  ScopedPropVariant prop(variant_clear_);
  // This property is read even when the type is already known, so a failure here still aborts the
  // item.
  HRESULT hr = archive_->GetProperty(index, kpidPosixAttrib, prop.Receive());
  if (hr != S_OK) return hr;
  if (!type && prop.value().vt == VT_UI4)
    type = UnwritableFileType(static_cast<mode_t>(prop.value().ulVal));
  std::string target;
  if (!type) {
    hr = GetArchiveItemTextProp(archive_.get(), index, kpidSymLink, variant_clear_, &target);
    if (hr != S_OK) return hr;
    // Only a non-empty target marks the item as a link; an empty one leaves it a plain file.
    if (!target.empty()) type = "symbolic link";
  }
  if (!type) {
    hr = GetArchiveItemTextProp(archive_.get(), index, kpidHardLink, variant_clear_, &target);
    if (hr != S_OK) return hr;
    if (!target.empty()) type = "hard link";
  }
  if (!type) return S_OK;
  return Refuse("\"" + item_path_ + "\" is a " + type + ", which is not extracted");
}

HRESULT CArchiveExtractCallback::Refuse(const std::string& reason) {
  // Later refusals keep the first reason and only return E_ABORT, which stops the library.
  if (failure_.empty()) failure_ = reason;
  return E_ABORT;
}

HRESULT CArchiveExtractCallback::PrepareOperation(int32_t ask_extract_mode) noexcept {
  // FinishItem applies modes only when this is set, so tested items never change files on disk.
  extract_mode_ = ask_extract_mode == kAskExtract;
  return S_OK;
}

HRESULT CArchiveExtractCallback::SetOperationResult(int32_t result) noexcept {
  // Any result other than kOpResultOk counts, and the first such item names the failure unless a
  // refusal came earlier.
  if (result != kOpResultOk) {
    ++error_count_;
    if (failure_.empty()) {
      failure_ = "\"" + item_path_ + "\" is damaged, encrypted or packed by an unknown method";
    }
  }
  // Runs for every result, so an unsound item's file is still closed.
  return FinishItem();
}

bool CArchiveExtractCallback::size_limit_reached() const {
  // too_large_ stays set after the stream is released; the live stream's own flag covers an item
  // still being written.
  return too_large_ || (out_stream_ && out_stream_->limit_reached());
}

HRESULT CArchiveExtractCallback::FinishItem() {
  if (out_stream_) {
    // A local reference is taken before the member is reset, so the member is empty on every
    // return path while the stream stays alive until closed.
    ComPtr<OutFileStream> stream(out_stream_.get());
    out_stream_.Reset();
    // The file is closed without its time or mode being set, and E_ABORT stops the whole
    // extraction.
    if (stream->limit_reached()) {
      too_large_ = true;
      stream->Close();
      return E_ABORT;
    }
    if (write_time_defined_) stream->SetModificationTime(write_time_);
    // Set on the open file: the path could meanwhile name something else.
    if (extract_mode_ && attributes_defined_) {
      mode_t current = 0;
      if (stream->GetMode(&current)) {
        // The mode is computed from the archive attributes, the file's current mode and the umask;
        // an empty result leaves the file unchanged.
        if (const auto mode = ModeFromAttributes(attributes_, false, current, umask_))
          stream->SetMode(*mode);
      }
    }
    // A close failure, such as a write that only fails on flush, is reported to the library as an
    // errno-based HRESULT.
    if (!stream->Close()) return HresultFromErrno();
    return S_OK;
  }
  // A folder item that names the output folder itself leaves its mode alone.
  if (extract_mode_ && attributes_defined_ && is_folder_ && disk_path_ != output_folder_) {
    struct stat st;
    // Checked again with stat so chmod only touches something that is still a folder.
    if (stat(disk_path_.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
      if (const auto mode = ModeFromAttributes(attributes_, true, st.st_mode, umask_))
        chmod(disk_path_.c_str(), *mode);
    }
  }
  return S_OK;
}

HRESULT CArchiveExtractCallback::CryptoGetTextPassword(BSTR* password) noexcept {
  // With no password defined, AnswerPasswordRequest returns E_ABORT and the extraction of
  // encrypted data stops.
  return AnswerPasswordRequest(password_is_defined_, password_, sys_alloc_string_, password);
}

}  // namespace sevenzip
