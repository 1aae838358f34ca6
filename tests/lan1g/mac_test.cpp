// The generic MAC routines on the gigabit controller model: receive
// addresses, multicast hash and table, VLAN table, bus information,
// counters, stop, bus mastering, semaphore, auto-read, LEDs, adaptive
// inter-frame spacing and the small workarounds. The register log shows
// what reached the device and in which order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shared/lan1g/lan1g_api.h"
#include "shared/lan1g/lan1g_mac_generic.h"
#include "shared/lan1g/lan1g_osdep.h"
#include "sim/devices/lan1g/lan1g.h"
#include "lan1g_fixture.h"

namespace lan1g_test {
namespace {

using Lines = std::vector<std::string>;
using Offsets = std::vector<std::uint32_t>;
using Writes = std::vector<std::pair<std::uint32_t, std::uint32_t>>;
using sim::Lan1gPersonality;
namespace reg = sim::lan1g;

constexpr Lan1gPersonality kBoth[] = {Lan1gPersonality::kKelbin, Lan1gPersonality::kGeneric};

// The NVM as the MAC routines see it: words through the NVM read slot, one
// word that can be made to fail.
std::map<std::uint16_t, std::uint16_t> gNvm;
int gFailingWord = -1;

std::int32_t ReadMappedNvm(lan1g_hw*, std::uint16_t offset, std::uint16_t words, std::uint16_t* data) {
  for (std::uint16_t i = 0; i < words; ++i) {
    if (offset + i == gFailingWord) return LAN1G_ERR_NVM;
    const auto it = gNvm.find(static_cast<std::uint16_t>(offset + i));
    data[i] = it == gNvm.end() ? 0xFFFF : it->second;
  }
  return LAN1G_SUCCESS;
}

class Lan1gMac : public Lan1gAdapterTest {
 protected:
  Lan1gMac() {
    gNvm.clear();
    gFailingWord = -1;
    Use(Lan1gPersonality::kGeneric);
  }

  // A fresh controller of this personality and a context set up for it
  // (generic MAC table, NVM reads from gNvm); the log starts empty.
  void Use(Lan1gPersonality personality) {
    nic_ = std::make_unique<sim::Lan1g>(machine_.clock, personality);
    UseRegisters(nic_->registers);
    hw_ = lan1g_hw{};
    hw_.back = adapter_;
    hw_.hw_addr = 0x1000;
    hw_.mac.type = personality == Lan1gPersonality::kKelbin ? lan1g_kelbin : lan1g_pellam;
    lan1g_init_mac_ops_generic(&hw_);
    hw_.nvm.ops.read = ReadMappedNvm;
    nic_->registers.log.clear();
    ClearTrace();
  }
  sim::RegisterFile& Registers() { return nic_->registers; }
  std::uint32_t Value(std::uint32_t later) const {
    return static_cast<std::uint32_t>(nic_->registers.Value(nic_->At(later)));
  }
  Writes WritesLogged() const {
    Writes writes;
    for (const sim::RegisterAccess& a : nic_->registers.log) {
      if (a.write) writes.emplace_back(a.offset, static_cast<std::uint32_t>(a.value));
    }
    return writes;
  }
  Offsets ReadsLogged() const {
    Offsets reads;
    for (const sim::RegisterAccess& a : nic_->registers.log) {
      if (!a.write) reads.push_back(a.offset);
    }
    return reads;
  }
  // Every access in order, reads as "r offset", writes as "w offset value".
  Lines Accesses() const {
    Lines lines;
    for (const sim::RegisterAccess& a : nic_->registers.log) {
      char text[24];
      std::snprintf(text, sizeof text, "r %X", a.offset);
      lines.emplace_back(a.write ? Write(a.offset, static_cast<std::uint32_t>(a.value)) : text);
    }
    return lines;
  }
  static std::string Write(std::uint32_t offset, std::uint32_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "w %X %X", offset, value);
    return text;
  }
  std::uint64_t Microseconds() const { return machine_.clock.Now() / sim::kMicrosecond; }
  // The waits since `start` came to `us`; register accesses add a little time.
  void ExpectWaited(std::uint64_t start, std::uint64_t us) const {
    const std::uint64_t elapsed = Microseconds() - start;
    EXPECT_GE(elapsed, us);
    EXPECT_LT(elapsed, us + us / 20 + 2) << "waited " << elapsed << " us";
  }

