// The 10-gigabit module's identification answers over any register values:
// the media type, the SFP module class and the PHY's abilities from the
// shared code's answers, the hardware information record from any 64-bit
// value, the statistics and the link state, through the library's calls on
// an adapter record whose register entries answer the input (no adapter is
// opened).
//
// Input: the settings byte (bits 0-1 the generation: dorran, velnik,
// tessal, orvik), the device ID's index (modulo the generation's IDs), the
// module kind (up to 16 as it is, 0xFE not present, above unknown), the
// hardware information value (8 bytes, little-endian), LINKS and the MAC
// loopback register 0x4240 (4 bytes each, answering every read of them),
// the adapter's link settings (a byte: bit 0 negotiation on, bits 1-3 the
// loopback mode; then the advertised speeds, the forced speed and the
// advertised flow control, a byte each); the rest is a stream that answers
// every other register read four bytes at a time, 0 once it runs out.
//
// The media answer is one of the five codes, as the shared code's media
// gives it; the class is one of four, 2 exactly when no module is present,
// and no module has no abilities; the record's status is success exactly for
// a non-zero value whose F2 is 6 to 12, a zero value leaves the record
// zero, and every field is within its bits, the raw value kept whole; a
// short statistics buffer is refused before any register read, and the
// counters no register feeds stay 0. The link state is 28 bytes, up only
// when LINKS says so (on the later generations exactly then), at the speed
// LINKS names (a speed without a code leaves the caller's field), down at
// speed 0, its second flag the first, the flow control the adapter's,
// loopback 1 exactly when 0x4240 bit 15 is set and never above 4, and the
// media code the media call's for the PHY the call left identified. At the
// end nothing is left allocated, mapped or open.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "adapters/module3/lan10g_context.h"
#include "adapters/module3/lan10g_i.h"
#include "adapters/module3/lan10g_i_identification.h"
#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "hwl_connection.h"
#include "hwl_internal.h"
#include "lan10g_context.h"
#include "shared/lan10g/lan10g_api.h"
#include "shared/lan10g/lan10g_device_ids.h"
#include "shared/lan10g/lan10g_polls.h"

