// The 10-gigabit module meeting a function of any identity, with any of its
// BARs missing, unassigned or not decoding and its configuration window
// broken, and a device record of any make: the device test, the name, the
// open and the release, as a program reaches them.
//
// Input: two bytes of settings, the configuration header's IDs, then the
// caller's record. Settings, first byte: bits 0-2 the InitFlags (0,
// 0x80000000, 0x1, 0x2, 0x3, 0x08000000, 0x60000000, 0xF8000010); bit 3 the
// controller has no register BAR; bit 4 no MSI-X BAR; bit 5 no I/O BAR; bit
// 6 its configuration window is broken; bit 7 a flash is fitted (a dorran's
// own BAR, past the registers on the later generations). Second byte: bits
// 0-1 the placement (as firmware leaves it; the register BAR left
// unassigned; every BAR but the register one unassigned; memory decoding
// off); bits 2-3 the record: the caller's (the system does not list the
// function), else the system's as the library reads it from its allocated
// list, from no list, from a corrupt list; bit 4 the vendor ID is the
// input's, else the family's; bit 5 the device ID is the input's, else a row
// of the family's table (the input's modulo the rows); bit 6 the semaphore
// probe register takes writes; bit 7 firmware manages the port. Then the
// 16-bit device ID, the revision, the 16-bit subsystem vendor ID and
// subsystem ID, the 16-bit vendor ID and the size of the name buffer (a
// byte); then the caller's record: its 16-bit device ID (0: the header's),
// the count of its resources (modulo 7) and a byte per resource naming the
// BAR it lists (bits 0-1; one the function lacks is left out). All
// little-endian, zero once the input runs out.
//
// The module claims exactly its table's IDs of vendor 0x7A1C but an orvik
// VF's; a name fills no byte past its buffer and is always terminated; an
// unclaimed function does not open; an open that succeeds has the word of
// the record's ID; no mapping reaches outside one of the function's BARs,
// whatever order the record lists them in; a failed open holds no mapping;
// and after the release nothing is left allocated, mapped or open.
//
// The run's polls are cut to two, the host interface's to four (ShortenPolls): a part that never answers
// is given up on after them as after the full count, and every wait the
// model answers in time ends as before.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "adapters/module3/lan10g_i_polls.h"
#include "adapters/module3/lan10g_mac_codes.h"
#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "hwl_connection.h"
#include "hwl_internal.h"
#include "shared/lan10g/lan10g_device_ids.h"
#include "shared/lan10g/lan10g_polls.h"
#include "sim/devices/lan10g/lan10g.h"
#include "sim/hardware/pci.h"
#include "sim/machine.h"

