/*
 * Tests CArchiveUpdateCallback over three items that SetUp builds in a temporary folder: a file
 * that exists, a folder, and a file that was never written. The callback gets two hooks, one that
 * allocates strings and one that clears values. Strings are recorded in g_strings and freed in
 * TearDown. The tests check that every item is new, that properties come from the CDirItem fields,
 * that streams open for files but not folders, that failed opens are recorded, and which
 * interfaces QueryInterface accepts.
 */
#include "foundation/archive/archive_update_callback.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>
#include <vector>

#include <gtest/gtest.h>

#include "foundation/archive/com_ptr.h"
#include "foundation/archive/item_attributes.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace sevenzip;
using testing_support::TempDir;
using testing_support::WriteFile;

// Library-style strings for the test: plain heap copies.
std::vector<wchar_t*> g_strings;
// Copies the text with its terminator into malloc memory and records the copy, so TearDown frees
// it even if no test ever clears the value that holds it.
BSTR AllocString(const wchar_t* text) {
  const size_t length = std::wcslen(text);
  auto* copy = static_cast<wchar_t*>(std::malloc((length + 1) * sizeof(wchar_t)));
  std::wmemcpy(copy, text, length + 1);
  g_strings.push_back(copy);
  return copy;
}
// Only resets the type; the string it drops stays in g_strings until TearDown.
HRESULT ClearValue(PROPVARIANT* value) {
  value->vt = VT_EMPTY;
  return S_OK;
}

class UpdateCallbackTest : public ::testing::Test {
 protected:
  // Only a.txt is written, so gone.txt is missing on disk and GetStream(2) must fail; the folder
  // item is never created either.
  void SetUp() override {
    WriteFile(dir_.Child("a.txt"), "alpha");
    CDirItem file;
    file.size = 5;
    file.write_time = FILETIME{0x11111111, 0x01D00000};
    file.name = "a.txt";
    file.full_path = dir_.Child("a.txt");
    file.attributes = 0x81A48020;
    CDirItem folder;
    folder.name = "folder";
    folder.full_path = dir_.Child("folder");
    folder.attributes = 0x41ED8010;
    CDirItem gone;
    gone.name = "gone.txt";
    gone.full_path = dir_.Child("gone.txt");
    gone.attributes = 0x20;
    items_ = {file, folder, gone};
    // Init keeps a pointer to items_, so the vector must not change or go away while the callback
    // lives.
    callback_.Reset(new CArchiveUpdateCallback(&AllocString, &ClearValue));
    callback_->Init(&items_);
  }
  void TearDown() override {
    // Runs after each test, so strings from one test never leak into the next.
    for (wchar_t* s : g_strings) std::free(s);
    g_strings.clear();
  }

  TempDir dir_;
  std::vector<CDirItem> items_;
  // Declared after items_, so it is destroyed first and never sees a dead item list.
  ComPtr<CArchiveUpdateCallback> callback_;
};

TEST_F(UpdateCallbackTest, EveryItemIsNew) {
  int32_t new_data = 0, new_props = 0;
  uint32_t index_in_archive = 0;
  // 0xFFFFFFFF as the index in archive marks an item with no earlier copy in an archive.
  EXPECT_EQ(S_OK, callback_->GetUpdateItemInfo(0, &new_data, &new_props, &index_in_archive));
  EXPECT_EQ(1, new_data);
  EXPECT_EQ(1, new_props);
  EXPECT_EQ(0xFFFFFFFFu, index_in_archive);
  // Null out-pointers are accepted and simply not written.
  EXPECT_EQ(S_OK, callback_->GetUpdateItemInfo(0, nullptr, nullptr, nullptr));
}

