/*
 * Builds and sends the statistics reports. The machine id is the MD5 of the adapters'
 * hardware-address bytes written as bracketed decimals, and the check value is the MD5 of the id,
 * the action number and the salt. StatisticUrl puts both, with the action and the product word,
 * into one query, and SendStatisticRequest fetches it. Report runs that chain for one action, and
 * the per-action methods only choose the action number and the product word.
 */
#include "app/net/statistic_tools.h"

#include <ifaddrs.h>
#include <linux/if_packet.h>
#include <net/if.h>
#include <sys/socket.h>

#include <algorithm>
#include <cstdio>

#include "app/net/service_hosts.h"
#include "foundation/curl_driver.h"
#include "foundation/zelvo/md5.h"
#include "platform/win/debug_output.h"

namespace {

// The endpoint checks reports against this; it must match the server's.
constexpr char kStatisticSalt[] = "zarnow.vellic.q";

// Longer addresses (InfiniBand's 20 bytes) contribute their first 8 only,
// so the id of such a machine matches what other systems compute for it.
constexpr size_t kMaxAddressBytes = 8;

constexpr char kProductWord[] = "divire";
constexpr char kSetupProductWord[] = "diviresetup";
constexpr int kLoginAction = 5;
constexpr int kSetupAction = 6;

std::string Md5(const std::string& text) { return zelvo::GetBufferMd5(text.data(), text.size()); }

// An empty address also counts as all zero, because all_of holds over no elements, so it is left
// out too.
bool SaysNothing(const AdapterAddress& adapter) {
  return adapter.loopback || std::all_of(adapter.bytes.begin(), adapter.bytes.end(),
                                         [](unsigned char byte) { return byte == 0; });
}

}  // namespace

std::vector<AdapterAddress> ReadAdapterAddresses() {
  std::vector<AdapterAddress> adapters;
  ifaddrs* list = nullptr;
  // On failure the list stays empty, and the id becomes the digest of "unknown".
  if (getifaddrs(&list) != 0) return adapters;
  for (const ifaddrs* entry = list; entry; entry = entry->ifa_next) {
    // Each interface appears once with its link-layer address, and again
    // for each of its network addresses.
    if (!entry->ifa_addr || entry->ifa_addr->sa_family != AF_PACKET) continue;
    // Only AF_PACKET entries reach this cast, and for them the address is a sockaddr_ll.
    const auto* link = reinterpret_cast<const sockaddr_ll*>(entry->ifa_addr);
    AdapterAddress adapter;
    adapter.loopback = (entry->ifa_flags & IFF_LOOPBACK) != 0;
    // sll_addr holds the first 8 bytes, all the id ever uses; glibc's room
    // behind it for longer addresses is not part of the structure.
    const size_t length = std::min<size_t>(link->sll_halen, sizeof(link->sll_addr));
    adapter.bytes.assign(link->sll_addr, link->sll_addr + length);
    adapters.push_back(std::move(adapter));
  }
  freeifaddrs(list);
  return adapters;
}

std::string MachineIdText(const std::vector<AdapterAddress>& adapters) {
  std::string text;
  for (const AdapterAddress& adapter : adapters) {
    if (SaysNothing(adapter)) continue;
    const size_t length = std::min(adapter.bytes.size(), kMaxAddressBytes);
    for (size_t i = 0; i < length; ++i) {
      // For example, address bytes 0x00 0x1a 0x2b give "[0][26][43]".
      text += "[" + std::to_string(static_cast<unsigned>(adapter.bytes[i])) + "]";
    }
  }
  // Every machine without a usable adapter therefore gets the same id.
  return text.empty() ? "unknown" : text;
}

std::string MachineIdFor(const std::vector<AdapterAddress>& adapters) {
  return Md5(MachineIdText(adapters));
}

std::string StatisticUrl(const std::string& service, int action, const std::string& uid,
                         const std::string& verify, const std::string& product) {
  return service + "/stat.php?action=" + std::to_string(action) + "&uid=" + uid +
         "&verify=" + verify + "&version=" + product;
}

CURLcode SendStatisticRequest(const std::string& url, long timeout_ms) {
  std::string body;
  CurlRequest request;
  request.url = url;
  request.timeout_ms = timeout_ms;
  request.max_body_bytes = kStatisticReplyMaxBytes;
  request.follow_redirects = true;
  // body is declared before the driver, so it outlives every call the driver makes to this lambda;
  // returning true lets the transfer go on.
  request.on_body = [&body](const char* data, size_t size) {
    CStatisticTools::WriteCallback(data, 1, size, &body);
    return true;
  };
  CurlDriver driver;
  // A request the driver cannot set up ends as CURLE_FAILED_INIT, and no transfer is made.
  if (!driver.Open(std::move(request))) return CURLE_FAILED_INIT;
  return driver.Perform();
}

CStatisticTools::CStatisticTools() { win::OutputDebugStringW("CStatisticTools alloc\n"); }

CStatisticTools::~CStatisticTools() { win::OutputDebugStringW("CStatisticTools delloc\n"); }

int CStatisticTools::Release() {
  const int count = ref_count_.Release();
  // The object deletes itself here, so the caller must not touch it after a release that returns
  // 0.
  if (count == 0) delete this;
  return count;
}

bool CStatisticTools::Report(int action, const std::string& product) {
  const std::string service = GetServiceHosts().statistics_url;
  // Without a host, no id is computed and nothing is sent.
  if (service.empty()) return false;
  const std::string uid = GetUid();
  const std::string verify = MakeVerify(uid, action);
  SendStatisticRequest(StatisticUrl(service, action, uid, verify, product), kStatisticTimeoutMs);
  return true;
}

std::string CStatisticTools::GetUid() { return MachineIdFor(ReadAdapterAddresses()); }

std::string CStatisticTools::MakeVerify(const std::string& uid, int action) {
  // For action 5, the digested text is the id, then "5", then the salt, with no separators between
  // them.
  return Md5(uid + std::to_string(action) + kStatisticSalt);
}

size_t CStatisticTools::WriteCallback(const char* data, size_t size, size_t count,
                                      std::string* body) {
  if (body) body->append(data, size * count);
  return size * count;
}

void CStatisticTools::ReportAction0() { Report(0, kProductWord); }
void CStatisticTools::ReportAction1() { Report(1, kProductWord); }
void CStatisticTools::ReportAction2() { Report(2, kProductWord); }
void CStatisticTools::ReportAction3() { Report(3, kProductWord); }
void CStatisticTools::ReportAction4() { Report(4, kProductWord); }
// Login is action 5 and setup is action 6; setup is the only one sent with the setup product word.
void CStatisticTools::ReportLogin() { Report(kLoginAction, kProductWord); }
void CStatisticTools::ReportSetup() { Report(kSetupAction, kSetupProductWord); }
