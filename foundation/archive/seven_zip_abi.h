// The binary interface of the archive library 7z.so, declared here from its
// public ABI: the COM-style interfaces it hands out and calls back through,
// their ids, and the PROPVARIANT and BSTR layouts of its Linux builds.
//
// Everything sits in namespace sevenzip. The library binds its own names
// (IUnknown's type info, GetLastError, SysAllocString ...) through the global
// symbol scope, so none of ours may carry such a name.
//
// Layout rules of the Linux builds this client accepts:
//  - the interfaces are plain Itanium-ABI classes: slots QueryInterface,
//    AddRef, Release, then the methods in declaration order, with no virtual
//    destructor (libraries that add one are refused, see seven_zip_library.h);
//  - HRESULT, ULONG, PROPID and the UInt32 arguments are 32-bit;
//  - wchar_t is 4 bytes, but the library's strings hold UTF-16 code units;
//  - PROPVARIANT is 16 bytes: vt, three 16-bit pads, an 8-byte union;
//  - BSTR is a wchar_t* allocated by the library's SysAllocString.
#pragma once

#include <cstddef>
#include <cstdint>

namespace sevenzip {

using HRESULT = int32_t;
using ULONG = uint32_t;
using PROPID = uint32_t;
using VARTYPE = uint16_t;
using VARIANT_BOOL = int16_t;
using BSTR = wchar_t*;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80004001u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80004002u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80004004u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT kNegativeSeek = static_cast<HRESULT>(0x80070083u);

// The failure code for a Windows error code, as HRESULT_FROM_WIN32 makes it.
constexpr HRESULT HresultFromWin32(uint32_t code) {
  return code == 0 ? S_OK : static_cast<HRESULT>((code & 0xFFFFu) | 0x80070000u);
}

struct GUID {
  uint32_t data1;
  uint16_t data2;
  uint16_t data3;
  uint8_t data4[8];
};
static_assert(sizeof(GUID) == 16, "GUID must be 16 bytes");

bool operator==(const GUID& a, const GUID& b);
inline bool operator!=(const GUID& a, const GUID& b) { return !(a == b); }

struct FILETIME {
  uint32_t low;
  uint32_t high;
};

enum : VARTYPE {
  VT_EMPTY = 0,
  VT_BSTR = 8,
  VT_BOOL = 11,
  VT_UI4 = 19,
  VT_UI8 = 21,
  VT_FILETIME = 64,
};

constexpr VARIANT_BOOL VARIANT_TRUE = -1;
constexpr VARIANT_BOOL VARIANT_FALSE = 0;

struct PROPVARIANT {
  VARTYPE vt;
  uint16_t reserved1;
  uint16_t reserved2;
  uint16_t reserved3;
  union {
    VARIANT_BOOL boolVal;
    uint32_t ulVal;
    uint64_t uhVal;
    FILETIME filetime;
    BSTR bstrVal;
  };
};
static_assert(sizeof(PROPVARIANT) == 16, "PROPVARIANT must be 16 bytes");
static_assert(offsetof(PROPVARIANT, uhVal) == 8, "PROPVARIANT value at offset 8");

// Item property ids.
enum : PROPID {
  kpidPath = 3,
  kpidIsDir = 6,
  kpidSize = 7,
  kpidAttrib = 9,
  kpidCTime = 10,
  kpidATime = 11,
  kpidMTime = 12,
  kpidIsAnti = 21,
};

// Ask modes of IArchiveExtractCallback.
enum : int32_t { kAskExtract = 0, kAskTest = 1, kAskSkip = 2 };
// Operation results: anything but kOpResultOk means the item is not sound
// (1 unsupported method, 2 data error, 3 CRC error, and more).
enum : int32_t { kOpResultOk = 0 };

// Seek origins.
enum : uint32_t { kSeekSet = 0, kSeekCur = 1, kSeekEnd = 2 };

// Property ids of the export GetModuleProp, and the interface-type answers.
enum : PROPID { kModulePropInterfaceType = 0, kModulePropVersion = 1 };
enum : uint32_t { kInterfaceTypePlain = 0, kInterfaceTypeVirtualDestructor = 1 };

// The library's interface ids: 23170F69-40C1-278A-0000-00gg00ii0000 for
// group gg and interface ii.
constexpr GUID LibraryIid(uint8_t group, uint8_t id) {
  return GUID{0x23170F69u, 0x40C1u, 0x278Au, {0, 0, 0, group, 0, id, 0, 0}};
}

constexpr GUID IID_IUnknown = {0x00000000u, 0x0000u, 0x0000u, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};
constexpr GUID IID_IProgress = LibraryIid(0x00, 0x05);
constexpr GUID IID_ISequentialInStream = LibraryIid(0x03, 0x01);
constexpr GUID IID_ISequentialOutStream = LibraryIid(0x03, 0x02);
constexpr GUID IID_IInStream = LibraryIid(0x03, 0x03);
constexpr GUID IID_IOutStream = LibraryIid(0x03, 0x04);
constexpr GUID IID_ICryptoGetTextPassword = LibraryIid(0x05, 0x10);
constexpr GUID IID_ICryptoGetTextPassword2 = LibraryIid(0x05, 0x11);
constexpr GUID IID_IArchiveOpenCallback = LibraryIid(0x06, 0x10);
constexpr GUID IID_IArchiveExtractCallback = LibraryIid(0x06, 0x20);
constexpr GUID IID_IInArchive = LibraryIid(0x06, 0x60);
constexpr GUID IID_IArchiveUpdateCallback = LibraryIid(0x06, 0x80);
constexpr GUID IID_IArchiveUpdateCallback2 = LibraryIid(0x06, 0x82);
constexpr GUID IID_IOutArchive = LibraryIid(0x06, 0xA0);

// The handler class id of a format: 23170F69-40C1-278A-1000-000110xx0000.
constexpr GUID FormatClassId(uint8_t format) {
  return GUID{0x23170F69u, 0x40C1u, 0x278Au, {0x10, 0, 0, 0x01, 0x10, format, 0, 0}};
}

// The interfaces. Destructors are protected and not virtual: objects are
// destroyed by their own Release, and the vtables must hold exactly the slots
// the library expects.

class IUnknown {
 public:
  virtual HRESULT QueryInterface(const GUID& iid, void** object) noexcept = 0;
  virtual ULONG AddRef() noexcept = 0;
  virtual ULONG Release() noexcept = 0;

