// The tessal and orvik operation sets' fixture: the MAC fixture's register
// file with the registers their reset, semaphores, LEDs, thermal sensor, MDIO
// and DMA coalescing reach, SMBI and REGSMP taken by the read that finds them
// clear (another holder's hold a switch away), and a context set up by the
// generation's filler from its device ID.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "mac_fixture.h"
#include "shared/lan10g/lan10g_eeprom.h"
#include "shared/lan10g/lan10g_orvik.h"
#include "shared/lan10g/lan10g_phy.h"
#include "shared/lan10g/lan10g_tessal.h"
#include "shared/lan10g/lan10g_velnik_link.h"
#include "sim/devices/blocks/semaphores.h"

namespace lan10g_test {

constexpr std::uint16_t kTessal = 0x5400, kTessalReduced = 0x54FF, kOrvik = 0x5600, kOrvikReduced = 0x56FE;
// The test PHY's registers these operations read.
constexpr std::uint32_t kThermalDevice = 0x1E;
constexpr std::uint32_t kTemperature = 0xC820, kCaution = 0xC421, kMaxOperating = 0xC423;
constexpr std::uint32_t kPmaSpeedAbility = 4, kPmaExtendedAbility = 11;
// Where the test module keeps byte `offset` of its second device address.
constexpr std::uint32_t ModuleByteAt(std::uint8_t offset) { return 0x17000 + offset * 4u; }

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

}  // namespace lan10g_test
