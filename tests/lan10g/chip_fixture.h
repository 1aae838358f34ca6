// The tessal and orvik operation sets' fixture: the MAC fixture's register
// file with the registers their reset, semaphores, LEDs, thermal sensor, MDIO
// and DMA coalescing reach, SMBI and REGSMP taken by the read that finds them
// clear (another holder's hold a switch away), and a context set up by the
// generation's filler from its device ID.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <span>
#include <vector>

#include "mac_fixture.h"
#include "shared/lan10g/lan10g_dorran.h"
#include "shared/lan10g/lan10g_dorran_link.h"
#include "shared/lan10g/lan10g_eeprom.h"
#include "shared/lan10g/lan10g_i2c.h"
#include "shared/lan10g/lan10g_orvik.h"
#include "shared/lan10g/lan10g_phy.h"
#include "shared/lan10g/lan10g_sfp.h"
#include "shared/lan10g/lan10g_tessal.h"
#include "shared/lan10g/lan10g_velnik.h"
#include "shared/lan10g/lan10g_velnik_link.h"
#include "sim/devices/blocks/semaphores.h"
#include "support/lan10g_names.h"

namespace lan10g_test {

constexpr std::uint16_t kTessalReduced = 0x54FF, kOrvikReduced = 0x56FE;
// The test PHY's registers these operations read.
constexpr std::uint32_t kThermalDevice = 0x1E;
constexpr std::uint32_t kTemperature = 0xC820, kCaution = 0xC421, kMaxOperating = 0xC423;
constexpr std::uint32_t kPmaSpeedAbility = 4, kPmaExtendedAbility = 11;
// Where the test module keeps byte `offset` of its second device address.
constexpr std::uint32_t ModuleByteAt(std::uint8_t offset) { return 0x17000 + offset * 4u; }
// velnik: where the test module keeps byte `byte` of its first device
// address, and the revision-0 transmit register.
constexpr std::uint32_t SfpAt(std::uint8_t byte) { return 0x17400 + byte * 4u; }
constexpr std::uint32_t kRev0TxControl = 0x02F08;

// ---- dorran: its queue, flow-control, filter and analog registers, and a
// clause-45 answerer for the nl PHY's vendor registers ----
constexpr std::uint16_t kDorranBackplane = 0x5100, kDorranFiber = 0x5107, kDorranCopper = 0x5108,
                        kDorranLinkReady = 0x5109;
// The nl PHY's vendor registers of device 1 do not fit PhyAt (whose low
// byte alone picks the register): each has a place of its own.
constexpr std::uint32_t kNlRegisters[] = {LAN10G_NL_LINK_STATUS, LAN10G_NL_LINK_FAULT, 0xC30A, 0xC30B, 0xC30C};
constexpr std::uint32_t DorranPhyAt(std::uint32_t device, std::uint32_t reg) {
  for (std::uint32_t i = 0; i < std::size(kNlRegisters); ++i) {
    if (device == LAN10G_MDIO_PMA_DEV && reg == kNlRegisters[i]) return 0x1FC00 + 4 * i;
  }
  return PhyAt(device, reg);
}
inline std::int32_t ReadDorranPhy(lan10g_hw* hw, std::uint32_t reg, std::uint32_t device, std::uint16_t* value) {
  *value = static_cast<std::uint16_t>(lan10g_read_reg(hw, DorranPhyAt(device, reg)));
  return LAN10G_SUCCESS;
}
inline std::int32_t WriteDorranPhy(lan10g_hw* hw, std::uint32_t reg, std::uint32_t device, std::uint16_t value) {
  lan10g_write_reg(hw, DorranPhyAt(device, reg), value);
  return LAN10G_SUCCESS;
}
constexpr std::uint32_t kAnalogWindow = 0x04800, kDorranRxQueueControl = 0x110B0;
constexpr std::uint32_t PoolIndexAt(std::uint32_t bank, std::uint32_t word) { return 0x0A200 + 512 * bank + 4 * word; }

inline void AddDorranRegisters(std::vector<sim::Register>& table) {
  const auto add = [&](std::uint32_t offset, std::uint64_t self_clearing = 0) {
    for (const sim::Register& row : table) {
      if (row.offset == offset) return;  // a later generation's register at the same place
    }
    table.push_back({.name = "dorran register", .offset = offset, .width = 4, .self_clearing = self_clearing});
  };
  for (std::uint32_t q = 0; q < kQueues; ++q) add(LAN10G_DCA_TXCTRL_DORRAN(q));
  for (const std::uint32_t offset : {LAN10G_GCR, LAN10G_FCTRL, kAnalogWindow, kDorranRxQueueControl}) add(offset);
  for (std::uint32_t i = 0; i < LAN10G_TRAFFIC_CLASSES; ++i) {
    add(LAN10G_FCRTL_DORRAN(i));
    add(LAN10G_FCRTH_DORRAN(i));
  }
  for (std::uint32_t i = 0; i < 16; ++i) add(LAN10G_RAH(i));
  for (std::uint32_t w = 0; w < LAN10G_VLAN_TABLE_WORDS; ++w) {
    add(LAN10G_VFTA(w));
    for (std::uint32_t bank = 0; bank < 4; ++bank) add(PoolIndexAt(bank, w));
  }
  for (const std::uint32_t reg : kNlRegisters) add(DorranPhyAt(LAN10G_MDIO_PMA_DEV, reg));
  add(PhyAt(LAN10G_MDIO_AUTO_NEG_DEV, LAN10G_MDIO_AUTO_NEG_STATUS));
  add(PhyAt(LAN10G_MDIO_PHY_XS_DEV, 0), 0x8000);  // the nl PHY's reset bit clears itself
}

inline std::vector<sim::Register> ChipRegisters() {
  std::vector<sim::Register> table = MacRegisters();
  for (sim::Register& row : table) {
    // The reset bits clear themselves; a test that needs one stuck arms a change.
    if (row.offset == LAN10G_CTRL) row.self_clearing = LAN10G_CTRL_RST | LAN10G_CTRL_LNK_RST;
    // velnik link: a negotiation restart is taken at once.
    if (row.offset == LAN10G_AUTOC) row.self_clearing = LAN10G_AUTOC_AN_RESTART;
  }
  const auto add = [&](std::uint32_t offset) { table.push_back({.name = "chip register", .offset = offset, .width = 4}); };
  for (const std::uint32_t offset : {LAN10G_MACC, LAN10G_SWSM, LAN10G_SW_FW_SYNC, LAN10G_RAL(127), LAN10G_RAH(127),
                                     LAN10G_MPSAR_LO(127), LAN10G_MPSAR_HI(127), LAN10G_DMACR, LAN10G_DMCTLX}) {
    add(offset);
  }
  for (std::uint32_t i = 0; i < LAN10G_TRAFFIC_CLASSES; ++i) add(LAN10G_DMCTH(i));
  // MDIO: the busy bit clears at once unless a change holds it.
  table.push_back({.name = "MSCA", .offset = LAN10G_MSCA, .width = 4, .self_clearing = LAN10G_MSCA_BUSY});
  add(LAN10G_MSRWD);
  add(LAN10G_EERD);
  for (const std::uint32_t reg : {kTemperature, kCaution, kMaxOperating}) add(PhyAt(kThermalDevice, reg));
  for (const std::uint32_t reg : {kPmaSpeedAbility, kPmaExtendedAbility}) add(PhyAt(1, reg));
  // velnik link: the second link control, the pins, and the module's
  // rate-select bytes.
  add(LAN10G_AUTOC2);
  add(LAN10G_ESDP);
  for (const std::uint8_t byte : {LAN10G_SFF_SFF_8472_OSCB, LAN10G_SFF_SFF_8472_ESCB}) add(ModuleByteAt(byte));
  // velnik: the analog core, manageability, the revision-0 transmit
  // register, the I2C pins and the module's identification bytes.
  for (const std::uint32_t offset : {LAN10G_CORECTL, LAN10G_MANC, kRev0TxControl, LAN10G_I2CCTL}) add(offset);
  for (const std::uint8_t byte : {LAN10G_SFF_10GBE_COMP_CODES, LAN10G_SFF_1GBE_COMP_CODES}) add(SfpAt(byte));
  AddDorranRegisters(table);
  return table;
}

// The storage address (valid or not) and WWN prefixes a MAC reset reads.
inline std::int32_t StorageAddress(lan10g_hw*, std::uint8_t* addr) {
  const std::array<std::uint8_t, 6> san = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  std::copy(san.begin(), san.end(), addr);
  return LAN10G_SUCCESS;
}
inline std::int32_t UnusableStorageAddress(lan10g_hw*, std::uint8_t* addr) {
  std::fill(addr, addr + 6, 0xFF);
  return LAN10G_SUCCESS;
}
inline std::int32_t Prefixes(lan10g_hw*, std::uint16_t* node, std::uint16_t* port) {
  *node = 0x1234;
  *port = 0x5678;
  return LAN10G_SUCCESS;
}

class ChipTest : public Lan10gMacTest {
 protected:
  // A fresh register file with these changes, a context of the device set up
  // by its generation's filler with two queues each way, the log and the
  // trace empty.
  void UseChip(std::uint16_t device_id, std::span<const sim::RegisterChange> changes = {}) {
    semaphores_.reset();
    const std::vector<sim::Register> table = ChipRegisters();
    mac_ = std::make_unique<sim::RegisterFile>(machine_.clock, 0x20000, table, changes);
    State().window = test::RegisterWindow(*mac_);
    smbi_held_ = false;
    regsmp_held_ = false;
    semaphores_ = std::make_unique<sim::Semaphores>(
        *mac_, std::vector<sim::SemaphoreBit>{
                   {.offset = LAN10G_SWSM, .bit = LAN10G_SWSM_SMBI, .taken_by_read = true, .held_set = &smbi_held_},
                   {.offset = LAN10G_SW_FW_SYNC,
                    .bit = LAN10G_SWFW_REGSMP,
                    .taken_by_read = true,
                    .held_set = &regsmp_held_}});
    NewContext(device_id);
    (void)lan10g_init_shared_code(&hw_);  // the ID is the family's
    hw_.mac.tx_queue_count = 2;
    hw_.mac.rx_queue_count = 2;
    mac_->log.clear();
    ClearTrace();
    start_ = machine_.clock.Now();
  }

