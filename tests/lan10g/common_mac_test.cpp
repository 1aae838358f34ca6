// The MAC operations every generation shares: the generic filler, start and
// stop with the bus-master disable, counters, address, bus and LAN ID, LEDs,
// the security path, packet buffers and the link check, on a register file
// whose log shows what reached the device and in which order.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "mac_fixture.h"
#include "shared/lan10g/lan10g_api.h"
#include "shared/lan10g/lan10g_common.h"
#include "shared/lan10g/lan10g_eeprom.h"
#include "shared/lan10g/lan10g_nvm.h"
#include "shared/lan10g/lan10g_polls.h"
#include "support/operations_guard.h"

namespace lan10g_test {
namespace {

class Lan10gCommonMac : public Lan10gMacTest {
 protected:
  // The access log as "r"/"w" lines from `first` on.
  Lines AccessesFrom(std::size_t first) const {
    const Lines all = Accesses();
    return Lines(all.begin() + static_cast<std::ptrdiff_t>(first), all.end());
  }
  void SetConfig(std::uint32_t offset, std::uint16_t value) { Function().Set(offset, value, 2); }
};

// Bus mastering stops `reads` status reads after the disable is written.
sim::RegisterChange MasterStopsAfter(std::uint32_t reads) {
  return {.trigger = LAN10G_CTRL,
          .trigger_bits = LAN10G_CTRL_GIO_DISABLE,
          .target = LAN10G_STATUS,
          .bits = LAN10G_STATUS_GIO_ENABLED,
          .after_reads = reads};
}

// ---- operation sets -------------------------------------------------------------------------

TEST_F(Lan10gCommonMac, GenericFillerSetsItsSlotsEmptiesTheGenerationsAndLeavesTheRest) {
  // Every slot holds something before: what the filler does not name keeps it.
  std::memset(&hw_.mac.ops, 0x5A, sizeof hw_.mac.ops);
  std::memset(&hw_.eeprom.ops, 0x5A, sizeof hw_.eeprom.ops);
  lan10g_mac_ops expected;
  std::memset(&expected, 0x5A, sizeof expected);
  lan10g_eeprom_ops eeprom_expected = hw_.eeprom.ops;
  // EEPROM access: with no EEPROM present reads go by bit-bang.
  eeprom_expected.init_eeprom_params = lan10g_init_eeprom_params_generic;
  eeprom_expected.read_eeprom = lan10g_read_eeprom_bit_bang_generic;
  eeprom_expected.read_eeprom_buffer = lan10g_read_eeprom_buffer_bit_bang_generic;
  eeprom_expected.write_eeprom = lan10g_write_eeprom_generic;
  eeprom_expected.write_eeprom_buffer = lan10g_write_eeprom_buffer_bit_bang_generic;
  // NVM contents.
  eeprom_expected.validate_eeprom_checksum = lan10g_validate_eeprom_checksum_generic;
  eeprom_expected.update_eeprom_checksum = lan10g_update_eeprom_checksum_generic;
  eeprom_expected.calc_eeprom_checksum = lan10g_calc_eeprom_checksum_generic;
  eeprom_expected.get_protected_block_size = lan10g_get_protected_block_size_generic;
  eeprom_expected.read_protected_blocks = lan10g_read_protected_blocks_generic;
  eeprom_expected.write_protected_blocks = lan10g_write_protected_blocks_generic;
  expected.get_san_mac_addr = lan10g_get_san_mac_addr_generic;
  expected.set_san_mac_addr = lan10g_set_san_mac_addr_generic;
  expected.get_wwn_prefix = lan10g_get_wwn_prefix_generic;
  expected.get_fcoe_boot_status = lan10g_get_fcoe_boot_status_generic;
  expected.init_hw = lan10g_init_hw_generic;
  expected.start_hw = lan10g_start_hw_generic;
  expected.clear_hw_cntrs = lan10g_clear_hw_cntrs_generic;
  expected.enable_rx_dma = lan10g_enable_rx_dma_generic;
  expected.get_mac_addr = lan10g_get_mac_addr_generic;
  expected.stop_adapter = lan10g_stop_adapter_generic;
  expected.get_bus_info = lan10g_get_bus_info_generic;
  expected.set_lan_id = lan10g_set_lan_id_multi_port_pcie;
  expected.acquire_swfw_sync = lan10g_acquire_swfw_sync;
  expected.release_swfw_sync = lan10g_release_swfw_sync;
  expected.led_on = lan10g_led_on_generic;
  expected.led_off = lan10g_led_off_generic;
  expected.blink_led_start = lan10g_blink_led_start_generic;
  expected.blink_led_stop = lan10g_blink_led_stop_generic;
  expected.set_rar = lan10g_set_rar_generic;
  expected.clear_rar = lan10g_clear_rar_generic;
  expected.init_rx_addrs = lan10g_init_rx_addrs_generic;
  expected.update_uc_addr_list = lan10g_update_uc_addr_list_generic;
  expected.update_mc_addr_list = lan10g_update_mc_addr_list_generic;
  expected.enable_mc = lan10g_enable_mc_generic;
  expected.disable_mc = lan10g_disable_mc_generic;
  expected.fc_enable = lan10g_fc_enable_generic;
  expected.reset_hw = nullptr;
  expected.get_media_type = nullptr;
  expected.get_supported_physical_layer = nullptr;
  expected.insert_mac_addr = nullptr;
  expected.set_vmdq = nullptr;
  expected.clear_vmdq = nullptr;
  expected.clear_vfta = nullptr;
  expected.set_vfta = nullptr;
  expected.set_vlvf = nullptr;
  expected.init_uta_tables = nullptr;
  expected.setup_link = nullptr;
  expected.check_link = nullptr;
  expected.get_link_capabilities = nullptr;
  expected.dmac_config = nullptr;
  expected.dmac_update_tcs = nullptr;
  expected.dmac_config_tcs = nullptr;

  ASSERT_EQ(lan10g_init_ops_generic(&hw_), LAN10G_SUCCESS);
  EXPECT_EQ(std::memcmp(&hw_.mac.ops, &expected, sizeof expected), 0);
  EXPECT_EQ(std::memcmp(&hw_.eeprom.ops, &eeprom_expected, sizeof eeprom_expected), 0);
  EXPECT_EQ(Accesses(), (Lines{Read(LAN10G_EEC)}));
}

TEST_F(Lan10gCommonMac, EachGenerationStartsFromTheGenericSet) {
  struct Case {
    std::uint16_t device_id;
    bool generic;  // the generic set is there
    bool own_fc;   // flow control is the generation's own
    bool mac_link_check;
  } const cases[] = {
      {0x5100, true, true, false},    // dorran
      {0x5200, true, false, true},    // velnik
      {0x5402, true, false, true},    // tessal
      {0x5601, true, false, true},    // orvik
      {0x5300, false, false, false},  // a virtual function: no generic set
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.device_id);
    NewContext(c.device_id);
    ASSERT_EQ(lan10g_init_shared_code(&hw_), LAN10G_SUCCESS);
    EXPECT_EQ(hw_.mac.ops.stop_adapter == lan10g_stop_adapter_generic, c.generic);
    EXPECT_EQ(hw_.mac.ops.led_on != nullptr, c.generic);
    EXPECT_EQ(hw_.phy.module_kind, c.generic ? lan10g_module_unknown : 0);
    EXPECT_EQ(hw_.mac.ops.fc_enable == lan10g_fc_enable_generic, c.generic && !c.own_fc);
    EXPECT_EQ(hw_.mac.ops.fc_enable != nullptr, c.generic);
    EXPECT_EQ(hw_.mac.ops.check_link == lan10g_check_mac_link_generic, c.mac_link_check);
    EXPECT_EQ(hw_.mac.ops.setup_packet_buffers == lan10g_setup_packet_buffers_generic, c.mac_link_check);
    EXPECT_EQ(hw_.mac.ops.get_rx_up2tc_map == lan10g_get_rx_up2tc_map_generic, c.mac_link_check);
    EXPECT_EQ(hw_.mac.ops.enable_relaxed_ordering == lan10g_enable_relaxed_ordering_gen2, c.mac_link_check);
    EXPECT_EQ(hw_.mac.ops.disable_sec_rx_path == lan10g_disable_sec_rx_path_generic, c.mac_link_check);
  }
}

// ---- start ----------------------------------------------------------------------------------

lan10g_media Backplane(lan10g_hw*) { return lan10g_media_backplane; }
std::int32_t ResetFails(lan10g_hw*) { return LAN10G_ERR_RESET_FAILED; }
std::int32_t ResetWorks(lan10g_hw*) { return LAN10G_SUCCESS; }

TEST_F(Lan10gCommonMac, StartTakesTheMediaClearsCountersAndSetsUpFlowControl) {
  hw_.mac.ops.get_media_type = Backplane;
  hw_.fc.mode_wanted = lan10g_fc_default;
  hw_.is_stopped = 1;
  ASSERT_EQ(lan10g_start_hw(&hw_), LAN10G_SUCCESS);
  EXPECT_EQ(hw_.phy.media, lan10g_media_backplane);
  EXPECT_EQ(hw_.is_stopped, 0);
  EXPECT_EQ(hw_.fc.mode_wanted, lan10g_fc_full);
  const Lines accesses = Accesses();
  ASSERT_GT(accesses.size(), 3u);
  EXPECT_EQ(accesses[0], Read(0x04000)) << "the counters come first";
  EXPECT_EQ(Value(LAN10G_CTRL_EXT), LAN10G_CTRL_EXT_NO_SNOOP_DISABLE);
  EXPECT_EQ(Value(LAN10G_AUTOC), 0x30001000u);
  std::printf("register accesses of a start (velnik, backplane): %zu\n", accesses.size());

  // A flow-control set-up that fails fails the start, which leaves the flag.
  hw_.is_stopped = 1;
  hw_.fc.ieee_strict = 1;
  hw_.fc.mode_wanted = lan10g_fc_rx_pause;
  EXPECT_EQ(lan10g_start_hw(&hw_), LAN10G_ERR_INVALID_LINK_SETTINGS);
  EXPECT_EQ(hw_.is_stopped, 1);
}

TEST_F(Lan10gCommonMac, InitResetsThenStartsOnlyAfterAGoodReset) {
  struct Case {
    std::int32_t (*reset)(lan10g_hw*);
    std::int32_t status;
    bool started;
  } const cases[] = {
      {nullptr, LAN10G_NOT_IMPLEMENTED, false},
      {ResetFails, LAN10G_ERR_RESET_FAILED, false},
      {ResetWorks, LAN10G_SUCCESS, true},
  };
  for (const Case& c : cases) {
    Use();
    hw_.is_stopped = 1;
    hw_.mac.ops.reset_hw = c.reset;
    EXPECT_EQ(lan10g_init_hw(&hw_), c.status);
    EXPECT_EQ(hw_.is_stopped, c.started ? 0 : 1);
    EXPECT_EQ(Accesses().empty(), !c.started);
  }
}

TEST_F(Lan10gCommonMac, SecondStartStepStopsRateLimitsAndRelaxedOrderingWhichEnablingRestores) {
  for (std::uint32_t q = 0; q < kQueues; ++q) {
    Mac().Set(LAN10G_DCA_TXCTRL(q), 0xFFFFFFFF);
    Mac().Set(LAN10G_DCA_RXCTRL(q), 0xFFFFFFFF);
  }
  ASSERT_EQ(lan10g_start_hw_gen2(&hw_), LAN10G_SUCCESS);
  EXPECT_EQ(Accesses(), (Lines{Write(LAN10G_RTTDQSEL, 0), Write(LAN10G_RTTBCNRC, 0), Write(LAN10G_RTTDQSEL, 1),
                               Write(LAN10G_RTTBCNRC, 0), Read(LAN10G_STATUS), Read(0x600C), Write(0x600C, 0xFFFFF7FF),
                               Read(0x604C), Write(0x604C, 0xFFFFF7FF), Read(0x2200), Write(0x2200, 0xFFFF5FFF),
                               Read(0x2204), Write(0x2204, 0xFFFF5FFF)}));
  EXPECT_EQ(Value(LAN10G_DCA_TXCTRL(2)), 0xFFFFFFFFu) << "only the queues in use";
  lan10g_enable_relaxed_ordering(&hw_);  // empty on the test's context
  EXPECT_EQ(Value(0x600C), 0xFFFFF7FFu);
  lan10g_enable_relaxed_ordering_gen2(&hw_);
  EXPECT_EQ(Value(0x600C), 0xFFFFFFFFu);
  EXPECT_EQ(Value(0x2204), 0xFFFFFFFFu);

  // The receive ordering registers move twice along the queues.
  hw_.mac.tx_queue_count = 0;
  hw_.mac.rx_queue_count = 128;
  Mac().log.clear();
  lan10g_enable_relaxed_ordering_gen2(&hw_);
  const std::vector<std::uint32_t> reads = Reads();
  ASSERT_EQ(reads.size(), 128u);
  EXPECT_EQ(reads[15], 0x223Cu);
  EXPECT_EQ(reads[16], 0x140Cu);
  EXPECT_EQ(reads[63], 0x1FCCu);
  EXPECT_EQ(reads[64], 0xD00Cu);
  EXPECT_EQ(reads[127], 0xDFCCu);
}

// ---- counters -------------------------------------------------------------------------------

// The statistics registers a generation reads, in order, as listed for it.
std::vector<std::uint32_t> CountersOf(lan10g_mac_type type) {
  const bool later = type >= lan10g_mac_velnik;
  std::vector<std::uint32_t> regs = {0x4000, 0x4004, 0x4008, 0x4010};
  for (std::uint32_t i = 0; i < 8; ++i) regs.push_back(0x3FA0 + 4 * i);
  for (const std::uint32_t r : {0x4034u, 0x4038u, 0x4040u, 0x3F60u, 0x3F68u}) regs.push_back(r);
  for (const std::uint32_t r :
       later ? std::vector<std::uint32_t>{0x41A4, 0x41A8} : std::vector<std::uint32_t>{0xCF60, 0xCF68}) {
    regs.push_back(r);
  }
  for (std::uint32_t i = 0; i < 8; ++i) {
    regs.push_back(0x3F00 + 4 * i);
    regs.push_back(0x3F20 + 4 * i);
    regs.push_back((later ? 0x4140 : 0xCF00) + 4 * i);
    regs.push_back((later ? 0x4160 : 0xCF20) + 4 * i);
  }
  if (later) {
    for (std::uint32_t i = 0; i < 8; ++i) regs.push_back(0x3240 + 4 * i);
  }
  for (std::uint32_t r = 0x405C; r <= 0x4080; r += 4) regs.push_back(r);
  for (const std::uint32_t r : {0x4088u, 0x408Cu, 0x4090u, 0x4094u}) regs.push_back(r);
  for (std::uint32_t i = 0; i < 8; ++i) regs.push_back(0x3FC0 + 4 * i);
  for (std::uint32_t r = 0x40A4; r <= 0x40B8; r += 4) regs.push_back(r);
  regs.push_back(0xCF90);
  for (const std::uint32_t r : {0x40C0u, 0x40C4u}) regs.push_back(r);
  for (std::uint32_t r = 0x40D0; r <= 0x40F4; r += 4) regs.push_back(r);
  regs.push_back(0x4120);
  for (std::uint32_t q = 0; q < 16; ++q) {
    regs.push_back(0x1030 + 0x40 * q);
    regs.push_back(0x6030 + 0x40 * q);
    if (later) {
      for (const std::uint32_t r :
           {0x1034 + 0x40 * q, 0x1038 + 0x40 * q, 0x8700 + 8 * q, 0x8704 + 8 * q, 0x1430 + 0x40 * q}) {
        regs.push_back(r);
      }
    } else {
      regs.push_back(0x1034 + 0x40 * q);
      regs.push_back(0x6034 + 0x40 * q);
    }
  }
  return regs;
}

TEST_F(Lan10gCommonMac, EveryCounterIsReadOnceInItsGenerationsOrder) {
  const std::vector<std::uint32_t> phy = {PhyAt(3, 0xE810), PhyAt(3, 0xE811), PhyAt(3, 0xE820), PhyAt(3, 0xE821)};
  struct Case {
    lan10g_mac_type type;
    std::uint8_t reduced_platform;
    bool phy_counters;
    std::size_t reads;
  } const cases[] = {
      {lan10g_mac_dorran, 0, false, 157}, {lan10g_mac_velnik, 0, false, 213}, {lan10g_mac_tessal, 0, true, 217},
      {lan10g_mac_tessal, 1, false, 213}, {lan10g_mac_orvik, 0, true, 217},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.type << " reduced " << int{c.reduced_platform});
    Use({}, c.type);
    hw_.mac.reduced_platform = c.reduced_platform;
    ASSERT_EQ(lan10g_clear_hw_cntrs(&hw_), LAN10G_SUCCESS);
    std::vector<std::uint32_t> expected = CountersOf(c.type);
    if (c.phy_counters) expected.insert(expected.end(), phy.begin(), phy.end());
    EXPECT_EQ(Reads(), expected);
    EXPECT_EQ(expected.size(), c.reads);
    EXPECT_TRUE(WritesOnly().empty());
    // The PHY was identified first, once.
    EXPECT_EQ(hw_.phy.id, c.phy_counters ? 0x1234u : 0u);
  }
}

