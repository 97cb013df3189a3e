/*
 * Runs the client's update check against a local HTTPS test server and checks what it alerts, what
 * it offers and which program files it changes. The fixture points the portal and update addresses
 * at the server and the program folder at a temporary directory. ServeVersion and ServeList
 * install the version document and the file list, SevenZip builds real archives with the 7z
 * command, and Check runs CheckUpdate with hooks that record each alert and offer into an Outcome.
 * The tests of the updater's replacement run UpdateOneFile in a forked child or a thread, then
 * call RecoverUpdaterReplacement and inspect what is left in the folder. The last test drives the
 * curl wrapper's pause, resume and cancel directly.
 */
#include "app/update/update_check.h"

#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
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

// Digest of in-memory bytes. The tests list these digests for the contents they serve, so a file
// holding exactly those bytes is the one the list vouches for.
std::string Md5(const std::string& text) { return zelvo::GetBufferMd5(text.data(), text.size()); }

// What the check told the rest of the client.
struct Outcome {
  // Every script the alert hook received, in order; tests compare it with the k...Alert constants,
  // and an empty vector means the check stayed silent.
  std::vector<std::string> alerts;
  // Becomes true only when the offer hook ran; the fields below are filled only then.
  bool offered = false;
  std::string description;
  UpdateFileList files;
};

// Each test gets a fresh program folder and a fresh trusted HTTPS server, so files and replies
// never leak from one test into the next.
class UpdateCheckTest : public ::testing::Test {
 protected:
  // Both addresses point at the server root, so the version document, list and archives are all
  // fetched from it. The program folder ends in a slash, the same form later passed to
  // RecoverUpdaterReplacement.
  void SetUp() override {
    service_.portal_url = server_.Url("");
    service_.update_url = service_.portal_url;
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
    // JSON is assembled by hand so tests control the exact strings; names and digests go in
    // unescaped, so they must hold no quote or backslash.
    std::string body = "{\"files\":[";
    for (size_t i = 0; i < entries.size(); ++i) {
      if (i > 0) body += ",";
      body += "{\"filename\":\"" + entries[i].first + "\",\"md5\":\"" + entries[i].second + "\"}";
    }
    // The list's path names the version twice: once as the folder and once inside the file name.
    server_.SetReply("/divire/1.2.0.0/filelist(1.2.0.0).json", HttpReply::Ok(body + "]}"));
  }
  // A real archive holding `name` with `contents`, made by the 7z command.
  std::string SevenZip(const std::string& name, const std::string& contents) {
    return SevenZip({{name, contents}});
  }
  // One holding each (path, contents), the files' modes 0600.
  std::string SevenZip(const std::vector<std::pair<std::string, std::string>>& files) {
    // Files are written under a fresh folder and archived from inside it, so the archive stores
    // relative paths such as config/... rather than absolute ones.
    TempDir source;
    std::string names;
    for (const auto& [name, contents] : files) {
      const std::string path = source.Child(name);
      // Creates the parent folders of nested names before writing, because WriteFile is given only
      // the full path.
      EXPECT_EQ(0, std::system(("mkdir -p \"$(dirname '" + path + "')\"").c_str()));
      WriteFile(path, contents);
      // Mode 0600 travels inside the archive, so a test can tell whether the replaced updater
      // takes the archive's mode or gets an executable one.
      chmod(path.c_str(), 0600);
      // Single quotes make each name one shell word; a name must not contain a single quote
      // itself.
      names += " '" + name + "'";
    }
    const std::string archive = source.Child("out.7z");
    // The "--" stops 7z from reading a name as an option. Output is discarded and only the exit
    // status is checked.
    const std::string command =
        "cd '" + source.path() + "' && 7z a -t7z -bd -y out.7z --" + names + " >/dev/null 2>&1";
    EXPECT_EQ(0, std::system(command.c_str()));
    // Returns the archive's bytes rather than its path, so the caller can serve them after
    // `source` is gone.
    return ReadFile(archive);
  }