TEST_F(UpdateCallbackTest, PropertiesComeFromTheItems) {
  PROPVARIANT value{};
  // The path is the item's name, not its full path, and is allocated through AllocString.
  ASSERT_EQ(S_OK, callback_->GetProperty(0, kpidPath, &value));
  ASSERT_EQ(VT_BSTR, value.vt);
  EXPECT_EQ(std::wstring(L"a.txt"), value.bstrVal);

  // The same value is reused without clearing; the earlier string stays owned by g_strings.
  ASSERT_EQ(S_OK, callback_->GetProperty(0, kpidSize, &value));
  EXPECT_EQ(VT_UI8, value.vt);
  EXPECT_EQ(5u, value.uhVal);
  ASSERT_EQ(S_OK, callback_->GetProperty(0, kpidAttrib, &value));
  EXPECT_EQ(VT_UI4, value.vt);
  EXPECT_EQ(0x81A48020u, value.ulVal);
  // The two halves come back exactly as SetUp set them.
  ASSERT_EQ(S_OK, callback_->GetProperty(0, kpidMTime, &value));
  EXPECT_EQ(VT_FILETIME, value.vt);
  EXPECT_EQ(0x11111111u, value.filetime.low);
  EXPECT_EQ(0x01D00000u, value.filetime.high);

  const struct {
    uint32_t index;
    bool folder;
  } folders[] = {{0, false}, {1, true}};
  // Index 1 is the item named folder; index 0 is the plain file.
  for (const auto& f : folders) {
    ASSERT_EQ(S_OK, callback_->GetProperty(f.index, kpidIsDir, &value));
    EXPECT_EQ(VT_BOOL, value.vt);
    EXPECT_EQ(f.folder ? VARIANT_TRUE : VARIANT_FALSE, value.boolVal);
  }
  ASSERT_EQ(S_OK, callback_->GetProperty(0, kpidIsAnti, &value));
  EXPECT_EQ(VT_BOOL, value.vt);
  EXPECT_EQ(VARIANT_FALSE, value.boolVal);
  // An unknown property id is not an error: the value is just left empty.
  ASSERT_EQ(S_OK, callback_->GetProperty(0, 999, &value));
  EXPECT_EQ(VT_EMPTY, value.vt);
  // Index 3 is one past the three items.
  EXPECT_NE(S_OK, callback_->GetProperty(3, kpidPath, &value));  // no such item
}

TEST_F(UpdateCallbackTest, StreamsForFilesNoneForFoldersAndFailuresRecorded) {
  ComPtr<ISequentialInStream> stream;
  ASSERT_EQ(S_OK, callback_->GetStream(0, stream.Receive()));
  ASSERT_TRUE(stream);
  char buffer[16] = {};
  uint32_t read = 0;
  // The buffer holds 16 bytes but the file has 5, so read reports 5.
  EXPECT_EQ(S_OK, stream->Read(buffer, sizeof buffer, &read));
  EXPECT_EQ("alpha", std::string(buffer, read));

  // A folder has no data: success with no stream.
  EXPECT_EQ(S_OK, callback_->GetStream(1, stream.Receive()));
  EXPECT_FALSE(stream);
  EXPECT_TRUE(callback_->failed_paths().empty());

  // The library skips a file it gets S_FALSE for; the caller must learn of it.
  EXPECT_EQ(S_FALSE, callback_->GetStream(2, stream.Receive()));
  EXPECT_FALSE(stream);
  // The recorded path is the full path, not the item name.
  EXPECT_EQ(std::vector<std::string>{dir_.Child("gone.txt")}, callback_->failed_paths());
  EXPECT_EQ(std::vector<uint32_t>{3}, callback_->failed_codes());  // path not found
}

TEST_F(UpdateCallbackTest, NoVolumesAndNoPassword) {
  uint64_t size = 0;
  // S_FALSE here means no volume size, so a single archive is written.
  EXPECT_EQ(S_FALSE, callback_->GetVolumeSize(0, &size));
  int32_t defined = 1;
  BSTR password = nullptr;
  // defined is preset to 1, so the test shows the callback clears it.
  EXPECT_EQ(S_OK, callback_->CryptoGetTextPassword2(&defined, &password));
  EXPECT_EQ(0, defined);
  // Even with no password the callback hands out a string, and it is empty.
  ASSERT_NE(nullptr, password);
  EXPECT_EQ(std::wstring(), password);
}

TEST_F(UpdateCallbackTest, AnswersItsInterfacesOnly) {
  const struct {
    GUID iid;
    bool answered;
  } cases[] = {
      {IID_IUnknown, true},
      {IID_IArchiveUpdateCallback2, true},
      {IID_ICryptoGetTextPassword2, true},
      {IID_ICryptoGetTextPassword, false},
      {IID_IInArchive, false},
  };
  for (const auto& c : cases) {
    // The out-pointer starts non-null, so a refusal must write nullptr for the check below to
    // pass.
    void* object = reinterpret_cast<void*>(1);
    const HRESULT hr = callback_->QueryInterface(c.iid, &object);
    EXPECT_EQ(c.answered ? S_OK : E_NOINTERFACE, hr);
    EXPECT_EQ(c.answered, object != nullptr);
    // A successful query adds a reference, which this Release balances.
    if (object) static_cast<IUnknown*>(object)->Release();
  }
}

}  // namespace
