// Loading the archive library 7z.so and the few exports the client calls.
#pragma once

#include <string>
#include <vector>

#include "foundation/archive/seven_zip_abi.h"

namespace sevenzip {

// Where the library is looked for, in order: "7z.so" in the program folder,
// then the copy the system's archiver package installs.
std::vector<std::string> DefaultLibraryCandidates();

// The first candidate that exists on disk; empty when none does. A copy in
// the program folder that cannot be used is not passed over for the system's:
// the program then fails the same way every time, which a broken install
// should.
std::string FindLibrary(const std::vector<std::string>& candidates);

// True when the library's interfaces have the layout declared in
// seven_zip_abi.h: it must export GetModuleProp and report interfaces
// without a virtual destructor. Older builds, which lack the export, put two
// destructor slots into every vtable and would crash the client.
bool HasPlainInterfaces(GetModulePropFn get_module_prop);

// One load of the library, released when the object goes. Every object the
// library made must be released before this is destroyed.
class Library {
 public:
  explicit Library(const std::string& path);
  ~Library();
  Library(const Library&) = delete;
  Library& operator=(const Library&) = delete;

  // True when the library loaded, has every export used here and passes
  // HasPlainInterfaces.
  bool ok() const { return handle_ != nullptr; }

  HRESULT CreateObject(const GUID& class_id, const GUID& iid, void** object) const;
  // The library's own allocator, so that it can free what we hand it.
  SysAllocStringFn sys_alloc_string() const { return sys_alloc_string_; }
  VariantClearFn variant_clear() const { return variant_clear_; }

 private:
  void* handle_ = nullptr;
  CreateObjectFn create_object_ = nullptr;
  SysAllocStringFn sys_alloc_string_ = nullptr;
  VariantClearFn variant_clear_ = nullptr;
};

}  // namespace sevenzip
