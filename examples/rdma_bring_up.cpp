// A program on the library alone (hwl.h, and hwl_rdma.h for the RDMA
// engine): it opens every function the 40-gigabit module claims, asks
// whether its RDMA protocol engine is enabled, and on each one that is
// brings the engine up on VSI 0 (control queue pair, host memory cache,
// control CQ and event queues), sets up one connection's resources (ARP and
// local IP entries, port, protection domain, CQ, QP and quad-hash entry)
// and releases them, then releases the adapter, which takes the engine down. Every status is printed with its text; the
// exit code is 1 when any call failed.
#include <cstdint>
#include <cstdio>
#include <vector>

#include "hwl.h"
#include "hwl_rdma.h"

namespace {

bool gFailed = false;

// Prints the call, the word and its text under the adapter's line; true
// for success.
bool Show(const char* call, HWL_STATUS status) {
  const char* text = HwlGetStatusMessage(status);
  std::printf("  %s: 0x%08X %s\n", call, status, text != nullptr ? text : "(no text)");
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

// The connection: a locally administered MAC, the engine's first ARP entry,
// one address and port on each side, and ids 1.
constexpr std::uint8_t kLocalMac[6] = {0x02, 0x00, 0x00, 0x00, 0x00, 0x01};

// Sets up one connection on an engine that is up and releases it; true
// when both succeeded.
bool UseConnection(HwlAdapter* adapter) {
  HwlIwarpResourceRequest request{};
  request.LocalMac = kLocalMac;
  request.ArpIndex = 0;
  request.LocalIpv4 = 0x0A000001;
  request.RemoteIpv4 = 0x0A000002;
  request.LocalPort = 4791;
  request.RemotePort = 4792;
  request.PdId = 1;
  request.QpId = 1;
  request.CqId = 1;
  // No option records: the set-up builds the defaults.
  HwlIwarpResources resources{};
  const bool up =
      Show("_HwlLan40gInitializeIwarpResources", _HwlLan40gInitializeIwarpResources(adapter, &request, &resources));
  // Also after a failed step: the release takes back the steps before it.
  const bool released = Show("_HwlLan40gFreeIwarpResources", _HwlLan40gFreeIwarpResources(adapter, &resources));
  return up && released;
}

// Opens the function with InitFlags 0 (the engine needs no admin queue and
// no rings), brings its engine up when it has one, and releases it.
// Returns whether the engine came up and carried its connection.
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
  if (up) up = UseConnection(adapter);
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
  std::printf("protocol engines brought up, connected and taken down: %d\n", brought_up);
  (void)Check("HwlShutdownOs", HwlShutdownOs());
  return gFailed ? 1 : 0;
}