// ---- address, bus and LAN ID ---------------------------------------------------------------

TEST_F(Lan10gCommonMac, MacAddressComesFromEntryZeroLowByteFirst) {
  Mac().Set(LAN10G_RAL(0), 0x44332211);
  Mac().Set(LAN10G_RAH(0), 0x80006655);
  std::uint8_t addr[6] = {};
  ASSERT_EQ(lan10g_get_mac_addr(&hw_, addr), LAN10G_SUCCESS);
  EXPECT_EQ(std::vector<std::uint8_t>(addr, addr + 6), (std::vector<std::uint8_t>{0x11, 0x22, 0x33, 0x44, 0x55, 0x66}));
}

TEST_F(Lan10gCommonMac, BusInfoDecodesTheLinkStatusAndTheLanFunction) {
  struct Case {
    std::uint16_t link_status;
    std::uint32_t status;  // LAN function in bits 2-3
    std::uint32_t factps;
    std::uint32_t width, speed;
    std::uint16_t function, port_index;
  } const cases[] = {
      {0x0081, 0x0, 0, 8, 2500, 0, 0},
      {0x0042, 0x4, 0, 4, 5000, 1, 1},
      {0x0023, 0x4, LAN10G_FACTPS_LAN_SWAP, 2, 8000, 0, 1},  // swapped: function 1 answers as 0
      {0x0013, 0x0, LAN10G_FACTPS_LAN_SWAP, 1, 8000, 1, 0},
      {0x00C4, 0x8, 0, 0, 0, 2, 2},  // width code 0x0C and speed 4 are no values
      {0x0000, 0xC, 0, 0, 0, 3, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.link_status);
    Use();
    SetConfig(LAN10G_PCI_LINK_STATUS, c.link_status);
    Mac().Set(LAN10G_STATUS, c.status);
    Mac().Set(LAN10G_FACTPS, c.factps);
    ASSERT_EQ(lan10g_get_bus_info(&hw_), LAN10G_SUCCESS);
    EXPECT_EQ(hw_.bus.type, LAN10G_BUS_TYPE_PCI_EXPRESS);
    EXPECT_EQ(hw_.bus.width, c.width);
    EXPECT_EQ(hw_.bus.speed, c.speed);
    EXPECT_EQ(hw_.bus.function, c.function);
    EXPECT_EQ(hw_.bus.port_index, c.port_index);
  }
}

