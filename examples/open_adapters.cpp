// A program on the library alone that opens every adapter the gigabit module
// claims (on machines/gigabit.toml, one of each MAC code): it prints the
// adapter's MAC code, address, link state and settings, EEPROM and flash;
// sends frames to itself in MAC loopback and prints what came back with the
// statistics that moved; resets the link out of loopback, releases the
// adapter and shuts the library down. Every failing call is printed with its
// status and text; the exit code is 1 when any call failed.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <vector>

#include "hwl.h"

namespace {

bool gFailed = false;

// True for success; otherwise prints the call, the word and its text.
bool Check(const char* call, HWL_STATUS status) {
  if (status == HWL_SUCCESS) return true;
  const char* text = HwlGetStatusMessage(status);
  std::printf("  %s: 0x%08X %s\n", call, status, text != nullptr ? text : "(no text)");
  gFailed = true;
  return false;
}

// What the open asks for: the network driver stopped, NVM set-up, flash
// detection and the transmit/receive path (the whole set-up of the shared
// code, the rings at start).
constexpr std::uint32_t kInitFlags = HWL_INIT_CLAIM | HWL_INIT_EEPROM | HWL_INIT_FLASH | HWL_INIT_TAKE_OVER;
constexpr std::uint32_t kGigabitModule = 0;

// The gigabit module's MAC codes (the low half of HwlGetMacType).
struct MacCodeName {
  std::uint32_t code;
  const char* name;
  bool virtual_function;
};
constexpr MacCodeName kMacCodes[] = {
    {.code = 1, .name = "kelbin", .virtual_function = false},
    {.code = 3, .name = "plimsby", .virtual_function = false},
    {.code = 6, .name = "cobbet", .virtual_function = false},
    {.code = 7, .name = "lomrey", .virtual_function = false},
    {.code = 8, .name = "fenlow", .virtual_function = false},
    {.code = 11, .name = "sarrow", .virtual_function = false},
    {.code = 13, .name = "nessil", .virtual_function = false},
    {.code = 20, .name = "dunvick", .virtual_function = false},
    {.code = 30, .name = "ombrey", .virtual_function = false},
    {.code = 31, .name = "ralvo", .virtual_function = false},
    {.code = 40, .name = "prattonlan", .virtual_function = false},
    {.code = 50, .name = "baltreelan", .virtual_function = false},
    {.code = 51, .name = "baltreelan_2", .virtual_function = false},
    {.code = 52, .name = "tollandlan", .virtual_function = false},
    {.code = 53, .name = "strelllan", .virtual_function = false},
    {.code = 54, .name = "strell2lan", .virtual_function = false},
    {.code = 55, .name = "strell_yorvel", .virtual_function = false},
    {.code = 60, .name = "pellam", .virtual_function = false},
    {.code = 62, .name = "calbrin", .virtual_function = false},
    {.code = 63, .name = "calbrin virtual function", .virtual_function = true},
    {.code = 64, .name = "trevant", .virtual_function = false},
    {.code = 65, .name = "tamsin", .virtual_function = false},
    {.code = 66, .name = "tamsin virtual function", .virtual_function = true},
    {.code = 67, .name = "wexley", .virtual_function = false},
    {.code = 68, .name = "fennick", .virtual_function = false},
    {.code = 69, .name = "wrenby", .virtual_function = false},
};

const MacCodeName* FindMacCode(std::uint32_t code) {
  for (const MacCodeName& row : kMacCodes) {
    if (row.code == code) return &row;
  }
  return nullptr;
}

const char* SpeedText(std::uint32_t speed_duplex) {
  switch (speed_duplex) {
    case HWL_SPEED_10_HALF: return "10 Mb/s half duplex";
    case HWL_SPEED_10_FULL: return "10 Mb/s full duplex";
    case HWL_SPEED_100_HALF: return "100 Mb/s half duplex";
    case HWL_SPEED_100_FULL: return "100 Mb/s full duplex";
    case HWL_SPEED_1000_HALF: return "1000 Mb/s half duplex";
    case HWL_SPEED_1000_FULL: return "1000 Mb/s full duplex";
    default: return "no speed";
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

// The loopback modes of a link reset.
constexpr std::uint32_t kNoLoopback = 0;
constexpr std::uint32_t kMacLoopback = 1;

void PrintLinkState(const char* label, const HwlLinkState& state) {
  std::printf("  %s: %s, %s, %s, loopback %u\n", label, state.LinkEstablished != 0 ? "up" : "down",
              SpeedText(state.LinkSpeedDuplex), MediaText(state.MediaType), state.LoopbackMode);
}

// Resets the link into `mode` and prints the state it reports. No link yet
// is an answer, not a failure: a copper link negotiates a while.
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

// The MAC code, the name and, but for a virtual function, the address: a
// virtual function has none of its own until its PF hands it one.
const MacCodeName* PrintIdentity(HwlAdapter* adapter) {
  const std::uint32_t code = HwlGetMacType(adapter) & 0xFFFF;
  const MacCodeName* row = FindMacCode(code);
  char name[128];
  std::uint32_t length = sizeof(name);
  if (Check("HwlGetAdapterName", HwlGetAdapterName(adapter, name, &length))) {
    std::printf("  MAC code %u (%s): %s\n", code, row != nullptr ? row->name : "unknown", name);
  }
  if (row != nullptr && row->virtual_function) {
    std::printf("  MAC address: none until its PF hands it one\n");
    return row;
  }
  std::uint8_t address[6] = {};
  if (Check("HwlReadAdapterMacAddress", HwlReadAdapterMacAddress(adapter, address))) {
    std::printf("  MAC address %02X-%02X-%02X-%02X-%02X-%02X\n", address[0], address[1], address[2], address[3],
                address[4], address[5]);
  }
  return row;
}

void PrintLink(HwlAdapter* adapter) {
  HwlLinkState state{};
  state.Size = sizeof(state);
  if (Check("HwlGetLinkState", HwlGetLinkState(adapter, &state))) PrintLinkState("link", state);
  HwlLinkSettings settings{};
  settings.Size = sizeof(settings);
  if (Check("HwlGetLinkSettings", HwlGetLinkSettings(adapter, &settings))) {
    std::printf("  settings: autonegotiation %s, advertising 0x%X, flow control %u, forced 0x%X\n",
                settings.AutoNegEnabled != 0 ? "on" : "off", settings.AutoNegAdvertisedSpeedDuplex,
                settings.AutoNegAdvertisedFlowControl, settings.ForcedSpeedDuplex);
  }
}

// An adapter without a flash part answers "Flash does not exist", or a size
// of 0 where its module looked for none.
void PrintNvm(HwlAdapter* adapter) {
  std::uint32_t words = 0;
  HWL_STATUS status = HwlGetEepromSize(adapter, &words);
  if (status == HWL_NOT_IMPLEMENTED) {
    std::printf("  EEPROM: none\n");
  } else if (Check("HwlGetEepromSize", status)) {
    status = HwlValidateEepromChecksum(adapter);
    if (status == HWL_SUCCESS) {
      std::printf("  EEPROM: %u words, checksum valid\n", words);
    } else {
      const char* text = HwlGetStatusMessage(status);
      std::printf("  EEPROM: %u words, checksum not valid: 0x%08X %s\n", words, status,
                  text != nullptr ? text : "(no text)");
    }
  }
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

// The totals of HwlGetStatistics that a frame moves, by index.
struct CounterName {
  std::uint32_t index;
  const char* name;
};
constexpr CounterName kCounters[] = {
    {.index = 26, .name = "good packets received"},
    {.index = 29, .name = "good packets transmitted"},
    {.index = 42, .name = "packets received"},
    {.index = 43, .name = "packets transmitted"},
};
constexpr std::uint32_t kStatistics = 84;

void PrintMovedCounters(const std::uint64_t (&before)[kStatistics], const std::uint64_t (&after)[kStatistics]) {
  std::printf("  statistics that moved:");
  const char* separator = " ";
  for (std::uint32_t i = 0; i < kStatistics; ++i) {
    if (after[i] == before[i]) continue;
    const char* name = nullptr;
    for (const CounterName& counter : kCounters) {
      if (counter.index == i) name = counter.name;
    }
    const auto moved = static_cast<unsigned long long>(after[i] - before[i]);
    if (name != nullptr) {
      std::printf("%s%s +%llu", separator, name, moved);
    } else {
      std::printf("%stotal %u +%llu", separator, i, moved);
    }
    separator = ", ";
  }
  std::printf("\n");
}

// Frames to everyone from the adapter's own address, a pattern after the
// headers; each comes back through the MAC loopback as it was sent.
constexpr int kFrames = 3;
constexpr std::uint32_t kFrameBytes = 60;

// Sends the frames one by one and prints each as it came back.
void SendFrames(HwlAdapter* adapter) {
  std::uint64_t before[kStatistics] = {};
  std::uint64_t after[kStatistics] = {};
  if (!Check("HwlGetStatistics", HwlGetStatistics(adapter, before, sizeof(before)))) return;
  std::uint8_t frame[kFrameBytes];
  std::memset(frame, 0xFF, 6);
  if (!Check("HwlReadAdapterMacAddress", HwlReadAdapterMacAddress(adapter, frame + 6))) return;
  for (int n = 1; n <= kFrames; ++n) {
    for (std::uint32_t i = 12; i < kFrameBytes; ++i) frame[i] = static_cast<std::uint8_t>(n * 16 + i);
    // 0: the default wait for the completion.
    if (!Check("HwlTransmitDataAndWait", HwlTransmitDataAndWait(adapter, frame, kFrameBytes, 0, nullptr))) return;
    std::uint8_t back[2048];
    std::uint32_t length = sizeof(back);
    std::uint32_t flags = 0;
    if (!Check("HwlReceiveData", HwlReceiveData(adapter, back, &length, &flags))) return;
    const bool same = length == kFrameBytes && std::memcmp(back, frame, kFrameBytes) == 0;
    std::printf("  frame %d: sent %u bytes, received %u bytes%s, %02X %02X %02X ...\n", n, kFrameBytes, length,
                same ? " as sent" : " that differ", back[12], back[13], back[14]);
    if (!same) gFailed = true;
  }
  if (Check("HwlGetStatistics", HwlGetStatistics(adapter, after, sizeof(after)))) PrintMovedCounters(before, after);
}

// Transmit needs the rings (InitFlags 0x80000000, set up by the start) and
// both units switched on; then MAC loopback brings every frame back.
void ExchangeFrames(HwlAdapter* adapter) {
  if (!Check("HwlSetTransmitUnit", HwlSetTransmitUnit(adapter, 1))) return;
  if (!Check("HwlSetReceiveUnit", HwlSetReceiveUnit(adapter, 1))) return;
  if (ResetLinkInto(adapter, kMacLoopback, "MAC loopback")) SendFrames(adapter);
  // Out of loopback whatever happened in it.
  (void)ResetLinkInto(adapter, kNoLoopback, "back to no loopback");  // prints its own failure
}

void UseAdapter(const HWL_DEVICE_LOCATION& location) {
  std::printf("%02X:%02X.%X\n", HwlLocationBus(location.packed), HwlLocationDevice(location.packed),
              HwlLocationFunction(location.packed));
  HwlAdapter* adapter = nullptr;
  const HWL_STATUS opened = HwlInitializeAdapter(location, nullptr, &adapter, kInitFlags);
  if (!Check("HwlInitializeAdapter", opened)) {
    // A failed open keeps its entry until it is released.
    if (adapter != nullptr) Check("HwlReleaseAdapter", HwlReleaseAdapter(adapter));
    return;
  }
  if (Check("HwlStartAdapter", HwlStartAdapter(adapter))) {
    const MacCodeName* row = PrintIdentity(adapter);
    PrintLink(adapter);
    if (row != nullptr && row->virtual_function) {
      // Opened on its own, without its PF: no rings, NVM or loopback of its own.
      std::printf("  a virtual function: its PF carries its frames and holds its NVM\n");
    } else {
      PrintNvm(adapter);
      ExchangeFrames(adapter);
    }
  }
  Check("HwlReleaseAdapter", HwlReleaseAdapter(adapter));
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
  if (count != 0 && Check("HwlGetDeviceLocations", HwlGetDeviceLocations(locations.data(), &count))) {
    for (std::uint32_t i = 0; i < count; ++i) {
      if (HwlGetModuleNumberForLocation(&locations[i]) != static_cast<std::int32_t>(kGigabitModule)) continue;
      UseAdapter(locations[i]);
      ++opened;
    }
  }
  std::printf("%d adapters of the gigabit module\n", opened);
  Check("HwlShutdownOs", HwlShutdownOs());
  return gFailed ? 1 : 0;
}