 protected:
  ~IUnknown() = default;
};

class ISequentialInStream : public IUnknown {
 public:
  virtual HRESULT Read(void* data, uint32_t size, uint32_t* processed) noexcept = 0;

 protected:
  ~ISequentialInStream() = default;
};

class ISequentialOutStream : public IUnknown {
 public:
  virtual HRESULT Write(const void* data, uint32_t size, uint32_t* processed) noexcept = 0;

 protected:
  ~ISequentialOutStream() = default;
};

class IInStream : public ISequentialInStream {
 public:
  virtual HRESULT Seek(int64_t offset, uint32_t origin, uint64_t* new_position) noexcept = 0;

 protected:
  ~IInStream() = default;
};

class IOutStream : public ISequentialOutStream {
 public:
  virtual HRESULT Seek(int64_t offset, uint32_t origin, uint64_t* new_position) noexcept = 0;
  virtual HRESULT SetSize(uint64_t new_size) noexcept = 0;

 protected:
  ~IOutStream() = default;
};

class IProgress : public IUnknown {
 public:
  virtual HRESULT SetTotal(uint64_t total) noexcept = 0;
  virtual HRESULT SetCompleted(const uint64_t* complete) noexcept = 0;

 protected:
  ~IProgress() = default;
};

class ICryptoGetTextPassword : public IUnknown {
 public:
  virtual HRESULT CryptoGetTextPassword(BSTR* password) noexcept = 0;

 protected:
  ~ICryptoGetTextPassword() = default;
};

class ICryptoGetTextPassword2 : public IUnknown {
 public:
  virtual HRESULT CryptoGetTextPassword2(int32_t* password_is_defined, BSTR* password) noexcept = 0;

 protected:
  ~ICryptoGetTextPassword2() = default;
};

class IArchiveOpenCallback : public IUnknown {
 public:
  virtual HRESULT SetTotal(const uint64_t* files, const uint64_t* bytes) noexcept = 0;
  virtual HRESULT SetCompleted(const uint64_t* files, const uint64_t* bytes) noexcept = 0;