// ---- stop and the bus-master disable ---------------------------------------------------------

TEST_F(Lan10gCommonMac, StopQuiescesTheQueuesThenDisablesBusMastering) {
  const sim::RegisterChange at_once[] = {MasterStopsAfter(0)};
  Use(at_once);
  Mac().Set(LAN10G_RXDCTL(0), LAN10G_RXDCTL_ENABLE | 0x10);
  Mac().Set(LAN10G_RXDCTL(1), LAN10G_RXDCTL_ENABLE);
  Mac().Set(LAN10G_EICR, 0x5);
  const std::uint64_t start = Microseconds();
  ASSERT_EQ(lan10g_stop_adapter(&hw_), LAN10G_SUCCESS);
  EXPECT_EQ(Accesses(), (Lines{Write(LAN10G_RXCTRL, 0), Write(LAN10G_EIMC, 0xFFFFFFFF), Read(LAN10G_EICR),
                               Write(0x6028, 0x04000000), Write(0x6068, 0x04000000), Read(0x1028),
                               Write(0x1028, 0x04000010), Read(0x1068), Write(0x1068, 0x04000000), Read(LAN10G_STATUS),
                               Write(LAN10G_CTRL, LAN10G_CTRL_GIO_DISABLE), Read(LAN10G_STATUS)}));
  EXPECT_EQ(Value(LAN10G_EICR), 0u);
  EXPECT_EQ(hw_.is_stopped, 1);
  EXPECT_EQ(hw_.mac.reset_flags, 0);
  const std::uint64_t waited = Microseconds() - start;
  EXPECT_GE(waited, 2000u);
  EXPECT_LT(waited, 2010u) << "no wait for bus mastering that stops at once";
}

