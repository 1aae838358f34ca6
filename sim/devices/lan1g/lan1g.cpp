#include "sim/devices/lan1g/lan1g.h"

#include "sim/devices/lan1g/lan1g_vf.h"

#include <algorithm>
#include <bit>
#include <array>
#include <cstddef>
#include <utility>

#include "sim/devices/lan1g/lan1g_buffers_internal.h"
#include "sim/devices/lan1g/lan1g_filters_internal.h"
#include "sim/devices/lan1g/lan1g_internal.h"
#include "sim/devices/lan1g/lan1g_server_link.h"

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

// The families by the MAC type of their device IDs; the rest are later controllers.
struct Family {
  std::uint8_t first_type;
  std::uint8_t last_type;
  Lan1gPersonality personality;
};
constexpr Family kFamilies[] = {
    {.first_type = 1, .last_type = 1, .personality = Lan1gPersonality::kKelbin},
    {.first_type = 2, .last_type = 2, .personality = Lan1gPersonality::kPlimsby},
    {.first_type = 3, .last_type = 3, .personality = Lan1gPersonality::kCobbet},
    {.first_type = 4, .last_type = 8, .personality = Lan1gPersonality::kLomrey},
    {.first_type = 9, .last_type = 12, .personality = Lan1gPersonality::kSarrow},
    {.first_type = 13, .last_type = 17, .personality = Lan1gPersonality::kDunvick},
    {.first_type = 18, .last_type = 18, .personality = Lan1gPersonality::kPrattonlan},
    {.first_type = 25, .last_type = 29, .personality = Lan1gPersonality::kPellam},
    {.first_type = 30, .last_type = 31, .personality = Lan1gPersonality::kFennick},
    {.first_type = 19, .last_type = 24, .personality = Lan1gPersonality::kChipset},
};

struct PersonalityFeatures {
  Lan1gPersonality personality;
  Lan1gFeatures features;
};
constexpr PersonalityFeatures kPersonalityFeatures[] = {
    {Lan1gPersonality::kKelbin, {.mdic = false, .nvm_grant = false}},
    {Lan1gPersonality::kGeneric, {}},
    {Lan1gPersonality::kPlimsby,
     {.mdio_pins = true, .signal_detect_low = true, .phy_reset_pin = true, .nvm_grant = false}},
    {Lan1gPersonality::kCobbet, {.signal_detect_low = true, .nvm_grant = false}},
    {Lan1gPersonality::kLomrey, {.eeprom_size_strap = true}},
    {Lan1gPersonality::kSarrow, {.eeprom_type_strap = true}},
    {Lan1gPersonality::kDunvick, {.eeprom_size_field = true}},
    {Lan1gPersonality::kPrattonlan, {.eeprom_size_field = true, .config_done_per_function = true}},
    {Lan1gPersonality::kPellam,
     {.eeprom_size_field = true,
      .config_done_per_function = true,
      .i2c_bit_bang = true,
      .server_media = true,
      .full_device_reset = true,
      .status_2500 = true}},
    {Lan1gPersonality::kFennick, {.config_done_per_function = true}},
    {Lan1gPersonality::kChipset, {}},
};
// The lomrey family's second revisions take the device reset at 0x0004.
constexpr std::uint8_t kResetRegisterTypes[] = {6, 8};

std::optional<std::uint8_t> MacTypeOf(std::uint16_t device_id) {
  if ((device_id & 0xF000) != 0x1000) return std::nullopt;
  return static_cast<std::uint8_t>((device_id >> 4) & 0xFF);
}

// Whether a pending command that reads complete (none: never) completes at
// this read; `left` counts the reads that still see it busy.
bool ReadCompletes(bool pending, const std::optional<std::uint32_t>& after_reads, std::uint32_t& left) {
  if (!pending || !after_reads) return false;
  if (left == 0) return true;
  --left;
  return false;
}

constexpr std::uint32_t kAll = 0xFFFFFFFF;
constexpr std::uint32_t kControlReset = kLinkReset;
constexpr std::uint32_t kLedReset = 0x0F0F0E0E;
constexpr std::uint32_t kPacketBufferReset = 0x00100030;  // 48 KB receive, a 16 KB transmit FIFO from 6 KB
constexpr std::uint32_t kEeStraps = kEeWide | kEeSizeField | kEeSpi | kEeFlash;