 protected:
  ~IArchiveOpenCallback() = default;
};

class IArchiveExtractCallback : public IProgress {
 public:
  virtual HRESULT GetStream(uint32_t index, ISequentialOutStream** out_stream,
                            int32_t ask_extract_mode) noexcept = 0;
  virtual HRESULT PrepareOperation(int32_t ask_extract_mode) noexcept = 0;
  virtual HRESULT SetOperationResult(int32_t result) noexcept = 0;

 protected:
  ~IArchiveExtractCallback() = default;
};

class IInArchive : public IUnknown {
 public:
  virtual HRESULT Open(IInStream* stream, const uint64_t* max_check_start_position,
                       IArchiveOpenCallback* open_callback) noexcept = 0;
  virtual HRESULT Close() noexcept = 0;
  virtual HRESULT GetNumberOfItems(uint32_t* count) noexcept = 0;
  virtual HRESULT GetProperty(uint32_t index, PROPID prop_id, PROPVARIANT* value) noexcept = 0;
  virtual HRESULT Extract(const uint32_t* indices, uint32_t count, int32_t test_mode,
                          IArchiveExtractCallback* callback) noexcept = 0;
  virtual HRESULT GetArchiveProperty(PROPID prop_id, PROPVARIANT* value) noexcept = 0;
  virtual HRESULT GetNumberOfProperties(uint32_t* count) noexcept = 0;
  virtual HRESULT GetPropertyInfo(uint32_t index, BSTR* name, PROPID* prop_id,
                                  VARTYPE* var_type) noexcept = 0;
  virtual HRESULT GetNumberOfArchiveProperties(uint32_t* count) noexcept = 0;
  virtual HRESULT GetArchivePropertyInfo(uint32_t index, BSTR* name, PROPID* prop_id,
                                         VARTYPE* var_type) noexcept = 0;

 protected:
  ~IInArchive() = default;
};

class IArchiveUpdateCallback : public IProgress {
 public:
  virtual HRESULT GetUpdateItemInfo(uint32_t index, int32_t* new_data, int32_t* new_props,
                                    uint32_t* index_in_archive) noexcept = 0;
  virtual HRESULT GetProperty(uint32_t index, PROPID prop_id, PROPVARIANT* value) noexcept = 0;
  virtual HRESULT GetStream(uint32_t index, ISequentialInStream** in_stream) noexcept = 0;
  virtual HRESULT SetOperationResult(int32_t result) noexcept = 0;

 protected:
  ~IArchiveUpdateCallback() = default;
};

class IArchiveUpdateCallback2 : public IArchiveUpdateCallback {
 public:
  virtual HRESULT GetVolumeSize(uint32_t index, uint64_t* size) noexcept = 0;
  virtual HRESULT GetVolumeStream(uint32_t index,
                                  ISequentialOutStream** volume_stream) noexcept = 0;

 protected:
  ~IArchiveUpdateCallback2() = default;
};

class IOutArchive : public IUnknown {
 public:
  virtual HRESULT UpdateItems(ISequentialOutStream* out_stream, uint32_t count,
                              IArchiveUpdateCallback* callback) noexcept = 0;
  virtual HRESULT GetFileTimeType(uint32_t* type) noexcept = 0;

 protected:
  ~IOutArchive() = default;
};

// The library's exports.
using CreateObjectFn = HRESULT (*)(const GUID* class_id, const GUID* iid, void** object);
using GetModulePropFn = HRESULT (*)(PROPID prop_id, PROPVARIANT* value);
using SysAllocStringFn = BSTR (*)(const wchar_t* text);
using VariantClearFn = HRESULT (*)(PROPVARIANT* value);

}  // namespace sevenzip

// Calls into objects that the library made go through vtables whose type
// information names the library's own classes, never ours; the sanitizer's
// dynamic-type check cannot match the two and must stay out of such calls.
#if defined(__GNUC__)
#define SEVENZIP_FOREIGN_CALLS __attribute__((no_sanitize("vptr")))
#else
#define SEVENZIP_FOREIGN_CALLS
#endif