  // Another holder takes (or lets go of) SMBI or REGSMP.
  void Hold(bool smbi, bool regsmp) {
    smbi_held_ = smbi;
    regsmp_held_ = regsmp;
    semaphores_->Apply();
  }
  // The test PHY in the PHY table, which the generation leaves empty.
  void UseTestPhy() {
    hw_.phy.ops.identify_phy = IdentifyTestPhy;
    hw_.phy.ops.read_phy_reg = ReadTestPhy;
    hw_.phy.ops.write_phy_reg = WriteTestPhy;
  }
  std::uint64_t ElapsedUs() const { return (machine_.clock.Now() - start_) / sim::kMicrosecond; }
  std::size_t AccessesOf(std::uint32_t offset) const {
    std::size_t count = 0;
    for (const sim::RegisterAccess& a : Mac().log) count += a.offset == offset;
    return count;
  }
  const sim::RegisterFile& Mac() const { return *mac_; }
  using Lan10gMacTest::Mac;

  bool smbi_held_ = false;
  bool regsmp_held_ = false;
  std::unique_ptr<sim::Semaphores> semaphores_;
  std::uint64_t start_ = 0;  // virtual nanoseconds
};

// A dorran of the given ID set up by its filler; its PHY is the answerer
// above, of `phy_type`, already identified, and its NVM words (0xFFFF
// unless a test puts one) answer through the EEPROM read register.
class DorranChipTest : public ChipTest {
 protected:
  void UseDorran(std::uint16_t device_id, std::int32_t phy_type = lan10g_phy_generic,
                 std::span<const sim::RegisterChange> changes = {}) {
    words_.clear();
    UseChip(device_id, changes);
    hw_.phy.type = phy_type;
    hw_.phy.id = 0x1234;
    lan10g_phy_ops& phy = hw_.phy.ops;
    phy.read_phy_reg = phy.read_phy_reg_mdi = ReadDorranPhy;
    phy.write_phy_reg = phy.write_phy_reg_mdi = WriteDorranPhy;
    hw_.eeprom.ops.init_eeprom_params = nullptr;
    hw_.eeprom.ops.read_eeprom = lan10g_read_eerd_generic;
    hw_.eeprom.size_words = 0x4000;
    mac_->OnWrite(LAN10G_EERD, [this](sim::RegisterFile& file, std::uint32_t, std::uint64_t written) {
      if ((written & LAN10G_EERD_START) == 0) return;
      const std::uint32_t word = static_cast<std::uint32_t>(written >> LAN10G_EERD_ADDR_SHIFT) & 0x3FFF;
      file.Set(LAN10G_EERD, std::uint32_t{Word(word)} << LAN10G_EERD_DATA_SHIFT | LAN10G_EERD_DONE);
    });
  }
  std::uint16_t Word(std::uint32_t offset) const {
    const auto it = words_.find(offset);
    return it != words_.end() ? it->second : 0xFFFF;
  }
  // Register writes in order, EERD's left out.
  Lines WritesBut(std::uint32_t left_out = LAN10G_EERD) const {
    Lines lines;
    for (const sim::RegisterAccess& a : Mac().log) {
      if (a.write && a.offset != left_out) lines.push_back(Write(a.offset, static_cast<std::uint32_t>(a.value)));
    }
    return lines;
  }

  std::map<std::uint32_t, std::uint16_t> words_;
};

}  // namespace lan10g_test