struct Rows {
  static constexpr std::uint32_t kMarked = 0x20000;  // offsets below this are marked when taken
  std::array<Register, 2048> rows{};
  std::array<std::uint64_t, kMarked / 4 / 64> taken{};
  std::size_t count = 0;
  constexpr void Add(const Register& r) {
    rows[count++] = r;
    if (r.offset < kMarked) taken[r.offset / 4 / 64] |= std::uint64_t{1} << (r.offset / 4 % 64);
  }
  constexpr void Plain(const char* name, std::uint32_t offset) { Add({.name = name, .offset = offset, .width = 4}); }
  // A plain register unless a row already starts at the offset.
  constexpr void Ensure(const char* name, std::uint32_t offset) {
    if ((taken[offset / 4 / 64] >> (offset / 4 % 64) & 1) == 0) Plain(name, offset);
  }
  constexpr void Ensure(const Register& r) {
    if ((taken[r.offset / 4 / 64] >> (r.offset / 4 % 64) & 1) == 0) Add(r);
  }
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
  t.Add({.name = "EECD",
         .offset = kEepromControl,
         .width = 4,
         .read_only = kEeDataOut | kEeGrant | kEeAutoReadDone | (kEeStraps & ~kEeWide)});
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
    t.Add({.name = "PBA", .offset = kPacketBuffer, .width = 4, .reset = kPacketBufferReset});
    return t;
  }
  t.Plain("CTRL_DUP", kControlAlias);
  t.Add({.name = "EERD", .offset = kEepromRead, .width = 4, .read_only = 0xFFFF0000 | kEeReadDone});
  t.Add({.name = "MDIC", .offset = kMdiControl, .width = 4, .read_only = kMdiReady | kMdiError | kMdioRouted});
  t.Add({.name = "MPHY_ADDR_CTRL",
         .offset = kMphyControl,
         .width = 4,
         .reset = kMphyDisabled,
         .read_only = kMphyBusy | kMphyDisabled});
  t.Plain("MPHY_DATA", kMphyData);
  t.Plain("MPHY_MODE", 0x0E0C);  // the GbE-mode control the mode sequences write
  t.Plain("MDICNFG", kMdiConfig);
  t.Plain("PHPM", kPhyPowerManagement);
  t.Plain("PVLN_CTRL_STA", kInterconnect);
  t.Plain("PHY_CTRL", kMacPhyControl);
  t.Plain("TCTL_EXT", 0x404);
  t.Add({.name = "PBA", .offset = kPacketBuffer, .width = 4, .reset = kPacketBufferReset});
  t.Add({.name = "EEMNGCTL", .offset = kManageabilityEeprom, .width = 4, .read_only = kAll});
  t.Plain("0x1100", 0x1100);
  t.Add({.name = "I2CCMD", .offset = kI2cCommand, .width = 4, .read_only = kI2cReady | kI2cError});
  t.Add({.name = "EEWR", .offset = kEepromWrite, .width = 4, .reset = kEeWriteDone, .read_only = kEeWriteDone});
  t.Add({.name = "0x103C", .offset = kFlashState, .width = 4, .read_only = kAll});
  t.Plain("TDFHS", kTxFifoSavedHead);
  t.Plain("TDFTS", kTxFifoSavedTail);
  for (std::uint32_t offset : {kTxDescriptorControl, 0x3840u, 0x3928u, 0x3940u, 0x5008u, 0x5B64u, 0x5F04u}) {
    t.Plain("TXDCTL", offset);
  }
  for (std::uint32_t offset : kChipsetRegisters) t.Plain("CHIPSET", offset);
  for (std::uint32_t offset : kChipsetLinkRegisters) t.Plain("CHIPSET_LINK", offset);
  t.Run("RA_CRC", kReceiveAddressCrc + 4, 15);
  t.Run("STATS", 0x4100, (kStatisticsEnd - 0x4100) / 4, kAll);
  t.Plain("ERT", kEarlyReceive);
  t.Add({.name = "INDIRECT_CMD", .offset = kIndirectCommand, .width = 4, .read_only = 0x4});
  t.Plain("INDIRECT_RDATA", kIndirectReadData);
  t.Plain("INDIRECT_WDATA", kIndirectWriteData);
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
  t.Plain("0x5B58", kPortPair);
  t.Add({.name = "FLA",
         .offset = lan1g_flash::kFla,
         .width = 4,
         .read_only = lan1g_flash::kFlaDataOut | lan1g_flash::kFlaGrant | lan1g_flash::kFlaProtected |
                      lan1g_flash::kFlaBusy | (fla_lines::kSizeMask << lan1g_flash::kFlaSizeShift)});
  t.Add({.name = "FLA_PRESENCE", .offset = lan1g_flash::kTrevantPresence, .width = 4, .read_only = kAll});
  t.Add({.name = "FLA_PRESENCE", .offset = lan1g_flash::kPresence, .width = 4, .read_only = kAll});
  t.Plain("SW_FW_SYNC", kSwFwSync);
  t.Add({.name = "FWSM", .offset = kFirmwareSemaphore, .width = 4, .read_only = kAll});
  t.Run("HOST_RAM", kHostRam, kHostRamBytes / 4);
  t.Add({.name = "HICR", .offset = kHostControl, .width = 4, .read_only = kHostEnabled | kHostStatusValid});
  for (const Register& r : kServerLinkRegisters) t.Add(r);
  for (const Register& r : kBufferRegisters) t.Add(r);
  t.Add({.name = "SRWR", .offset = kShadowRamWrite, .width = 4, .reset = kEeWriteDone, .read_only = kEeWriteDone});
  // Fennick's external flash (FLA and the presence register are above); the
  // device fills the read-only ones.
  t.Add({.name = "FL_LINES", .offset = kFlashLines, .width = 4, .read_only = 0x28});
  t.Add({.name = "FLSW_RETRY", .offset = kFlswRetry, .width = 4, .reset = 0x80000});
  t.Plain("FLSWCTL", kFlswControl);
  t.Plain("FLSWDATA", kFlswData);
  t.Plain("FLSWCNT", kFlswCount);
  t.Add({.name = "FL_ID", .offset = kFlashId, .width = 4, .read_only = kAll});
  t.Add({.name = "FWUPD",
         .offset = kFirmwareUpdate,
         .width = 4,
         .read_only = FirmwareAuthenticator::ReadOnlyBits({.offset = kFirmwareUpdate})});
  t.Plain("HIBBA", kHostWindowBase);
  t.Plain("THMJT0", kThermalControl0);
  t.Plain("THMJT1", kThermalControl1);
  t.Plain("THMJT2", kThermalControl2);
  t.Add({.name = "THSTAT", .offset = kThermalStatus, .width = 4, .read_only = kAll});
  t.Plain("LEDMUX", kLedPinMux);
  t.Add({.name = "HWINFO_LO", .offset = kHardwareInfoLow, .width = 4, .read_only = kAll});
  t.Add({.name = "HWINFO_HI", .offset = kHardwareInfoHigh, .width = 4, .read_only = kAll});
  t.Add({.name = "FWSTS", .offset = kFirmwareResetStatus, .width = 4, .read_only = kAll});
  // What an adapter reset of the integrated-NVM parts revisits.
  t.Plain("0x1514", 0x1514);
  t.Plain("IVAR0", 0x1700);
  t.Plain("IVAR1", 0x1704);
  t.Plain("IVAR_MISC", 0x1740);
  t.Plain("0xC028", 0xC028);
  t.Plain("0xE028", 0xE028);
  for (std::uint32_t i = 0; i < kInvmDwords; ++i) {
    t.Add({.name = "INVM", .offset = kInvm + 4 * i, .width = 4, .read_only = kAll});
  }
  // The iNVM as an OTP (personality kFennick): its lock bits, control and
  // protection, which only the OTP's engine fills.
  for (std::uint32_t i = 0; i < kOtpLockBits; ++i) {
    t.Add({.name = "OTP_LOCK", .offset = kOtpLocks + 4 * i, .width = 4, .read_only = kAll});
  }
  t.Add({.name = "OTP_CONTROL", .offset = kOtpControl, .width = 4, .read_only = kAll});
  t.Add({.name = "OTP_PROTECTION", .offset = kOtpProtection, .width = 4, .read_only = kAll});
  AddMailboxPfRows(lan1g_vf::kPfMailbox, lan1g_vf::kPfVfs, [&t](const Register& r) { t.Add(r); });
  // Every queue's ring registers: queues 0-3 a page apart, the rest in the
  // upper blocks; the receive and pool controls the queues answer to.
  for (std::uint32_t q = 0; q < kQueues; ++q) {
    const std::uint32_t rx = q < 4 ? 0x2800 + 0x100 * q : 0xC000 + 0x40 * q;
    const std::uint32_t tx = q < 4 ? 0x3800 + 0x100 * q : 0xE000 + 0x40 * q;
    for (std::uint32_t at : {0x0u, 0x4u, 0x8u, 0xCu, 0x10u, 0x18u, 0x28u}) t.Ensure("RXQ", rx + at);
    for (std::uint32_t at : {0x0u, 0x4u, 0x8u, 0x10u, 0x18u, 0x28u, 0x38u, 0x3Cu}) t.Ensure("TXQ", tx + at);
    if (q < 4) t.Ensure("TXQ_GEN2", tx + 0x40);
  }
  for (std::uint32_t pool = 0; pool < 8; ++pool) t.Ensure("VMOLR", 0x5AD0 + 4 * pool);
  // One bit per VF: its receive and transmit traffic let through.
  t.Ensure("VFRE", 0x0C8C);
  t.Ensure("VFTE", 0x0C90);
  for (std::uint32_t offset : {0x5000u, 0x5800u, 0x5818u, 0x581Cu, 0x2404u, 0x3404u, 0x2814u}) t.Ensure("QUEUES", offset);
  if (!kelbin) lan1g_security::AddSecurityRows([&t](const char* name, std::uint32_t offset) { t.Ensure(name, offset); });
  // The receive classification registers, unless a block above already holds one.
  for (const Register& r : kFilterRegisters) t.Ensure(r);
  // The IEEE 1588 clock's registers and its message filters.
  for (std::uint32_t offset = 0xB600; offset <= 0xB648; offset += 4) t.Ensure("TSYNC", offset);
  for (std::uint32_t offset : {0xB6F8u, 0x003Cu, 0x5CB0u, 0x5F50u}) t.Ensure("TSYNC", offset);
  return t;
}

