#include "app/update/update_check.h"

#include <sys/stat.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "foundation/zelvo/md5.h"
#include "tests/support/http_test_server.h"
#include "tests/support/temp_dir.h"

namespace {

using testing::ElementsAre;
using testing::IsEmpty;
using testing_support::FolderNames;
using testing_support::HttpReply;
using testing_support::HttpTestServer;
using testing_support::ReadFile;
using testing_support::TempDir;
using testing_support::WriteFile;

::testing::Environment* const kCurl =
    ::testing::AddGlobalTestEnvironment(new testing_support::CurlTestEnvironment);

std::string Md5(const std::string& text) { return zelvo::GetBufferMd5(text.data(), text.size()); }

// What the check told the rest of the client.
struct Outcome {
  std::vector<std::string> alerts;
  bool offered = false;
  std::string description;
  UpdateFileList files;
};

class UpdateCheckTest : public ::testing::Test {
 protected:
  void SetUp() override {
    service_.portal_host = "127.0.0.1:" + std::to_string(server_.port());
    service_.update_host = service_.portal_host;
    service_.program_folder = program_.path() + "/";
  }

  void ServeVersion(const std::string& version = "1.2.0.0") {
    server_.SetReply(
        "/divire/log.html",
        HttpReply::Ok("{\"version\":\"" + version +
                      "\",\"upd_time\":\"2026-12-01\",\"upd_content\":\"修复若干问题\"}"));
  }
  // The list of version 1.2.0.0: (name, digest) pairs.
  void ServeList(const std::vector<std::pair<std::string, std::string>>& entries) {
    std::string body = "{\"files\":[";
    for (size_t i = 0; i < entries.size(); ++i) {
      if (i > 0) body += ",";
      body += "{\"filename\":\"" + entries[i].first + "\",\"md5\":\"" + entries[i].second + "\"}";
    }
    server_.SetReply("/divire/1.2.0.0/filelist(1.2.0.0).json", HttpReply::Ok(body + "]}"));
  }
  // A real archive holding `name` with `contents`, made by the 7z command.
  std::string SevenZip(const std::string& name, const std::string& contents) {
    TempDir source;
    WriteFile(source.Child(name), contents);
    const std::string archive = source.Child("out.7z");
    const std::string command =
        "cd '" + source.path() + "' && 7z a -t7z -bd -y out.7z -- '" + name + "' >/dev/null 2>&1";
    EXPECT_EQ(0, std::system(command.c_str()));
    return ReadFile(archive);
  }

  Outcome Check(bool manual, bool when_start = true) {
    Outcome outcome;
    UpdateCheckHooks hooks;
    hooks.alert = [&](const std::string& script) { outcome.alerts.push_back(script); };
    hooks.check_when_start = [when_start] { return when_start; };
    hooks.offer = [&](const std::string& description, const UpdateFileList& files) {
      outcome.offered = true;
      outcome.description = description;
      outcome.files = files;
      return true;
    };
    CheckUpdate(manual, service_, hooks);
    return outcome;
  }