  // The archive of the updater "new updater" sent in pieces with pauses
  // between them; its path on the server.
  std::string ServeSlowUpdaterArchive(size_t pieces, int piece_delay_ms) {
    // The archive is named after the digest of the updater inside it, which is the name the check
    // builds from the listed digest.
    const std::string path = "/divire/1.2.0.0/TamblinUpdater." + Md5("new updater") + ".7z";
    HttpReply slow = HttpReply::Ok(SevenZip("TamblinUpdater", "new updater"));
    // The body is split into `pieces` with a pause between them. With 8 pieces and 40 ms, the
    // download lasts about 300 ms, long enough for several of the kill delays below to land inside
    // it.
    slow.pieces = pieces;
    slow.piece_delay_ms = piece_delay_ms;
    server_.SetReply(path, slow);
    return path;
  }

  // Runs one check on the calling thread and returns after it. The hooks capture `outcome` by
  // reference, so they must not be kept beyond this call.
  Outcome Check(bool manual, bool when_start = true) {
    Outcome outcome;
    UpdateCheckHooks hooks;
    hooks.alert = [&](const std::string& script) { outcome.alerts.push_back(script); };
    // Stands for the user's start-up setting; TurnedOffChecksAskNothing shows that it stops only
    // automatic checks.
    hooks.check_when_start = [when_start] { return when_start; };
    // The offer hook always accepts, and records what it was given.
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
  // The update is taken over https only: the stand-in shows a certificate of
  // the tests' authority.
  HttpTestServer server_{testing_support::ServerCertificate::kTrusted};
  UpdateService service_;
};

// Covers both ways of turning checks off: the setting, which silences only an automatic check, and
// a .noupdate file, which silences both. Neither makes a connection.
TEST_F(UpdateCheckTest, TurnedOffChecksAskNothing) {
  ServeVersion();
  ServeList({{"a.txt", Md5("new")}});
  // The setting stops only the automatic check.
  Outcome automatic = Check(false, false);
  EXPECT_THAT(automatic.alerts, IsEmpty());
  EXPECT_EQ(0u, server_.connection_count());

  // The marker is created empty; its presence alone turns off both kinds of check here.
  WriteFile(program_.Child(".noupdate"), "");
  for (bool manual : {true, false}) {
    Outcome outcome = Check(manual);
    EXPECT_THAT(outcome.alerts, IsEmpty());
    EXPECT_FALSE(outcome.offered);
  }
  // Counts connections rather than requests, so even a connection opened and dropped without a
  // request would fail this.
  EXPECT_EQ(0u, server_.connection_count());
}

// Program files come only from a server that proved who it is: an update
// service over plain HTTP (loopback too) is treated as none, and one whose
// certificate does not verify is a failed check; neither replaces a thing.
TEST_F(UpdateCheckTest, AnUpdateServiceThatIsNotVerifiedHttpsReplacesNothing) {
  // The same digest is listed for the updater and the client, and the archive really holds
  // matching content, so only the transport can stop the replacement.
  const std::string digest = Md5("planted updater");
  const auto serve_planted_updater = [&](HttpTestServer* server) {
    server->SetReply("/divire/log.html",
                     HttpReply::Ok("{\"version\":\"1.2.0.0\",\"upd_time\":\"t\","
                                   "\"upd_content\":\"x\"}"));
    server->SetReply(
        "/divire/1.2.0.0/filelist(1.2.0.0).json",
        HttpReply::Ok("{\"files\":[{\"filename\":\"TamblinUpdater\",\"md5\":\"" + digest +
                      "\"},{\"filename\":\"TamblinClient\",\"md5\":\"" + digest + "\"}]}"));
    server->SetReply("/divire/1.2.0.0/TamblinUpdater." + digest + ".7z",
                     HttpReply::Ok(SevenZip("TamblinUpdater", "planted updater")));
  };
  // Plain http gets its own alert on a manual check and silence on an automatic one. A certificate
  // that fails gives the version-failed alert either way.
  const struct {
    const char* label;
    testing_support::ServerCertificate certificate;
    std::vector<std::string> manual_alerts;
    std::vector<std::string> automatic_alerts;
  } cases[] = {
      {"plain http on loopback",
       testing_support::ServerCertificate::kNone,
       {kInsecureUpdateAlert},
       {}},
      {"https signed by nobody",
       testing_support::ServerCertificate::kSelfSigned,
       {kVersionFailedAlert},
       {kVersionFailedAlert}},
      {"https for another host",
       testing_support::ServerCertificate::kOtherHost,
       {kVersionFailedAlert},
       {kVersionFailedAlert}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.label);
    // Each case uses a fresh server with the certificate under test, not the fixture's trusted
    // one.
    HttpTestServer server(c.certificate);
    serve_planted_updater(&server);
    service_.portal_url = server.Url("");
    service_.update_url = server.Url("");
    const std::string updater = program_.Child("TamblinUpdater");
    // Rewritten on every pass, so any change made by the checks below shows in the read at the
    // end.
    WriteFile(updater, "old updater");
    Outcome manual = Check(true);
    EXPECT_EQ(c.manual_alerts, manual.alerts);
    EXPECT_FALSE(manual.offered);
    Outcome automatic = Check(false);
    EXPECT_EQ(c.automatic_alerts, automatic.alerts);
    EXPECT_FALSE(automatic.offered);
    EXPECT_EQ("old updater", ReadFile(updater));
    EXPECT_THAT(FolderNames(program_.path()), ElementsAre("TamblinUpdater"));
    // Not one request reaches the server, not even the one for the version document.
    EXPECT_EQ(0u, server.request_count());
  }
  // Nor is the updater taken from an archive named by an http address.
  HttpTestServer plain;
  serve_planted_updater(&plain);
  // Called directly with an http address, UpdateOneFile refuses before it connects, as the zero
  // connection count below shows.
  EXPECT_FALSE(UpdateOneFile(plain.Url("/divire/1.2.0.0/TamblinUpdater." + digest + ".7z"),
                             program_.Child("TamblinUpdater"), digest));
  EXPECT_EQ(0u, plain.connection_count());
  EXPECT_EQ("old updater", ReadFile(program_.Child("TamblinUpdater")));
}

// A few KB of archive may unpack to gigabytes: the updater stops at its
// limit, and the check fails with its code, leaving the old one alone.
TEST_F(UpdateCheckTest, AnUpdaterPastItsLimitFailsTheCheckAndLeavesNothing) {
  TempDir source;
  const std::string zeros = source.Child("TamblinUpdater");
  WriteFile(zeros, "");
  // A sparse file 16 MiB past kMaxUpdateFileBytes is all zeros, so it compresses to under 1 MiB,
  // as the assertion below checks.
  ASSERT_EQ(0, truncate(zeros.c_str(), static_cast<off_t>(kMaxUpdateFileBytes + 16 * 1024 * 1024)));
  const std::string command =
      "cd '" + source.path() + "' && 7z a -t7z -bd -y out.7z -- TamblinUpdater >/dev/null 2>&1";
  ASSERT_EQ(0, std::system(command.c_str()));
  const std::string archive = ReadFile(source.Child("out.7z"));
  ASSERT_LT(archive.size(), 1024u * 1024);
  // The list vouches for the large file itself: only the limit stops it.
  const std::string digest = zelvo::GetFileMd5(zeros);
  ServeVersion();
  ServeList({{"TamblinUpdater", digest}, {"TamblinClient", Md5("new client")}});
  server_.SetReply("/divire/1.2.0.0/TamblinUpdater." + digest + ".7z", HttpReply::Ok(archive));
  WriteFile(program_.Child("TamblinUpdater"), "old updater");
  Outcome outcome = Check(true);
  // The oversized updater fails the check with the updater alert, and no offer follows.
  EXPECT_THAT(outcome.alerts, ElementsAre(kUpdaterFailedAlert));
  EXPECT_FALSE(outcome.offered);
  const std::string updater = ReadFile(program_.Child("TamblinUpdater"));
  // Compared with == and reported by size, so a failure prints a byte count instead of megabytes
  // of contents.
  EXPECT_TRUE(updater == "old updater") << "an updater of " << updater.size() << " bytes";
  // Only the old updater is left: no partial extraction, no backup and no downloaded archive.
  EXPECT_THAT(FolderNames(program_.path()), ElementsAre("TamblinUpdater"));
}

// The bodies miss upd_time, give it the wrong type, make version an array, are not an object,
// carry a trailing comma, or are not JSON. Each fails with the version alert, and so does a 404.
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

// A 206 status is accepted for the version document. Because the one listed file matches its
// digest, a manual check reports that it is up to date.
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

// A good version document is served first, so each bad list reaches the list step. The bodies are:
// files as an object, an entry that is a number, a top-level array, and no files key.
TEST_F(UpdateCheckTest, ABadListFailsWith08002) {
  ServeVersion();
  for (const char* body :
       {"{\"files\":{}}", "{\"files\":[{\"filename\":\"a\"},3]}", "[]", "{\"other\":[]}"}) {
    server_.SetReply("/divire/1.2.0.0/filelist(1.2.0.0).json", HttpReply::Ok(body));
    EXPECT_THAT(Check(true).alerts, ElementsAre(kFileListFailedAlert)) << body;
  }
}

// Endless bodies never finish, so each fetch must stop at a size limit. The second half serves a
// good version document so that the endless reply is met at the list step instead.
TEST_F(UpdateCheckTest, ADocumentWithoutEndFailsAtItsLimit) {
  server_.SetReply("/divire/log.html", HttpReply::Endless());
  EXPECT_THAT(Check(true).alerts, ElementsAre(kVersionFailedAlert));
  ServeVersion();
  server_.SetReply("/divire/1.2.0.0/filelist(1.2.0.0).json", HttpReply::Endless());
  EXPECT_THAT(Check(true).alerts, ElementsAre(kFileListFailedAlert));
  // Neither endless download leaves anything in the program folder.
  EXPECT_THAT(FolderNames(program_.path()), IsEmpty());
}

// An automatic check that finds changes offers them without any alert.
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
  // The offer holds only missing files or files whose digest differs, in name order. same.txt
  // matches and is left out; 7z.dll is missing and is still left out.
  EXPECT_THAT(outcome.files,
              ElementsAre(std::make_pair(std::string("missing.so"), Md5("x")),
                          std::make_pair(std::string("tamblinupdater"), Md5("x")),
                          std::make_pair(std::string("upper.txt"),
                                         std::string("D41D8CD98F00B204E9800998ECF8427E"))));
}