constexpr Rows kKelbinRows = BuildRows(true);
constexpr Rows kGenericRows = BuildRows(false);

std::span<const Register> RowsOf(Lan1gPersonality personality) {
  // Every family after the oldest keeps the later layout.
  const Rows& rows = personality == Lan1gPersonality::kKelbin ? kKelbinRows : kGenericRows;
  return {rows.rows.data(), rows.count};
}

}  // namespace

const std::array<Lan1gPersonalityName, 11> kLan1gPersonalityNames = {{
    {"kelbin", Lan1gPersonality::kKelbin},
    {"generic", Lan1gPersonality::kGeneric},
    {"plimsby", Lan1gPersonality::kPlimsby},
    {"cobbet", Lan1gPersonality::kCobbet},
    {"lomrey", Lan1gPersonality::kLomrey},
    {"sarrow", Lan1gPersonality::kSarrow},
    {"dunvick", Lan1gPersonality::kDunvick},
    {"prattonlan", Lan1gPersonality::kPrattonlan},
    {"pellam", Lan1gPersonality::kPellam},
    {"fennick", Lan1gPersonality::kFennick},
    {"baltreelan", Lan1gPersonality::kChipset},
}};

Lan1gPersonality Lan1gPersonalityFor(std::uint16_t device_id) {
  const std::optional<std::uint8_t> type = MacTypeOf(device_id);
  for (const Family& family : kFamilies) {
    if (type && *type >= family.first_type && *type <= family.last_type) return family.personality;
  }
  return Lan1gPersonality::kGeneric;
}

Lan1gFeatures Lan1gFeaturesOf(Lan1gPersonality personality, std::uint16_t device_id) {
  Lan1gFeatures features;
  for (const PersonalityFeatures& row : kPersonalityFeatures) {
    if (row.personality == personality) features = row.features;
  }
  const std::optional<std::uint8_t> type = MacTypeOf(device_id);
  if (personality == Lan1gPersonality::kLomrey && type) {
    features.reset_register = std::find(std::begin(kResetRegisterTypes), std::end(kResetRegisterTypes), *type) !=
                              std::end(kResetRegisterTypes);
  }
  features.msix = type && (*type == 16 || *type == 17 || (*type >= 25 && *type <= 31));
  if (type && *type >= 25) {
    features.packet_buffer_window = *type == 25 ? Lan1gPacketBufferWindow::kPaged : Lan1gPacketBufferWindow::kLines;
    features.secondary_buffer = true;
  }
  if (type && *type == 29) features.mphy = true;  // wexley: the mPHY behind 0x24/0xE10
  return features;
}

Lan1g::Lan1g(Clock& clock, Lan1gPersonality which, std::uint16_t device_id)
    : registers(clock, kWindowBytes, RegisterFile::FixedTable{RowsOf(which)}),
      personality(which),
      features(Lan1gFeaturesOf(which, device_id)),
      clock_(clock),
      state_(std::make_unique<State>(mdio, clock,
                                     which == Lan1gPersonality::kFennick
                                         ? ShadowRamBits{.start = kEeFlashCommit, .done = kEeFlashCommitDone}
                                         : ShadowRamBits{.start = kEeFlashUpdate, .busy = kEeFlashUpdate},
                                     &flash_update_us, &flash_update_never)) {
  state_->mac_type = MacTypeOf(device_id).value_or(0);
  // The flash has taken the shadow RAM's words: the part behind it too.
  state_->shadow.copied = [this] {
    if (state_->protected_flash) CommitProtectedFlash();
    ++flash_updates;
    registers.ClearBits(kEepromControl, kEeFlashUpdate);
  };
  const bool later = personality != Lan1gPersonality::kKelbin;
  registers.OnWrite(kControl, [this](RegisterFile&, std::uint32_t, std::uint64_t written) {
    ControlWritten(static_cast<std::uint32_t>(written));
  });
  registers.OnRead(kControl, [this](RegisterFile& file, std::uint32_t offset) {
    UpdateLink();
    ShowLomreyFlashData(file, offset);
    // An input data pin reads the line.
    const std::uint64_t value = file.Value(offset);
    if (!features.mdio_pins || (value & kMdioDataOut) != 0) return;
    file.Set(offset, state_->pins.Data() ? value | kMdioData : value & ~std::uint64_t{kMdioData});
  });
  registers.OnRead(kStatus, [this](RegisterFile&, std::uint32_t) { UpdateLink(); });
  registers.OnRead(kReceiveConfigWord, [this](RegisterFile& file, std::uint32_t offset) {
    UpdateLink();
    if (receive_script.empty()) return;
    const Lan1gReceiveWord word = receive_script.front();
    receive_script.pop_front();
    std::uint32_t value = word.config_words ? kConfigWords | partner.ability : 0;
    if (word.sync) value |= kSynchronised;
    if (word.invalid_symbols) value |= kInvalidSymbol;
    file.Set(offset, value);
  });
  registers.OnWrite(kExtendedControl, [this](RegisterFile&, std::uint32_t, std::uint64_t written) {
    if ((written & kNvmReload) != 0) StartAutoRead();
    UpdatePhyReset();
    if (features.server_media) ExtendedControlWritten();
  });
  registers.OnWrite(kInterruptMaskClear, [](RegisterFile& file, std::uint32_t offset, std::uint64_t written) {
    file.ClearBits(kInterruptMaskSet, written);
    file.Set(offset, 0);
  });

  // The EEPROM lines, and on controllers with a grant the request/grant in
  // front of them: software reaches the part only while granted.
  registers.OnWrite(kEepromControl, [this](RegisterFile& file, std::uint32_t offset, std::uint64_t written) {
    // The flash update bit is the device's until the update ends.
    if (state_->shadow.updating()) {
      file.SetBits(offset, kEeFlashUpdate);
    } else if ((written & kEeFlashUpdate) != 0) {
      StartFlashUpdate();
    }
    const std::uint64_t value = file.Value(offset);
    if (features.nvm_grant) {
      if ((value & kEeRequest) == 0) {
        file.ClearBits(offset, kEeGrant);
      } else if ((value & kEeGrant) == 0) {
        state_->grant_reads = grant_after_reads.value_or(0);
      }
    }
    ProgramEepromWidth(written);
    ShowEepromValid();
    DriveLines(static_cast<std::uint32_t>(file.Value(offset)));
    if (features.server_media) EepromControlWritten(written);
  });
  registers.OnRead(kEepromControl, [this](RegisterFile& file, std::uint32_t offset) {
    const std::uint64_t value = file.Value(offset);
    if (features.nvm_grant && (value & kEeRequest) != 0 && (value & kEeGrant) == 0 && grant_after_reads) {
      if (state_->grant_reads == 0) {
        file.SetBits(offset, kEeGrant);
      } else {
        --state_->grant_reads;
      }
    }
    const bool reaches = !features.nvm_grant || (file.Value(offset) & kEeGrant) != 0;
    bool out = false;
    if (reaches && state_->nvm) {
      out = state_->nvm->DataOut();
      if (nvm_lines != nullptr)
        nvm_lines->push_back({.look = true, .select = false, .clock = false, .data_in = false, .out = out});
    }
    if (out) {
      file.SetBits(offset, kEeDataOut);
    } else {
      file.ClearBits(offset, kEeDataOut);
    }
  });
  if (later) {
    AddLaterEngines();
    AddNvmWrites();
    AddInvm();
    AddServerEngines();
    AddServerLink();
    AddBuffers();
    AddFlashLines();
    AddSecurity();
  }
  if (personality == Lan1gPersonality::kFennick) {
    AddFennick();
    AddFennickFlash();
  }
  if (personality == Lan1gPersonality::kChipset) AddChipset();
  if (personality == Lan1gPersonality::kChipset) AddChipsetMac();
  if (personality == Lan1gPersonality::kDunvick) AddPatchAgent();
  AddRings();
  AddTimeSync();
  AddVfTraffic();
  Apply();
  if (!features.eeprom_size_strap) registers.SetBits(kEepromControl, kEeAutoReadDone);
}

