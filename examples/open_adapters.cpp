// A program on the library alone that opens every adapter a module claims,
// through the generic device API: for each it prints the module, the MAC
// type, the adapter's name and address, its link state and settings, its
// EEPROM and flash; loops a few frames through the loopback the module
// offers (or, where it offers none, through the echoing peer at the far end
// of the cable) and prints what came back with the statistics that moved;
// resets the link out of loopback, releases the adapter and shuts the library
// down. A function whose module refuses every open by design is listed with
// the status it answered, and a board whose EEPROM image is bad with its
// start's answer. Every failing call is printed with its status and
// text; the exit code is 1 when any call failed.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "hwl.h"

namespace {

bool gFailed = false;

const char* StatusText(HWL_STATUS status) {
  const char* text = HwlGetStatusMessage(status);
  return text != nullptr ? text : "(no text)";
}

// True for success; otherwise prints the call, the word and its text.
bool Check(const char* call, HWL_STATUS status) {
  if (status == HWL_SUCCESS) return true;
  std::printf("  %s: 0x%08X %s\n", call, status, StatusText(status));
  gFailed = true;
  return false;
}

// The loopback modes of a link reset: 0 none, 1 MAC loopback.
constexpr std::uint32_t kNoLoopback = 0;
constexpr std::uint32_t kMacLoopback = 1;

// What the program needs to know of each module, by its slot: the InitFlags
// of a full start (the network driver stopped where the module reads that
// bit, NVM and flash set up, the library owning the rings), whether the
// start is a reset (a module that brings its PHY up only there), the
// loopback it loops frames through (none: the echoing peer), how many 64-bit
// totals its statistics hold, and for a module that opens nothing, the
// answer every open gets and why.
struct ModuleRow {
  std::int32_t number;
  const char* name;
  std::uint32_t init_flags;
  bool start_by_reset;
  std::uint32_t loopback;
  std::uint32_t statistics;
  HWL_STATUS refused;
  const char* why;
};
constexpr std::uint32_t kFullStart = HWL_INIT_CLAIM | HWL_INIT_EEPROM | HWL_INIT_FLASH | HWL_INIT_TAKE_OVER;
constexpr ModuleRow kModules[] = {
    {.number = 0, .name = "gigabit", .init_flags = kFullStart, .start_by_reset = false, .loopback = kMacLoopback,
     .statistics = 84, .refused = HWL_SUCCESS, .why = nullptr},
    {.number = 1, .name = "100-megabit", .init_flags = kFullStart, .start_by_reset = false,
     .loopback = kMacLoopback, .statistics = 23, .refused = HWL_SUCCESS, .why = nullptr},
    {.number = 2, .name = "early 10-gigabit", .init_flags = kFullStart, .start_by_reset = false,
     .loopback = kMacLoopback, .statistics = 42, .refused = HWL_SUCCESS, .why = nullptr},
    {.number = 3, .name = "10-gigabit", .init_flags = kFullStart, .start_by_reset = false, .loopback = kMacLoopback,
     .statistics = 200, .refused = HWL_SUCCESS, .why = nullptr},
    // Its PHYs' firmware starts at the first reset after the open; its only
    // loopbacks are the PHYs', and a board without an external PHY merely
    // records one.
    {.number = 4, .name = "lan10o", .init_flags = kFullStart, .start_by_reset = true, .loopback = kNoLoopback,
     .statistics = 19, .refused = HWL_SUCCESS, .why = nullptr},
    {.number = 5, .name = "40-gigabit", .init_flags = kFullStart, .start_by_reset = false, .loopback = kMacLoopback,
     .statistics = 83, .refused = HWL_SUCCESS, .why = nullptr},
    {.number = 6, .name = "switch host interface", .init_flags = 0, .start_by_reset = false, .loopback = kNoLoopback,
     .statistics = 0, .refused = HWL_MODULE_DOES_NOT_CONTAIN_VALIDITY_SIGNATURE,
     .why = "the library names its functions and never opens them"},
};

const ModuleRow* FindModule(std::int32_t number) {
  for (const ModuleRow& row : kModules) {
    if (row.number == number) return &row;
  }
  return nullptr;
}

// The speeds the library names; a faster module's own bits are shown raw.
void PrintSpeed(std::uint32_t speed_duplex) {
  switch (speed_duplex) {
    case 0: std::printf("no speed"); return;
    case HWL_SPEED_10_HALF: std::printf("10 Mb/s half duplex"); return;
    case HWL_SPEED_10_FULL: std::printf("10 Mb/s full duplex"); return;
    case HWL_SPEED_100_HALF: std::printf("100 Mb/s half duplex"); return;
    case HWL_SPEED_100_FULL: std::printf("100 Mb/s full duplex"); return;
    case HWL_SPEED_1000_HALF: std::printf("1000 Mb/s half duplex"); return;
    case HWL_SPEED_1000_FULL: std::printf("1000 Mb/s full duplex"); return;
    case HWL_SPEED_10G_FULL: std::printf("10 Gb/s full duplex"); return;
    case HWL_UNKNOWN: std::printf("speed unknown"); return;
    default: std::printf("speed/duplex bits 0x%X", speed_duplex); return;
  }
}

const char* MediaText(std::uint32_t media) {
  switch (media) {
    case 0: return "copper";
    case 1: return "fiber";
    case 3: return "SerDes";
    default: return "other media";
  }
}

void PrintLinkState(const char* label, const HwlLinkState& state) {
  std::printf("  %s: %s, ", label, state.LinkEstablished != 0 ? "up" : "down");
  PrintSpeed(state.LinkSpeedDuplex);
  std::printf(", %s, loopback %u\n", MediaText(state.MediaType), state.LoopbackMode);
}

// The adapter's own address; false when it has none to give: a virtual
// function before its PF hands it one reads all ones or all zeros, and a
// board whose EEPROM fails its signature has no address there.
bool ReadOwnAddress(HwlAdapter* adapter, std::uint8_t (&address)[6], bool print) {
  const HWL_STATUS status = HwlReadAdapterMacAddress(adapter, address);
  if (status == HWL_NOT_IMPLEMENTED || status == HWL_EEPROM_IMAGE_IS_BAD) {
    if (print) std::printf("  MAC address: none: 0x%08X %s\n", status, StatusText(status));
    return false;
  }
  if (!Check("HwlReadAdapterMacAddress", status)) return false;
  bool ones = true;
  bool zeros = true;
  for (const std::uint8_t byte : address) {
    ones = ones && byte == 0xFF;
    zeros = zeros && byte == 0;
  }
  if (ones || zeros) {
    if (print) std::printf("  MAC address: none of its own yet\n");
    return false;
  }
  if (print) {
    std::printf("  MAC address %02X-%02X-%02X-%02X-%02X-%02X\n", address[0], address[1], address[2], address[3],
                address[4], address[5]);
  }
  return true;
}

void PrintIdentity(HwlAdapter* adapter, const ModuleRow& module) {
  std::printf("  module %d (%s), MAC type 0x%08X\n", module.number, module.name, HwlGetMacType(adapter));
  char name[128];
  std::uint32_t length = sizeof(name);
  if (Check("HwlGetAdapterName", HwlGetAdapterName(adapter, name, &length))) std::printf("  %s\n", name);
}

void PrintLink(HwlAdapter* adapter) {
  HwlLinkState state{};
  state.Size = sizeof(state);
  HWL_STATUS status = HwlGetLinkState(adapter, &state);
  // A module may answer "no link" for a link that is down: the record says so.
  if (status == HWL_ADAPTER_HAS_NO_LINK) status = HWL_SUCCESS;
  if (Check("HwlGetLinkState", status)) PrintLinkState("link", state);
  HwlLinkSettings settings{};
  settings.Size = sizeof(settings);
  if (Check("HwlGetLinkSettings", HwlGetLinkSettings(adapter, &settings))) {
    std::printf("  settings: autonegotiation %s, advertising 0x%X, flow control %u, forced 0x%X\n",
                settings.AutoNegEnabled != 0 ? "on" : "off", settings.AutoNegAdvertisedSpeedDuplex,
                settings.AutoNegAdvertisedFlowControl, settings.ForcedSpeedDuplex);
  }
}

// A module checks its EEPROM's checksum, or computes the word it should
// hold; a checksum that does not hold is what the part holds, not a failed
// call.
void PrintEepromChecksum(HwlAdapter* adapter, std::uint32_t words) {
  HWL_STATUS status = HwlValidateEepromChecksum(adapter);
  if (status == HWL_SUCCESS) {
    std::printf("  EEPROM: %u words, checksum valid\n", words);
    return;
  }
  if (status != HWL_NOT_IMPLEMENTED) {
    std::printf("  EEPROM: %u words, checksum not valid: 0x%08X %s\n", words, status, StatusText(status));
    return;
  }
  std::uint16_t checksum = 0;
  status = HwlCalculateEepromChecksum(adapter, &checksum);
  if (status == HWL_SUCCESS) {
    std::printf("  EEPROM: %u words, checksum 0x%04X\n", words, checksum);
  } else if (status == HWL_NOT_IMPLEMENTED) {
    std::printf("  EEPROM: %u words, no checksum\n", words);
  } else {
    std::printf("  EEPROM: %u words, no checksum to compute: 0x%08X %s\n", words, status, StatusText(status));
  }
}

void PrintNvm(HwlAdapter* adapter) {
  std::uint32_t words = 0;
  HWL_STATUS status = HwlGetEepromSize(adapter, &words);
  if (status == HWL_NOT_IMPLEMENTED || (status == HWL_SUCCESS && words == 0)) {
    std::printf("  EEPROM: none\n");
  } else if (Check("HwlGetEepromSize", status)) {
    PrintEepromChecksum(adapter, words);
  }
  // No flash part: "Flash does not exist", or a size of 0 where the module
  // looked for none.
  std::uint32_t bytes = 0;
  status = HwlGetFlashSize(adapter, &bytes);
  if (status == HWL_FLASH_DOES_NOT_EXIST || status == HWL_NOT_IMPLEMENTED || (status == HWL_SUCCESS && bytes == 0)) {
    std::printf("  flash: none\n");
    return;
  }
  char part[128];
  std::uint32_t length = sizeof(part);
  if (Check("HwlGetFlashSize", status) && Check("HwlGetFlashName", HwlGetFlashName(adapter, part, &length))) {
    std::printf("  flash: %s, %u KB\n", part, bytes / 1024);
  }
}

// Resets the link into `mode` and prints the state it reports. No link is
// an answer, not a failure: a copper link negotiates a while, and a module
// may report a loopback as no link.
bool ResetLinkInto(HwlAdapter* adapter, std::uint32_t mode, const char* label) {
  HwlLinkSettings settings{};
  settings.Size = sizeof(settings);
  if (!Check("HwlGetLinkSettings", HwlGetLinkSettings(adapter, &settings))) return false;
  settings.LoopbackMode = mode;
  HwlLinkState state{};
  state.Size = sizeof(state);
  const HWL_STATUS status = HwlResetLink(adapter, &settings, &state);
  if (status != HWL_SUCCESS && status != HWL_ADAPTER_HAS_NO_LINK) return Check("HwlResetLink", status);
  PrintLinkState(label, state);
  return true;
}

void PrintMovedCounters(const std::vector<std::uint64_t>& before, const std::vector<std::uint64_t>& after) {
  std::printf("  statistics that moved:");
  const char* separator = " ";
  for (std::size_t i = 0; i < after.size(); ++i) {
    if (after[i] == before[i]) continue;
    std::printf("%stotal %zu +%llu", separator, i, static_cast<unsigned long long>(after[i] - before[i]));
    separator = ", ";
  }
  std::printf("%s\n", separator[0] == ' ' ? " none" : "");
}

// Frames to everyone from the adapter's own address, a pattern after the
// headers; each comes back as it was sent.
constexpr int kFrames = 3;
constexpr std::uint32_t kFrameBytes = 60;
// A peer's echo may take a moment: the receive side is asked this many
// times, a millisecond apart.
constexpr int kReceiveTries = 20;

HWL_STATUS ReceiveFrame(HwlAdapter* adapter, std::uint8_t* buffer, std::uint32_t* length) {
  const std::uint32_t room = *length;
  HWL_STATUS status = HWL_RESOURCE_IS_UNAVAILABLE;
  for (int tries = 0; tries < kReceiveTries && status == HWL_RESOURCE_IS_UNAVAILABLE; ++tries) {
    if (tries != 0) HwlDelayMilliseconds(1);
    *length = room;
    std::uint32_t flags = 0;
    status = HwlReceiveData(adapter, buffer, length, &flags);
  }
  return status;
}

// Sends the frames one by one and prints each as it came back.
void SendFrames(HwlAdapter* adapter, const ModuleRow& module, const std::uint8_t (&address)[6]) {
  std::vector<std::uint64_t> before(module.statistics);
  std::vector<std::uint64_t> after(module.statistics);
  const auto bytes = static_cast<std::uint32_t>(module.statistics * sizeof(std::uint64_t));
  if (!Check("HwlGetStatistics", HwlGetStatistics(adapter, before.data(), bytes))) return;
  std::uint8_t frame[kFrameBytes];
  std::memset(frame, 0xFF, 6);
  std::memcpy(frame + 6, address, sizeof(address));
  for (int n = 1; n <= kFrames; ++n) {
    for (std::uint32_t i = 12; i < kFrameBytes; ++i) frame[i] = static_cast<std::uint8_t>(n * 16 + i);
    // 0: the default wait for the completion.
    if (!Check("HwlTransmitDataAndWait", HwlTransmitDataAndWait(adapter, frame, kFrameBytes, 0, nullptr))) return;
    std::uint8_t back[2048];
    std::uint32_t length = sizeof(back);
    if (!Check("HwlReceiveData", ReceiveFrame(adapter, back, &length))) return;
    const bool same = length == kFrameBytes && std::memcmp(back, frame, kFrameBytes) == 0;
    std::printf("  frame %d: sent %u bytes, received %u bytes%s, %02X %02X %02X ...\n", n, kFrameBytes, length,
                same ? " as sent" : " that differ", back[12], back[13], back[14]);
    if (!same) gFailed = true;
  }
  if (Check("HwlGetStatistics", HwlGetStatistics(adapter, after.data(), bytes))) PrintMovedCounters(before, after);
}

// Transmit needs the rings (set up by the start of an open with
// HWL_INIT_TAKE_OVER) and both units switched on where the module switches
// them; then the loopback, or the peer, brings every frame back. The frames
// carry the adapter's own address: one without an address sends none.
void ExchangeFrames(HwlAdapter* adapter, const ModuleRow& module) {
  std::uint8_t address[6] = {};
  if (!ReadOwnAddress(adapter, address, false)) {
    std::printf("  frames: none sent, no address of its own to send them from\n");
    return;
  }
  HWL_STATUS status = HwlSetTransmitUnit(adapter, 1);
  if (status != HWL_NOT_IMPLEMENTED && !Check("HwlSetTransmitUnit", status)) return;
  status = HwlSetReceiveUnit(adapter, 1);
  if (status != HWL_NOT_IMPLEMENTED && !Check("HwlSetReceiveUnit", status)) return;
  if (module.loopback == kNoLoopback) {
    std::printf("  no loopback of the module's: through the peer\n");
    SendFrames(adapter, module, address);
    return;
  }
  if (ResetLinkInto(adapter, module.loopback, "loopback")) SendFrames(adapter, module, address);
  // Out of loopback whatever happened in it.
  (void)ResetLinkInto(adapter, kNoLoopback, "back to no loopback");  // prints its own failure
}

enum class Outcome : std::uint8_t { kOpened, kRefusedByDesign, kFailed };

Outcome UseAdapter(const HWL_DEVICE_LOCATION& location, const ModuleRow& module) {
  std::printf("%02X:%02X.%X\n", HwlLocationBus(location.packed), HwlLocationDevice(location.packed),
              HwlLocationFunction(location.packed));
  HwlAdapter* adapter = nullptr;
  const HWL_STATUS opened = HwlInitializeAdapter(location, nullptr, &adapter, module.init_flags);
  if (opened != HWL_SUCCESS) {
    Outcome outcome = Outcome::kFailed;
    if (module.refused != HWL_SUCCESS && opened == module.refused) {
      std::printf("  module %d (%s): refused, as %s: 0x%08X %s\n", module.number, module.name, module.why, opened,
                  StatusText(opened));
      outcome = Outcome::kRefusedByDesign;
    } else {
      Check("HwlInitializeAdapter", opened);
    }
    // A failed open keeps its entry until it is released.
    if (adapter != nullptr) Check("HwlReleaseAdapter", HwlReleaseAdapter(adapter));
    return outcome;
  }
  if (module.refused != HWL_SUCCESS) {
    std::printf("  module %d (%s) opened a function it never opens\n", module.number, module.name);
    gFailed = true;
  }
  const HWL_STATUS started = module.start_by_reset ? HwlResetAdapter(adapter) : HwlStartAdapter(adapter);
  // A board whose EEPROM fails its checksum or signature cannot start: that
  // is what the board answers, not a failed call, and what it holds is shown
  // all the same; it sends no frames.
  const bool bad_image = started == HWL_EEPROM_IMAGE_IS_BAD;
  if (bad_image || Check(module.start_by_reset ? "HwlResetAdapter" : "HwlStartAdapter", started)) {
    PrintIdentity(adapter, module);
    if (bad_image) std::printf("  started: no: 0x%08X %s\n", started, StatusText(started));
    std::uint8_t address[6] = {};
    (void)ReadOwnAddress(adapter, address, true);  // prints what it found
    PrintLink(adapter);
    PrintNvm(adapter);
    if (bad_image) {
      std::printf("  frames: none sent, the adapter did not start\n");
    } else {
      ExchangeFrames(adapter, module);
    }
  }
  Check("HwlReleaseAdapter", HwlReleaseAdapter(adapter));
  return Outcome::kOpened;
}

}  // namespace