namespace {

using fuzz::Check;

constexpr std::size_t kHeader = 23;
constexpr std::uint32_t kRecordBytes = 40;
constexpr std::uint32_t kStatisticsBytes = LAN10G_STATISTICS_COUNT * 8;
constexpr std::uint32_t kRunaway = 5000;  // no call reads this many registers
constexpr std::uint32_t kDorranInfo = 0x16004;
constexpr std::uint32_t kInfo = 0x1603C;
constexpr std::uint32_t kMacLoopbackControl = 0x4240;
constexpr std::uint32_t kMacLoopback = 1u << 15;
constexpr std::uint32_t kLinks = 0x42A4;
constexpr std::uint32_t kLinksUp = 1u << 30;
constexpr std::uint32_t kDorranLinks10g = 1u << 29;
constexpr std::uint32_t kUntouched = 0xA5A5A5A5;  // the caller's speed field before the call

struct Generation {
  std::uint32_t code;
  lan10g_mac_type type;
};
constexpr Generation kGenerations[] = {{LAN10G_CODE_DORRAN, lan10g_mac_dorran},
                                       {LAN10G_CODE_VELNIK, lan10g_mac_velnik},
                                       {LAN10G_CODE_TESSAL, lan10g_mac_tessal},
                                       {LAN10G_CODE_ORVIK, lan10g_mac_orvik}};

struct Device {
  const std::uint8_t* stream = nullptr;
  std::size_t left = 0;
  std::uint32_t info_low = 0;  // the hardware information registers of the generation
  std::uint64_t info = 0;
  std::uint32_t links = 0;
  std::uint32_t loopback = 0;
  std::uint32_t reads = 0;  // of the current call
};
Device* gDevice = nullptr;

std::uint32_t Next() {
  Device& d = *gDevice;
  std::uint32_t value = 0;
  for (std::size_t i = 0; i < 4 && d.left > 0; ++i, --d.left) value |= std::uint32_t{*d.stream++} << (8 * i);
  return value;
}

HWL_STATUS ReadRegister(HwlAdapter*, std::uint32_t offset, std::uint32_t* value) {
  Device& d = *gDevice;
  Check(++d.reads < kRunaway, "a register poll without end");
  if (offset == d.info_low) {
    *value = static_cast<std::uint32_t>(d.info);
  } else if (offset == d.info_low + 4) {
    *value = static_cast<std::uint32_t>(d.info >> 32);
  } else if (offset == kLinks) {
    *value = d.links;
  } else if (offset == kMacLoopbackControl) {
    *value = d.loopback;
  } else {
    *value = Next();
  }
  return HWL_SUCCESS;
}
HWL_STATUS WriteRegister(HwlAdapter*, std::uint32_t, std::uint32_t) { return HWL_SUCCESS; }

std::vector<std::uint16_t> IdsOf(lan10g_mac_type type) {
  std::vector<std::uint16_t> ids;
  for (const lan10g_device_id_entry& entry : lan10g_device_ids) {
    if (entry.type == type) ids.push_back(entry.device_id);
  }
  return ids;
}

// The media code of the shared code's media, by the module's table.
std::uint32_t MediaCode(lan10g_media media) {
  switch (media) {
    case lan10g_media_fiber:
    case lan10g_media_fiber_multispeed:
    case lan10g_media_fiber_4:
    case lan10g_media_fiber_7:
      return 1;
    case lan10g_media_qsfp:
      return 2;
    case lan10g_media_copper:
      return 0;
    case lan10g_media_backplane:
      return 3;
    default:
      return 0xFFFF;
  }
}

void CheckRecord(const HwlHardwareInfo& record, bool dorran, std::uint64_t value, HWL_STATUS status) {
  if (value == 0) {
    Check(status == HWL_NOT_IMPLEMENTED, "a zero value answered other than not implemented");
    const HwlHardwareInfo zero{};
    Check(std::memcmp(&record, &zero, sizeof zero) == 0, "a zero value wrote the record");
    return;
  }
  const bool valid = record.F2 >= 6 && record.F2 <= 12;
  Check((status == HWL_SUCCESS) == valid, "the record's status does not follow F2");
  Check(status == HWL_SUCCESS || status == HWL_NOT_IMPLEMENTED, "the record answered an unknown status");
  Check(record.Valid == (valid ? 1 : 0), "the valid flag does not follow F2");
  Check(record.Value == value, "the raw value was not kept");
  Check(record.F1 < 4 && record.F2 < 16 && record.F3 < 64, "a low field is wider than its bits");
  Check(record.F7 < 64 && record.F7Flag < 2 && record.F8 < 64 && record.F8Flag < 2 && record.F9 < 2,
        "a flag field is wider than its bits");
  if (dorran) {
    Check(record.F4 < 1024 && record.F5 < 1024 && record.F6 < 16, "a dorran field is wider than its bits");
    Check(record.F9 == ((value >> 50) & 1), "F9 is not bit 50");
  } else {
    Check(record.F4 < 32 && record.F5 < (1u << 26) && record.F6 == 0, "a later field is wider than its bits");
    Check(record.F7Flag == ((value >> 12) & 1) && record.F8Flag == ((value >> 19) & 1) &&
              record.F9 == ((value >> 63) & 1),
          "a flag is not its bit");
  }
}

std::uint32_t Dword(const std::uint8_t* at) {
  return std::uint32_t{at[0]} | std::uint32_t{at[1]} << 8 | std::uint32_t{at[2]} << 16 | std::uint32_t{at[3]} << 24;
}

// The speed field for an up link with this LINKS value, as the generation
// reads it.
std::uint32_t LinkSpeed(std::uint32_t links, bool dorran) {
  if (dorran) return (links & kDorranLinks10g) != 0 ? HWL_SPEED_10G_FULL : HWL_SPEED_1000_FULL;
  constexpr std::uint32_t kBySpeedBits[] = {kUntouched, HWL_SPEED_100_FULL, HWL_SPEED_1000_FULL, HWL_SPEED_10G_FULL};
  return kBySpeedBits[(links >> 28) & 3];
}

void CheckLinkState(const HwlLinkState& state, const Device& device, bool dorran, std::uint32_t flow_control,
                    std::uint32_t media) {
  const bool links_up = (device.links & kLinksUp) != 0;
  Check(state.Size == sizeof(HwlLinkState), "the link state's size is not 28");
  Check(state.LinkEstablished <= 1 && state.MediaPresent == state.LinkEstablished, "the link flags disagree");
  Check(state.LinkEstablished == 0 || links_up, "a link up that LINKS does not show");
  Check(dorran || (state.LinkEstablished == 1) == links_up, "the link is not LINKS' bit 30");
  if (state.LinkEstablished == 1) {
    Check(state.LinkSpeedDuplex == LinkSpeed(device.links, dorran), "the speed is not the one LINKS names");
  } else {
    Check(state.LinkSpeedDuplex == 0, "a link down with a speed");
  }
  Check(state.LinkFlowControl == flow_control, "the flow control is not the adapter's");
  Check(state.LoopbackMode <= 4, "an unknown loopback mode");
  Check((state.LoopbackMode == 1) == ((device.loopback & kMacLoopback) != 0), "MAC loopback is not 0x4240 bit 15");
  Check(state.MediaType == media, "the media is not the media call's");
}

// Every wait of the shared code cut to two polls: the input answers them.
void ShortenPolls() {
  for (std::uint32_t lan10g_poll_counts::*field : {
           &lan10g_poll_counts::master_disable, &lan10g_poll_counts::sec_rx_ready, &lan10g_poll_counts::link_up,
           &lan10g_poll_counts::swfw_sync, &lan10g_poll_counts::smbi, &lan10g_poll_counts::swesmbi,
           &lan10g_poll_counts::mac_reset, &lan10g_poll_counts::regsmp, &lan10g_poll_counts::eerd_eewr_done,
           &lan10g_poll_counts::eeprom_grant, &lan10g_poll_counts::eeprom_ready, &lan10g_poll_counts::flsw_done,
           &lan10g_poll_counts::flash_update, &lan10g_poll_counts::mdio_busy, &lan10g_poll_counts::phy_reset,
           &lan10g_poll_counts::autoneg_complete, &lan10g_poll_counts::tnx_link, &lan10g_poll_counts::nl_reset,
           &lan10g_poll_counts::i2c_clock_high, &lan10g_poll_counts::i2c_ack, &lan10g_poll_counts::i2c_read_attempts,
           &lan10g_poll_counts::pipeline_restart, &lan10g_poll_counts::mac_autoneg,
           &lan10g_poll_counts::multispeed_link, &lan10g_poll_counts::smartspeed_attempts,
           &lan10g_poll_counts::smartspeed_link, &lan10g_poll_counts::smartspeed_downshift_link,
           &lan10g_poll_counts::qsfp_bus_claim, &lan10g_poll_counts::host_command, &lan10g_poll_counts::link_ready,
           &lan10g_poll_counts::nl_i2c_read, &lan10g_poll_counts::fdir_init_done, &lan10g_poll_counts::fdir_command,
           &lan10g_poll_counts::vf_reset_waits, &lan10g_poll_counts::vf_mailbox}) {
    lan10g_polls.*field = 2;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  static fuzz::MachineForRun* const run = new fuzz::MachineForRun;
  // One adapter record with its module context for the run; its register
  // entries are the input's.
  static HwlAdapter* const adapter = [] {
    HWL_DEVICE_LOCATION location{};
    HwlAdapter* made = nullptr;
    Check(_HwlAllocateAdapterHandle(&location, &made) == HWL_SUCCESS, "no adapter record");
    made->ModuleContext = new Lan10gAdapterContext{};
    run->Keep();
    return made;
  }();
  run->BeginInput();
  const fuzz::Lan10gPollsRestore restore;
  ShortenPolls();

  const Generation& generation = kGenerations[data[0] & 3];
  const bool dorran = generation.type == lan10g_mac_dorran;
  const std::vector<std::uint16_t> ids = IdsOf(generation.type);
  Check(!ids.empty(), "a generation without IDs");

  Device device;
  device.info_low = dorran ? kDorranInfo : kInfo;
  for (std::size_t i = 0; i < 8; ++i) device.info |= std::uint64_t{data[3 + i]} << (8 * i);
  device.links = Dword(data + 11);
  device.loopback = Dword(data + 15);
  device.stream = data + kHeader;
  device.left = size - kHeader;
  gDevice = &device;

  adapter->MacType = generation.code;
  adapter->VendorId = LAN10G_VENDOR_ID;
  adapter->DeviceId = ids[data[1] % ids.size()];
  (void)_HwlLan10gFillAdapterOperations(adapter, 0);  // always 0
  adapter->Operations.ReadMacRegister32 = ReadRegister;
  adapter->Operations.WriteMacRegister32 = WriteRegister;

  auto* context = static_cast<Lan10gAdapterContext*>(adapter->ModuleContext);
  lan10g_hw& hw = context->Hw;
  hw = {};
  context->AppliedLoopbackMode = 0;
  adapter->LinkSettings = {.Size = sizeof(HwlLinkSettings),
                           .AutoNegEnabled = static_cast<std::uint8_t>(data[19] & 1),
                           .AutoNegAdvertisedSpeedDuplex = data[20],
                           .AutoNegAdvertisedFlowControl = data[22],
                           .ForcedSpeedDuplex = data[21],
                           .LoopbackMode = static_cast<std::uint32_t>(data[19] >> 1 & 7),
                           .Last = 0};
  hw.adapter = adapter;
  hw.vendor_id = LAN10G_VENDOR_ID;
  hw.device_id = adapter->DeviceId;
  (void)lan10g_init_shared_code(&hw);  // the type is known: its tables are filled
  const std::uint8_t kind = data[2];
  hw.phy.module_kind = kind <= lan10g_module_er_port1 ? kind
                       : kind == 0xFE                 ? lan10g_module_not_present
                                                      : lan10g_module_unknown;
  const bool present = hw.phy.module_kind != lan10g_module_not_present;

  // The shared code's media, then the module's answer over the same
  // register answers.
  const std::uint8_t* const stream = device.stream;
  const std::size_t left = device.left;
  device.reads = 0;
  const std::uint32_t expected_media = MediaCode(lan10g_get_media_type(&hw));
  device.stream = stream;
  device.left = left;
  device.reads = 0;
  const std::uint32_t media = HwlGetMediaType(adapter);
  Check(media == expected_media, "the media code is not the shared code's media");

  device.reads = 0;
  const std::uint32_t sfp_class = HwlGetSfpModuleType(adapter);
  Check(sfp_class <= 3, "an unknown SFP class");
  Check((sfp_class == 2) == !present, "the absent class does not follow the module");

  device.reads = 0;
  std::uint32_t abilities = 0xDEADBEEF;
  Check(HwlGetPhySpeedAbilities(adapter, &abilities) == HWL_SUCCESS, "the abilities failed");
  Check(present || abilities == 0, "no module, yet abilities");

  device.reads = 0;
  auto record = std::make_unique<std::uint8_t[]>(kRecordBytes);  // exactly the record: the sanitizer sees past it
  const HWL_STATUS status = HwlGetHardwareInfoRecord(adapter, record.get());
  HwlHardwareInfo decoded{};
  std::memcpy(&decoded, record.get(), sizeof decoded);
  CheckRecord(decoded, dorran, device.info, status);

  // The statistics: a short buffer is refused before any read; a whole
  // one is filled, the counters no register feeds left at 0.
  std::memset(context->Statistics, 0, sizeof context->Statistics);
  device.reads = 0;
  auto counters = std::make_unique<std::uint64_t[]>(LAN10G_STATISTICS_COUNT);
  Check(HwlGetStatistics(adapter, counters.get(), kStatisticsBytes - 1) == HWL_NOT_ENOUGH_SPACE,
        "a short statistics buffer was taken");
  Check(device.reads == 0, "a short statistics buffer read registers");
  Check(HwlGetStatistics(adapter, counters.get(), kStatisticsBytes) == HWL_SUCCESS, "the statistics failed");
  for (std::uint32_t i = 155; i < LAN10G_STATISTICS_COUNT; ++i) {
    Check(i == 194 || i == 195 || counters[i] == 0, "a counter no register feeds was written");
  }

  // The link state; a port without link may reset its link on the way.
  device.reads = 0;
  HwlLinkState state{};
  state.LinkSpeedDuplex = kUntouched;
  Check(HwlGetLinkState(adapter, &state) == HWL_SUCCESS, "the link state failed");
  CheckLinkState(state, device, dorran, data[22], MediaCode(lan10g_get_media_type(&hw)));

  gDevice = nullptr;
  run->CheckNothingLeftOnRun();
  return 0;
}