// The write register: a start bit written starts a write of bits 16-31 to
// the word bits 2-15 name; the word reaches the NVM (the flash's copy on a
// flash) when done reads set, some reads later.
void Lan1g::AddNvmWrites() {
  const NvmWordTiming timing{.after_reads = &eeprom_write_after_reads, .never = &eeprom_write_never_done};
  state_->eeprom_write.emplace(
      NvmWordRegister::Writes(registers, kEepromWrite, timing, [this](std::uint32_t address, std::uint16_t word) {
        if (has_flash()) {
          state_->shadow.SetWord(address, word);
        } else if (state_->nvm && !state_->nvm->faults.write_lost &&
                   !WordLocked(address % state_->nvm->WordCount())) {
          state_->nvm->SetWord(address, word);
        }
        ++nvm_writes;
      }));
  registers.OnWrite(kEepromWrite, [this](RegisterFile& file, std::uint32_t offset, std::uint64_t written) {
    if (!features.i2c_bit_bang) return state_->eeprom_write->Written(written);
    i2c_lines.Written(static_cast<std::uint32_t>(file.Value(offset)));
  });
  registers.OnRead(kEepromWrite, [this](RegisterFile& file, std::uint32_t offset) {
    if (!features.i2c_bit_bang) return state_->eeprom_write->Read();
    file.Set(offset, i2c_lines.Read(static_cast<std::uint32_t>(file.Value(offset))));
  });
}

// The integrated NVM answers from what was programmed into it, whatever
// resets did to the register file.
void Lan1g::AddInvm() {
  for (std::uint32_t i = 0; i < kInvmDwords; ++i) {
    registers.OnRead(kInvm + 4 * i, [this, i](RegisterFile& file, std::uint32_t offset) {
      file.Set(offset, invm ? (*invm)[i] : 0);
    });
  }
}

// Software asks the flash to take the words of its copy. Firmware holding
// the flash keeps the update from ever ending unless software has asked it
// to reset first.
void Lan1g::StartFlashUpdate() {
  if (!has_flash()) {
    registers.ClearBits(kEepromControl, kEeFlashUpdate);
    return;
  }
  if (firmware.flash_state == kFlashBusyState) {
    if ((registers.Value(kHostControl) & kHostFirmwareResetGo) == 0) return state_->shadow.Start(true);
    ++firmware_resets;
    firmware.flash_state = 0;
    registers.Set(kFlashState, 0);
    registers.ClearBits(kHostControl, kHostFirmwareReset | kHostFirmwareResetGo);
  }
  state_->shadow.Start();
}

// Configuration done clears at a device reset and sets some time later.
void Lan1g::StartConfigDone() {
  if (state_->config_done_event) clock_.Cancel(*state_->config_done_event);
  state_->config_done_event.reset();
  state_->config_done = false;
  ShowConfigDone();
  if (config_done_never) return;
  state_->config_done_event = clock_.At(clock_.Now() + config_done_us * kMicrosecond, [this] {
    state_->config_done_event.reset();
    state_->config_done = true;
    ShowConfigDone();
  });
}

void Lan1g::ShowConfigDone() {
  const std::uint32_t bit = features.config_done_per_function ? kConfigDone << (bus.lan_function & 3) : kConfigDone;
  registers.Set(kManageabilityEeprom, state_->config_done ? bit : 0);
}

// The straps show the part fitted, set again at each reset; software may
// force the width bit.
void Lan1g::ApplyStraps() {
  if (!features.eeprom_type_strap && !features.eeprom_size_field) return;
  const bool is_spi = dynamic_cast<const SpiEeprom*>(state_->nvm.get()) != nullptr;
  const bool wide =
      is_spi ? state_->nvm_address_bits == 16 : (state_->nvm && state_->nvm_address_bits >= 8) || has_flash();
  std::uint32_t straps = wide ? kEeWide : 0;
  if (features.eeprom_type_strap && is_spi) straps |= kEeSpi;
  if (WidthProgrammable()) straps |= eeprom_width & kEeFlash;
  const std::uint32_t words = has_flash()   ? static_cast<std::uint32_t>(state_->shadow.flash.size())
                              : state_->nvm ? state_->nvm->WordCount()
                                            : 0;
  if (features.eeprom_size_field && words != 0) {
    std::uint32_t size = 0;
    while (size < 15 && (std::uint64_t{1} << (size + 7)) <= words) ++size;
    straps |= size << 11;
    if (has_flash()) straps |= kEeFlash;
  }
  std::uint64_t kept = registers.Value(kEepromControl) & ~std::uint64_t{kEeStraps};
  if (state_->protected_flash) {
    kept &= ~std::uint64_t{kEeOwnFlash};
    if (!state_->protected_flash->shared_with_eeprom) straps |= kEeOwnFlash;
  }
  registers.Set(kEepromControl, kept | straps);
}

