// How a caller may follow an extraction. The calls may come from the archive
// library's own worker threads, one at a time.
#pragma once

#include <cstdint>
#include <string>

class IExtractProgress {
 public:
  virtual ~IExtractProgress() = default;
  // The total size of the work, as the archive library reports it.
  virtual void SetTotal(uint64_t total) = 0;
  // The amount done so far.
  virtual void SetCompleted(uint64_t completed) = 0;
  // The full disk path of the item about to be written (once per item).
  virtual void SetCurrentFile(const std::string& disk_path) = 0;
};
