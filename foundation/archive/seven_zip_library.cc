/*
 * Finds and loads the archive library and takes the few exports the client uses, refusing a build
 * whose interface layout does not match. Library holds the handle and the looked-up functions. On
 * any failure it unloads the library and leaves every pointer null, so ok() is false and
 * CreateObject answers E_FAIL.
 */
#include "foundation/archive/seven_zip_library.h"

#include <dlfcn.h>
#include <sys/stat.h>

#include "platform/base/file_util.h"
#include "platform/base/path_service.h"

namespace sevenzip {
namespace {

constexpr char kLibraryName[] = "7z.so";
constexpr char kSystemLibrary[] = "/usr/lib/p7zip/7z.so";

template <typename Fn>
Fn Lookup(void* handle, const char* name) {
  // dlsym gives null for a missing export, which the constructor checks.
  return reinterpret_cast<Fn>(dlsym(handle, name));
}

}  // namespace

std::vector<std::string> DefaultLibraryCandidates() {
  std::vector<std::string> candidates;
  const std::string program_folder = base::GetExecutableDirectory();
  // Without a known program folder, only the system path is tried.
  if (!program_folder.empty()) candidates.push_back(base::JoinPath(program_folder, kLibraryName));
  candidates.push_back(kSystemLibrary);
  return candidates;
}

std::string FindLibrary(const std::vector<std::string>& candidates) {
  for (const std::string& path : candidates) {
    struct stat st;
    // Only existence is checked; the first existing candidate wins even if it later fails to load.
    if (!path.empty() && stat(path.c_str(), &st) == 0) return path;
  }
  return std::string();
}

bool HasPlainInterfaces(GetModulePropFn get_module_prop) {
  if (!get_module_prop) return false;
  PROPVARIANT value{};
  // vt is set to VT_EMPTY first, so a library that leaves the value untouched fails the check.
  value.vt = VT_EMPTY;
  if (get_module_prop(kModulePropInterfaceType, &value) != S_OK) return false;
  // A 32-bit answer needs no clearing.
  return value.vt == VT_UI4 && value.ulVal == kInterfaceTypePlain;
}

Library::Library(const std::string& path) {
  if (path.empty()) return;
  // RTLD_LOCAL keeps the library's many Windows-named exports out of the
  // global scope, where they could capture lookups of other modules.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) return;
  create_object_ = Lookup<CreateObjectFn>(handle, "CreateObject");
  sys_alloc_string_ = Lookup<SysAllocStringFn>(handle, "SysAllocString");
  variant_clear_ = Lookup<VariantClearFn>(handle, "VariantClear");
  const auto get_module_prop = Lookup<GetModulePropFn>(handle, "GetModuleProp");
  if (!create_object_ || !sys_alloc_string_ || !variant_clear_ ||
      !HasPlainInterfaces(get_module_prop)) {
    dlclose(handle);
    create_object_ = nullptr;
    sys_alloc_string_ = nullptr;
    variant_clear_ = nullptr;
    return;
  }
  handle_ = handle;
}

Library::~Library() {
  if (handle_) dlclose(handle_);
}

HRESULT Library::CreateObject(const GUID& class_id, const GUID& iid, void** object) const {
  *object = nullptr;
  if (!create_object_) return E_FAIL;
  return create_object_(&class_id, &iid, object);
}

}  // namespace sevenzip