namespace {

constexpr std::uint32_t kBus = 6;
constexpr std::uint32_t kWindow = 0xF0000000;  // BAR 0; BAR 1 at + 0x80000, BAR 3 at + 0xC0000
constexpr std::uint32_t kMsixBar = kWindow + 0xC0000;
constexpr std::uint32_t kPorts = 0xE000;
constexpr std::uint32_t kFlashBytes = 0x10000;
constexpr std::uint32_t kModule = 3;
constexpr std::uint32_t kPage = 0x1000;
constexpr std::uint32_t kLargeWindow = 0x40000;
constexpr std::uint32_t kFlags[] = {0, 0x80000000, 0x1, 0x2, 0x3, 0x08000000, 0x60000000, 0xF8000010};
constexpr std::size_t kGuard = 16;
constexpr std::uint8_t kGuardByte = 0xA5;
constexpr std::uint32_t kShortPolls = 2;
constexpr std::uint32_t kHostCommandPolls = 4;  // 1 ms apart; the model's firmware answers after 1 ms

enum Placement { kAsFirmware, kRegistersUnassigned, kOthersUnassigned, kDecodingOff };
enum Record { kCallers, kAllocatedList, kNoList, kCorruptList };

class Input {
 public:
  Input(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
  std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
  std::uint16_t Half() { return static_cast<std::uint16_t>(Byte() | Byte() << 8); }

 private:
  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t at_ = 0;
};

// The MAC type word the module gives an ID of its table; 0 when it refuses it.
std::uint32_t ExpectedWord(std::uint16_t vendor_id, std::uint16_t device_id) {
  if (vendor_id != LAN10G_VENDOR_ID) return LAN10G_CODE_NONE;
  const lan10g_device_id_entry* entry = lan10g_find_device_id(device_id);
  if (entry == nullptr) return LAN10G_CODE_NONE;
  switch (entry->type) {
    case lan10g_mac_dorran: return LAN10G_CODE_DORRAN;
    case lan10g_mac_velnik: return LAN10G_CODE_VELNIK;
    case lan10g_mac_tessal: return LAN10G_CODE_TESSAL;
    case lan10g_mac_orvik: return LAN10G_CODE_ORVIK;
    case lan10g_mac_velnik_vf:
    case lan10g_mac_tessal_vf: return LAN10G_CODE_VF;
    default: return LAN10G_CODE_NONE;
  }
}

// The name for the location in a buffer of `size` characters between guard
// bytes: nothing past it, always terminated, the whole length reported.
void CheckName(const HWL_DEVICE_LOCATION& location, std::uint32_t size, bool claimed) {
  std::vector<char> buffer(size + 2 * kGuard, static_cast<char>(kGuardByte));
  std::uint32_t length = size;
  const HWL_STATUS status = HwlGetDeviceNameForLocation(&location, buffer.data() + kGuard, &length);
  for (std::size_t i = 0; i < kGuard; ++i) {
    fuzz::Check(static_cast<std::uint8_t>(buffer[i]) == kGuardByte &&
                    static_cast<std::uint8_t>(buffer[kGuard + size + i]) == kGuardByte,
                "the name was written outside its buffer");
  }
  if (size == 0) {
    fuzz::Check(status == HWL_NOT_ENOUGH_SPACE, "a name in a buffer of no characters");
    return;
  }
  const char* name = buffer.data() + kGuard;
  const std::size_t written = strnlen(name, size);
  fuzz::Check(written < size, "a name without its terminator");
  if (status == HWL_SUCCESS) {
    fuzz::Check(written == length, "a name of another length than reported");
    fuzz::Check(!claimed || length != 0, "a claimed function without a name");
  } else {
    fuzz::Check(status == HWL_NOT_ENOUGH_SPACE && length + 1 > size, "a name that fits was refused");
    fuzz::Check(written == size - 1, "a cut name that does not fill its buffer");
  }
}

// The caller's record of the function: the header's IDs (or another device
// ID), and the function's assigned BARs in the order and number the input
// lists them.
HWL_DEVICE CallersRecord(Input& in, const sim::PciFunction& function, const HWL_DEVICE_LOCATION& location,
                         std::uint16_t vendor_id, std::uint16_t device_id, std::uint8_t revision,
                         std::uint16_t subsystem_vendor_id, std::uint16_t subsystem_id) {
  HWL_DEVICE record{};
  record.marker = HWL_DEVICE_MARKER;
  record.vendor_id = vendor_id;
  const std::uint16_t other_id = in.Half();
  record.device_id = other_id != 0 ? other_id : device_id;
  record.revision_id = revision;
  record.subsystem_vendor_id = subsystem_vendor_id;
  record.subsystem_id = subsystem_id;
  record.base_class = 2;
  record.location = location;
  const std::uint32_t count = in.Byte() % (HWL_MAX_RESOURCES + 1);
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::uint32_t bar = in.Byte() & 0x03;
    const std::uint32_t value = function.Dword(0x10 + 4 * bar);
    if (!function.bars[bar] || value == 0) continue;  // a BAR the function lacks is not listed
    HWL_RESOURCE& resource = record.resources[record.resource_count++];
    const bool ports = function.bars[bar]->kind == sim::BarKind::kIo;
    resource.type = ports ? HWL_RESOURCE_PORTS : HWL_RESOURCE_MEMORY;
    resource.address = value & (ports ? ~0x3u : ~0xFu);
  }
  return record;
}

// The range one of the function's memory BARs is assigned, whether it
// decodes there or not. The open maps the large window for any word above
// tessal's (orvik's, the virtual functions'): a record naming one of those on
// a function of another kind has that window from BAR 0, whatever its size.
bool InsideBar(const sim::PciFunction& function, std::uint64_t physical, std::uint64_t bytes, std::uint32_t word) {
  for (std::uint32_t i = 0; i < function.bars.size(); ++i) {
    if (!function.bars[i] || function.bars[i]->kind == sim::BarKind::kIo) continue;
    const std::uint64_t base = function.Dword(0x10 + 4 * i) & ~0xFu;
    if (base == 0) continue;
    std::uint64_t span = function.bars[i]->size;
    if (i == 0 && Lan10gHasLargeWindow(word)) span = std::max<std::uint64_t>(span, kLargeWindow);
    if (physical >= (base & ~std::uint64_t{kPage - 1}) && physical + bytes <= base + span) return true;
  }
  return false;
}

void CheckMappings(const sim::Machine& machine, const sim::PciFunction& function, std::uint32_t word) {
  for (const sim::Mapping& mapping : machine.memory.mappings) {
    fuzz::Check(InsideBar(function, mapping.physical, mapping.size, word), "a mapping outside the function's BARs");
  }
}

// The polls of the run, cut to a few: a part that never answers (a window
// that does not decode reads all ones, so a semaphore or busy bit never
// clears; no PHY or module answers) is given up on after them as after the
// full count, and each poll it spends costs the input register accesses and
// a delay. Every wait the model answers in time still ends as before: its
// bits come at once, its link within one 100 ms poll, the host interface
// within 1 ms, the flash update (kept) after 20 ms of 5 us polls.
void ShortenPolls() {
  for (std::uint32_t lan10g_poll_counts::*field : {&lan10g_poll_counts::master_disable,
                                                   &lan10g_poll_counts::sec_rx_ready,
                                                   &lan10g_poll_counts::link_up,
                                                   &lan10g_poll_counts::swfw_sync,
                                                   &lan10g_poll_counts::smbi,
                                                   &lan10g_poll_counts::swesmbi,
                                                   &lan10g_poll_counts::mac_reset,
                                                   &lan10g_poll_counts::regsmp,
                                                   &lan10g_poll_counts::eerd_eewr_done,
                                                   &lan10g_poll_counts::eeprom_grant,
                                                   &lan10g_poll_counts::eeprom_ready,
                                                   &lan10g_poll_counts::flsw_done,
                                                   &lan10g_poll_counts::mdio_busy,
                                                   &lan10g_poll_counts::phy_reset,
                                                   &lan10g_poll_counts::autoneg_complete,
                                                   &lan10g_poll_counts::tnx_link,
                                                   &lan10g_poll_counts::nl_reset,
                                                   &lan10g_poll_counts::i2c_clock_high,
                                                   &lan10g_poll_counts::i2c_ack,
                                                   &lan10g_poll_counts::i2c_read_attempts,
                                                   &lan10g_poll_counts::pipeline_restart,
                                                   &lan10g_poll_counts::mac_autoneg,
                                                   &lan10g_poll_counts::multispeed_link,
                                                   &lan10g_poll_counts::smartspeed_link,
                                                   &lan10g_poll_counts::smartspeed_downshift_link,
                                                   &lan10g_poll_counts::qsfp_bus_claim,
                                                   &lan10g_poll_counts::host_command,
                                                   &lan10g_poll_counts::link_ready,
                                                   &lan10g_poll_counts::nl_i2c_read,
                                                   &lan10g_poll_counts::fdir_init_done,
                                                   &lan10g_poll_counts::fdir_command,
                                                   &lan10g_poll_counts::vf_reset_waits,
                                                   &lan10g_poll_counts::vf_mailbox}) {
    lan10g_polls.*field = std::min(lan10g_polls.*field, kShortPolls);
  }
  lan10g_polls.host_command = std::min(lan10g_polls.host_command, kHostCommandPolls);
  for (std::uint32_t Lan10gModulePollCounts::*field :
       {&Lan10gModulePollCounts::LinkReset, &Lan10gModulePollCounts::SecondaryBufferBusy,
        &Lan10gModulePollCounts::SecondaryBufferReady, &Lan10gModulePollCounts::FlashGrant,
        &Lan10gModulePollCounts::FlashErase, &Lan10gModulePollCounts::IpsecCommand,
        &Lan10gModulePollCounts::PfMailboxReceive, &Lan10gModulePollCounts::VfQueueEnable,
        &Lan10gModulePollCounts::VfMailboxAck, &Lan10gModulePollCounts::VfMailboxMessage}) {
    gLan10gModulePolls.*field = std::min(gLan10gModulePolls.*field, kShortPolls);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  fuzz::RunMachine& run = fuzz::RunMachine::Get();
  static const bool shortened = (ShortenPolls(), true);
  (void)shortened;
  run.BeginInput();
  sim::Machine& machine = run.machine;
  const std::size_t regions = machine.memory.region_count();

  Input in(data, size);
  const std::uint8_t settings = in.Byte();
  const std::uint8_t more = in.Byte();
  const std::uint32_t flags = kFlags[settings & 0x07];
  const auto record_kind = static_cast<Record>((more >> 2) & 0x03);
  std::uint16_t device_id = in.Half();
  const std::uint8_t revision = in.Byte();
  const std::uint16_t subsystem_vendor_id = in.Half();
  const std::uint16_t subsystem_id = in.Half();
  const std::uint16_t input_vendor_id = in.Half();
  const std::uint32_t name_size = in.Byte();
  const std::uint16_t vendor_id = (more & 0x10) != 0 ? input_vendor_id : LAN10G_VENDOR_ID;
  if ((more & 0x20) == 0) device_id = lan10g_device_ids[device_id % std::size(lan10g_device_ids)].device_id;
  const std::uint32_t word = ExpectedWord(vendor_id, device_id);

  {
    const fuzz::PluggedFunction plugged(machine, kBus, 0, 0, vendor_id, device_id);
    sim::PciFunction& function = *plugged;
    function.Set(0x2C, static_cast<std::uint32_t>(subsystem_vendor_id | subsystem_id << 16), 4);
    sim::Lan10g nic(machine.clock, sim::Lan10gPersonalityFor(device_id));
    nic.SetLogging(false);
    nic.memory_bar = (settings & 0x08) == 0;
    nic.msix_bar = (settings & 0x10) == 0;
    nic.io_bar = (settings & 0x20) == 0;
    nic.config_window.broken = (settings & 0x40) != 0;
    if ((settings & 0x80) != 0) nic.flash_bytes = kFlashBytes;
    nic.probe_writable = (more & 0x40) != 0;
    nic.manageability = (more & 0x80) != 0;
    nic.Attach(function, revision);
    nic.SetLogging(false);
    using Lists = sim::PciOsView::Resources;
    switch (record_kind) {
      case kCallers: function.os_view.enum_key = false; break;
      case kAllocatedList: break;
      case kNoList: function.os_view.resources = Lists::kNone; break;
      case kCorruptList: function.os_view.resources = Lists::kCorrupt; break;
    }

    fuzz::PlaceBars(machine, kBus, kWindow, kPorts);
    const std::uint32_t key = sim::Pci::Key(kBus, 0, 0);
    machine.pci().ConfigWrite(key, 0x1C, kMsixBar, 4);
    switch (static_cast<Placement>(more & 0x03)) {
      case kAsFirmware: break;
      case kRegistersUnassigned: machine.pci().ConfigWrite(key, 0x10, 0, 4); break;
      case kOthersUnassigned:
        for (const std::uint32_t bar : {0x14u, 0x18u, 0x1Cu}) machine.pci().ConfigWrite(key, bar, 0, 4);
        break;
      case kDecodingOff: machine.pci().ConfigWrite(key, 0x04, 0x0001, 2); break;
    }

    // The device test and the name read the configuration header.
    HWL_DEVICE_LOCATION plain{};
    plain.packed = kBus;
    const std::int32_t module = HwlGetModuleNumberForLocation(&plain);
    const bool claimed = module == static_cast<std::int32_t>(kModule);
    fuzz::Check(claimed == (word != LAN10G_CODE_NONE), claimed ? "a function outside the table was claimed"
                                                               : "a function of the table was not claimed");
    CheckName(plain, name_size, claimed);

    // Another module's device is its own target's business.
    if (claimed || module < 0) {
      HWL_DEVICE_LOCATION location = plain;
      HWL_DEVICE record{};
      HWL_DEVICE* given = nullptr;
      std::uint32_t record_word = word;
      if (record_kind == kCallers) {
        record = CallersRecord(in, function, plain, vendor_id, device_id, revision, subsystem_vendor_id, subsystem_id);
        record_word = ExpectedWord(record.vendor_id, record.device_id);
        given = &record;
      } else {
        // The system lists no function whose vendor ID reads all ones: the
        // open then takes the location as given.
        if (HwlResolveDeviceLocation(&plain, &location) != HWL_SUCCESS) location = plain;
      }
      HwlAdapter* adapter = nullptr;
      const HWL_STATUS opened = HwlInitializeAdapter(location, given, &adapter, flags);
      CheckMappings(machine, function, record_word);
      if (!claimed) {
        fuzz::Check(opened == HWL_THIS_MODULE_DOES_NOT_SUPPORT_THIS_DEVICE, "an unclaimed function opened");
      } else if ((flags & 0x3) == 0x3) {
        fuzz::Check(opened == HWL_INVALID_PARAMETER, "register access 3 was not refused");
      }
      if (opened == HWL_SUCCESS) {
        fuzz::Check(HwlGetMacType(adapter) == record_word, "an open adapter of another MAC type than its record's");
      } else {
        fuzz::Check(machine.memory.mappings.empty(), "a failed open left a mapping");
      }
      if (adapter != nullptr) (void)HwlReleaseAdapter(adapter);  // a failed open's handle too
    }
  }
  fuzz::Check(machine.memory.region_count() == regions, "the function's windows are left in memory");
  run.CheckNothingLeftOnRun();
  return 0;
}
