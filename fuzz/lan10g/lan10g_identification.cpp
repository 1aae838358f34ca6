// The 10-gigabit module's identification answers over any register values:
// the media type, the SFP module class and the PHY's abilities from the
// shared code's answers, the hardware information record from any 64-bit
// value, and the statistics, through the library's calls on an adapter record whose
// register entries answer the input (no adapter is opened).
//
// Input: the settings byte (bits 0-1 the generation: dorran, velnik,
// tessal, orvik), the device ID's index (modulo the generation's IDs), the
// module kind (up to 16 as it is, 0xFE not present, above unknown), the
// hardware information value (8 bytes, little-endian); the rest is a stream
// that answers every other register read four bytes at a time, 0 once it
// runs out.
//
// The media answer is one of the five codes, as the shared code's media
// gives it; the class is one of four, 2 exactly when no module is present,
// and no module has no abilities; the record's status is success exactly for
// a non-zero value whose F2 is 6 to 12, a zero value leaves the record
// zero, and every field is within its bits, the raw value kept whole; a
// short statistics buffer is refused before any register read, and the
// counters no register feeds stay 0. At
// the end nothing is left allocated, mapped or open.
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

constexpr std::size_t kHeader = 11;
constexpr std::uint32_t kRecordBytes = 40;
constexpr std::uint32_t kStatisticsBytes = LAN10G_STATISTICS_COUNT * 8;
constexpr std::uint32_t kRunaway = 5000;  // no call reads this many registers
constexpr std::uint32_t kDorranInfo = 0x16004;
constexpr std::uint32_t kInfo = 0x1603C;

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

void CheckRecord(const Lan10gHardwareInfo& record, bool dorran, std::uint64_t value, HWL_STATUS status) {
  if (value == 0) {
    Check(status == HWL_NOT_IMPLEMENTED, "a zero value answered other than not implemented");
    const Lan10gHardwareInfo zero{};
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
  Lan10gHardwareInfo decoded{};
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

  gDevice = nullptr;
  run->CheckNothingLeftOnRun();
  return 0;
}