int main() {
  if (!Check("HwlInitializeOs", HwlInitializeOs())) {
    // Start-up may have installed the driver service before it failed.
    Check("HwlShutdownOs", HwlShutdownOs());
    return 1;
  }
  std::uint32_t count = HwlGetDeviceCount();
  std::vector<HWL_DEVICE_LOCATION> locations(count);
  int opened = 0;
  int refused = 0;
  if (count != 0 && Check("HwlGetDeviceLocations", HwlGetDeviceLocations(locations.data(), &count))) {
    for (std::uint32_t i = 0; i < count; ++i) {
      const std::int32_t number = HwlGetModuleNumberForLocation(&locations[i]);
      if (number < 0) continue;
      const ModuleRow* module = FindModule(number);
      if (module == nullptr) {
        std::printf("module %d claims a function this program does not know\n", number);
        gFailed = true;
        continue;
      }
      const Outcome outcome = UseAdapter(locations[i], *module);
      if (outcome == Outcome::kOpened) ++opened;
      if (outcome == Outcome::kRefusedByDesign) ++refused;
    }
  }
  if (opened == 0 && refused == 0) {
    std::printf("no adapters\n");
  } else {
    std::printf("%d adapters opened, %d functions refused by design\n", opened, refused);
  }
  Check("HwlShutdownOs", HwlShutdownOs());
  return gFailed ? 1 : 0;
}
