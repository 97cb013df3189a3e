// Unpacking (and packing) archives through the archive library 7z.so.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/archive/extract_progress.h"

class C7zClient {
 public:
  // Uses "7z.so" in the program folder, or else the system's copy.
  C7zClient();
  // Uses the first of `library_candidates` that exists on disk.
  explicit C7zClient(std::vector<std::string> library_candidates);

  // Unpacks every item of the archive (its format chosen by the file name's
  // extension: .7z, .rar, .zip, .apk, .jar, .tar) into `output_folder`, which
  // is created when only its last level is missing. `progress` may be null.
  //
  // A relative output folder is taken from the current folder.
  //
  // True only when every item was written whole, as what it is. False when
  // the library is missing or unusable, the format unknown, the archive
  // unreadable, damaged (a CRC or data error in any item) or encrypted, an
  // item path absolute or holding "..", an item neither a file nor a folder
  // (a symbolic or hard link, a device), or a file cannot be written; the
  // reason then goes to *failure when given. Items written before a failure
  // stay on disk. Each call loads and frees the library.
  bool ExtractArchive(const std::string& archive_path, const std::string& output_folder,
                      IExtractProgress* progress, std::string* failure = nullptr);

  // Unpacks only the first item that is a file at `item_path` ('/' between
  // folders, as ExtractArchive would place it under its output folder) into
  // the new file `output_file`; whatever stands there first is removed, and
  // nothing else is written. A file that unpacks to more than `max_bytes`
  // (0: no limit) is cut off there: a small archive may hold a file far
  // larger than the disk. False, with the reason in *failure when given,
  // for every failure of ExtractArchive, when the archive holds no such
  // file, and for a file past its limit; nothing written stays then.
  bool ExtractFile(const std::string& archive_path, const std::string& item_path,
                   const std::string& output_file, uint64_t max_bytes,
                   std::string* failure = nullptr);

  // Packs the files (each stored under its file name alone; paths that do not
  // exist are left out) into a new archive at `archive_path`, in the format
  // its extension names. 0 on success; -1 when the archive could not be
  // made, or any of the files could not be read.
  int CompressFiles(const std::vector<std::string>& file_paths, const std::string& archive_path);

 private:
  // Every item into `output_folder`, or, with `item_path`, that one file
  // item into `output_file`, up to `max_bytes` of it.
  bool Extract(const std::string& archive_path, const std::string& output_folder,
               const std::string* item_path, const std::string& output_file, uint64_t max_bytes,
               IExtractProgress* progress, std::string* failure);

  std::vector<std::string> library_candidates_;
};
