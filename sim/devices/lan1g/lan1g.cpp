#include "sim/devices/lan1g/lan1g.h"

#include <algorithm>
#include <array>
#include <cstddef>
#include <utility>

namespace sim {
namespace {

using namespace lan1g;

// The registers that move on the oldest MAC: later offset, its offset.
constexpr std::pair<std::uint32_t, std::uint32_t> kKelbinMoves[] = {
    {0x2160, 0x168}, {0x2168, 0x160}, {0x2410, 0x8000}, {0x2418, 0x8008}, {0x2800, 0x110}, {0x2804, 0x114},
    {0x2808, 0x118}, {0x2810, 0x120},  {0x2818, 0x128},  {0x2820, 0x108},  {0x2900, 0x138}, {0x2904, 0x13C},
    {0x2908, 0x140}, {0x2910, 0x148},  {0x2918, 0x150},  {0x3410, 0x8010}, {0x3418, 0x8018}, {0x3800, 0x420},
    {0x3804, 0x424}, {0x3808, 0x428},  {0x3810, 0x430},  {0x3818, 0x438},  {0x3820, 0x440},
};
// Tables: later base, its base, bytes.
struct Table {
  std::uint32_t later;
  std::uint32_t kelbin;
  std::uint32_t bytes;
};
constexpr Table kKelbinTables[] = {
    {kMulticastTable, 0x200, 128 * 4},
    {kReceiveAddress, 0x40, 16 * 8},
    {kVlanTable, 0x600, 128 * 4},
};

constexpr std::uint32_t kAll = 0xFFFFFFFF;
constexpr std::uint32_t kControlReset = kLinkReset;
constexpr std::uint32_t kLedReset = 0x0F0F0E0E;

struct Rows {
  std::array<Register, 1024> rows{};
  std::size_t count = 0;
  constexpr void Add(const Register& r) { rows[count++] = r; }
  constexpr void Plain(const char* name, std::uint32_t offset) { Add({.name = name, .offset = offset, .width = 4}); }
  constexpr void Run(const char* name, std::uint32_t base, std::uint32_t dwords, std::uint32_t read_clears = 0) {
    for (std::uint32_t i = 0; i < dwords; ++i) {
      Add({.name = name, .offset = base + 4 * i, .width = 4, .read_clears = read_clears});
    }
  }
};

constexpr Rows BuildRows(bool kelbin) {
  Rows t;
  t.Add({.name = "CTRL",
         .offset = kControl,
         .width = 4,
         .reset = kControlReset,
         .read_only = kSignalDetect,
         .self_clearing = kDeviceReset});
  t.Add({.name = "STATUS", .offset = kStatus, .width = 4, .read_only = kAll});
  t.Add({.name = "EECD", .offset = kEepromControl, .width = 4, .read_only = kEeDataOut | kEeGrant | kEeAutoReadDone});
  t.Add({.name = "CTRL_EXT", .offset = kExtendedControl, .width = 4, .self_clearing = kNvmReload});
  t.Plain("FCAL", 0x28);
  t.Plain("FCAH", 0x2C);
  t.Plain("FCT", 0x30);
  t.Plain("VET", 0x38);
  t.Add({.name = "ICR", .offset = kInterruptCause, .width = 4, .read_clears = kAll});
  t.Plain("IMS", kInterruptMaskSet);
  t.Plain("IMC", kInterruptMaskClear);
  t.Plain("RCTL", 0x100);
  t.Plain("FCTTV", 0x170);
  t.Plain("TXCW", kTransmitConfigWord);
  t.Add({.name = "RXCW", .offset = kReceiveConfigWord, .width = 4, .read_only = kAll});
  t.Plain("TCTL", 0x400);
  t.Plain("TIPG", 0x410);
  t.Plain("AIT", 0x458);
  t.Run("STATS", kStatistics, 64, kAll);
  if (kelbin) {
    for (const auto& [later, own] : kKelbinMoves) t.Plain("RING", own);
    t.Run("MTA", 0x200, 128);
    t.Run("RA", 0x40, 32);
    t.Run("VFTA", 0x600, 128);
    return t;
  }
  t.Add({.name = "EERD", .offset = kEepromRead, .width = 4, .read_only = 0xFFFF0000 | kEeReadDone});
  t.Add({.name = "LEDCTL", .offset = kLedControl, .width = 4, .reset = kLedReset});
  t.Plain("EXTCNF_CTRL", kExtConfigControl);
  for (const auto& [later, own] : kKelbinMoves) t.Plain("RING", later);
  t.Plain("PCS_LCTL", kPcsLinkControl);
  t.Add({.name = "PCS_LSTS", .offset = kPcsLinkStatus, .width = 4, .read_only = kAll});
  t.Plain("PCS_ANADV", kPcsAdvertisement);
  t.Add({.name = "PCS_LPAB", .offset = kPcsPartnerAbility, .width = 4, .read_only = kAll});
  t.Run("MTA", kMulticastTable, 128);
  t.Run("RA", kReceiveAddress, 32);
  t.Run("RA", kReceiveAddressHigh, 32);
  t.Run("VFTA", kVlanTable, 128);
  t.Plain("MANC", kManageabilityControl);
  t.Plain("GCR", 0x5B00);
  t.Plain("0x5B30", kPassThroughControl);
  t.Plain("SWSM", kSemaphore);
  t.Add({.name = "FWSM", .offset = kFirmwareSemaphore, .width = 4, .read_only = kAll});
  t.Run("HOST_RAM", kHostRam, kHostRamBytes / 4);
  t.Add({.name = "HICR", .offset = kHostControl, .width = 4, .read_only = kHostEnabled | kHostStatusValid});
  return t;
}

constexpr Rows kKelbinRows = BuildRows(true);
constexpr Rows kGenericRows = BuildRows(false);

std::span<const Register> RowsOf(Lan1gPersonality personality) {
  const Rows& rows = personality == Lan1gPersonality::kKelbin ? kKelbinRows : kGenericRows;
  return {rows.rows.data(), rows.count};
}

}  // namespace

Lan1g::Lan1g(Clock& clock, Lan1gPersonality which)
    : registers(clock, kWindowBytes, RowsOf(which)), personality(which), clock_(clock) {
  const bool later = personality != Lan1gPersonality::kKelbin;
  registers.OnWrite(kControl, [this](RegisterFile&, std::uint32_t, std::uint64_t written) {
    if ((written & kDeviceReset) != 0) DeviceReset();
  });
  for (std::uint32_t offset : {kControl, kStatus, kReceiveConfigWord}) {
    registers.OnRead(offset, [this](RegisterFile&, std::uint32_t) { UpdateLink(); });
  }
  registers.OnWrite(kExtendedControl, [this](RegisterFile&, std::uint32_t, std::uint64_t written) {
    if ((written & kNvmReload) != 0) StartAutoRead();
  });
  registers.OnWrite(kInterruptMaskClear, [](RegisterFile& file, std::uint32_t offset, std::uint64_t written) {
    file.ClearBits(kInterruptMaskSet, written);
    file.Set(offset, 0);
  });

  // The EEPROM lines, and on later controllers the request/grant in front
  // of them: software reaches the part only while granted.
  registers.OnWrite(kEepromControl, [this, later](RegisterFile& file, std::uint32_t offset, std::uint64_t) {
    const std::uint64_t value = file.Value(offset);
    if (later) {
      if ((value & kEeRequest) == 0) {
        file.ClearBits(offset, kEeGrant);
      } else if ((value & kEeGrant) == 0) {
        grant_reads_ = grant_after_reads.value_or(0);
      }
    }
    DriveLines(static_cast<std::uint32_t>(file.Value(offset)));
  });
  registers.OnRead(kEepromControl, [this, later](RegisterFile& file, std::uint32_t offset) {
    const std::uint64_t value = file.Value(offset);
    if (later && (value & kEeRequest) != 0 && (value & kEeGrant) == 0 && grant_after_reads) {
      if (grant_reads_ == 0) {
        file.SetBits(offset, kEeGrant);
      } else {
        --grant_reads_;
      }
    }
    const bool reaches = !later || (file.Value(offset) & kEeGrant) != 0;
    if (reaches && nvm_ && nvm_->DataOut()) {
      file.SetBits(offset, kEeDataOut);
    } else {
      file.ClearBits(offset, kEeDataOut);
    }
  });
  if (later) AddLaterEngines();
  Apply();
  registers.SetBits(kEepromControl, kEeAutoReadDone);
}

void Lan1g::AddLaterEngines() {
  // The read register: a start bit written starts a read of the word its
  // bits 2-15 name; done and the data come some reads later.
  registers.OnWrite(kEepromRead, [this](RegisterFile& file, std::uint32_t offset, std::uint64_t written) {
    if ((written & kEeReadStart) == 0) return;
    file.ClearBits(offset, 0xFFFF0000 | kEeReadDone);
    eeprom_read_left_ = eeprom_read_after_reads + 1;
  });
  registers.OnRead(kEepromRead, [this](RegisterFile& file, std::uint32_t offset) {
    if (eeprom_read_left_ == 0 || eeprom_read_never_done) return;
    if (--eeprom_read_left_ != 0) return;
    const std::uint32_t address = static_cast<std::uint32_t>(file.Value(offset) >> 2) & 0x3FFF;
    const std::uint32_t word = nvm_ ? nvm_->Word(address) : 0xFFFF;
    file.SetBits(offset, static_cast<std::uint64_t>(word) << 16 | kEeReadDone);
  });

  registers.OnRead(kPcsLinkStatus, [this](RegisterFile&, std::uint32_t) { UpdateLink(); });
  registers.OnRead(kPcsPartnerAbility, [this](RegisterFile&, std::uint32_t) { UpdateLink(); });

  semaphores_.emplace(
      registers,
      std::vector<SemaphoreBit>{
          {.offset = kSemaphore, .bit = kSemaphoreSoftware, .held_set = &firmware.holds_semaphore},
          {.offset = kSemaphore, .bit = kSemaphoreFirmware, .held_clear = &firmware.holds_firmware_semaphore},
          {.offset = kExtConfigControl,
           .bit = kSoftwareFlag,
           .held_set = &firmware.holds_software_flag,
           .refused = &firmware.refuses_software_flag},
      });
  host_interface_.emplace(clock_, registers,
                          HostInterfaceRegisters{.ram = kHostRam,
                                                 .ram_bytes = kHostRamBytes,
                                                 .control = kHostControl,
                                                 .enabled = kHostEnabled,
                                                 .command = kHostCommand,
                                                 .status_valid = kHostStatusValid},
                          firmware, host_commands);
}

Lan1g::~Lan1g() {
  if (auto_read_event_) clock_.Cancel(*auto_read_event_);
}

std::uint32_t Lan1g::At(std::uint32_t offset) const {
  if (personality != Lan1gPersonality::kKelbin) return offset;
  for (const auto& [later, own] : kKelbinMoves) {
    if (offset == later) return own;
  }
  for (const Table& table : kKelbinTables) {
    if (offset >= table.later && offset - table.later < table.bytes) return table.kelbin + (offset - table.later);
  }
  return offset;
}

bool Lan1g::Has(std::uint32_t offset) const {
  const std::span<const Register> rows = RowsOf(personality);
  return std::any_of(rows.begin(), rows.end(), [offset](const Register& r) { return r.offset == offset; });
}

void Lan1g::UseMicrowire(std::vector<std::uint16_t> words, int address_bits, std::uint32_t busy_polls) {
  nvm_ = std::make_unique<MicrowireEeprom>(std::move(words), address_bits, busy_polls);
  DriveLines(static_cast<std::uint32_t>(registers.Value(kEepromControl)));
  LoadStationAddress();
  Apply();
}

void Lan1g::UseSpi(std::vector<std::uint16_t> words, int address_bits, std::uint32_t page_bytes,
                   std::uint32_t busy_polls) {
  nvm_ = std::make_unique<SpiEeprom>(std::move(words), address_bits, page_bytes, busy_polls);
  DriveLines(static_cast<std::uint32_t>(registers.Value(kEepromControl)));
  LoadStationAddress();
  Apply();
}

void Lan1g::Attach(PciFunction& function, std::uint8_t revision) {
  function.Set(0x08, 0x02000000u | revision, 4);  // network controller
  function.Set(kPciHeaderType, bus.multi_function ? kPciMultiFunction : 0, 1);
  function.Set(kPciInterruptPin, 1, 1);
  // Memory write and invalidate, SERR and interrupt disable besides the standard bits.
  function.SetMasks(kPciCommand, 2, 0x0557);
  if (bus.pci_x) {
    std::vector<std::uint8_t> body(6);
    body[0] = static_cast<std::uint8_t>(bus.pci_x_command);
    body[1] = static_cast<std::uint8_t>(bus.pci_x_command >> 8);
    for (int i = 0; i < 4; ++i) body[2 + i] = static_cast<std::uint8_t>(bus.pci_x_status >> (8 * i));
    function.AddCapability(kPciXCapability, kPciCapabilityPciX, body);
    function.SetMasks(kPciXCapability + 4, 4, 0);
  }
  function.DeclareBar(0, BarKind::kMemory32, kWindowBytes, false, registers.Access());
  function.DeclareBar(2, BarKind::kIo, kPortBytes, false, registers.PortPair(port_address_));
}

void Lan1g::Apply() {
  UpdateLink();
  if (personality == Lan1gPersonality::kKelbin) return;
  registers.Set(kFirmwareSemaphore, firmware.firmware_semaphore);
  registers.Set(kManageabilityControl, firmware.manageability_control);
  host_interface_->Apply();
  semaphores_->Apply();
}

void Lan1g::DeviceReset() {
  ++device_resets;
  registers.Reset();
  if (host_interface_) host_interface_->Reset();
  grant_reads_ = eeprom_read_left_ = 0;
  Apply();
  DriveLines(static_cast<std::uint32_t>(registers.Value(kEepromControl)));
  StartAutoRead();
}

void Lan1g::StartAutoRead() {
  registers.ClearBits(kEepromControl, kEeAutoReadDone);
  if (auto_read_event_) clock_.Cancel(*auto_read_event_);
  auto_read_event_.reset();
  if (auto_read_never) return;
  auto_read_event_ = clock_.At(clock_.Now() + auto_read_us * kMicrosecond, [this] {
    auto_read_event_.reset();
    ++auto_reads;
    LoadStationAddress();
    registers.SetBits(kEepromControl, kEeAutoReadDone);
  });
}

// The station address comes from NVM words 0-2 into receive address 0.
void Lan1g::LoadStationAddress() {
  if (!nvm_) return;
  const std::uint32_t low = nvm_->Word(0) | static_cast<std::uint32_t>(nvm_->Word(1)) << 16;
  registers.Set(At(kReceiveAddress), low);
  registers.Set(At(kReceiveAddress) + 4, 0x80000000u | nvm_->Word(2));
}

void Lan1g::DriveLines(std::uint32_t value) {
  if (!nvm_) return;
  const bool later = personality != Lan1gPersonality::kKelbin;
  if (later && (value & kEeGrant) == 0) return;
  nvm_->SetLines((value & kEeSelect) != 0, (value & kEeClock) != 0, (value & kEeDataIn) != 0);
}

void Lan1g::UpdateLink() {
  const std::uint64_t control = registers.Value(kControl);
  const std::uint64_t transmit = registers.Value(kTransmitConfigWord);
  const bool receiving = partner.signal && partner.sync;
  const bool words = receiving && partner.config_words;
  const bool link = receiving && (control & kLinkReset) == 0 &&
                    ((control & kSetLinkUp) != 0 || ((transmit & kAutonegEnable) != 0 && words));
  std::uint32_t status = link ? kLinkUp | kFullDuplex | kSpeed1000 : 0;
  status |= static_cast<std::uint32_t>(bus.lan_function & 0x3) << 2;
  if (bus.mhz66) status |= 0x0800;
  if (bus.wide) status |= 0x1000;
  if (bus.pci_x) status |= 0x2000 | static_cast<std::uint32_t>(bus.pci_x_speed & 0x3) << 14;
  if (master_requests_stuck && (control & kMasterDisable) != 0) status |= kMasterPending;
  registers.Set(kStatus, status);
  if (partner.signal) {
    registers.SetBits(kControl, kSignalDetect);
  } else {
    registers.ClearBits(kControl, kSignalDetect);
  }
  std::uint32_t receive = words ? kConfigWords | partner.ability : 0;
  if (receiving) receive |= kSynchronised;
  if (partner.signal && partner.invalid_symbols) receive |= kInvalidSymbol;
  registers.Set(kReceiveConfigWord, receive);
  if (personality == Lan1gPersonality::kKelbin) return;
  registers.Set(kPcsLinkStatus, words ? kPcsAutonegComplete | 0x1 : 0);
  registers.Set(kPcsPartnerAbility, words ? partner.ability : 0);
}

void Lan1g::SetHostBytes(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
  if (host_interface_) host_interface_->SetBytes(offset, bytes);
}

std::vector<std::uint8_t> Lan1g::HostBytes(std::uint32_t offset, std::uint32_t count) const {
  return host_interface_ ? host_interface_->Bytes(offset, count) : std::vector<std::uint8_t>{};
}

void Lan1g::SetLogging(bool on) {
  host_commands.logging = on;
  registers.log.logging = on;
  if (nvm_) nvm_->log.logging = on;
}

}  // namespace sim