// A list whose only change is 7z.dll gives no offer and no alert, not even the up-to-date alert of
// a manual check.
TEST_F(UpdateCheckTest, OnlyTheArchiveLibraryChangedIsSilent) {
  ServeVersion();
  ServeList({{"7z.dll", Md5("x")}});
  Outcome outcome = Check(true);
  EXPECT_THAT(outcome.alerts, IsEmpty());
  EXPECT_FALSE(outcome.offered);
}

// The check replaces the updater itself instead of offering it. Both cases end with no offer and
// no alert.
TEST_F(UpdateCheckTest, TheUpdaterIsReplacedByTheClientItselfAndKeepsItsMode) {
  const std::string digest = Md5("new updater");
  ServeVersion();
  ServeList({{"TamblinUpdater", digest}});
  // The archive's file is 0600: the updater must stay a program all the same.
  server_.SetReply("/divire/1.2.0.0/TamblinUpdater." + digest + ".7z",
                   HttpReply::Ok(SevenZip("TamblinUpdater", "new updater")));
  // An existing updater keeps its mode of 0750; a new one gets 0755, never the archive's 0600.
  const struct {
    const char* label;
    bool old_updater;
    mode_t old_mode;
    mode_t new_mode;
  } cases[] = {
      {"replacing one", true, 0750, 0750},
      {"none there yet", false, 0, 0755},
  };
  for (const auto& c : cases) {
    TempDir program;
    // Each case gets a fresh folder, so the second case really starts without an updater.
    service_.program_folder = program.path() + "/";
    const std::string updater = program.Child("TamblinUpdater");
    if (c.old_updater) {
      WriteFile(updater, "old updater");
      ASSERT_EQ(0, chmod(updater.c_str(), c.old_mode));
    }
    Outcome outcome = Check(true);
    EXPECT_THAT(outcome.alerts, IsEmpty()) << c.label;
    EXPECT_FALSE(outcome.offered) << c.label;
    EXPECT_EQ("new updater", ReadFile(updater)) << c.label;
    struct stat info {};
    ASSERT_EQ(0, stat(updater.c_str(), &info)) << c.label;
    // Only the permission and special bits are compared; the file-type bits are masked off.
    EXPECT_EQ(c.new_mode, info.st_mode & 07777) << c.label;
    // Nothing of the replacement is left beside it.
    EXPECT_THAT(FolderNames(program.path()), ElementsAre("TamblinUpdater")) << c.label;
  }
}