void Lan1g::AddLaterEngines() {
  // The read register: a start bit written starts a read of the word its
  // bits 2-15 name; done and the data come some reads later.
  state_->eeprom_read.emplace(NvmWordRegister::Reads(
      registers, kEepromRead, {.after_reads = &eeprom_read_after_reads, .never = &eeprom_read_never_done},
      [this](std::uint32_t address) { return NvmWord(address); }));
  state_->eeprom_read->Hook();

  // Device control again: a write is device control's (its reset bit
  // included), a read shows device control.
  registers.OnWrite(kControlAlias, [this](RegisterFile& file, std::uint32_t offset, std::uint64_t written) {
    file.Set(offset, 0);
    if (!features.reset_register) return;
    const std::uint64_t kept = file.Value(kControl) & kSignalDetect;
    file.Set(kControl, kept | (written & ~std::uint64_t{kSignalDetect | kDeviceReset}));
    ControlWritten(static_cast<std::uint32_t>(written));
  });
  registers.OnRead(kControlAlias, [this](RegisterFile& file, std::uint32_t offset) {
    UpdateLink();
    file.Set(offset, features.reset_register ? file.Value(kControl) : 0);
  });

  // The MDI control register: a command's opcode starts it; it completes
  // on the MDIO bus at the read that sees it ready.
  registers.OnWrite(kMdiControl, [this](RegisterFile&, std::uint32_t, std::uint64_t written) {
    state_->mdi_pending = features.mdic && (written & (kMdiRead | kMdiWrite)) != 0;
    // A new command is not ready yet, whatever the last one left.
    if (state_->mdi_pending) registers.ClearBits(kMdiControl, kMdiReady | kMdiError);
    state_->mdi_reads = mdi_ready_after_reads.value_or(0);
  });
  registers.OnRead(kMdiControl, [this](RegisterFile&, std::uint32_t) {
    if (ReadCompletes(state_->mdi_pending, mdi_ready_after_reads, state_->mdi_reads)) CompleteMdi();
  });

  // The I2C command register: any write is a command (read or write),
  // ready some reads or some time later.
  registers.OnWrite(kI2cCommand, [this](RegisterFile&, std::uint32_t, std::uint64_t) { StartI2c(); });
  registers.OnRead(kI2cCommand, [this](RegisterFile&, std::uint32_t) {
    if (ReadCompletes(state_->i2c_pending, i2c_ready_after_reads, state_->i2c_reads)) CompleteI2c();
  });
  AddMphy();

  registers.OnRead(kPcsLinkStatus, [this](RegisterFile&, std::uint32_t) { UpdateLink(); });
  // A link change shows in the cause register read.
  registers.OnRead(kInterruptCause, [this](RegisterFile&, std::uint32_t) { UpdateLink(); });
  if (personality != Lan1gPersonality::kKelbin) {
    // The hardware gives the transmit side what the receive share leaves.
    registers.OnWrite(kPacketBuffer, [this](RegisterFile& file, std::uint32_t offset, std::uint64_t written) {
      const std::uint32_t receive = static_cast<std::uint32_t>(written) & 0x3FF;
      const std::uint32_t transmit = packet_buffer_kb > receive ? packet_buffer_kb - receive : 0;
      file.Set(offset, (std::uint64_t{transmit} << 16) | (written & 0xFFFF));
    });
  }
  registers.OnRead(kPcsPartnerAbility, [this](RegisterFile&, std::uint32_t) { UpdateLink(); });

  state_->semaphores.emplace(
      registers,
      std::vector<SemaphoreBit>{
          {.offset = kSemaphore, .bit = kSemaphoreSoftware, .held_set = &firmware.holds_semaphore},
          {.offset = kSemaphore, .bit = kSemaphoreSoftware, .held_set = &inter_port_stuck},
          {.offset = kSemaphore, .bit = kSemaphoreFirmware, .held_clear = &firmware.holds_firmware_semaphore},
          {.offset = kExtConfigControl,
           .bit = kSoftwareFlag,
           .held_set = &firmware.holds_software_flag,
           .refused = &firmware.refuses_software_flag},
      });
  state_->interconnect.emplace(clock_, registers, InterconnectControl{.offset = kInterconnect});
  state_->swfw_sync.emplace(clock_, registers,
                     SwFwSyncRegisters{.sync = kSwFwSync, .semaphore = kSemaphore, .semaphore_bit = kSemaphoreFirmware,
                                       .resources = 0xFFFF, .firmware_shift = 16});
  state_->host_interface.emplace(clock_, registers,
                          HostInterfaceRegisters{.ram = kHostRam,
                                                 .ram_bytes = kHostRamBytes,
                                                 .control = kHostControl,
                                                 .enabled = kHostEnabled,
                                                 .command = kHostCommand,
                                                 .status_valid = kHostStatusValid},
                          firmware, host_commands);
  state_->firmware_load.emplace(
      clock_, registers,
      FirmwareLoadRegisters{.ram = kHostRam, .window_words = 256, .image_words = 0x4000,
                            .control = kHostControl, .command = kHostCommand,
                            .reset_request = kHostFirmwareReset, .reset_go = kHostFirmwareResetGo,
                            .window_enabled = kHostWindowEnabled,
                            .window_base = kHostWindowBase, .base_first = 0x10000, .base_step = 0x400,
                            .reset_status = kFirmwareResetStatus, .reset_done = kFirmwareResetDone,
                            .status = kFirmwareSemaphore, .valid = kFirmwareValid, .mode = kFirmwareMode,
                            .load_mode = kFirmwareLoadMode,
                            .manageability = kManageabilityControl, .flex_busy = kFlexBusy},
      firmware);
}

// The mPHY window: access is disabled after reset; a write with the enable
// bit opens it, one with only the disabled bit closes it. Each access of
// the window keeps the address control busy for some reads.
void Lan1g::AddMphy() {
  registers.OnWrite(kMphyControl, [this](RegisterFile& file, std::uint32_t offset, std::uint64_t written) {
    if (!features.mphy) {
      file.Set(offset, kMphyDisabled);
      return;
    }
    bool disabled = (file.Value(offset) & kMphyDisabled) != 0;
    if ((written & kMphyEnable) != 0) {
      disabled = false;
    } else if ((written & kMphyDisabled) != 0) {
      disabled = true;
    }
    file.Set(offset, (written & kMphyAddress) | (disabled ? kMphyDisabled : 0));
    StartMphyBusy();
  });
  registers.OnRead(kMphyControl, [this](RegisterFile& file, std::uint32_t offset) {
    if (!features.mphy) return;
    bool busy = true;
    if (state_->mphy_busy_left && *state_->mphy_busy_left > 0) {
      --*state_->mphy_busy_left;
    } else if (state_->mphy_busy_left) {
      busy = false;
    }
    file.Set(offset, busy ? file.Value(offset) | kMphyBusy : file.Value(offset) & ~std::uint64_t{kMphyBusy});
  });
  const auto open = [this] {
    return features.mphy && (registers.Value(kMphyControl) & kMphyDisabled) == 0;
  };
  registers.OnWrite(kMphyData, [this, open](RegisterFile& file, std::uint32_t offset, std::uint64_t written) {
    file.Set(offset, 0);
    if (!features.mphy) return;
    if (!open()) {
      ++mphy_refused;
      return;
    }
    mphy_registers[static_cast<std::uint16_t>(file.Value(kMphyControl) & kMphyAddress)] =
        static_cast<std::uint32_t>(written);
    StartMphyBusy();
  });
  registers.OnRead(kMphyData, [this, open](RegisterFile& file, std::uint32_t offset) {
    file.Set(offset, 0);
    if (!features.mphy) return;
    if (!open()) {
      ++mphy_refused;
      return;
    }
    const auto found = mphy_registers.find(static_cast<std::uint16_t>(file.Value(kMphyControl) & kMphyAddress));
    if (found != mphy_registers.end()) file.Set(offset, found->second);
    StartMphyBusy();
  });
}