TEST_F(Lan10gCommonMac, VelnikStopCountsItsRegisterAccesses) {
  // The second generation's 128 queues each way, bus mastering stopping at once.
  const sim::RegisterChange at_once[] = {MasterStopsAfter(0)};
  Use(at_once, lan10g_mac_velnik, 128);
  ASSERT_EQ(lan10g_stop_adapter(&hw_), LAN10G_SUCCESS);
  EXPECT_EQ(Mac().log.size(), 3u + 128u + 2u * 128u + 3u);
  std::printf("register accesses of velnik's stop: %zu\n", Mac().log.size());
}

TEST_F(Lan10gCommonMac, BusMasterDisableWaitsThenAsksForResetsAndTheTransactionsToDrain) {
  constexpr std::uint32_t kNever = 0xFFFFFFFF;
  struct Case {
    const char* name;
    std::uint32_t stops_after;  // status reads; kNever: bus mastering never stops
    bool pending_stays;
    std::int32_t status;
    std::uint8_t reset_flags;
    std::uint64_t waited_us;
    Lines trace;
  } const cases[] = {
      {"stops at once", 0, false, LAN10G_SUCCESS, 0, 0, {}},
      {"stops after three polls", 3, false, LAN10G_SUCCESS, 0, 300, {}},
      {"transactions drain",
       kNever,
       false,
       LAN10G_SUCCESS,
       LAN10G_RESET_TWICE,
       800 * 100 + 100,
       {"00000040 lan10g_disable_pcie_master: GIO Master Disable bit didn't clear - requesting resets\n"}},
      {"transactions stay pending",
       kNever,
       true,
       LAN10G_ERR_MASTER_REQUESTS_PENDING,
       LAN10G_RESET_TWICE,
       800 * 100 + 880 * 100,
       {"00000040 lan10g_disable_pcie_master: GIO Master Disable bit didn't clear - requesting resets\n",
        "00000040 lan10g_disable_pcie_master: PCIe transaction pending bit also did not clear.\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const sim::RegisterChange change[] = {MasterStopsAfter(c.stops_after)};
    Use(c.stops_after == kNever ? std::span<const sim::RegisterChange>{} : change);
    HwlSetDebugMask(LAN10G_TRACE_DIAG);
    mac_->log.logging = false;
    SetConfig(LAN10G_PCI_DEVICE_CONTROL2, 0);
    SetConfig(LAN10G_PCI_DEVICE_STATUS, c.pending_stays ? LAN10G_PCI_DEVICE_STATUS_PENDING : 0);
    const std::uint64_t start = Microseconds();
    EXPECT_EQ(lan10g_disable_pcie_master(&hw_), c.status);
    EXPECT_EQ(hw_.mac.reset_flags, c.reset_flags);
    const std::uint64_t waited = Microseconds() - start;
    EXPECT_GE(waited, c.waited_us);
    EXPECT_LE(waited, c.waited_us + c.waited_us / 50 + 5);
    EXPECT_EQ(Trace(), c.trace);
  }
}

TEST_F(Lan10gCommonMac, CompletionTimeoutRangeGivesThePendingPollCount) {
  struct Case {
    std::uint16_t word;
    std::uint32_t polls;
  } const cases[] = {
      {0x0000, 880},   {0x0006, 1430}, {0x0009, 5720}, {0x000A, 22000}, {0x000D, 88000},
      {0x000E, 37400}, {0x0005, 880},  {0x000F, 880},  {0xFFF6, 1430},  // only bits 0-3 count
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.word);
    SetConfig(LAN10G_PCI_DEVICE_CONTROL2, c.word);
    EXPECT_EQ(lan10g_pcie_timeout_poll_time(&hw_), c.polls);
  }
}

// The one full-length give-up: transactions pending through the longest
// completion time-out the range table holds.
TEST_F(Lan10gCommonMac, PendingTransactionsAtRange14GiveUpAfter37400Polls) {
  machine_.KeepRecords(false);  // nothing here reads a log
  Mac().log.logging = false;
  SetConfig(LAN10G_PCI_DEVICE_CONTROL2, 14);
  SetConfig(LAN10G_PCI_DEVICE_STATUS, LAN10G_PCI_DEVICE_STATUS_PENDING);
  const std::uint64_t start = Microseconds();
  EXPECT_EQ(lan10g_stop_adapter(&hw_), LAN10G_ERR_MASTER_REQUESTS_PENDING);
  const std::uint64_t waited = Microseconds() - start;
  constexpr std::uint64_t kWaits = 2000 + 800 * 100 + 37400 * 100;
  EXPECT_GE(waited, kWaits);
  EXPECT_LE(waited, kWaits + kWaits / 100) << "the accesses' own time is small";
  std::printf("master disable never clearing at range 14: %llu us of virtual time\n",
              static_cast<unsigned long long>(waited));
}

// ---- LEDs -----------------------------------------------------------------------------------

TEST_F(Lan10gCommonMac, LedsSetTheirModeNibbleAndRefuseIndexesWithoutAnLed) {
  Mac().Set(LAN10G_LEDCTL, 0x81838587);
  ASSERT_EQ(lan10g_led_on(&hw_, 2), LAN10G_SUCCESS);
  EXPECT_EQ(Value(LAN10G_LEDCTL), 0x818E8587u);
  ASSERT_EQ(lan10g_led_off(&hw_, 0), LAN10G_SUCCESS);
  EXPECT_EQ(Value(LAN10G_LEDCTL), 0x818E858Fu);
  EXPECT_EQ(Accesses(), (Lines{Read(LAN10G_LEDCTL), Write(LAN10G_LEDCTL, 0x818E8587), Read(LAN10G_STATUS),
                               Read(LAN10G_LEDCTL), Write(LAN10G_LEDCTL, 0x818E858F), Read(LAN10G_STATUS)}));

  // An index past the fourth LED would shift past the register (and, as the
  // processor masks the shift, reach LED 0): refused, nothing touched.
  for (const std::uint32_t index : {4u, 32u, 0xFFFFFFFFu}) {
    SCOPED_TRACE(index);
    Mac().log.clear();
    EXPECT_EQ(lan10g_led_on(&hw_, index), LAN10G_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(lan10g_led_off(&hw_, index), LAN10G_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(lan10g_blink_led_start(&hw_, index), LAN10G_ERR_INVALID_ARGUMENT);
    EXPECT_EQ(lan10g_blink_led_stop(&hw_, index), LAN10G_ERR_INVALID_ARGUMENT);
    EXPECT_TRUE(Accesses().empty());
  }
}

TEST_F(Lan10gCommonMac, BlinkingForcesALinkThatIsDownAndStoppingRestoresLinkActivity) {
  struct Case {
    const char* name;
    bool link_up;
    std::uint32_t autoc_after;
    std::uint64_t waited_us;
  } const cases[] = {
      {"link up", true, 0x0000A000, 0},
      {"link down", false, 0x0000B001, 10000},
      {"link nobody reports", false, 0x0000B001, 10000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Use();
    if (std::string(c.name) != "link nobody reports") hw_.mac.ops.check_link = lan10g_check_mac_link_generic;
    Mac().Set(LAN10G_AUTOC, 0x0000A000);
    // The mode the last link set-up wrote, which the second generation's
    // pipeline restart puts back when blinking stops.
    hw_.mac.last_autoc = 0x0000A000;
    hw_.eeprom.ops.read_eeprom = nullptr;
    Mac().Set(LAN10G_ANLP1, 0x00010000);
    Mac().Set(LAN10G_LINKS, c.link_up ? LAN10G_LINKS_UP : 0);
    Mac().Set(LAN10G_LEDCTL, 0x00000E00 | 0x04);
    const std::uint64_t start = Microseconds();
    ASSERT_EQ(lan10g_blink_led_start(&hw_, 1), LAN10G_SUCCESS);
    EXPECT_LT(Microseconds() - start, c.waited_us + 10);
    EXPECT_GE(Microseconds() - start, c.waited_us);
    EXPECT_EQ(Value(LAN10G_AUTOC), c.autoc_after);
    EXPECT_EQ(Value(LAN10G_LEDCTL), 0x00008004u);
    bool wrote_autoc = false;
    for (const sim::RegisterAccess& a : Mac().log) wrote_autoc |= a.write && a.offset == LAN10G_AUTOC;
    EXPECT_EQ(wrote_autoc, !c.link_up);

    ASSERT_EQ(lan10g_blink_led_stop(&hw_, 1), LAN10G_SUCCESS);
    EXPECT_EQ(Value(LAN10G_AUTOC), (c.autoc_after & ~LAN10G_AUTOC_FORCE_LINK_UP) | LAN10G_AUTOC_AN_RESTART);
    EXPECT_EQ(Value(LAN10G_LEDCTL), 0x00000404u);
  }
}

// ---- security path, receive DMA, device caps --------------------------------------------------

TEST_F(Lan10gCommonMac, SecurityPathDisableWaitsForReadyAndOnlyReportsWhenItNeverIs) {
  const sim::RegisterChange ready_after_two[] = {{.trigger = LAN10G_SECRXCTRL,
                                                  .trigger_bits = LAN10G_SECRXCTRL_RX_DISABLE,
                                                  .target = LAN10G_SECRXSTAT,
                                                  .bits = LAN10G_SECRXSTAT_READY,
                                                  .set = true,
                                                  .after_reads = 2}};
  struct Case {
    bool ready;
    std::uint64_t waited_us;
    std::size_t status_reads;
    Lines trace;
  } const cases[] = {
      {true, 2000, 3, {}},
      {false,
       40000,
       40,
       {"00000040 lan10g_disable_sec_rx_path_generic: Rx unit being enabled before security path fully disabled.  "
        "Continuing with init.\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ready);
    Use(c.ready ? std::span<const sim::RegisterChange>(ready_after_two) : std::span<const sim::RegisterChange>{});
    HwlSetDebugMask(LAN10G_TRACE_DIAG);
    Mac().Set(LAN10G_SECRXCTRL, 0x1);
    const std::uint64_t start = Microseconds();
    ASSERT_EQ(lan10g_disable_sec_rx_path_generic(&hw_), LAN10G_SUCCESS);
    EXPECT_GE(Microseconds() - start, c.waited_us);
    EXPECT_LT(Microseconds() - start, c.waited_us + 20);
    EXPECT_EQ(Value(LAN10G_SECRXCTRL), 0x3u);
    std::size_t status_reads = 0;
    for (const std::uint32_t offset : Reads()) status_reads += offset == LAN10G_SECRXSTAT ? 1 : 0;
    EXPECT_EQ(status_reads, c.status_reads);
    EXPECT_EQ(Trace(), c.trace);
    ASSERT_EQ(lan10g_enable_sec_rx_path_generic(&hw_), LAN10G_SUCCESS);
    EXPECT_EQ(Value(LAN10G_SECRXCTRL), 0x1u);
  }
}

std::int32_t ReadCapsWord(lan10g_hw*, std::uint16_t offset, std::uint16_t* value) {
  *value = static_cast<std::uint16_t>(0xC000 | offset);
  return LAN10G_SUCCESS;
}
std::int32_t FailCapsWord(lan10g_hw*, std::uint16_t offset, std::uint16_t* value) {
  *value = static_cast<std::uint16_t>(0xC000 | offset);  // what a failed read may leave behind
  return LAN10G_ERR_EEPROM;
}

TEST_F(Lan10gCommonMac, ReceiveDmaAndDeviceCapabilities) {
  ASSERT_EQ(lan10g_enable_rx_dma(&hw_, 0x1234), LAN10G_SUCCESS);
  EXPECT_EQ(Accesses(), (Lines{Write(LAN10G_RXCTRL, 0x1234)}));

  // The capability word as read, or the read's failure with no bit granted
  // (never what the caller's variable held).
  const struct {
    const char* name;
    std::int32_t (*read)(lan10g_hw*, std::uint16_t, std::uint16_t*);
    std::int32_t status;
    std::uint16_t caps;
  } cases[] = {
      {"no EEPROM reads", nullptr, LAN10G_NOT_IMPLEMENTED, 0},
      {"read fails", FailCapsWord, LAN10G_ERR_EEPROM, 0},
      {"read", ReadCapsWord, LAN10G_SUCCESS, 0xC02C},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    hw_.eeprom.ops.read_eeprom = c.read;
    std::uint16_t caps = 0x5555;
    EXPECT_EQ(lan10g_get_device_caps_generic(&hw_, &caps), c.status);
    EXPECT_EQ(caps, c.caps);
  }
  EXPECT_EQ(lan10g_get_device_caps_generic(&hw_, nullptr), LAN10G_ERR_INVALID_ARGUMENT);
}

// ---- packet buffers, transmit-pending clear, priority map ---------------------------------------

TEST_F(Lan10gCommonMac, PacketBuffersSplitTheReceiveBufferAndTheTransmitBuffer) {
  constexpr std::uint32_t kUntouched = 0xDEAD;
  struct Case {
    const char* name;
    std::uint32_t buffer_kb, num_pb, headroom_kb, strategy;
    std::vector<std::uint32_t> rx_kb;  // per class; kUntouched: not written
    std::uint32_t classes;             // given transmit space
  } const cases[] = {
      {"no classes: one holds all", 512, 0, 0, 0, {512, 0, 0, 0, 0, 0, 0, 0}, 1},
      {"weighted 8 over 480", 512, 8, 32, 1, {75, 75, 75, 75, 45, 45, 45, 45}, 8},
      {"equal 4", 384, 4, 0, 0, {96, 96, 96, 96, 0, 0, 0, 0}, 4},
      {"weighted 3", 512, 3, 0, 1, {213, 149, 149, 0, 0, 0, 0, 0}, 3},
      {"headroom the whole buffer", 512, 2, 512, 0, {0, 0, 0, 0, 0, 0, 0, 0}, 2},
      {"other strategy: no receive sizes", 512, 2, 0, 7, {kUntouched, kUntouched, 0, 0, 0, 0, 0, 0}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Use();
    hw_.mac.rx_buffer_kb = c.buffer_kb;
    for (std::uint32_t i = 0; i < 8; ++i) Mac().Set(LAN10G_RXPBSIZE(i), kUntouched);
    lan10g_setup_packet_buffers_generic(&hw_, c.num_pb, c.headroom_kb, c.strategy);
    for (std::uint32_t i = 0; i < 8; ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(Value(LAN10G_RXPBSIZE(i)), c.rx_kb[i] == kUntouched ? kUntouched : c.rx_kb[i] << 10);
      const std::uint32_t tx = i < c.classes ? 0x28000 / c.classes : 0;
      EXPECT_EQ(Value(LAN10G_TXPBSIZE(i)), tx);
      EXPECT_EQ(Value(LAN10G_TXPBTHRESH(i)), i < c.classes ? (tx >> 10) - 10 : 0);
    }
  }
}

TEST_F(Lan10gCommonMac, PacketBuffersRefuseMoreClassesThanRegistersOrHeadroomBeyondTheBuffer) {
  struct Case {
    const char* name;
    std::uint32_t num_pb, headroom_kb;
  } const cases[] = {
      {"nine classes", 9, 0},
      {"headroom above the buffer", 4, 513},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Use();
    for (const std::uint32_t strategy : {0u, 1u}) {
      lan10g_setup_packet_buffers_generic(&hw_, c.num_pb, c.headroom_kb, strategy);
      EXPECT_TRUE(Accesses().empty());
    }
  }
}

TEST_F(Lan10gCommonMac, TransmitPendingClearRunsOnlyAfterAFailedMasterDisable) {
  Mac().Set(LAN10G_HLREG0, 0x11);
  Mac().Set(LAN10G_GCR_EXT, 0x22);
  lan10g_clear_tx_pending(&hw_);
  EXPECT_TRUE(Accesses().empty());

  hw_.mac.reset_flags = LAN10G_RESET_TWICE;
  const std::uint64_t start = Microseconds();
  lan10g_clear_tx_pending(&hw_);
  EXPECT_EQ(Accesses(), (Lines{Read(LAN10G_HLREG0), Read(LAN10G_GCR_EXT), Write(LAN10G_HLREG0, 0x8011),
                               Write(LAN10G_GCR_EXT, 0x40000022), Read(LAN10G_STATUS), Write(LAN10G_GCR_EXT, 0x22),
                               Write(LAN10G_HLREG0, 0x11)}));
  EXPECT_GE(Microseconds() - start, 20u);
  EXPECT_EQ(hw_.mac.reset_flags, LAN10G_RESET_TWICE);
}

TEST_F(Lan10gCommonMac, UserPriorityMapHasThreeBitsAPriority) {
  Mac().Set(LAN10G_RTRUP2TC, 0x00FAC688);  // 0,1,2,3,4,5,6,7
  std::uint8_t map[8] = {};
  lan10g_get_rx_up2tc_map_generic(&hw_, map);
  EXPECT_EQ(std::vector<std::uint8_t>(map, map + 8), (std::vector<std::uint8_t>{0, 1, 2, 3, 4, 5, 6, 7}));
}

// ---- MAC link check -------------------------------------------------------------------------

TEST_F(Lan10gCommonMac, MacLinkCheckReadsLinksAndWaitsOnlyWhenAsked) {
  struct Case {
    const char* name;
    std::uint32_t links;
    std::uint32_t up_after_reads;  // 0: as set
    bool wait;
    bool link_up;
    std::uint32_t speed;
    std::uint64_t waited_ms;
    Lines trace;
  } const cases[] = {
      {"10 Gb/s", 0x70000000, 0, false, true, LAN10G_SPEED_10GB_FULL, 0, {}},
      {"1 Gb/s", 0x60000000, 0, false, true, LAN10G_SPEED_1GB_FULL, 0, {}},
      {"100 Mb/s", 0x50000000, 0, false, true, LAN10G_SPEED_100_FULL, 0, {}},
      {"down", 0x00000000, 0, false, false, 0, 0, {}},
      {"comes up between the reads",
       0x30000000,
       1,
       false,
       true,
       LAN10G_SPEED_10GB_FULL,
       0,
       {"00000040 lan10g_check_mac_link_generic: LINKS changed from 30000000 to 70000000\n"}},
      {"comes up while waited for", 0x30000000, 4, true, true, LAN10G_SPEED_10GB_FULL, 300, {}},
      {"never comes up", 0x30000000, 0, true, false, LAN10G_SPEED_10GB_FULL, 9000, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const sim::RegisterChange up[] = {{.trigger = LAN10G_LINKS,
                                       .target = LAN10G_LINKS,
                                       .bits = LAN10G_LINKS_UP,
                                       .set = true,
                                       .after_reads = c.up_after_reads}};
    Use(c.up_after_reads != 0 ? std::span<const sim::RegisterChange>(up) : std::span<const sim::RegisterChange>{});
    HwlSetDebugMask(LAN10G_TRACE_DIAG);
    Mac().Set(LAN10G_LINKS, c.links);
    Mac().Reset();  // arms the change
    Mac().Set(LAN10G_LINKS, c.links);
    std::uint32_t speed = 0xFF;
    bool link_up = !c.link_up;
    const std::uint64_t start = Milliseconds();
    ASSERT_EQ(lan10g_check_mac_link_generic(&hw_, &speed, &link_up, c.wait), LAN10G_SUCCESS);
    EXPECT_EQ(link_up, c.link_up);
    EXPECT_EQ(speed, c.speed);
    EXPECT_EQ(Milliseconds() - start, c.waited_ms);
    EXPECT_EQ(Trace(), c.trace);
  }
}

}  // namespace
}  // namespace lan10g_test