// The archive also carries a replay worker, a config file and a render library. Only the updater
// is taken out of it, and only when its contents match the listed digest.
TEST_F(UpdateCheckTest, OnlyTheListedFileIsTakenFromTheArchiveAndOnlyWithItsDigest) {
  const std::string digest = Md5("new updater");
  const std::string worker = "#!/bin/sh\necho the real worker\n";
  const std::string login = "[Login]\nDoor=me\n";
  const struct {
    const char* label;
    std::string updater_in_archive;
    bool replaced;
  } cases[] = {
      {"the listed updater", "new updater", true},
      {"an updater of another digest", "planted updater", false},
  };
  for (const auto& c : cases) {
    TempDir program;
    service_.program_folder = program.path() + "/";
    // Files the archive also holds are placed here first, so overwriting any of them would show in
    // the reads below.
    WriteFile(program.Child("TamblinUpdater"), "old updater");
    WriteFile(program.Child("TamblinReplayWorker"), worker);
    ASSERT_EQ(0, mkdir(program.Child("config").c_str(), 0700));
    WriteFile(program.Child("config/LocalInfo.ini"), login);
    ServeVersion();
    ServeList({{"TamblinUpdater", digest}, {"TamblinClient", Md5("new client")}});
    server_.SetReply("/divire/1.2.0.0/TamblinUpdater." + digest + ".7z",
                     HttpReply::Ok(SevenZip({
                         {"TamblinUpdater", c.updater_in_archive},
                         {"TamblinReplayWorker", "#!/bin/sh\necho planted\n"},
                         {"config/LocalInfo.ini", "[Login]\nDoor=planted\n"},
                         {"render/libTamblinRender.so", "planted"},
                     })));
    Outcome outcome = Check(true);
    // Taking the updater from this archive should also leave the worker and the config file
    // unchanged.
    EXPECT_EQ(c.replaced ? "new updater" : "old updater", ReadFile(program.Child("TamblinUpdater")))
        << c.label;
    EXPECT_EQ(worker, ReadFile(program.Child("TamblinReplayWorker"))) << c.label;
    EXPECT_EQ(login, ReadFile(program.Child("config/LocalInfo.ini"))) << c.label;
    // No render folder appears, so nothing else from the archive was unpacked into the program
    // folder.
    EXPECT_THAT(FolderNames(program.path()),
                ElementsAre("TamblinReplayWorker", "TamblinUpdater", "config"))
        << c.label;
    EXPECT_THAT(FolderNames(program.Child("config")), ElementsAre("LocalInfo.ini")) << c.label;
    // After a replacement the check goes on and offers the client. When the digest does not match,
    // the whole check stops with the updater alert.
    if (c.replaced) {
      EXPECT_THAT(outcome.alerts, IsEmpty()) << c.label;
      EXPECT_TRUE(outcome.offered) << c.label;
    } else {
      EXPECT_THAT(outcome.alerts, ElementsAre(kUpdaterFailedAlert)) << c.label;
      EXPECT_FALSE(outcome.offered) << c.label;
    }
  }
}