void Lan1g::StartMphyBusy() {
  state_->mphy_busy_left = mphy_busy_reads;
  if (!mphy_busy_reads) return;
  if (*mphy_busy_reads == 0) registers.ClearBits(kMphyControl, kMphyBusy);
}

Lan1g::~Lan1g() {
  for (std::uint32_t n = 0; n < state_->vfs.size(); ++n) DetachVf(n);
  if (state_->auto_read_event) clock_.Cancel(*state_->auto_read_event);
  if (state_->config_done_event) clock_.Cancel(*state_->config_done_event);
  if (state_->i2c_event) clock_.Cancel(*state_->i2c_event);
  if (state_->patch_event) clock_.Cancel(*state_->patch_event);
  if (state_->fla) state_->fla->Cancel();
}

Phy& Lan1g::UsePhy(const PhyKind& kind, std::uint32_t id, std::uint8_t address, std::optional<CopperPartner> partner) {
  // The chipset family's PHYs answer at the next address as well (their
  // second register space).
  const bool second = personality == Lan1gPersonality::kChipset;
  if (state_->phy) mdio.Detach(state_->phy_address);
  if (state_->phy && second) mdio.Detach(static_cast<std::uint8_t>(state_->phy_address + 1));
  state_->phy = std::make_unique<Phy>(clock_, kind, id, std::move(partner));
  state_->phy_address = address;
  mdio.Attach(address, *state_->phy);
  if (second) mdio.Attach(static_cast<std::uint8_t>(address + 1), *state_->phy);
  state_->phy->SetResetLine(state_->phy_reset_line);
  if (features.server_media) RouteServerPhy();
  return *state_->phy;
}

void Lan1g::ControlWritten(std::uint32_t written) {
  if ((written & kDeviceReset) != 0) {
    DeviceReset();
    return;
  }
  UpdatePhyReset();
  DrivePins();
}

// The PHY's reset line: device control's bit, and on a controller with the
// pin, extended control pin 4 driven low. Letting go resets the PHY.
void Lan1g::UpdatePhyReset() {
  const std::uint64_t control = registers.Value(kControl);
  const std::uint64_t extended = registers.Value(kExtendedControl);
  const bool pin_low = features.phy_reset_pin && (extended & kPhyResetPinOut) != 0 && (extended & kPhyResetPin) == 0;
  // Firmware may keep the PHY out of reset (manageability control bit 18).
  const bool blocked = personality != Lan1gPersonality::kKelbin &&
                       (registers.Value(kManageabilityControl) & kManageabilityPhyBlock) != 0;
  const bool asserted = ((control & kPhyReset) != 0 && !blocked) || pin_low;
  if (asserted == state_->phy_reset_line) return;
  state_->phy_reset_line = asserted;
  if (!asserted) ++phy_resets;
  if (state_->phy) state_->phy->SetResetLine(asserted);
}

void Lan1g::DrivePins() {
  if (!features.mdio_pins) return;
  const std::uint64_t control = registers.Value(kControl);
  const bool clock = (control & kMdioClockOut) != 0 && (control & kMdioClock) != 0;
  std::optional<bool> data;
  if ((control & kMdioDataOut) != 0) data = (control & kMdioData) != 0;
  state_->pins.Drive(clock, data);
}

void Lan1g::CompleteMdi() {
  state_->mdi_pending = false;
  std::uint32_t value = static_cast<std::uint32_t>(registers.Value(kMdiControl));
  const auto reg = static_cast<std::uint8_t>((value & kMdiRegister) >> 16);
  const auto address = static_cast<std::uint8_t>((value & kMdiAddress) >> 21);
  const std::uint32_t opcode = value & (kMdiRead | kMdiWrite);
  MdioFrame frame{.write = opcode == kMdiWrite, .address = address, .reg = reg, .data = 0xFFFF, .answered = false};
  if (opcode == kMdiRead) {
    const std::optional<std::uint16_t> data = mdio.Read(address, reg);
    frame.answered = data.has_value();
    frame.data = data.value_or(0xFFFF);
    if (data) value = (value & ~kMdiData) | *data;
  } else if (opcode == kMdiWrite) {
    frame.data = static_cast<std::uint16_t>(value & kMdiData);
    frame.answered = !mdi_write_error && mdio.Write(address, reg, frame.data);
  }
  if (!frame.answered || mdi_error) value |= kMdiError;
  if (mdi_wrong_register) value = (value & ~kMdiRegister) | (((reg + 1u) & 0x1F) << 16);
  registers.Set(kMdiControl, value | kMdiReady);
  if (opcode == kMdiRead || opcode == kMdiWrite) mdi_commands.push_back(frame);
}

void Lan1g::StartI2c() {
  registers.ClearBits(kI2cCommand, kI2cReady | kI2cError);
  if (state_->i2c_event) clock_.Cancel(*state_->i2c_event);
  state_->i2c_event.reset();
  state_->i2c_pending = true;
  state_->i2c_reads = i2c_ready_after_reads.value_or(0);
  if (!i2c_ready_us) return;
  state_->i2c_event = clock_.At(clock_.Now() + *i2c_ready_us * kMicrosecond, [this] {
    state_->i2c_event.reset();
    CompleteI2c();
  });
}

// Two bytes from or to the device at the address field, at the offset
// field; nothing there sets the error bit.
void Lan1g::CompleteI2c() {
  if (state_->i2c_event) clock_.Cancel(*state_->i2c_event);
  state_->i2c_event.reset();
  state_->i2c_pending = false;
  std::uint32_t value = static_cast<std::uint32_t>(registers.Value(kI2cCommand));
  Lan1gI2cTransfer transfer{.write = (value & kI2cRead) == 0,
                            .address = static_cast<std::uint8_t>((value & kI2cAddress) >> 24),
                            .offset = static_cast<std::uint8_t>((value & kI2cOffset) >> 16),
                            .bytes = {},
                            .answered = false};
  if (transfer.write) {
    transfer.bytes = {.first = static_cast<std::uint8_t>(value), .second = static_cast<std::uint8_t>(value >> 8)};
    transfer.answered = I2cEnabled() && i2c.Write(transfer.address, transfer.offset, transfer.bytes);
  } else {
    const std::optional<I2cBytes> bytes =
        I2cEnabled() ? i2c.Read(transfer.address, transfer.offset) : std::optional<I2cBytes>{};
    transfer.answered = bytes.has_value();
    if (bytes) {
      transfer.bytes = *bytes;
      value = (value & ~kI2cData) | bytes->first | static_cast<std::uint32_t>(bytes->second) << 8;
    }
  }
  if (!transfer.answered) value |= kI2cError;
  registers.Set(kI2cCommand, value | kI2cReady);
  i2c_transfers.push_back(transfer);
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
  state_->nvm = std::make_unique<MicrowireEeprom>(std::move(words), address_bits, busy_polls);
  state_->nvm_address_bits = address_bits;
  FitSerial();
  state_->shadow.Fit({});
  DriveLines(static_cast<std::uint32_t>(registers.Value(kEepromControl)));
  LoadStationAddress();
  Apply();
}

