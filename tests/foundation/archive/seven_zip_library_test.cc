#include "foundation/archive/seven_zip_library.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include "foundation/archive/archive_format.h"
#include "foundation/archive/com_ptr.h"
#include "foundation/archive/seven_zip_client.h"
#include "platform/base/file_util.h"
#include "platform/base/path_service.h"
#include "tests/support/temp_dir.h"

namespace {

using namespace sevenzip;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

constexpr char kSystemLibrary[] = "/usr/lib/p7zip/7z.so";

// Stand-ins for the export GetModuleProp of differently built libraries.
// The real one clears the value it is given first, so it must arrive empty.
HRESULT Answer(PROPID prop_id, PROPVARIANT* value, VARTYPE vt, uint32_t number) {
  EXPECT_EQ(VT_EMPTY, value->vt);
  if (prop_id != kModulePropInterfaceType) return E_INVALIDARG;
  value->vt = vt;
  value->ulVal = number;
  return S_OK;
}
HRESULT PlainInterfaces(PROPID id, PROPVARIANT* v) { return Answer(id, v, VT_UI4, 0); }
HRESULT VirtualDestructor(PROPID id, PROPVARIANT* v) { return Answer(id, v, VT_UI4, 1); }
HRESULT NoAnswer(PROPID id, PROPVARIANT* v) { return Answer(id, v, VT_EMPTY, 0); }
HRESULT WrongType(PROPID id, PROPVARIANT* v) { return Answer(id, v, VT_UI8, 0); }
HRESULT Failing(PROPID, PROPVARIANT*) { return E_FAIL; }

TEST(SevenZipLibraryTest, OnlyPlainInterfacesAreAccepted) {
  EXPECT_TRUE(HasPlainInterfaces(&PlainInterfaces));
  EXPECT_FALSE(HasPlainInterfaces(&VirtualDestructor));
  EXPECT_FALSE(HasPlainInterfaces(&NoAnswer));
  EXPECT_FALSE(HasPlainInterfaces(&WrongType));
  EXPECT_FALSE(HasPlainInterfaces(&Failing));
  EXPECT_FALSE(HasPlainInterfaces(nullptr));  // builds without the export
}

SEVENZIP_FOREIGN_CALLS void ExpectHandlers(const Library& library) {
  for (uint8_t format : {0x07, 0x01, 0xEE}) {
    ComPtr<IInArchive> archive;
    EXPECT_EQ(S_OK,
              library.CreateObject(FormatClassId(format), IID_IInArchive, archive.ReceiveVoid()));
    EXPECT_TRUE(archive) << int{format};
  }
  ComPtr<IInArchive> none;
  EXPECT_NE(S_OK, library.CreateObject(GUID{}, IID_IInArchive, none.ReceiveVoid()));
  EXPECT_FALSE(none);
}

TEST(SevenZipLibraryTest, SystemLibraryLoadsAndMakesHandlers) {
  Library library(kSystemLibrary);
  ASSERT_TRUE(library.ok()) << "the archiver package (p7zip-full) is not installed";
  EXPECT_NE(nullptr, library.sys_alloc_string());
  EXPECT_NE(nullptr, library.variant_clear());
  ExpectHandlers(library);
}

TEST(SevenZipLibraryTest, MissingOrForeignFilesDoNotLoad) {
  TempDir dir;
  WriteFile(dir.Child("7z.so"), "text, not a shared object");
  EXPECT_FALSE(Library(dir.Child("7z.so")).ok());
  EXPECT_FALSE(Library(dir.Child("missing.so")).ok());
  EXPECT_FALSE(Library("").ok());
}

TEST(SevenZipLibraryTest, FindLibraryTakesTheFirstThatExists) {
  TempDir dir;
  WriteFile(dir.Child("b.so"), "b");
  WriteFile(dir.Child("c.so"), "c");
  EXPECT_EQ(dir.Child("b.so"),
            FindLibrary({dir.Child("a.so"), dir.Child("b.so"), dir.Child("c.so")}));
  EXPECT_EQ("", FindLibrary({dir.Child("a.so")}));
  EXPECT_EQ("", FindLibrary({}));
}

// The program folder's copy of the library comes first.
class ProgramFolderLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    program_copy_ = base::JoinPath(base::GetExecutableDirectory(), "7z.so");
    ASSERT_FALSE(base::PathExists(program_copy_));
  }
  void TearDown() override { unlink(program_copy_.c_str()); }

  std::string program_copy_;
};

TEST_F(ProgramFolderLibraryTest, ProgramFolderFirstThenTheSystem) {
  EXPECT_EQ((std::vector<std::string>{program_copy_, kSystemLibrary}), DefaultLibraryCandidates());

  TempDir dir;
  WriteFile(dir.Child("a.txt"), "alpha\n");
  const std::string archive = dir.Child("a.7z");
  ASSERT_EQ(0, C7zClient({kSystemLibrary}).CompressFiles({dir.Child("a.txt")}, archive));

  // Without a copy in the program folder, the system's serves.
  EXPECT_EQ(kSystemLibrary, FindLibrary(DefaultLibraryCandidates()));
  EXPECT_TRUE(C7zClient().ExtractArchive(archive, dir.Child("out1"), nullptr));

  // A broken copy there is used, and fails.
  WriteFile(program_copy_, "broken");
  EXPECT_EQ(program_copy_, FindLibrary(DefaultLibraryCandidates()));
  EXPECT_FALSE(C7zClient().ExtractArchive(archive, dir.Child("out2"), nullptr));

  // A working copy there works.
  WriteFile(program_copy_, ReadFile(kSystemLibrary));
  EXPECT_TRUE(C7zClient().ExtractArchive(archive, dir.Child("out3"), nullptr));
  EXPECT_EQ("alpha\n", ReadFile(dir.Child("out3/a.txt")));
}

}  // namespace