// None of these digests can name an archive: one is a relative path, one is upper-case and one is
// empty. The check fails before asking for an archive.
TEST_F(UpdateCheckTest, AnUpdaterDigestNoFileCanHaveFetchesNothing) {
  for (const char* digest :
       {"../../config/LocalInfo.ini", "D41D8CD98F00B204E9800998ECF8427E", ""}) {
    TempDir program;
    service_.program_folder = program.path() + "/";
    WriteFile(program.Child("TamblinUpdater"), "old updater");
    ServeVersion();
    ServeList({{"TamblinUpdater", digest}, {"TamblinClient", Md5("new client")}});
    // Counted from here because the fixture's server keeps its count across loop passes.
    const size_t before = server_.request_count();
    EXPECT_THAT(Check(true).alerts, ElementsAre(kUpdaterFailedAlert)) << digest;
    // The version document and the list, and no archive.
    EXPECT_EQ(before + 2, server_.request_count()) << digest;
    EXPECT_THAT(FolderNames(program.path()), ElementsAre("TamblinUpdater")) << digest;
    EXPECT_EQ("old updater", ReadFile(program.Child("TamblinUpdater"))) << digest;
  }
}

// A child process runs the replacement and is killed after 0 to 1000 ms, before, during and after
// the slow download. Whenever it dies, the updater holds the old or the new contents whole and
// keeps mode 0750.
TEST_F(UpdateCheckTest, AKillDuringTheReplacementLeavesAWholeUpdater) {
  const std::string digest = Md5("new updater");
  // A download that takes a while, so that kills land inside it as well as
  // after it.
  const std::string archive_path = ServeSlowUpdaterArchive(8, 40);
  const std::string updater = program_.Child("TamblinUpdater");
  for (int delay_ms : {0, 30, 90, 150, 220, 300, 400, 600, 1000}) {
    SCOPED_TRACE(delay_ms);
    WriteFile(updater, "old updater");
    ASSERT_EQ(0, chmod(updater.c_str(), 0750));
    // fork gives a process that SIGKILL can end at any instruction without cleanup, which a thread
    // cannot give.
    const pid_t child = fork();
    ASSERT_NE(-1, child);
    if (child == 0) {
      UpdateOneFile(server_.Url(archive_path), updater, digest);
      // _exit ends the child without running the test framework's exit handlers or static
      // destructors a second time.
      _exit(0);
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(delay_ms));
    kill(child, SIGKILL);
    int status = 0;
    // The child is reaped before the folder is read, so no write of its can still be under way.
    ASSERT_EQ(child, waitpid(child, &status, 0));
    const std::string now = ReadFile(updater);
    EXPECT_TRUE(now == "old updater" || now == "new updater") << now;
    struct stat info {};
    ASSERT_EQ(0, stat(updater.c_str(), &info));
    EXPECT_EQ(0750, info.st_mode & 07777);
    // What the kill left beside it goes at the next start.
    RecoverUpdaterReplacement(program_.path() + "/");
    // After recovery only the updater is left, so the next delay starts from the same folder.
    EXPECT_THAT(FolderNames(program_.path()), ElementsAre("TamblinUpdater"));
  }
}