void Lan1g::UseSpi(std::vector<std::uint16_t> words, int address_bits, std::uint32_t page_bytes,
                   std::uint32_t busy_polls) {
  state_->nvm = std::make_unique<SpiEeprom>(std::move(words), address_bits, page_bytes, busy_polls);
  state_->nvm_address_bits = address_bits;
  FitSerial();
  state_->shadow.Fit({});
  DriveLines(static_cast<std::uint32_t>(registers.Value(kEepromControl)));
  LoadStationAddress();
  Apply();
}

void Lan1g::UseFlash(std::vector<std::uint16_t> words) {
  state_->nvm.reset();
  state_->nvm_address_bits = 0;
  if (words.empty()) words.push_back(0xFFFF);
  state_->shadow.Fit(std::move(words));
  LoadStationAddress();
  Apply();
}

std::uint16_t Lan1g::NvmWord(std::uint32_t index) const {
  if (has_flash()) return state_->shadow.Word(index);
  if (state_->chipset_flash) return ChipsetNvmWord(index);
  if (!state_->nvm && invm) return InvmWord(index);  // the shadow RAM holds the iNVM's words
  return state_->nvm ? state_->nvm->Word(index) : 0xFFFF;
}

void Lan1g::Attach(PciFunction& function, std::uint8_t revision) {
  function.Set(0x08, 0x02000000u | revision, 4);  // network controller
  state_->rings->memory = function.bus_memory;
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
  if (memory_bar) {
    DeviceAccess window = WindowAccess();
    std::uint64_t bytes = kWindowBytes;
    // A flash in the register window answers from 0x20000 on.
    if (FlashFitted() && flash_place() == Lan1gFlashPlace::kRegisterWindow) {
      bytes = std::bit_ceil(kWindowBytes + FlashWindowBytes());
      window.read = [this, read = window.read](std::uint64_t offset, int width) -> std::uint64_t {
        return offset >= kWindowBytes ? ReadFlashWindow(offset - kWindowBytes, width) : read(offset, width);
      };
      window.write = [this, write = window.write](std::uint64_t offset, std::uint64_t value, int width) {
        if (offset >= kWindowBytes) return WriteFlashWindow(offset - kWindowBytes, value, width);
        write(offset, value, width);
      };
      window.peek = nullptr;
    }
    function.DeclareBar(0, BarKind::kMemory32, bytes, false, std::move(window));
  }
  if (io_bar) {
    // Addresses from 0x80000 on reach the flash: the data port shows the
    // flash dword that holds the byte addressed.
    DeviceAccess ports = registers.PortPair(state_->port_address);
    ports.read = [this, read = ports.read](std::uint64_t offset, int width) -> std::uint64_t {
      if (offset < kPortData || state_->port_address < lan1g_flash::kIoFlash || !FlashFitted()) {
        return read(offset, width);
      }
      const std::uint64_t dword = (state_->port_address - lan1g_flash::kIoFlash) & ~std::uint64_t{3};
      return ReadFlashWindow(dword + (offset - kPortData), width);
    };
    ports.write = [this, write = ports.write](std::uint64_t offset, std::uint64_t value, int width) {
      if (offset < kPortData || state_->port_address < lan1g_flash::kIoFlash || !FlashFitted()) {
        return write(offset, value, width);
      }
      const std::uint64_t dword = (state_->port_address - lan1g_flash::kIoFlash) & ~std::uint64_t{3};
      WriteFlashWindow(dword + (offset - kPortData), value, width);
    };
    function.DeclareBar(2, BarKind::kIo, kPortBytes, false, std::move(ports));
  }
  if (features.msix && msix_bar) {
    state_->msix = std::make_unique<PlainWindow>(kMsixBytes);
    function.DeclareBar(3, BarKind::kMemory32, kMsixBytes, false, state_->msix->Access());
  }
  // Power management: PMCSR's state bits say D0 to D3.
  function.AddCapability(kPowerCapability, 0x01, {0x03, 0x00, power_state, 0x00});
  config_window.Attach(function, registers);
  if (FlashFitted()) {
    AttachFlash(function);
  } else {
    AttachChipsetFlash(function);
  }
  AttachChipsetLink(function);
  AttachProtectedFlash(function);
  if (state_->sriov_settings) AttachSriov(function);
  // At power-on an integrated NVM's records load the station address too
  // (a fitted part or flash loads it when it is fitted).
  if (invm && !state_->nvm && !has_flash() && !state_->chipset_flash) LoadStationAddress();
}

void Lan1g::Apply() {
  UpdateLink();
  ApplyStraps();
  ShowEepromValid();
  if (features.eeprom_size_strap) {
    const bool large = state_->nvm && state_->nvm->WordCount() >= 256;
    registers.Set(kEepromControl, large ? registers.Value(kEepromControl) | kEeSizeStrap
                                        : registers.Value(kEepromControl) & ~std::uint64_t{kEeSizeStrap});
  }
  if (personality == Lan1gPersonality::kKelbin) return;
  registers.Set(kFirmwareSemaphore, firmware.firmware_semaphore);
  registers.Set(kManageabilityControl, firmware.manageability_control);
  registers.Set(kFlashState, std::uint32_t{firmware.flash_state} << 8);
  ShowConfigDone();
  state_->host_interface->Apply();
  state_->semaphores->Apply();
  state_->swfw_sync->Apply(firmware);
  ApplyServer();
}

void Lan1g::DeviceReset() {
  ++device_resets;
  // The card's two ports share 0x5B58: one port's reset leaves it.
  const std::uint64_t port_pair = personality == Lan1gPersonality::kKelbin ? 0 : registers.Value(kPortPair);
  // The firmware's word on its last update is not the MAC's to reset.
  const std::optional<std::uint64_t> firmware_update =
      state_->fennick_flash ? std::optional<std::uint64_t>{registers.Value(kFirmwareUpdate)} : std::nullopt;
  registers.Reset();
  if (firmware_update) registers.Set(kFirmwareUpdate, *firmware_update);
  state_->rings->Reset();
  state_->serdes_loopback = false;
  if (personality != Lan1gPersonality::kKelbin) registers.Set(kPortPair, port_pair);
  // A flash update in progress is lost; the auto-read reloads the copy.
  state_->shadow.Cancel();
  if (state_->eeprom_write) state_->eeprom_write->Reset();
  if (state_->host_interface) state_->host_interface->Reset();
  if (state_->interconnect) {
    state_->interconnect->Reset();
    for (const auto& [reg, value] : interconnect_reset_values) state_->interconnect->Set(reg, value);
  }
  if (state_->swfw_sync) state_->swfw_sync->Reset();
  state_->grant_reads = 0;
  if (state_->eeprom_read) state_->eeprom_read->Reset();
  state_->mdi_pending = false;
  state_->i2c_pending = false;
  if (state_->i2c_event) clock_.Cancel(*state_->i2c_event);
  state_->i2c_event.reset();
  state_->mphy_busy_left = 0;
  state_->pins.Reset();
  i2c_lines.Reset();
  ResetServer();
  Apply();
  UpdatePhyReset();
  DriveLines(static_cast<std::uint32_t>(registers.Value(kEepromControl)));
  if (personality != Lan1gPersonality::kKelbin) StartConfigDone();
  StartAutoRead();
}