  std::unique_ptr<sim::Lan1g> nic_;
};

// ---- receive addresses -----------------------------------------------------------------------

TEST_F(Lan1gMac, ReceiveAddressEntriesSitAtTheirPersonalitysOffsets) {
  struct Case {
    Lan1gPersonality personality;
    std::uint32_t index;
    std::uint8_t address[6];
    std::uint32_t low_at, low, high;
  } const cases[] = {
      {Lan1gPersonality::kGeneric, 0, {0x00, 0x1B, 0x21, 0x3C, 0x4D, 0x5E}, 0x5400, 0x3C211B00, 0x80005E4D},
      {Lan1gPersonality::kGeneric, 15, {0x02, 0, 0, 0, 0, 0}, 0x5478, 0x00000002, 0x80000000},
      {Lan1gPersonality::kGeneric, 16, {0, 0, 0, 0, 0, 0x01}, 0x54E0, 0x00000000, 0x80000100},
      {Lan1gPersonality::kGeneric, 17, {0, 0, 0, 0, 0, 0}, 0x54E8, 0, 0},  // zero: valid bit clear
      {Lan1gPersonality::kKelbin, 3, {0x11, 0x22, 0x33, 0x44, 0x55, 0x66}, 0x0058, 0x44332211, 0x80006655},
      {Lan1gPersonality::kKelbin, 0, {0, 0, 0, 0, 0, 0}, 0x0040, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    Use(c.personality);
    Registers().Set(c.low_at + 4, 0x8000FFFF);  // a valid entry is there before
    std::uint8_t address[6];
    std::copy(std::begin(c.address), std::end(c.address), address);
    lan1g_rar_set(&hw_, address, c.index);  // through the slot the filler set
    EXPECT_EQ(Accesses(), (Lines{Write(c.low_at, c.low), "r 8", Write(c.low_at + 4, c.high), "r 8"}));
    EXPECT_EQ(Registers().Value(c.low_at + 4), c.high);
  }
}

TEST_F(Lan1gMac, InitRxAddrsProgramsEntryZeroAndClearsTheRest) {
  for (const Lan1gPersonality personality : kBoth) {
    Use(personality);
    HwlSetDebugMask(LAN1G_TRACE_DIAG);
    for (std::uint32_t i = 0; i < 4; ++i) Registers().Set(nic_->At(LAN1G_RAL0 + 8 * i + 4), 0x80001234);
    const std::uint8_t station[6] = {0x00, 0xA0, 0xC9, 0x12, 0x34, 0x56};
    std::copy(std::begin(station), std::end(station), hw_.mac.addr);

    lan1g_init_rx_addrs_generic(&hw_, 4);
    EXPECT_EQ(Value(LAN1G_RAL0), 0x12C9A000u);
    EXPECT_EQ(Value(LAN1G_RAH0), 0x80005634u);
    for (std::uint32_t i = 1; i < 4; ++i) EXPECT_EQ(Value(LAN1G_RAH0 + 8 * i), 0u) << i;
    EXPECT_EQ(Value(LAN1G_RAH0 + 8 * 4), 0u) << "not an entry of the four";
    EXPECT_EQ(Trace(), (Lines{"00000040 lan1g_init_rx_addrs_generic: Programming MAC Address into RAR[0]\n",
                              "00000040 lan1g_init_rx_addrs_generic: Clearing RAR[1-3]\n"}));

    std::uint8_t read_back[6] = {};
    lan1g_get_mac_addr(&hw_, read_back);
    EXPECT_TRUE(std::equal(std::begin(station), std::end(station), read_back));
  }
}

TEST_F(Lan1gMac, AlternateAddressComesFromTheFunctionsBlockOnTheTypesThatHaveOne) {
  constexpr std::uint32_t kUntouched = 0x80001111;
  struct Case {
    const char* name;
    lan1g_mac_type type;
    std::uint16_t func;
    std::uint16_t pointer;
    int failing_word;
    std::int32_t status;
    std::uint32_t low, high;  // entry 0 afterwards
    Lines trace;
  } const cases[] = {
      {"function 0", lan1g_pellam, 0, 0x40, -1, 0, 0x44332200, 0x80006655, {}},
      {"function 2", lan1g_dunvick, 2, 0x40, -1, 0, 0x4433AA00, 0x800066BB, {}},
      {"multicast", lan1g_pellam, 1, 0x40, -1, 0, 0x2222, kUntouched,
       {"lan1g_check_alt_mac_addr_generic: Ignoring Alternate Mac Address with MC bit set\n"}},
      {"no pointer", lan1g_pellam, 0, 0xFFFF, -1, 0, 0x2222, kUntouched, {}},
      {"zero pointer", lan1g_pellam, 0, 0x0000, -1, 0, 0x2222, kUntouched, {}},
      {"type 12", lan1g_nessil_2, 0, 0x40, -1, 0, 0x2222, kUntouched, {}},
      {"ombrey", lan1g_ombrey, 0, 0x40, -1, 0, 0x2222, kUntouched, {}},
      {"type 27", lan1g_trevant, 0, 0x40, -1, 0, 0x2222, kUntouched, {}},
      {"word 3 fails", lan1g_pellam, 0, 0x40, 0x03, -1, 0x2222, kUntouched, {}},
      {"pointer fails", lan1g_pellam, 0, 0x40, 0x37, -1, 0x2222, kUntouched,
       {"lan1g_check_alt_mac_addr_generic: NVM Read Error\n"}},
      {"block fails", lan1g_pellam, 0, 0x40, 0x41, -1, 0x2222, kUntouched,
       {"lan1g_check_alt_mac_addr_generic: NVM Read Error\n"}},
      // A block past the last word is refused, not read from word 0 on.
      {"block past the end", lan1g_pellam, 3, 0xFFF8, -1, -1, 0x2222, kUntouched,
       {"lan1g_check_alt_mac_addr_generic: NVM Read Error\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Use(Lan1gPersonality::kGeneric);
    HwlSetDebugMask(LAN1G_TRACE_DIAG);
    hw_.mac.type = c.type;
    hw_.bus.func = c.func;
    gFailingWord = c.failing_word;
    gNvm = {{0x37, c.pointer},
            {0x40, 0x2200}, {0x41, 0x4433}, {0x42, 0x6655},   // function 0
            {0x43, 0x2201}, {0x44, 0x4433}, {0x45, 0x6655},   // function 1: multicast
            {0x46, 0xAA00}, {0x47, 0x4433}, {0x48, 0x66BB},   // function 2
            {0x0000, 0x3322}, {0x0001, 0x5544}, {0x0002, 0x7766}};  // where a wrapped block would land
    Registers().Set(LAN1G_RAL0, 0x2222);
    Registers().Set(LAN1G_RAH0, kUntouched);
    EXPECT_EQ(lan1g_check_alt_mac_addr_generic(&hw_), c.status);
    EXPECT_EQ(Value(LAN1G_RAL0), c.low);
    EXPECT_EQ(Value(LAN1G_RAH0), c.high);
    Lines expected;
    for (const std::string& line : c.trace) expected.push_back("00000040 " + line);
    EXPECT_EQ(Trace(), expected);
  }
}

// ---- multicast and VLAN tables -----------------------------------------------------------------

TEST_F(Lan1gMac, MulticastHashTakesItsBitsByTableSizeAndFilterType) {
  struct Case {
    std::uint16_t registers;
    std::uint32_t filter_type;
    std::uint8_t byte4, byte5;
    std::uint32_t hash;
  } const cases[] = {
      {128, 0, 0x00, 0x01, 0x010},  // 01:00:5E:00:00:01: bit 16 of word 0
      {128, 0, 0xAB, 0xCD, 0xCDA},
      {128, 1, 0xAB, 0xCD, 0x9B5},
      {128, 2, 0xAB, 0xCD, 0x36A},
      {128, 3, 0xAB, 0xCD, 0xDAB},
      {128, 9, 0xAB, 0xCD, 0xCDA},  // unknown types shift as type 0
      {32, 0, 0xAB, 0xCD, 0x336},
      {512, 0, 0xAB, 0xCD, 0xCDA},  // no more words than the shadow holds
      {0, 0, 0xAB, 0xCD, 0x000},    // no table
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.registers << " words, type " << c.filter_type);
    hw_.mac.mta_reg_count = c.registers;
    hw_.mac.mc_filter_type = c.filter_type;
    std::uint8_t address[6] = {0x01, 0x00, 0x5E, 0x00, c.byte4, c.byte5};
    EXPECT_EQ(lan1g_hash_mc_addr(&hw_, address), c.hash);
  }
  EXPECT_TRUE(Registers().log.empty());
}

TEST_F(Lan1gMac, MulticastListIsWrittenFromTheHighestWordDown) {
  for (const Lan1gPersonality personality : kBoth) {
    Use(personality);
    hw_.mac.mta_reg_count = 128;
    const std::uint32_t base = nic_->At(LAN1G_MTA);
    std::uint8_t list[] = {0x01, 0x00, 0x5E, 0x00, 0x00, 0x01,   // hash 0x010: word 0, bit 16
                           0x01, 0x00, 0x5E, 0x00, 0xAB, 0xCD};  // hash 0xCDA: word 102, bit 26
    lan1g_update_mc_addr_list_generic(&hw_, list, 2);
    Writes expected;
    for (std::uint32_t i = 128; i-- > 0;) {
      expected.emplace_back(base + 4 * i, i == 0 ? 0x00010000u : i == 102 ? 0x04000000u : 0u);
    }
    EXPECT_EQ(WritesLogged(), expected);
    EXPECT_EQ(ReadsLogged(), (Offsets{LAN1G_STATUS})) << "one flush at the end";

    // An empty list clears what the last one set.
    Registers().log.clear();
    lan1g_update_mc_addr_list_generic(&hw_, nullptr, 0);
    for (auto& [offset, value] : expected) value = 0;
    EXPECT_EQ(WritesLogged(), expected);
  }
  // A count beyond the shadow writes the 128 words it has.
  hw_.mac.mta_reg_count = 300;
  Registers().log.clear();
  std::uint8_t one[] = {0x01, 0x00, 0x5E, 0x7F, 0xFF, 0xFF};
  lan1g_update_mc_addr_list_generic(&hw_, one, 1);
  EXPECT_EQ(WritesLogged().size(), 128u);
}

TEST_F(Lan1gMac, VlanTableClearsEveryWordWithAFlushAndWritesOne) {
  for (const Lan1gPersonality personality : kBoth) {
    Use(personality);
    const std::uint32_t base = nic_->At(LAN1G_VFTA);
    Registers().Set(base + 4 * 127, 0xFFFF);
    lan1g_clear_vfta_generic(&hw_);
    Lines expected;
    for (std::uint32_t i = 0; i < 128; ++i) {
      expected.push_back(Write(base + 4 * i, 0));
      expected.push_back("r 8");
    }
    EXPECT_EQ(Accesses(), expected);
    EXPECT_EQ(Registers().Value(base + 4 * 127), 0u);

    Registers().log.clear();
    lan1g_write_vfta_generic(&hw_, 5, 0x00000400);
    EXPECT_EQ(WritesLogged(), (Writes{{base + 20, 0x400}}));
    EXPECT_EQ(ReadsLogged(), (Offsets{LAN1G_STATUS}));
  }
}

// ---- bus information ---------------------------------------------------------------------------

TEST_F(Lan1gMac, PciBusInformationComesFromDeviceStatus) {
  struct Case {
    bool pci_x;
    std::uint8_t pci_x_speed;
    bool mhz66, wide;
    lan1g_bus_type type;
    lan1g_bus_speed speed;
    lan1g_bus_width width;
  } const cases[] = {
      {false, 0, false, false, lan1g_bus_type_pci, lan1g_bus_speed_33, lan1g_bus_width_32},
      {false, 0, true, true, lan1g_bus_type_pci, lan1g_bus_speed_66, lan1g_bus_width_64},
      {true, 0, true, false, lan1g_bus_type_pcix, lan1g_bus_speed_66, lan1g_bus_width_32},
      {true, 1, false, true, lan1g_bus_type_pcix, lan1g_bus_speed_100, lan1g_bus_width_64},
      {true, 2, false, true, lan1g_bus_type_pcix, lan1g_bus_speed_133, lan1g_bus_width_64},
      {true, 3, false, false, lan1g_bus_type_pcix, lan1g_bus_speed_reserved, lan1g_bus_width_32},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.pci_x << " " << int{c.pci_x_speed} << " " << c.mhz66 << c.wide);
    nic_->bus = {.pci_x = c.pci_x, .pci_x_speed = c.pci_x_speed, .mhz66 = c.mhz66, .wide = c.wide,
                 .lan_function = 1};
    hw_.bus = {};
    EXPECT_EQ(lan1g_get_bus_info_pci_generic(&hw_), LAN1G_SUCCESS);
    EXPECT_EQ(hw_.bus.type, c.type);
    EXPECT_EQ(hw_.bus.speed, c.speed);
    EXPECT_EQ(hw_.bus.width, c.width);
    EXPECT_EQ(hw_.bus.func, 1u) << "the set_lan_id slot ran";
  }
}

TEST_F(Lan1gMac, PcieBusInformationLeavesSpeedAndWidthUnknown) {
  nic_->bus.lan_function = 3;
  hw_.bus.type = lan1g_bus_type_pci;
  hw_.bus.speed = lan1g_bus_speed_133;
  hw_.bus.width = lan1g_bus_width_64;
  EXPECT_EQ(lan1g_get_bus_info_pcie_generic(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(hw_.bus.type, lan1g_bus_type_pci_express);
  EXPECT_EQ(hw_.bus.speed, lan1g_bus_speed_unknown);
  EXPECT_EQ(hw_.bus.width, lan1g_bus_width_unknown);
  EXPECT_EQ(hw_.bus.func, 3u);

  hw_.mac.ops.set_lan_id = nullptr;  // an empty slot is skipped
  hw_.bus.func = 7;
  EXPECT_EQ(lan1g_get_bus_info_pcie_generic(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(hw_.bus.func, 7u);
}

TEST_F(Lan1gMac, LanFunctionByFormAndHeaderType) {
  struct Case {
    void (*set_lan_id)(lan1g_hw*);
    std::uint8_t header_type;
    std::uint16_t func;
  } const cases[] = {
      {lan1g_set_lan_id_multi_port_pcie, 0x00, 2},
      {lan1g_set_lan_id_multi_port_pci, 0x80, 2},
      {lan1g_set_lan_id_multi_port_pci, 0x00, 0},
      {lan1g_set_lan_id_single_port, 0x80, 0},
  };
  nic_->bus.lan_function = 2;
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int{c.header_type} << " " << c.func);
    Function().Set(LAN1G_PCI_HEADER_TYPE, c.header_type, 1);
    hw_.bus.func = 9;
    c.set_lan_id(&hw_);
    EXPECT_EQ(hw_.bus.func, c.func);
  }
}

TEST_F(Lan1gMac, CountersAreReadInTheirOrderAndCleared) {
  const Offsets order = {0x4000, 0x4008, 0x4010, 0x4014, 0x4018, 0x401C, 0x4020, 0x4028, 0x4030, 0x4038,
                         0x4040, 0x4048, 0x404C, 0x4050, 0x4054, 0x4058, 0x4074, 0x4078, 0x407C, 0x4080,
                         0x4088, 0x408C, 0x4090, 0x4094, 0x40A0, 0x40A4, 0x40A8, 0x40AC, 0x40B0, 0x40C0,
                         0x40C4, 0x40C8, 0x40CC, 0x40D0, 0x40D4, 0x40F0, 0x40F4};
  for (const Lan1gPersonality personality : kBoth) {
    Use(personality);
    Registers().Set(0x4074, 12345);
    Registers().Set(0x4004, 7);  // not a base counter
    lan1g_clear_hw_cntrs_base_generic(&hw_);
    EXPECT_EQ(ReadsLogged(), order);
    EXPECT_TRUE(WritesLogged().empty());
    EXPECT_EQ(Registers().Value(0x4074), 0u);
    EXPECT_EQ(Registers().Value(0x4004), 7u);
  }
}

// ---- stop, bus mastering, semaphore, auto-read -----------------------------------------------

int gResets = 0;

TEST_F(Lan1gMac, StopAdapterMasksAndResetsOnlyOnce) {
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  hw_.mac.ops.reset_hw = [](lan1g_hw*) -> std::int32_t {
    ++gResets;
    return -9;  // not passed on
  };
  gResets = 0;
  Registers().Set(reg::kInterruptMaskSet, 0xFF);
  bool stopped = false;
  lan1g_stop_adapter(&hw_, &stopped);
  lan1g_stop_adapter(&hw_, &stopped);
  EXPECT_TRUE(stopped);
  EXPECT_EQ(gResets, 1);
  EXPECT_EQ(WritesLogged(), (Writes{{reg::kInterruptMaskClear, 0xFFFFFFFF}}));
  EXPECT_EQ(Registers().Value(reg::kInterruptMaskSet), 0u);
  EXPECT_EQ(Trace(), (Lines{"00000040 lan1g_stop_adapter: Masking off all interrupts\n",
                            "00000040 lan1g_stop_adapter: Exiting because the adapter is already stopped!!!\n"}));
}

TEST_F(Lan1gMac, MasterDisableWaitsForPendingRequestsOnPciExpressOnly) {
  struct Case {
    lan1g_bus_type bus;
    bool stuck;
    std::int32_t status;
    std::uint64_t us;
    std::size_t status_reads;
  } const cases[] = {
      {lan1g_bus_type_pci, true, 0, 0, 0},
      {lan1g_bus_type_pci_express, false, 0, 0, 1},
      {lan1g_bus_type_pci_express, true, LAN1G_ERR_MASTER_REQUESTS_PENDING, 800 * 100, 800},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.bus << " " << c.stuck);
    Use(Lan1gPersonality::kGeneric);
    HwlSetDebugMask(LAN1G_TRACE_DIAG);
    nic_->master_requests_stuck = c.stuck;
    hw_.bus.type = c.bus;
    const std::uint64_t start = Microseconds();
    EXPECT_EQ(lan1g_disable_pcie_master(&hw_), c.status);
    ExpectWaited(start, c.us);
    const Offsets reads = ReadsLogged();
    EXPECT_EQ(std::count(reads.begin(), reads.end(), LAN1G_STATUS), static_cast<std::ptrdiff_t>(c.status_reads));
    const bool pcie = c.bus == lan1g_bus_type_pci_express;
    EXPECT_EQ((Registers().Value(reg::kControl) & reg::kMasterDisable) != 0, pcie);
    EXPECT_EQ(Trace(), c.status == 0 ? Lines{} : Lines{"00000040 lan1g_disable_pcie_master_generic: "
                                                       "Master requests are pending.\n"});

    EXPECT_EQ(lan1g_enable_pcie_master_generic(&hw_), LAN1G_SUCCESS);
    EXPECT_EQ(Registers().Value(reg::kControl) & reg::kMasterDisable, 0u);
  }
}

TEST_F(Lan1gMac, NoSnoopChangesOnlyItsSixBitsOnPciExpress) {
  Registers().Set(0x5B00, 0x0800002A);
  lan1g_set_pcie_no_snoop_generic(&hw_, 0x15);  // not PCI Express: nothing
  hw_.bus.type = lan1g_bus_type_pci_express;
  lan1g_set_pcie_no_snoop_generic(&hw_, 0);  // no bits: nothing
  EXPECT_TRUE(Registers().log.empty());
  lan1g_set_pcie_no_snoop_generic(&hw_, 0x15);
  EXPECT_EQ(Registers().Value(0x5B00), 0x08000015u);
}

TEST_F(Lan1gMac, SemaphoreWaitsOneRoundPerNvmWordAndOneMore) {
  struct Case {
    const char* name;
    bool firmware_holds_smbi;
    bool firmware_holds_swesmbi;
    std::int32_t status;
    std::uint64_t us;
    std::uint32_t swsm;
    Lines trace;
  } const cases[] = {
      {"free", false, false, 0, 0, 0x2, {}},
      {"SMBI held", true, false, -1, 65 * 50, 0x1,
       {"00000040 lan1g_get_hw_semaphore_generic: Driver can't access device - SMBI bit is set.\n"}},
      {"SWESMBI held", false, true, -1, 65 * 50, 0x0,
       {"00000040 lan1g_get_hw_semaphore_generic: Driver can't access the NVM\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Use(Lan1gPersonality::kGeneric);
    HwlSetDebugMask(LAN1G_TRACE_DIAG);
    nic_->firmware.holds_semaphore = c.firmware_holds_smbi;
    nic_->firmware.holds_firmware_semaphore = c.firmware_holds_swesmbi;
    nic_->Apply();
    hw_.nvm.word_size = 64;
    const std::uint64_t start = Microseconds();
    EXPECT_EQ(lan1g_get_hw_semaphore_generic(&hw_), c.status);
    ExpectWaited(start, c.us);
    EXPECT_EQ(Registers().Value(LAN1G_SWSM), c.swsm);
    EXPECT_EQ(Trace(), c.trace);
  }
  // Released: both bits clear.
  Use(Lan1gPersonality::kGeneric);
  ASSERT_EQ(lan1g_get_hw_semaphore_generic(&hw_), LAN1G_SUCCESS);
  Registers().SetBits(LAN1G_SWSM, 0x1 | 0x10);
  lan1g_put_hw_semaphore_generic(&hw_);
  EXPECT_EQ(Registers().Value(LAN1G_SWSM), 0x10u);
}

TEST_F(Lan1gMac, AutoReadDoneWaitsTenMilliseconds) {
  for (const bool never : {false, true}) {
    SCOPED_TRACE(never);
    Use(Lan1gPersonality::kGeneric);
    HwlSetDebugMask(LAN1G_TRACE_DIAG);
    nic_->auto_read_us = 2500;
    nic_->auto_read_never = never;
    Registers().Write(reg::kControl, reg::kDeviceReset, 4);  // starts the auto-read
    const std::uint64_t start = Microseconds();
    EXPECT_EQ(lan1g_get_auto_rd_done_generic(&hw_), never ? LAN1G_ERR_RESET : LAN1G_SUCCESS);
    ExpectWaited(start, never ? 10000 : 3000);
    EXPECT_EQ(Trace(), never ? Lines{"00000040 lan1g_get_auto_rd_done_generic: "
                                     "Auto read by HW from NVM has not completed.\n"}
                             : Lines{});
  }
}

// ---- LEDs -------------------------------------------------------------------------------------

TEST_F(Lan1gMac, IdentifyLedWordSetsBothModes) {
  struct Case {
    const char* name;
    std::uint16_t word;
    bool read_fails;
    std::uint32_t mode1, mode2;
  } const cases[] = {
      // 0x8911: LED 2 off in both states, LED 3 off then on.
      {"default", 0x8911, false, 0x0F0F0C0D, 0x0E0F0C0D},
      {"blank", 0xFFFF, false, 0x0F0F0C0D, 0x0E0F0C0D},
      {"zero", 0x0000, false, 0x0F0F0C0D, 0x0E0F0C0D},
      {"unreadable", 0x1234, true, 0x0F0F0C0D, 0x0E0F0C0D},
      {"on in state 1", 0x4567, false, 0x0E0E0E0F, 0x0A0E0F0D},
      {"default in state 1", 0x3210, false, 0x0A0B0C0D, 0x0F0E0C0D},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Use(Lan1gPersonality::kGeneric);
    hw_.nvm.ops.valid_led_default = lan1g_valid_led_default_generic;
    gNvm = {{0x0004, c.word}};
    gFailingWord = c.read_fails ? 0x0004 : -1;
    Registers().Set(LAN1G_LEDCTL, 0x0A0B0C0D);
    EXPECT_EQ(lan1g_id_led_init_generic(&hw_), LAN1G_SUCCESS);
    EXPECT_EQ(hw_.mac.ledctl_default, 0x0A0B0C0Du);
    EXPECT_EQ(hw_.mac.ledctl_mode1, c.mode1);
    EXPECT_EQ(hw_.mac.ledctl_mode2, c.mode2);
    EXPECT_TRUE(WritesLogged().empty());
  }
  hw_.nvm.ops.valid_led_default = [](lan1g_hw*, std::uint16_t*) -> std::int32_t { return -1; };
  hw_.mac.ledctl_mode1 = 0x55;
  EXPECT_EQ(lan1g_id_led_init_generic(&hw_), -1);
  EXPECT_EQ(hw_.mac.ledctl_mode1, 0x55u);
}

TEST_F(Lan1gMac, LedOperationsByMedia) {
  constexpr std::uint32_t kDefault = 0x40004000;  // LEDs 1 and 3 wired inverted
  constexpr std::uint32_t kMode1 = 0x0F0F0F0F;
  constexpr std::uint32_t kMode2 = 0x0E0F0F0E;  // lit: LED 0 (on) and LED 1 (off, inverted)
  constexpr std::uint32_t kPins = 0x00440000;   // pin 0 value and output
  struct Case {
    const char* name;
    lan1g_media_type media;
    std::int32_t (*run)(lan1g_hw*);
    Writes writes;  // the control register's writes with the pin bits only
    std::uint32_t pins_before = 0;
  } const cases[] = {
      {"setup copper", lan1g_media_type_copper, lan1g_setup_led_generic, {{LAN1G_LEDCTL, kMode1}}},
      {"setup fiber", lan1g_media_type_fiber, lan1g_setup_led_generic, {{LAN1G_LEDCTL, 0x4A0B0C0F}}},
      {"setup serdes", lan1g_media_type_internal_serdes, lan1g_setup_led_generic, {}},
      {"cleanup", lan1g_media_type_copper, lan1g_cleanup_led_generic, {{LAN1G_LEDCTL, kDefault}}},
      {"blink copper", lan1g_media_type_copper, lan1g_blink_led_generic, {{LAN1G_LEDCTL, 0x0E0F8E8E}}},
      {"blink fiber", lan1g_media_type_fiber, lan1g_blink_led_generic, {{LAN1G_LEDCTL, 0x8E}}},
      {"on copper", lan1g_media_type_copper, lan1g_led_on_generic, {{LAN1G_LEDCTL, kMode2}}},
      {"on fiber", lan1g_media_type_fiber, lan1g_led_on_generic, {{LAN1G_CTRL, 0x00400000}}, kPins},
      {"on serdes", lan1g_media_type_internal_serdes, lan1g_led_on_generic, {}},
      {"off copper", lan1g_media_type_copper, lan1g_led_off_generic, {{LAN1G_LEDCTL, kMode1}}},
      {"off fiber", lan1g_media_type_fiber, lan1g_led_off_generic, {{LAN1G_CTRL, kPins}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Use(Lan1gPersonality::kGeneric);
    hw_.mac.ops.setup_led = lan1g_setup_led_generic;
    hw_.phy.media_type = c.media;
    hw_.mac.ledctl_default = kDefault;
    hw_.mac.ledctl_mode1 = kMode1;
    hw_.mac.ledctl_mode2 = kMode2;
    Registers().Set(LAN1G_LEDCTL, 0x4A0B0CCD);
    Registers().Set(LAN1G_CTRL, kPins & c.pins_before);
    EXPECT_EQ(c.run(&hw_), LAN1G_SUCCESS);
    Writes writes = WritesLogged();
    for (auto& [offset, value] : writes) {
      if (offset == LAN1G_CTRL) value &= kPins;
    }
    EXPECT_EQ(writes, c.writes);
  }
  Use(Lan1gPersonality::kGeneric);
  hw_.phy.media_type = lan1g_media_type_fiber;
  Registers().Set(LAN1G_LEDCTL, 0x4A0B0CCD);
  hw_.mac.ops.setup_led = lan1g_setup_led_generic;
  EXPECT_EQ(lan1g_setup_led(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(hw_.mac.ledctl_default, 0x4A0B0CCDu) << "fiber set-up keeps what it found";
  // Set-up only runs from its own slot.
  hw_.mac.ops.setup_led = lan1g_null_ops_generic;
  Registers().log.clear();
  EXPECT_EQ(lan1g_setup_led_generic(&hw_), LAN1G_ERR_CONFIG);
  EXPECT_TRUE(Registers().log.empty());
}

// ---- adaptive inter-frame spacing ------------------------------------------------------------

TEST_F(Lan1gMac, AdaptiveSpacingStepsOncePerUpdateAndFallsBack) {
  hw_.mac.adaptive_ifs = true;
  hw_.mac.current_ifs_val = 55;
  lan1g_reset_adaptive(&hw_);
  EXPECT_EQ(hw_.mac.ifs_min_val, 40u);
  EXPECT_EQ(hw_.mac.ifs_max_val, 80u);
  EXPECT_EQ(hw_.mac.ifs_step_size, 10u);
  EXPECT_EQ(hw_.mac.ifs_ratio, 4u);

  hw_.mac.tx_packet_delta = 2000;
  hw_.mac.collision_delta = 600;
  std::vector<std::uint16_t> values;
  for (int i = 0; i < 6; ++i) {
    lan1g_update_adaptive(&hw_);
    values.push_back(hw_.mac.current_ifs_val);
  }
  EXPECT_EQ(values, (std::vector<std::uint16_t>{40, 50, 60, 70, 80, 80}));
  EXPECT_TRUE(hw_.mac.in_ifs_mode);

  hw_.mac.collision_delta = 100;  // few collisions, still busy: stays
  lan1g_update_adaptive(&hw_);
  EXPECT_EQ(hw_.mac.current_ifs_val, 80u);
  hw_.mac.tx_packet_delta = 1000;  // quiet: back to 0
  lan1g_update_adaptive(&hw_);
  EXPECT_EQ(hw_.mac.current_ifs_val, 0u);
  EXPECT_FALSE(hw_.mac.in_ifs_mode);
  // Many collisions on little traffic do not enter the mode.
  hw_.mac.collision_delta = 600;
  lan1g_update_adaptive(&hw_);
  EXPECT_FALSE(hw_.mac.in_ifs_mode);
  // A collision count whose product with the ratio passes 32 bits still counts as many.
  hw_.mac.tx_packet_delta = 2000;
  hw_.mac.collision_delta = 0x40000000;
  lan1g_update_adaptive(&hw_);
  EXPECT_EQ(hw_.mac.current_ifs_val, 40u);

  EXPECT_EQ(WritesLogged(), (Writes{{0x458, 0}, {0x458, 40}, {0x458, 50}, {0x458, 60}, {0x458, 70},
                                    {0x458, 80}, {0x458, 0}, {0x458, 40}}));
}

TEST_F(Lan1gMac, AdaptiveSpacingNeedsItsMode) {
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  hw_.mac.current_ifs_val = 55;
  hw_.mac.tx_packet_delta = 2000;
  hw_.mac.collision_delta = 600;
  lan1g_reset_adaptive(&hw_);
  lan1g_update_adaptive(&hw_);
  EXPECT_EQ(hw_.mac.current_ifs_val, 55u);
  EXPECT_TRUE(Registers().log.empty());
  EXPECT_EQ(Trace(), (Lines{"00000040 lan1g_reset_adaptive_generic: Not in Adaptive IFS mode!\n",
                            "00000040 lan1g_update_adaptive_generic: Not in Adaptive IFS mode!\n"}));
}

// ---- MDI, PCI-X read count, 8-bit control registers ---------------------------------------------

TEST_F(Lan1gMac, MdiSettingNeedsAutonegForAutomaticCrossover) {
  struct Case {
    bool autoneg;
    std::uint8_t mdix;
    std::int32_t status;
    std::uint8_t after;
  } const cases[] = {
      {false, 0, LAN1G_ERR_CONFIG, 1}, {false, 3, LAN1G_ERR_CONFIG, 1}, {false, 2, 0, 2},
      {true, 0, 0, 0},                 {true, 3, 0, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.autoneg << " " << int{c.mdix});
    hw_.mac.autoneg = c.autoneg;
    hw_.phy.mdix = c.mdix;
    EXPECT_EQ(lan1g_validate_mdi_setting(&hw_), c.status);  // the filler's slot
    EXPECT_EQ(hw_.phy.mdix, c.after);
    hw_.phy.mdix = c.mdix;
    EXPECT_EQ(lan1g_validate_mdi_setting_crossover_generic(&hw_), LAN1G_SUCCESS);
    EXPECT_EQ(hw_.phy.mdix, c.mdix);
  }
}

TEST_F(Lan1gMac, PcixReadCountIsLoweredToWhatTheDeviceSupports) {
  struct Case {
    lan1g_bus_type bus;
    std::uint16_t command;
    std::uint16_t status_high;
    std::uint16_t after;
  } const cases[] = {
      {lan1g_bus_type_pcix, 0x000D, 0x0020, 0x0005},  // 3 lowered to 1, other bits kept
      {lan1g_bus_type_pcix, 0x000C, 0x0060, 0x0008},  // status 3 counts as 2
      {lan1g_bus_type_pcix, 0x0004, 0x0040, 0x0004},  // already within
      {lan1g_bus_type_pci, 0x000C, 0x0000, 0x000C},
  };
  Function().SetMasks(0xE6, 2, 0xFFFF);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.command << " " << c.status_high);
    hw_.bus.type = c.bus;
    Function().Set(0xE6, c.command, 2);
    Function().Set(0xEA, c.status_high, 2);
    lan1g_pcix_mmrbc_workaround_generic(&hw_);
    EXPECT_EQ(Function().Get(0xE6, 2), c.after);
  }
}

TEST_F(Lan1gMac, EightBitControlWriteWaitsForReady) {
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  constexpr std::uint32_t kRegister = 0x0030;
  std::uint64_t start = Microseconds();
  EXPECT_EQ(lan1g_write_8bit_ctrl_reg(&hw_, kRegister, 0x12, 0xAB), LAN1G_ERR_PHY);
  ExpectWaited(start, 640 * 5);
  EXPECT_EQ(WritesLogged(), (Writes{{kRegister, 0x12AB}}));
  EXPECT_EQ(ReadsLogged().size(), 640u);
  EXPECT_EQ(Trace(), (Lines{"00000040 lan1g_write_8bit_ctrl_reg_generic: Reg 00000030 did not indicate ready\n"}));

  Registers().OnRead(kRegister, [](sim::RegisterFile& file, std::uint32_t offset) {
    file.SetBits(offset, 0x80000000);
  });
  start = Microseconds();
  EXPECT_EQ(lan1g_write_8bit_ctrl_reg(&hw_, kRegister, 0x01, 0x02), LAN1G_SUCCESS);
  ExpectWaited(start, 5);
}

}  // namespace
}  // namespace lan1g_test
