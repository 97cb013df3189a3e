/*
 * Drives the loaded archive library to unpack a whole archive or one file of it, and to pack files
 * into a new archive. Each public call loads its own Library and asks it for an archive object of
 * the format the archive name implies. It wraps the file in a stream and passes callback objects
 * to the library, which calls back into them for paths, data and errors. Extract serves both
 * unpacking calls: given an item path, it first finds that item's index and limits the callback to
 * one output file. Every library object is released before the Library that made it goes out of
 * scope.
 */
#include "foundation/archive/seven_zip_client.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <utility>

#include "foundation/archive/archive_extract_callback.h"
#include "foundation/archive/archive_format.h"
#include "foundation/archive/archive_open_callback.h"
#include "foundation/archive/archive_update_callback.h"
#include "foundation/archive/com_ptr.h"
#include "foundation/archive/file_streams.h"
#include "foundation/archive/item_attributes.h"
#include "foundation/archive/item_path.h"
#include "foundation/archive/item_properties.h"
#include "foundation/archive/seven_zip_library.h"
#include "platform/base/file_util.h"

using sevenzip::ComPtr;

namespace {

// The count passed with a null index list when every item is to be unpacked; with an item path it
// is replaced by 1.
constexpr uint32_t kAllItems = 0xFFFFFFFFu;

// Creates the output folder when it is missing; only its last level, as the
// update check always names a folder that exists.
bool EnsureOutputFolder(const std::string& folder) {
  struct stat st;
  // A successful stat of any kind of entry counts as present; mkdir makes only one level and fails
  // when the parent is missing.
  if (stat(folder.c_str(), &st) == 0) return true;
  return mkdir(folder.c_str(), 0777) == 0;
}

// The index of the first item that is no folder and lands at `item_path`
// (as its own path would place it under an output folder).
SEVENZIP_FOREIGN_CALLS
bool FindFileItem(sevenzip::IInArchive* archive, const std::string& item_path,
                  sevenzip::VariantClearFn clear, uint32_t* index) {
  using namespace sevenzip;
  uint32_t count = 0;
  // A failure to read the count, or either property of any item, ends the search as "not found",
  // so Extract reports a missing file.
  if (archive->GetNumberOfItems(&count) != S_OK) return false;
  for (uint32_t i = 0; i < count; ++i) {
    std::string path;
    bool folder = false;
    if (GetArchiveItemTextProp(archive, i, kpidPath, clear, &path) != S_OK ||
        IsArchiveItemDir(archive, i, clear, &folder) != S_OK) {
      return false;
    }
    // The comparison uses the form under which ExtractArchive would place the item; an item for
    // which RelativeItemPath gives no value can never match.
    const std::optional<std::string> relative = RelativeItemPath(path);
    if (!folder && relative && *relative == item_path) {
      *index = i;
      return true;
    }
  }
  return false;
}

}  // namespace

C7zClient::C7zClient() : library_candidates_(sevenzip::DefaultLibraryCandidates()) {}

C7zClient::C7zClient(std::vector<std::string> library_candidates)
    : library_candidates_(std::move(library_candidates)) {}

bool C7zClient::ExtractArchive(const std::string& archive_path, const std::string& output_folder,
                               IExtractProgress* progress, std::string* failure) {
  return Extract(archive_path, output_folder, nullptr, std::string(), 0, progress, failure);
}

bool C7zClient::ExtractFile(const std::string& archive_path, const std::string& item_path,
                            const std::string& output_file, uint64_t max_bytes,
                            std::string* failure) {
  const std::string::size_type slash = output_file.rfind('/');
  // The folder keeps its trailing slash: "out/a.txt" gives slash 3 and folder "out/", while
  // "a.txt" has no slash and gives ".".
  const std::string folder = slash == std::string::npos ? "." : output_file.substr(0, slash + 1);
  return Extract(archive_path, folder, &item_path, output_file, max_bytes, nullptr, failure);
}