// On a strapped controller bit 9 is the strap: the auto-read leaves it.
void Lan1g::StartAutoRead() {
  const std::uint32_t done = features.eeprom_size_strap ? 0 : kEeAutoReadDone;
  registers.ClearBits(kEepromControl, done);
  if (state_->auto_read_event) clock_.Cancel(*state_->auto_read_event);
  state_->auto_read_event.reset();
  if (auto_read_never) return;
  state_->auto_read_event = clock_.At(clock_.Now() + auto_read_us * kMicrosecond, [this, done] {
    state_->auto_read_event.reset();
    ++auto_reads;
    if (has_flash()) state_->shadow.Reload();
    if (state_->protected_flash) LoadProtectedFlop();
    LoadStationAddress();
    registers.SetBits(kEepromControl, done);
  });
}

// The station address comes from NVM words 0-2 (the iNVM's without an NVM) into receive address 0.
void Lan1g::LoadStationAddress() {
  if (!state_->nvm && !has_flash() && !invm && !state_->chipset_flash) return;
  const std::uint32_t low = NvmWord(0) | static_cast<std::uint32_t>(NvmWord(1)) << 16;
  registers.Set(At(kReceiveAddress), low);
  registers.Set(At(kReceiveAddress) + 4, 0x80000000u | NvmWord(2));
}

void Lan1g::DriveLines(std::uint32_t value) {
  if (!state_->nvm) return;
  if (features.nvm_grant && (value & kEeGrant) == 0) return;
  const bool select = (value & kEeSelect) != 0;
  const bool clock = (value & kEeClock) != 0;
  const bool data_in = (value & kEeDataIn) != 0;
  if (nvm_lines != nullptr)
    nvm_lines->push_back({.look = false, .select = select, .clock = clock, .data_in = data_in, .out = false});
  state_->nvm->SetLines(select, clock, data_in);
}

void Lan1g::UpdateLink() {
  const std::uint64_t control = registers.Value(kControl);
  const std::uint64_t transmit = registers.Value(kTransmitConfigWord);
  const bool receiving = partner.signal && partner.sync;
  const bool words = receiving && partner.config_words;
  const bool link = receiving && (control & kLinkReset) == 0 &&
                    ((control & kSetLinkUp) != 0 || ((transmit & kAutonegEnable) != 0 && words));
  std::uint32_t status = link ? kLinkUp | kFullDuplex | kSpeed1000 : 0;
  if (copper) status = CopperStatus(static_cast<std::uint32_t>(control));
  status |= static_cast<std::uint32_t>(bus.lan_function & 0x3) << 2;
  if (bus.mhz66) status |= 0x0800;
  if (bus.wide) status |= 0x1000;
  if (bus.pci_x) status |= 0x2000 | static_cast<std::uint32_t>(bus.pci_x_speed & 0x3) << 14;
  if (master_requests_stuck && (control & kMasterDisable) != 0) status |= kMasterPending;
  registers.Set(kStatus, status | state_->status_held);
  const bool up = (status & kLinkUp) != 0;
  if (up != state_->link_seen) registers.SetBits(kInterruptCause, kLinkChange);
  state_->link_seen = up;
  if (partner.signal != features.signal_detect_low) {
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

// The PHY's link, speed and duplex; device control's where it forces them.
std::uint32_t Lan1g::CopperStatus(std::uint32_t control) const {
  const PhyLink link = state_->phy ? state_->phy->Link() : PhyLink{};
  std::uint32_t status = link.up ? kLinkUp : 0;
  if ((control & kForceDuplex) != 0) {
    status |= control & kFullDuplex;
  } else if (link.up && link.full_duplex) {
    status |= kFullDuplex;
  }
  if ((control & kForceSpeed) != 0) {
    if ((control & kControlSpeed1000) != 0) {
      status |= kSpeed1000;
    } else if ((control & kControlSpeed100) != 0) {
      status |= kSpeed100;
    }
  } else if (link.up) {
    status |= link.speed == 1000 ? kSpeed1000 : link.speed == 100 ? kSpeed100 : 0;
  }
  return status;
}

void Lan1g::SetHostBytes(std::uint32_t offset, std::span<const std::uint8_t> bytes) {
  if (state_->host_interface) state_->host_interface->SetBytes(offset, bytes);
}

std::vector<std::uint8_t> Lan1g::HostBytes(std::uint32_t offset, std::uint32_t count) const {
  return state_->host_interface ? state_->host_interface->Bytes(offset, count) : std::vector<std::uint8_t>{};
}

void Lan1g::AddCount(std::uint32_t offset, std::uint32_t count) {
  if (offset < kStatistics || offset >= kStatisticsEnd || !registers.Holds(offset)) return;
  registers.Set(offset, static_cast<std::uint32_t>(registers.Value(offset) + count));
}

void Lan1g::SetLogging(bool on) {
  host_commands.logging = on;
  registers.log.logging = on;
  wire.sent.logging = on;
  if (state_->nvm) state_->nvm->log.logging = on;
  mdi_commands.logging = on;
  i2c_transfers.logging = on;
  i2c_lines.transfers.logging = on;
  state_->pins.frames.logging = on;
  if (state_->phy) state_->phy->SetLogging(on);
  if (state_->interconnect) state_->interconnect->SetLogging(on);
  if (mailbox) mailbox->SetLogging(on);
}

bool Lan1g::has_flash() const { return state_->shadow.fitted(); }
const std::vector<std::uint16_t>& Lan1g::flash() const { return state_->shadow.flash; }
SerialEeprom* Lan1g::nvm() { return state_->nvm.get(); }
MicrowireEeprom* Lan1g::microwire() { return dynamic_cast<MicrowireEeprom*>(state_->nvm.get()); }
SpiEeprom* Lan1g::spi() { return dynamic_cast<SpiEeprom*>(state_->nvm.get()); }
Phy* Lan1g::phy() { return state_->phy.get(); }
MacPhyInterconnect* Lan1g::interconnect() { return state_->interconnect ? &*state_->interconnect : nullptr; }
SwFwSync* Lan1g::swfw_sync() { return state_->swfw_sync ? &*state_->swfw_sync : nullptr; }
FirmwareLoadAgent* Lan1g::firmware_load() { return state_->firmware_load ? &*state_->firmware_load : nullptr; }
const MdioPins& Lan1g::mdio_pins() const { return state_->pins; }

}  // namespace sim
