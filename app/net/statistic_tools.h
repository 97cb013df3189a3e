// The reports to the maker's statistics endpoint: the first run on a
// machine and each successful login. A report is one GET whose query
// carries the action, an anonymous machine id, a check value over both and
// the product word; the answer is read and thrown away, and every failure
// is silent, since nothing the user does depends on it.
//
// Threads: a reporter is made on whichever thread notices the event and
// runs its report as a task on a network thread, which holds
// the last reference; the count is atomic because that task is made on one
// thread and destroyed on another.
#pragma once

#include <curl/curl.h>

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "platform/cef/common/cef_base.h"

// One network adapter as the system lists it.
struct AdapterAddress {
  std::vector<unsigned char> bytes;  // the hardware address, as long as it is
  bool loopback = false;
};

// The adapters with a hardware address, in the order the system lists
// them; none when the list cannot be read.
std::vector<AdapterAddress> ReadAdapterAddresses();

// The text the machine id is the digest of: "[%d]" for each of the first 8
// bytes of each adapter's address, adapters in order. The loopback and
// addresses that are empty or all zero say nothing about the machine and
// are left out; "unknown" when nothing is left.
std::string MachineIdText(const std::vector<AdapterAddress>& adapters);
// The machine id of those adapters: the digest of that text.
std::string MachineIdFor(const std::vector<AdapterAddress>& adapters);

// The service's "scheme://host[:port]" and "/stat.php?action=..." with the
// values as they are: the id and check value are hexadecimal and the
// product word is ours, so nothing needs escaping.
std::string StatisticUrl(const std::string& service, int action, const std::string& uid,
                         const std::string& verify, const std::string& product);

// The endpoint answers slowly at worst; a report never waits longer.
inline constexpr long kStatisticTimeoutMs = 30 * 1000;
// Nobody reads the answer; a longer one only costs memory.
inline constexpr uint64_t kStatisticReplyMaxBytes = 64 * 1024;

// One GET of `url`, following redirects, for at most `timeout_ms` in all;
// the body, up to its limit, is read and dropped. How the transfer ended,
// for tests; the reporter does not look.
CURLcode SendStatisticRequest(const std::string& url, long timeout_ms);

class CStatisticTools {
 public:
  CStatisticTools();
  ~CStatisticTools();
  CStatisticTools(const CStatisticTools&) = delete;
  CStatisticTools& operator=(const CStatisticTools&) = delete;

  // 0 after construction; the release that brings it to 0 deletes the
  // reporter. Each returns the count after the change.
  int AddRef() { return ref_count_.AddRef(); }
  int Release();

  // Reports `action` with `product` to the statistics host; nothing at all
  // when the build (or the test's override) names no host. False when no
  // transfer was tried (its outcome is not looked at).
  bool Report(int action, const std::string& product);

  // The machine id: 32 lower-case hexadecimal characters, read afresh each
  // time.
  static std::string GetUid();
  // The check value over the id and the action, salted so that the endpoint
  // can tell our reports from made-up ones.
  static std::string MakeVerify(const std::string& uid, int action);
  // Appends size * count bytes to `body` when there is one; returns
  // size * count, so the transfer always goes on.
  static size_t WriteCallback(const char* data, size_t size, size_t count, std::string* body);

  // Built for the endpoint's full set of actions; nothing calls 0 to 4.
  void ReportAction0();
  void ReportAction1();
  void ReportAction2();
  void ReportAction3();
  void ReportAction4();
  // After each successful login.
  void ReportLogin();
  // On the first run on this machine.
  void ReportSetup();

 private:
  CefRefCount ref_count_;
};