SEVENZIP_FOREIGN_CALLS
bool C7zClient::Extract(const std::string& archive_path, const std::string& output_folder,
                        const std::string* item_path, const std::string& output_file,
                        uint64_t max_bytes, IExtractProgress* progress, std::string* failure) {
  using namespace sevenzip;
  // Every failure path returns through this, so *failure is set only when the caller passed
  // somewhere to put it.
  auto fail = [failure](const std::string& reason) {
    if (failure) *failure = reason;
    return false;
  };
  // Declared first, so that it is freed after every object it made.
  Library library(FindLibrary(library_candidates_));
  if (!library.ok()) return fail("the archive library cannot be loaded");

  ComPtr<IInArchive> archive;
  if (library.CreateObject(GetArchiveFormatClsid(archive_path), IID_IInArchive,
                           archive.ReceiveVoid()) != S_OK ||
      !archive) {
    return fail("no archive format goes with the name " + archive_path);
  }

  ComPtr<InFileStream> stream(new InFileStream());
  if (!stream->Open(archive_path))
    return fail("cannot open " + archive_path + ": " + std::strerror(errno));

  {
    // The inner block releases the open callback as soon as Open returns.
    ComPtr<CArchiveOpenCallback> open_callback(
        new CArchiveOpenCallback(library.sys_alloc_string()));
    if (archive->Open(stream.get(), nullptr, open_callback.get()) != S_OK)
      return fail(archive_path + " cannot be read as an archive of its format");
  }

  uint32_t first = 0;
  uint32_t count = kAllItems;
  if (item_path) {
    if (!FindFileItem(archive.get(), *item_path, library.variant_clear(), &first)) {
      archive->Close();
      return fail(archive_path + " holds no file \"" + *item_path + "\"");
    }
    count = 1;
  }

  // Folders inside are made from absolute paths only.
  const std::string output = base::MakeAbsolutePath(output_folder);
  if (output.empty() || !EnsureOutputFolder(output))
    return fail("cannot make the output folder " + output_folder);
  ComPtr<CArchiveExtractCallback> extract_callback(
      new CArchiveExtractCallback(library.sys_alloc_string(), library.variant_clear()));
  extract_callback->Init(archive.get(), output, progress);
  if (item_path) extract_callback->SetSingleFile(output_file, max_bytes);

  const HRESULT result =
      archive->Extract(item_path ? &first : nullptr, count, 0, extract_callback.get());
  archive->Close();
  // The library reports a damaged item through the call-back only, and still
  // returns S_OK: such an extraction has not succeeded.
  if (result == S_OK && extract_callback->error_count() == 0 &&
      !extract_callback->size_limit_reached()) {
    return true;
  }
  // The one file asked for is whole or gone.
  if (item_path && extract_callback->single_file_created()) unlink(output_file.c_str());
  // A cut-off file is reported ahead of any other reason the callback recorded.
  if (extract_callback->size_limit_reached()) {
    return fail("\"" + *item_path + "\" unpacks to more than " + std::to_string(max_bytes) +
                " bytes");
  }
  if (!extract_callback->failure().empty()) return fail(extract_callback->failure());
  // With no recorded reason, a non-S_OK result or a nonzero error count is reported as damage or
  // encryption.
  return fail(archive_path + " is damaged or encrypted");
}

SEVENZIP_FOREIGN_CALLS
int C7zClient::CompressFiles(const std::vector<std::string>& file_paths,
                             const std::string& archive_path) {
  using namespace sevenzip;
  Library library(FindLibrary(library_candidates_));
  if (!library.ok()) return -1;

  ComPtr<IOutArchive> archive;
  if (library.CreateObject(GetArchiveFormatClsid(archive_path), IID_IOutArchive,
                           archive.ReceiveVoid()) != S_OK ||
      !archive) {
    return -1;
  }

  ComPtr<OutFileStream> stream(new OutFileStream());
  // kTruncate empties an existing file at the path, so old content there does not survive under
  // the new archive.
  if (!stream->Open(archive_path, OutFileStream::Existing::kTruncate)) return -1;

  std::vector<CDirItem> items;
  for (const std::string& path : file_paths) {
    struct stat st;
    // A path that cannot be stat'ed is dropped without making the call fail.
    if (stat(path.c_str(), &st) != 0) continue;
    CDirItem item;
    item.size = S_ISDIR(st.st_mode) ? 0 : static_cast<uint64_t>(st.st_size);
    // The status-change time is the nearest thing to a creation time that
    // every file system keeps.
    item.creation_time = FiletimeFromTimespec(st.st_ctim);
    item.access_time = FiletimeFromTimespec(st.st_atim);
    item.write_time = FiletimeFromTimespec(st.st_mtim);
    // Only the base name is stored, so "a/x.txt" and "b/x.txt" both go in as "x.txt".
    item.name = base::BaseName(path);
    item.full_path = path;
    item.attributes = AttributesFromStat(st);
    items.push_back(std::move(item));
  }

  ComPtr<CArchiveUpdateCallback> callback(
      new CArchiveUpdateCallback(library.sys_alloc_string(), library.variant_clear()));
  // The callback keeps a pointer to items, which therefore must outlive UpdateItems and Finish.
  callback->Init(&items);
  const HRESULT result =
      archive->UpdateItems(stream.get(), static_cast<uint32_t>(items.size()), callback.get());
  callback->Finish();
  const bool closed = stream->Close();
  // Success needs the library's result, no path the callback failed on, and a stream that closed
  // without error.
  if (result != S_OK || !callback->failed_paths().empty() || !closed) return -1;
  return 0;
}