// Recovery that runs while another replacement is still downloading leaves that download alone.
// The replacement still succeeds and nothing else is left afterwards.
TEST_F(UpdateCheckTest, TheRecoveryAtStartLeavesARunningReplacementAlone) {
  const std::string digest = Md5("new updater");
  const std::string archive_path = ServeSlowUpdaterArchive(3, 400);
  const std::string updater = program_.Child("TamblinUpdater");
  WriteFile(updater, "old updater");
  bool replaced = false;
  std::thread replacement(
      [&] { replaced = UpdateOneFile(server_.Url(archive_path), updater, digest); });
  // The archive is downloaded into the program folder under its served name. A second name
  // appearing there shows that the download has begun.
  const std::string archive = program_.Child("TamblinUpdater." + digest + ".7z");
  // Waits for up to 1000 times 5 ms, five seconds in all.
  for (int i = 0; i < 1000 && FolderNames(program_.path()).size() < 2; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  ASSERT_THAT(FolderNames(program_.path()),
              testing::Contains(archive.substr(archive.rfind('/') + 1)));
  // Another main window starts while the archive is on its way.
  RecoverUpdaterReplacement(program_.path() + "/");
  replacement.join();
  EXPECT_TRUE(replaced);
  EXPECT_EQ("new updater", ReadFile(updater));
  EXPECT_THAT(FolderNames(program_.path()), ElementsAre("TamblinUpdater"));
}

// No server is involved: files are laid out by hand, and recovery decides only from what it finds.
TEST(UpdaterRecoveryTest, ABackupWithoutItsUpdaterIsPutBackAndLeftoversGo) {
  // A name in the form of an in-flight download: the updater's name, 32 hex digits, then .7z. The
  // names ending in .notes.7z and other.7z do not fit that form, and they stay.
  const std::string archive = "TamblinUpdater.0123456789abcdef0123456789abcdef.7z";
  const struct {
    const char* label;
    std::vector<std::pair<std::string, std::string>> files;
    std::vector<std::string> left;
    std::string updater;
  } cases[] = {
      {"a backup alone", {{"TamblinUpdater.bak", "old"}}, {"TamblinUpdater"}, "old"},
      {"an updater and its backup",
       {{"TamblinUpdater", "new"}, {"TamblinUpdater.bak", "old"}},
       {"TamblinUpdater", "TamblinUpdater.bak"},
       "new"},
      {"a cut replacement",
       {{"TamblinUpdater.bak", "old"},
        {"TamblinUpdater.new", "part"},
        {archive, "part"},
        {"TamblinUpdater.notes.7z", "kept"},
        {"other.7z", "kept"}},
       {"TamblinUpdater", "TamblinUpdater.notes.7z", "other.7z"},
       "old"},
  };
  for (const auto& c : cases) {
    TempDir program;
    for (const auto& [name, contents] : c.files) WriteFile(program.Child(name), contents);
    // Every case has a backup. Setting it to 0750 lets a restore be seen to keep the backup's
    // mode.
    chmod(program.Child("TamblinUpdater.bak").c_str(), 0750);
    RecoverUpdaterReplacement(program.path() + "/");
    // The listing is compared whole and in order; in the second case the backup stays, because an
    // updater is present.
    EXPECT_EQ(c.left, FolderNames(program.path())) << c.label;
    EXPECT_EQ(c.updater, ReadFile(program.Child("TamblinUpdater"))) << c.label;
    struct stat info {};
    ASSERT_EQ(0, stat(program.Child("TamblinUpdater").c_str(), &info)) << c.label;
    // The mode is checked only where the backup was put back as the updater.
    if (c.updater == "old") {
      EXPECT_EQ(0750, info.st_mode & 07777) << c.label;
    }
  }
  // No program folder at all: nothing to do, nothing thrown.
  RecoverUpdaterReplacement("/nonexistent-tamblin-folder/");
}

// Each body is either 5000 unclosed brackets, 2000 nested objects, or a deep value under a key of
// an otherwise plausible document. Each fails its own step with that step's alert.
TEST_F(UpdateCheckTest, DocumentsNestedTooDeepFailTheirStep) {
  std::string deep_arrays(5000, '[');
  std::string deep_objects;
  for (int i = 0; i < 2000; ++i) deep_objects += "{\"a\":";
  for (const std::string& body :
       {deep_arrays, deep_objects, "{\"version\":\"1\",\"x\":" + deep_arrays + "}"}) {
    server_.SetReply("/divire/log.html", HttpReply::Ok(body));
    EXPECT_THAT(Check(true).alerts, ElementsAre(kVersionFailedAlert)) << body.substr(0, 20);
  }
  ServeVersion();
  for (const std::string& body : {deep_arrays, deep_objects, "{\"files\":" + deep_arrays,
                                  "{\"files\":[" + deep_objects + "]}"}) {
    server_.SetReply("/divire/1.2.0.0/filelist(1.2.0.0).json", HttpReply::Ok(body));
    EXPECT_THAT(Check(true).alerts, ElementsAre(kFileListFailedAlert)) << body.substr(0, 20);
  }
}

// A second check started while the first waits 2 s for its version reply says that one is running
// and makes no request. The first check still ends normally.
TEST_F(UpdateCheckTest, ACheckThatStartsWhileOneRunsSaysSoAndAsksNothing) {
  HttpReply slow =
      HttpReply::Ok("{\"version\":\"1.2.0.0\",\"upd_time\":\"2026-12-01\",\"upd_content\":\"x\"}");
  slow.delay_ms = 2000;
  server_.SetReply("/divire/log.html", slow);
  // An empty list means nothing changed, so the first check ends up to date.
  ServeList({});
  Outcome first;
  std::thread running([&] { first = Check(true); });
  // Polls for up to 10 s until the slow request has arrived, so the second check surely overlaps
  // the first.
  for (int i = 0; i < 1000 && server_.request_count() == 0; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_EQ(1u, server_.request_count());
  Outcome second = Check(true);
  running.join();
  EXPECT_THAT(second.alerts, ElementsAre(kUpdateRunningAlert));
  EXPECT_FALSE(second.offered);
  EXPECT_THAT(first.alerts, ElementsAre(kUpToDateAlert));
  // Two requests: the first check's version document and its list. The second check added none.
  EXPECT_EQ(2u, server_.request_count());
  // Once it has ended, the next one runs.
  EXPECT_THAT(Check(true).alerts, ElementsAre(kUpToDateAlert));
}

// Three ways the archive step can fail. Each ends with the updater alert, no offer, the old
// updater back, and no .bak or .7z file left.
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

// A repeated name keeps its first entry. Names that climb out, are absolute, carry a drive letter
// or are empty are dropped, and so is an entry with no name. An entry with no digest is kept with
// an empty one, and a backslash inside a name is kept as written.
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
  // An empty files array parses and yields an empty list.
  EXPECT_TRUE(ParseFileList(&empty, "{\"files\":[]}"));
  EXPECT_TRUE(empty.empty());
}

// A fetch held from its first body bytes takes no more until it is let go
// from another thread, then ends whole; once cancelled, a wrapper is neither
// held nor let go.
TEST(CurlwrapperPauseTest, AHeldFetchTakesNoMoreUntilLetGo) {
  // Pauses the transfer inside the first write callback, so the held byte count is whatever
  // arrived up to that call.
  class Receiver : public w::Curlwrapper::CurlwrapperDelegate {
   public:
    bool OnProgress(w::Curlwrapper*, double, double, double, double) override { return true; }
    bool OnWrite(w::Curlwrapper* wrapper, const char* data, size_t size, size_t count) override {
      body.append(data, size * count);
      received += size * count;
      if (!held) {
        // Pause is called on the fetch's own thread from inside the callback; its result is only
        // checked on the main thread after the join.
        held_result = wrapper->Pause();
        held = true;
      }
      return true;
    }
    bool OnHeader(w::Curlwrapper*, const char*, size_t, size_t) override { return true; }

    std::string body;
    // Atomic because the main thread polls these while the fetch thread writes them.
    std::atomic<size_t> received{0};
    std::atomic<bool> held{false};
    // Starts as a failure code, so it still fails the check below if Pause was never called.
    CURLcode held_result = CURLE_FAILED_INIT;
  };
  HttpTestServer server;
  // 256 KiB, so the body cannot all arrive in the first write and some is left to hold back.
  const std::string whole(256 * 1024, 'u');
  server.SetReply("/list.json", HttpReply::Ok(whole));
  Receiver receiver;
  w::Curlwrapper wrapper(&receiver);
  // Pause before Perform has nothing to act on and returns a bad-argument code.
  EXPECT_EQ(CURLE_BAD_FUNCTION_ARGUMENT, wrapper.Pause()) << "nothing runs yet";
  std::atomic<bool> over{false};
  bool fetched = false;
  std::thread fetch([&] {
    fetched = wrapper.Perform(server.Url("/list.json"));
    over = true;
  });
  while (!receiver.held && !over) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  const size_t held_at = receiver.received;
  // No bytes arrive during 600 ms, which shows the fetch is held.
  std::this_thread::sleep_for(std::chrono::milliseconds(600));
  EXPECT_EQ(held_at, receiver.received.load());
  EXPECT_LT(held_at, whole.size());
  // Resume is called from the main thread, not the fetch thread. The message explains a failure
  // where the fetch ended before it could be held.
  EXPECT_EQ(CURLE_OK, wrapper.Resume()) << "the fetch ended while held";
  fetch.join();
  EXPECT_EQ(CURLE_OK, receiver.held_result);
  EXPECT_TRUE(fetched);
  EXPECT_TRUE(receiver.body == whole) << receiver.body.size() << " bytes";
  // Once Perform has returned, Resume has nothing to act on.
  EXPECT_EQ(CURLE_BAD_FUNCTION_ARGUMENT, wrapper.Resume()) << "nothing runs any more";

  // Cancelled while held: the fetch ends, and the wrapper answers nothing.
  Receiver second;
  // A second wrapper is held the same way and then cancelled. Afterwards Resume and Pause both
  // answer bad argument, and Perform returns false.
  w::Curlwrapper cancelled(&second);
  over = false;
  std::thread cancelled_fetch([&] {
    fetched = cancelled.Perform(server.Url("/list.json"));
    over = true;
  });
  while (!second.held && !over) std::this_thread::sleep_for(std::chrono::milliseconds(5));
  cancelled.Cancel();
  EXPECT_EQ(CURLE_BAD_FUNCTION_ARGUMENT, cancelled.Resume());
  EXPECT_EQ(CURLE_BAD_FUNCTION_ARGUMENT, cancelled.Pause());
  cancelled_fetch.join();
  EXPECT_FALSE(fetched);
}

}  // namespace
