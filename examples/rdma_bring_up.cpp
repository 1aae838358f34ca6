// A program on the library alone (hwl.h, and hwl_rdma.h for the RDMA
// engine): it opens every function the 40-gigabit module claims, asks
// whether its RDMA protocol engine is enabled, and on each one that is
// brings the engine up on VSI 0 (control queue pair, host memory cache,
// control CQ and event queues), sets up two connections whose addresses and
// ports are each other's (ARP and local IP entries, port, protection
// domain, CQ, QP and quad-hash entry), registers a memory region for each,
// posts a receive on B and a send of A's region on A, polls both CQs and
// prints the completions and the message B received, releases it all, then
// releases the adapter, which takes the engine down. Every status is
// printed with its text; the exit code is 1 when any call failed.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "hwl.h"
#include "hwl_rdma.h"

namespace {

bool gFailed = false;

// Prints the call (after the connection it was for, if any), the word and
// its text under the adapter's line; true for success.
bool Show(const char* call, HWL_STATUS status, const char* side = nullptr) {
  const char* text = HwlGetStatusMessage(status);
  std::printf("  %s%s%s: 0x%08X %s\n", side != nullptr ? side : "", side != nullptr ? " " : "", call, status,
              text != nullptr ? text : "(no text)");
  if (status != HWL_SUCCESS) gFailed = true;
  return status == HWL_SUCCESS;
}

// The library's own calls: printed only when they fail.
bool Check(const char* call, HWL_STATUS status) {
  if (status == HWL_SUCCESS) return true;
  const char* text = HwlGetStatusMessage(status);
  std::printf("%s: 0x%08X %s\n", call, status, text != nullptr ? text : "(no text)");
  gFailed = true;
  return false;
}

constexpr std::int32_t kFortyGigabitModule = 5;
constexpr std::uint16_t kVsi = 0;
constexpr std::uint8_t kPhysicalFunction = 1;

// The connections: locally administered MACs, ARP entries 0 and 1, one
// address and port on each side (each connection's remote side is the
// other's local one), and a protection domain, CQ and QP of their own.
constexpr std::uint8_t kMacA[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};
constexpr std::uint8_t kMacB[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x02};
constexpr std::uint32_t kIpA = 0x0A000001;
constexpr std::uint32_t kIpB = 0x0A000002;
constexpr std::uint16_t kPortA = 4791;
constexpr std::uint16_t kPortB = 4792;

// The message and the regions that carry it: a send moves the whole region.
constexpr char kMessage[] = "A says hello to B";
constexpr std::uint32_t kRegionBytes = 32;
constexpr std::uint32_t kAllRights = 0x1F;
constexpr std::uint64_t kSendId = 0xA1;
constexpr std::uint64_t kReceiveId = 0xB1;

HwlIwarpResourceRequest Request(bool b) {
  HwlIwarpResourceRequest request{};
  request.LocalMac = b ? kMacB : kMacA;
  request.ArpIndex = b ? 1 : 0;
  request.LocalIpv4 = b ? kIpB : kIpA;
  request.RemoteIpv4 = b ? kIpA : kIpB;
  request.LocalPort = b ? kPortB : kPortA;
  request.RemotePort = b ? kPortA : kPortB;
  request.PdId = b ? 2 : 1;
  request.QpId = b ? 2 : 1;
  request.CqId = b ? 2 : 1;
  // No option records: the set-up builds the defaults.
  return request;
}

// Polls one connection's CQ and prints what completed; true for a
// completion of `operation` without error.
bool ShowCompletion(const char* side, HwlIwarpResources* resources, std::uint8_t operation) {
  HwlIwarpCompletion completion{};
  if (!Show("_HwlLan40gGetWorkQueueCompletion", _HwlLan40gGetWorkQueueCompletion(resources, &completion), side)) {
    return false;
  }
  std::printf("    work request 0x%llX, operation type %u (%s), %u bytes, %s\n",
              static_cast<unsigned long long>(completion.WorkRequestId),
              static_cast<unsigned>(completion.OperationType),
              completion.OperationType == HWL_RDMA_COMPLETION_SEND      ? "send"
              : completion.OperationType == HWL_RDMA_COMPLETION_RECEIVE ? "receive"
                                                                        : "other",
              static_cast<unsigned>(completion.BytesTransferred), completion.Error != 0 ? "error" : "no error");
  return completion.OperationType == operation && completion.Error == 0;
}

// Sends the message from A to B over the two connections' regions; true
// when both completions came and B's region holds it.
bool SendMessage(HwlIwarpResources* a, HwlIwarpResources* b, HwlIwarpMemoryRegion* region_a,
                 HwlIwarpMemoryRegion* region_b) {
  char outgoing[kRegionBytes] = {};
  std::memcpy(outgoing, kMessage, sizeof(kMessage));
  HwlCopyToMappedMemory(region_a->Buffer, outgoing, kRegionBytes);
  if (!Show("_HwlLan40gPostWorkRequestToIwarpReceiveQueue",
            _HwlLan40gPostWorkRequestToIwarpReceiveQueue(region_b, b, kReceiveId), "B") ||
      !Show("_HwlLan40gPostWorkRequestToIwarpSendQueue",
            _HwlLan40gPostWorkRequestToIwarpSendQueue(region_a, a, kSendId), "A")) {
    return false;
  }
  const bool received = ShowCompletion("B", b, HWL_RDMA_COMPLETION_RECEIVE);
  const bool sent = ShowCompletion("A", a, HWL_RDMA_COMPLETION_SEND);
  char incoming[kRegionBytes + 1] = {};
  HwlCopyFromMappedMemory(incoming, region_b->Buffer, kRegionBytes);
  std::printf("  B's region holds \"%s\"\n", incoming);
  return received && sent && std::strcmp(incoming, kMessage) == 0;
}

// Sets up both connections and their regions on an engine that is up,
// sends the message, and releases it all (also after a failed step: each
// release takes back what its set-up made). True when every step succeeded.
bool UseConnections(HwlAdapter* adapter) {
  const HwlIwarpResourceRequest request_a = Request(false);
  const HwlIwarpResourceRequest request_b = Request(true);
  HwlIwarpResources a{};
  HwlIwarpResources b{};
  HwlIwarpMemoryRegion region_a{};
  HwlIwarpMemoryRegion region_b{};
  bool ok =
      Show("_HwlLan40gInitializeIwarpResources", _HwlLan40gInitializeIwarpResources(adapter, &request_a, &a), "A") &&
      Show("_HwlLan40gInitializeIwarpResources", _HwlLan40gInitializeIwarpResources(adapter, &request_b, &b), "B") &&
      Show("_HwlLan40gRegisterPeSteeringTag",
           _HwlLan40gRegisterPeSteeringTag(adapter, &a.ProtectionDomain, 0x100, kRegionBytes, kAllRights, &region_a),
           "A") &&
      Show("_HwlLan40gRegisterPeSteeringTag",
           _HwlLan40gRegisterPeSteeringTag(adapter, &b.ProtectionDomain, 0x200, kRegionBytes, kAllRights, &region_b),
           "B") &&
      SendMessage(&a, &b, &region_a, &region_b);
  // A region never registered holds no buffer and is left alone.
  if (region_a.Buffer != 0)
    ok = Show("_HwlLan40gFreePeSteeringTag", _HwlLan40gFreePeSteeringTag(adapter, &region_a), "A") && ok;
  if (region_b.Buffer != 0)
    ok = Show("_HwlLan40gFreePeSteeringTag", _HwlLan40gFreePeSteeringTag(adapter, &region_b), "B") && ok;
  ok = Show("_HwlLan40gFreeIwarpResources", _HwlLan40gFreeIwarpResources(adapter, &a), "A") && ok;
  ok = Show("_HwlLan40gFreeIwarpResources", _HwlLan40gFreeIwarpResources(adapter, &b), "B") && ok;
  return ok;
}

// Opens the function with InitFlags 0 (the engine needs no admin queue and
// no rings), brings its engine up when it has one, and releases it.
// Returns whether the engine came up and carried the message.
bool UseAdapter(const HWL_DEVICE_LOCATION& location) {
  std::printf("%02X:%02X.%X", HwlLocationBus(location.packed), HwlLocationDevice(location.packed),
              HwlLocationFunction(location.packed));
  HwlAdapter* adapter = nullptr;
  const HWL_STATUS opened = HwlInitializeAdapter(location, nullptr, &adapter, 0);
  if (opened != HWL_SUCCESS) {
    std::printf("\n");
    Show("HwlInitializeAdapter", opened);
    if (adapter != nullptr) Show("HwlReleaseAdapter", HwlReleaseAdapter(adapter));
    return false;
  }
  const bool enabled = _HwlLan40gIsProtocolEngineEnabled(adapter, kPhysicalFunction) == 1;
  std::printf("  protocol engine %s\n", enabled ? "enabled" : "disabled");
  bool up = false;
  if (enabled)
    up = Show("_HwlLan40gInitializeProtocolEngine",
              _HwlLan40gInitializeProtocolEngine(adapter, kVsi, kPhysicalFunction));
  if (up) up = UseConnections(adapter);
  // The release takes down whatever the bring-up made, also after a step failed.
  const HWL_STATUS released = HwlReleaseAdapter(adapter);
  if (enabled || released != HWL_SUCCESS) Show("HwlReleaseAdapter", released);
  return up;
}

}  // namespace

int main() {
  if (!Check("HwlInitializeOs", HwlInitializeOs())) {
    (void)Check("HwlShutdownOs", HwlShutdownOs());
    return 1;
  }
  std::uint32_t count = HwlGetDeviceCount();
  std::vector<HWL_DEVICE_LOCATION> locations(count);
  int brought_up = 0;
  if (count != 0 && Check("HwlGetDeviceLocations", HwlGetDeviceLocations(locations.data(), &count))) {
    for (std::uint32_t i = 0; i < count; ++i) {
      if (HwlGetModuleNumberForLocation(&locations[i]) != kFortyGigabitModule) continue;
      if (UseAdapter(locations[i])) ++brought_up;
    }
  }
  std::printf("protocol engines that carried the message: %d\n", brought_up);
  (void)Check("HwlShutdownOs", HwlShutdownOs());
  return gFailed ? 1 : 0;
}