  TempDir program_;
  HttpTestServer server_;
  UpdateService service_;
};

TEST_F(UpdateCheckTest, TurnedOffChecksAskNothing) {
  ServeVersion();
  ServeList({{"a.txt", Md5("new")}});
  // The setting stops only the automatic check.
  Outcome automatic = Check(false, false);
  EXPECT_THAT(automatic.alerts, IsEmpty());
  EXPECT_EQ(0u, server_.connection_count());

  WriteFile(program_.Child(".noupdate"), "");
  for (bool manual : {true, false}) {
    Outcome outcome = Check(manual);
    EXPECT_THAT(outcome.alerts, IsEmpty());
    EXPECT_FALSE(outcome.offered);
  }
  EXPECT_EQ(0u, server_.connection_count());
}

TEST_F(UpdateCheckTest, AVersionDocumentThatIsNotWholeFailsWith08001) {
  const std::vector<std::string> bodies = {
      "{\"version\":\"1.2.0.0\",\"upd_content\":\"x\"}",
      "{\"version\":\"1.2.0.0\",\"upd_time\":5,\"upd_content\":\"x\"}",
      "{\"version\":[\"1.2.0.0\"],\"upd_time\":\"t\",\"upd_content\":\"x\"}",
      "[\"version\"]",
      "{\"version\":\"1.2.0.0\",}",
      "not json",
  };
  for (const std::string& body : bodies) {
    server_.SetReply("/divire/log.html", HttpReply::Ok(body));
    EXPECT_THAT(Check(true).alerts, ElementsAre(kVersionFailedAlert)) << body;
  }
  server_.SetReply("/divire/log.html", HttpReply::Status(404));
  EXPECT_THAT(Check(true).alerts, ElementsAre(kVersionFailedAlert));
  // Every check asks for the document with a number after "?_".
  for (const auto& request : server_.requests()) {
    EXPECT_THAT(request.target, testing::MatchesRegex("/divire/log\\.html\\?_[0-9]+"));
  }
}

TEST_F(UpdateCheckTest, A206DocumentCountsAndNothingChangedIsUpToDate) {
  WriteFile(program_.Child("a.txt"), "same");
  server_.SetReply("/divire/log.html",
                   HttpReply::Status(206,
                                     "{\"version\":\"1.2.0.0\",\"upd_time\":\"\","
                                     "\"upd_content\":\"\"}"));
  ServeList({{"a.txt", Md5("same")}});
  EXPECT_THAT(Check(true).alerts, ElementsAre(kUpToDateAlert));
  // An automatic check says nothing then.
  EXPECT_THAT(Check(false).alerts, IsEmpty());
}

TEST_F(UpdateCheckTest, ABadListFailsWith08002) {
  ServeVersion();
  for (const char* body :
       {"{\"files\":{}}", "{\"files\":[{\"filename\":\"a\"},3]}", "[]", "{\"other\":[]}"}) {
    server_.SetReply("/divire/1.2.0.0/filelist(1.2.0.0).json", HttpReply::Ok(body));
    EXPECT_THAT(Check(true).alerts, ElementsAre(kFileListFailedAlert)) << body;
  }
}

TEST_F(UpdateCheckTest, ADocumentWithoutEndFailsAtItsLimit) {
  server_.SetReply("/divire/log.html", HttpReply::Endless());
  EXPECT_THAT(Check(true).alerts, ElementsAre(kVersionFailedAlert));
  ServeVersion();
  server_.SetReply("/divire/1.2.0.0/filelist(1.2.0.0).json", HttpReply::Endless());
  EXPECT_THAT(Check(true).alerts, ElementsAre(kFileListFailedAlert));
  EXPECT_THAT(FolderNames(program_.path()), IsEmpty());
}

TEST_F(UpdateCheckTest, ChangedFilesAreOfferedWithTheDescription) {
  WriteFile(program_.Child("same.txt"), "same");
  WriteFile(program_.Child("upper.txt"), "same");
  ServeVersion();
  ServeList({
      {"same.txt", Md5("same")},
      // An upper-case digest never matches the lower-case one.
      {"upper.txt", "D41D8CD98F00B204E9800998ECF8427E"},
      {"missing.so", Md5("x")},
      // Letter case counts: this is not the updater.
      {"tamblinupdater", Md5("x")},
      {"7z.dll", Md5("x")},
  });
  WriteFile(program_.Child("upper.txt"), "");
  Outcome outcome = Check(false);
  EXPECT_THAT(outcome.alerts, IsEmpty());
  ASSERT_TRUE(outcome.offered);
  EXPECT_EQ("修复若干问题", outcome.description);
  EXPECT_THAT(outcome.files,
              ElementsAre(std::make_pair(std::string("missing.so"), Md5("x")),
                          std::make_pair(std::string("tamblinupdater"), Md5("x")),
                          std::make_pair(std::string("upper.txt"),
                                         std::string("D41D8CD98F00B204E9800998ECF8427E"))));
}

TEST_F(UpdateCheckTest, OnlyTheArchiveLibraryChangedIsSilent) {
  ServeVersion();
  ServeList({{"7z.dll", Md5("x")}});
  Outcome outcome = Check(true);
  EXPECT_THAT(outcome.alerts, IsEmpty());
  EXPECT_FALSE(outcome.offered);
}

TEST_F(UpdateCheckTest, TheUpdaterIsReplacedByTheClientItself) {
  WriteFile(program_.Child("TamblinUpdater"), "old updater");
  ServeVersion();
  const std::string digest = Md5("new updater");
  ServeList({{"TamblinUpdater", digest}});
  server_.SetReply("/divire/1.2.0.0/TamblinUpdater." + digest + ".7z",
                   HttpReply::Ok(SevenZip("TamblinUpdater", "new updater")));
  Outcome outcome = Check(true);
  EXPECT_THAT(outcome.alerts, IsEmpty());
  EXPECT_FALSE(outcome.offered);
  EXPECT_EQ("new updater", ReadFile(program_.Child("TamblinUpdater")));
  // Nothing of the replacement is left beside it.
  EXPECT_THAT(FolderNames(program_.path()), ElementsAre("TamblinUpdater"));
}

TEST_F(UpdateCheckTest, AFailedReplacementPutsTheOldUpdaterBack) {
  const std::string digest = Md5("new updater");
  const std::string archive_path = "/divire/1.2.0.0/TamblinUpdater." + digest + ".7z";
  struct Case {
    const char* label;
    HttpReply archive;
  };
  const Case cases[] = {
      {"fetch fails", HttpReply::Status(404)},
      {"not an archive", HttpReply::Ok("this is no 7z archive")},
      {"archive without the updater", HttpReply::Ok(SevenZip("other.txt", "x"))},
  };
  for (const Case& c : cases) {
    TempDir program;
    service_.program_folder = program.path() + "/";
    WriteFile(program.Child("TamblinUpdater"), "old updater");
    ServeVersion();
    ServeList({{"TamblinUpdater", digest}, {"TamblinClient", Md5("new client")}});
    server_.SetReply(archive_path, c.archive);
    Outcome outcome = Check(true);
    EXPECT_THAT(outcome.alerts, ElementsAre(kUpdaterFailedAlert)) << c.label;
    EXPECT_FALSE(outcome.offered) << c.label;
    EXPECT_EQ("old updater", ReadFile(program.Child("TamblinUpdater"))) << c.label;
    // Neither the backup nor any of the archive is left.
    for (const std::string& name : FolderNames(program.path())) {
      EXPECT_THAT(name, testing::Not(testing::EndsWith(".bak"))) << c.label;
      EXPECT_THAT(name, testing::Not(testing::EndsWith(".7z"))) << c.label;
    }
  }
}

TEST(FileListTest, NamesAreKeptOnlyOnceAndOnlyInsideTheProgramFolder) {
  UpdateFileList files;
  ASSERT_TRUE(ParseFileList(&files, R"({"files":[
      {"filename":"a.txt","md5":"first"},
      {"filename":"a.txt","md5":"second"},
      {"filename":"sub\\b.txt","md5":"b"},
      {"filename":"../outside","md5":"x"},
      {"filename":"sub/../../outside","md5":"x"},
      {"filename":"/etc/passwd","md5":"x"},
      {"filename":"C:\\x","md5":"x"},
      {"filename":"","md5":"x"},
      {"md5":"no name"},
      {"filename":"no digest"}]})"));
  EXPECT_THAT(files, ElementsAre(std::make_pair(std::string("a.txt"), std::string("first")),
                                 std::make_pair(std::string("no digest"), std::string()),
                                 std::make_pair(std::string("sub\\b.txt"), std::string("b"))));
  UpdateFileList empty;
  EXPECT_TRUE(ParseFileList(&empty, "{\"files\":[]}"));
  EXPECT_TRUE(empty.empty());
}

}  // namespace
