// The MAC operations' fixture: the adapter's MAC registers reach a register
// file of the registers the common operations touch (a few queues, every
// class), with the changes a test arms; a test PHY whose registers sit in
// the same file, so PHY and MAC accesses share one ordered log.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "lan10g_fixture.h"
#include "shared/lan10g/lan10g_common.h"

namespace lan10g_test {

using Lines = std::vector<std::string>;

// Queues the fixture's register file holds.
constexpr std::uint32_t kQueues = 4;

// Where the test PHY keeps register `reg` of MDIO device `device`.
constexpr std::uint32_t PhyAt(std::uint32_t device, std::uint32_t reg) {
  return 0x18000 + (device & 0x1F) * 0x400 + (reg & 0xFF) * 4;
}

// The test PHY: an identification that gives it an identifier, and register
// accesses that reach the fixture's file through the adapter.
inline std::int32_t IdentifyTestPhy(lan10g_hw* hw) {
  hw->phy.id = 0x1234;
  return LAN10G_SUCCESS;
}
inline std::int32_t ReadTestPhy(lan10g_hw* hw, std::uint32_t reg, std::uint32_t device, std::uint16_t* value) {
  *value = static_cast<std::uint16_t>(lan10g_read_reg(hw, PhyAt(device, reg)));
  return LAN10G_SUCCESS;
}
inline std::int32_t WriteTestPhy(lan10g_hw* hw, std::uint32_t reg, std::uint32_t device, std::uint16_t value) {
  lan10g_write_reg(hw, PhyAt(device, reg), value);
  return LAN10G_SUCCESS;
}

inline std::vector<sim::Register> MacRegisters() {
  std::vector<sim::Register> table;
  const auto add = [&](std::uint32_t offset, std::uint64_t reset = 0) {
    table.push_back({.name = "mac register", .offset = offset, .width = 4, .reset = reset});
  };
  // Bus mastering enabled, LAN function 1.
  add(LAN10G_CTRL);
  add(LAN10G_STATUS, LAN10G_STATUS_GIO_ENABLED | 0x4);
  for (const std::uint32_t offset :
       {LAN10G_CTRL_EXT,  LAN10G_LEDCTL,    LAN10G_EIMC,     LAN10G_RXCTRL,    LAN10G_RTRUP2TC, LAN10G_RTTDQSEL,
        LAN10G_RTTBCNRC,  LAN10G_HLREG0,    LAN10G_GCR_EXT,  LAN10G_AUTOC,     LAN10G_LINKS,    LAN10G_SECRXCTRL,
        LAN10G_SECRXSTAT, LAN10G_RAL(0),      LAN10G_RAH(0),     LAN10G_FACTPS,    LAN10G_EEC,      LAN10G_FWSM,
        LAN10G_PCS1GLCTL, LAN10G_PCS1GLSTA, LAN10G_PCS1GANA, LAN10G_PCS1GANLP, LAN10G_ANLP1,    LAN10G_LINKS2,
        LAN10G_MFLCN,     LAN10G_FCCFG,     LAN10G_FCRTV}) {
    add(offset);
  }
  table.push_back({.name = "interrupt cause", .offset = LAN10G_EICR, .width = 4, .read_clears = 0xFFFFFFFF});
  for (std::uint32_t q = 0; q < kQueues; ++q) {
    add(LAN10G_RXDCTL(q));
    add(LAN10G_TXDCTL(q));
    add(LAN10G_DCA_TXCTRL(q));
    add(LAN10G_DCA_RXCTRL(q));
  }
  for (std::uint32_t i = 0; i < LAN10G_TRAFFIC_CLASSES; ++i) {
    add(LAN10G_RXPBSIZE(i));
    add(LAN10G_TXPBSIZE(i));
    add(LAN10G_TXPBTHRESH(i));
    add(LAN10G_FCRTL(i));
    add(LAN10G_FCRTH(i));
  }
  for (std::uint32_t i = 0; i < LAN10G_TRAFFIC_CLASSES / 2; ++i) add(LAN10G_FCTTV(i));
  for (const std::uint32_t reg : {0xE810u, 0xE811u, 0xE820u, 0xE821u}) add(PhyAt(3, reg));
  for (const std::uint32_t reg : {LAN10G_MDIO_AUTO_NEG_ADVT, LAN10G_MDIO_AUTO_NEG_LP}) {
    add(PhyAt(LAN10G_MDIO_AUTO_NEG_DEV, reg));
  }
  return table;
}

class Lan10gMacTest : public Lan10gAdapterTest {
 protected:
  Lan10gMacTest() { Use(); }

  // A fresh register file with these changes behind the adapter, and a
  // context of `type` with the generic operations, `queues` queues each way
  // and the test PHY; the log starts empty.
  void Use(std::span<const sim::RegisterChange> changes = {}, lan10g_mac_type type = lan10g_mac_velnik,
           std::uint32_t queues = 2) {
    const std::vector<sim::Register> table = MacRegisters();
    mac_ = std::make_unique<sim::RegisterFile>(machine_.clock, 0x20000, table, changes);
    State().window = test::RegisterWindow(*mac_);
    NewContext(0x5200);
    hw_.mac.type = type;
    hw_.mac.tx_queue_count = queues;
    hw_.mac.rx_queue_count = queues;
    hw_.mac.rx_buffer_kb = 512;
    (void)lan10g_init_ops_generic(&hw_);  // cannot fail
    hw_.phy.ops.identify_phy = IdentifyTestPhy;
    hw_.phy.ops.read_phy_reg = ReadTestPhy;
    hw_.phy.ops.write_phy_reg = WriteTestPhy;
    mac_->log.clear();
    ClearTrace();
  }

  sim::RegisterFile& Mac() { return *mac_; }
  std::uint32_t Value(std::uint32_t offset) const { return static_cast<std::uint32_t>(mac_->Value(offset)); }

  static std::string Read(std::uint32_t offset) {
    char text[24];
    std::snprintf(text, sizeof text, "r %X", offset);
    return text;
  }
  static std::string Write(std::uint32_t offset, std::uint32_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "w %X %X", offset, value);
    return text;
  }
  // Every access in order, reads as "r offset", writes as "w offset value".
  Lines Accesses() const {
    Lines lines;
    for (const sim::RegisterAccess& a : mac_->log) {
      lines.push_back(a.write ? Write(a.offset, static_cast<std::uint32_t>(a.value)) : Read(a.offset));
    }
    return lines;
  }
  std::vector<std::uint32_t> Reads() const {
    std::vector<std::uint32_t> offsets;
    for (const sim::RegisterAccess& a : mac_->log) {
      if (!a.write) offsets.push_back(a.offset);
    }
    return offsets;
  }
  Lines WritesOnly() const {
    Lines lines;
    for (const sim::RegisterAccess& a : mac_->log) {
      if (a.write) lines.push_back(Write(a.offset, static_cast<std::uint32_t>(a.value)));
    }
    return lines;
  }
  std::uint64_t Microseconds() const { return machine_.clock.Now() / sim::kMicrosecond; }

  std::unique_ptr<sim::RegisterFile> mac_;
};

}  // namespace lan10g_test
