/*
 * Tests GetArchiveItemBoolProp and IsArchiveItemDir against ScriptedArchive. ScriptedArchive is an
 * IInArchive whose GetProperty records the index, the property id and whether the value came in
 * empty, and then returns a preset value and result. CountingClear counts how often a helper hands
 * a value back for clearing, which the text case requires. Each case uses a fresh archive, and
 * g_cleared is reset before each call.
 */
#include "foundation/archive/item_properties.h"

#include <gtest/gtest.h>

namespace {

using namespace sevenzip;

// An archive whose GetProperty answers with a scripted value.
class ScriptedArchive final : public IInArchive {
 public:
  virtual ~ScriptedArchive() = default;

  // Apart from GetProperty and GetNumberOfItems, the methods only satisfy the interface.
  HRESULT QueryInterface(const GUID&, void** object) noexcept override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // The archive lives on the stack, so the reference counts do nothing and never delete it.
  ULONG AddRef() noexcept override { return 1; }
  ULONG Release() noexcept override { return 1; }
  HRESULT Open(IInStream*, const uint64_t*, IArchiveOpenCallback*) noexcept override {
    return E_NOTIMPL;
  }
  HRESULT Close() noexcept override { return S_OK; }
  HRESULT GetNumberOfItems(uint32_t* count) noexcept override {
    *count = 1;
    return S_OK;
  }
  HRESULT GetProperty(uint32_t index, PROPID prop_id, PROPVARIANT* value) noexcept override {
    asked_index = index;
    asked_prop = prop_id;
    // Recorded so the tests can require helpers to pass in an empty value.
    arrived_empty = value->vt == VT_EMPTY;
    *value = answer;
    return result;
  }
  HRESULT Extract(const uint32_t*, uint32_t, int32_t, IArchiveExtractCallback*) noexcept override {
    return E_NOTIMPL;
  }
  HRESULT GetArchiveProperty(PROPID, PROPVARIANT*) noexcept override { return E_NOTIMPL; }
  HRESULT GetNumberOfProperties(uint32_t*) noexcept override { return E_NOTIMPL; }
  HRESULT GetPropertyInfo(uint32_t, BSTR*, PROPID*, VARTYPE*) noexcept override {
    return E_NOTIMPL;
  }
  HRESULT GetNumberOfArchiveProperties(uint32_t*) noexcept override { return E_NOTIMPL; }
  HRESULT GetArchivePropertyInfo(uint32_t, BSTR*, PROPID*, VARTYPE*) noexcept override {
    return E_NOTIMPL;
  }

  PROPVARIANT answer{};
  HRESULT result = S_OK;
  uint32_t asked_index = 0;
  PROPID asked_prop = 0;
  bool arrived_empty = false;
};

int g_cleared = 0;
// Only resets the type, so the test's string array is never freed here.
HRESULT CountingClear(PROPVARIANT* value) {
  ++g_cleared;
  value->vt = VT_EMPTY;
  return S_OK;
}

// The raw bits fill the value's union, so Value(VT_BOOL, 0) reads as VARIANT_FALSE. VARIANT_TRUE
// is set explicitly below because it is not 1.
PROPVARIANT Value(VARTYPE vt, uint64_t bits = 0) {
  PROPVARIANT v{};
  v.vt = vt;
  v.uhVal = bits;
  return v;
}

TEST(ItemPropertiesTest, BoolPropertyByType) {
  wchar_t text[] = L"yes";
  PROPVARIANT text_value = Value(VT_BSTR);
  text_value.bstrVal = text;
  PROPVARIANT true_value = Value(VT_BOOL);
  true_value.boolVal = VARIANT_TRUE;
  const struct {
    const char* what;
    PROPVARIANT answer;
    HRESULT result;
    HRESULT expected;
    bool flag;
    bool must_clear;  // a value holding memory goes back to the library
  } cases[] = {
      {"true", true_value, S_OK, S_OK, true, false},
      {"false", Value(VT_BOOL, 0), S_OK, S_OK, false, false},
      {"empty", Value(VT_EMPTY), S_OK, S_OK, false, false},
      {"number", Value(VT_UI4, 1), S_OK, E_FAIL, false, false},
      {"text", text_value, S_OK, E_FAIL, false, true},
      {"archive fails", Value(VT_EMPTY), E_ABORT, E_ABORT, false, false},
      {"archive says S_FALSE", Value(VT_EMPTY), S_FALSE, S_FALSE, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ScriptedArchive archive;
    archive.answer = c.answer;
    archive.result = c.result;
    g_cleared = 0;
    // The flag starts opposite to the expected one, so each case shows the helper writes it,
    // leaving false when it fails.
    bool flag = !c.flag;
    // Index 7 and kpidIsAnti must reach the archive unchanged.
    EXPECT_EQ(c.expected, GetArchiveItemBoolProp(&archive, 7, kpidIsAnti, &CountingClear, &flag));
    EXPECT_EQ(c.flag, flag);
    EXPECT_EQ(7u, archive.asked_index);
    EXPECT_EQ(static_cast<PROPID>(kpidIsAnti), archive.asked_prop);
    EXPECT_TRUE(archive.arrived_empty);
    // Only the text case is checked for clearing; for the others the count is not checked.
    if (c.must_clear) {
      EXPECT_EQ(1, g_cleared);
    }
  }
}

TEST(ItemPropertiesTest, IsDirAsksTheFolderProperty) {
  ScriptedArchive archive;
  archive.answer = Value(VT_BOOL);
  archive.answer.boolVal = VARIANT_TRUE;
  bool folder = false;
  // IsArchiveItemDir passes its index through and asks for kpidIsDir.
  EXPECT_EQ(S_OK, IsArchiveItemDir(&archive, 3, &CountingClear, &folder));
  EXPECT_TRUE(folder);
  EXPECT_EQ(static_cast<PROPID>(kpidIsDir), archive.asked_prop);
}

}  // namespace
