// The oldest MAC on the simulated controller, opened through the library's
// gigabit module: set-up, reset and initialisation, flow
// control, the fiber link, addresses, counters and its Microwire NVM.
#include <gtest/gtest.h>

#include <cstdint>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "hwl_status.h"
#include "shared/lan1g/lan1g_api.h"
#include "shared/lan1g/lan1g_device_ids.h"
#include "shared/lan1g/lan1g_kelbin.h"
#include "shared/lan1g/lan1g_link_generic.h"
#include "shared/lan1g/lan1g_nvm_generic.h"
#include "sim/devices/blocks/serial_eeprom.h"
#include "sim/devices/lan1g/lan1g.h"
#include "sim/machine.h"
#include "support/hwl_driver_connection.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

using Lines = std::vector<std::string>;
using sim::Lan1gPersonality;

constexpr std::uint32_t kBus = 6;  // 6:0.0
constexpr std::uint32_t kPacked = kBus;
const std::uint32_t kKey = sim::Pci::Key(kBus, 0, 0);
constexpr std::uint32_t kWindow = 0xF0000000;
constexpr std::uint32_t kPorts = 0xE000;
constexpr std::uint16_t kKelbinId = 0x1010;
constexpr std::uint16_t kCommand = 0x0007;  // ports, memory, bus master
constexpr std::uint16_t kMwi = 0x0010;
// The shared code's whole set-up with the command word programmed, the PHY
// left unreset.
constexpr std::uint32_t kOpenFlags = GBE1_INIT_TXRX | GBE1_INIT_NVM | GBE1_INIT_COMMAND;

// Registers at the oldest MAC's own offsets.
constexpr std::uint32_t kReceiveAddress = 0x40;
constexpr std::uint32_t kMulticast = 0x200;
constexpr std::uint32_t kThresholdLow = 0x168;
constexpr std::uint32_t kThresholdHigh = 0x160;

const std::uint8_t kStation[6] = {0x00, 0x1B, 0x21, 0x3A, 0x4C, 0x5D};

// 64 words: the station address in words 0-2, the flow-control bits in word
// 0x0F, and a checksum that makes the first 64 words add up to 0xBABA.
std::vector<std::uint16_t> KelbinImage(std::uint16_t word_0f = 0x3000) {
  std::vector<std::uint16_t> words(64, 0);
  words[0] = 0x1B00;
  words[1] = 0x3A21;
  words[2] = 0x5D4C;
  words[0x0F] = word_0f;
  words[0x20] = 0x1234;
  std::uint16_t sum = 0;
  for (int i = 0; i < 0x3F; ++i) sum = static_cast<std::uint16_t>(sum + words[i]);
  words[0x3F] = static_cast<std::uint16_t>(0xBABA - sum);
  return words;
}

class Kelbin : public ::testing::Test {
 protected:
  // The controller sits on its function with addresses for its BARs, as
  // the firmware leaves it.
  Kelbin() : function_(machine_.pci().Add(kBus, 0, 0, LAN1G_VENDOR_ID, kKelbinId)) {
    function_.Set(0x2C, 0x00017A1C, 4);
    nic_.Attach(function_, 2);
    machine_.pci().ConfigWrite(kKey, 0x10, kWindow, 4);
    machine_.pci().ConfigWrite(kKey, 0x18, kPorts, 4);
  }
  void TearDown() override {
    if (adapter_ != nullptr) {
      EXPECT_EQ(HwlReleaseAdapter(adapter_), HWL_SUCCESS);
    }
    adapter_ = nullptr;
    HwlResetTraceState();
  }

  // Fits the NVM, sets the revision and the command word, and opens.
  void Open(std::uint8_t revision = 2, std::uint16_t command = kCommand, std::uint32_t flags = kOpenFlags,
            std::vector<std::uint16_t> image = KelbinImage()) {
    nic_.UseMicrowire(std::move(image), 6);
    function_.Set(0x08, 0x02000000u | revision, 4);
    machine_.pci().ConfigWrite(kKey, 0x04, command, 2);
    HWL_DEVICE_LOCATION plain{};
    plain.packed = kPacked;
    HWL_DEVICE_LOCATION location{};
    ASSERT_EQ(HwlResolveDeviceLocation(&plain, &location), HWL_SUCCESS);
    ASSERT_EQ(HwlInitializeAdapter(location, nullptr, &adapter_, flags), HWL_SUCCESS);
    hw_ = Gbe1Hw(adapter_);
    ASSERT_NE(hw_, nullptr);
    nic_.registers.log.clear();
    machine_.process.debugger_output.clear();
  }

  Lines Trace() const {
    Lines lines;
    for (const std::string& line : machine_.process.debugger_output) {
      lines.push_back(line.substr(0, 8) + " " + line.substr(line.find(": ", 9) + 2));
    }
    return lines;
  }
  std::uint32_t Register(std::uint32_t own_offset) const {
    return static_cast<std::uint32_t>(nic_.registers.Value(own_offset));
  }

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
  sim::Lan1g nic_{machine_.clock, Lan1gPersonality::kKelbin};
  sim::PciFunction& function_;
  HwlAdapter* adapter_ = nullptr;
  lan1g_hw* hw_ = nullptr;
};

// ---- opening ---------------------------------------------------------------------------------
TEST_F(Kelbin, OpensWithItsContextTypeAndFourTables) {
  Open();
  EXPECT_EQ(adapter_->MacType, 1u) << "module 0, MAC code 1";
  EXPECT_EQ(hw_->back, adapter_);
  EXPECT_EQ(hw_->io_base, kPorts);
  EXPECT_EQ(hw_->mac.type, lan1g_kelbin);
  EXPECT_EQ(hw_->revision_id, 2);

  // The chip file's parameters and slots over the generic fillers'.
  EXPECT_EQ(hw_->phy.media_type, lan1g_media_type_fiber);
  EXPECT_EQ(hw_->phy.type, lan1g_phy_none);
  EXPECT_EQ(hw_->mac.mta_reg_count, 128);
  EXPECT_EQ(hw_->mac.rar_entry_count, 15);
  EXPECT_EQ(hw_->nvm.type, lan1g_nvm_eeprom_microwire);
  EXPECT_EQ(hw_->nvm.word_size, 64);
  EXPECT_EQ(hw_->nvm.delay_usec, 50);
  EXPECT_EQ(hw_->nvm.address_bits, 6);
  EXPECT_EQ(hw_->nvm.opcode_bits, 3);
  EXPECT_EQ(hw_->mac.ops.init_params, lan1g_init_mac_params_kelbin);
  EXPECT_EQ(hw_->mac.ops.reset_hw, lan1g_reset_hw_kelbin);
  EXPECT_EQ(hw_->mac.ops.init_hw, lan1g_init_hw_kelbin);
  EXPECT_EQ(hw_->mac.ops.setup_link, lan1g_setup_link_kelbin);
  EXPECT_EQ(hw_->mac.ops.check_for_link, lan1g_check_for_fiber_link_generic);
  EXPECT_EQ(hw_->mac.ops.setup_media_link, lan1g_setup_fiber_serdes_link_generic);
  EXPECT_EQ(hw_->mac.ops.rar_set, lan1g_rar_set_kelbin);
  EXPECT_EQ(hw_->nvm.ops.init_params, lan1g_init_nvm_params_kelbin);
  EXPECT_EQ(hw_->nvm.ops.read, lan1g_read_nvm_microwire);
  EXPECT_EQ(hw_->nvm.ops.write, lan1g_write_nvm_microwire);
  EXPECT_EQ(hw_->nvm.ops.release, lan1g_stop_nvm);
  EXPECT_EQ(hw_->nvm.ops.acquire, lan1g_null_ops_generic) << "no request/grant on this controller";
  EXPECT_EQ(hw_->phy.ops.init_params, lan1g_init_phy_params_kelbin);
  EXPECT_NE(hw_->mbx.ops.init_params, nullptr);

  EXPECT_EQ(lan1g_get_bus_info(hw_), LAN1G_SUCCESS);
  EXPECT_EQ(hw_->bus.type, lan1g_bus_type_pci);
  EXPECT_EQ(hw_->bus.speed, lan1g_bus_speed_unknown);
  EXPECT_EQ(hw_->bus.width, lan1g_bus_width_unknown);
}

TEST_F(Kelbin, FunctionsTheSharedCodeDoesNotKnowAreLeftToOthers) {
  function_.Set(0x00, LAN1G_VENDOR_ID | 0x7B10u << 16, 4);  // not a gigabit ID
  HWL_DEVICE_LOCATION plain{};
  plain.packed = kPacked;
  HWL_DEVICE_LOCATION location{};
  ASSERT_EQ(HwlResolveDeviceLocation(&plain, &location), HWL_SUCCESS);
  EXPECT_EQ(HwlInitializeAdapter(location, nullptr, &adapter_, 0), HwlStatus(kHwlThisModuleDoesNotSupportThisDevice));
  EXPECT_EQ(adapter_, nullptr) << "no record made";
}

// ---- end to end ---------------------------------------------------------------------------------
TEST_F(Kelbin, ResetsInitialisesLinksOnFiberAndKeepsItsNvm) {
  Open();
  ASSERT_EQ(lan1g_read_mac_addr(hw_), LAN1G_SUCCESS);
  EXPECT_EQ(std::vector<std::uint8_t>(hw_->mac.perm_addr, hw_->mac.perm_addr + 6),
            std::vector<std::uint8_t>(kStation, kStation + 6));
  EXPECT_EQ(std::vector<std::uint8_t>(hw_->mac.addr, hw_->mac.addr + 6),
            std::vector<std::uint8_t>(kStation, kStation + 6));

  ASSERT_EQ(lan1g_reset_hw(hw_), LAN1G_SUCCESS);
  EXPECT_EQ(nic_.device_resets, 1u);
  // Left-overs that initialisation must clear, at the controller's own offsets.
  nic_.registers.Set(kMulticast + 4 * 127, 0xFFFF);
  nic_.registers.Set(kReceiveAddress + 8 * 14 + 4, 0x8000BEEF);
  nic_.registers.Set(kThresholdLow, 0x1234);
  nic_.registers.Set(kThresholdHigh, 0x5678);
  ASSERT_EQ(lan1g_init_hw(hw_), LAN1G_SUCCESS);

  // Addresses and tables at the older layout.
  EXPECT_EQ(Register(kReceiveAddress), 0x3A211B00u);
  EXPECT_EQ(Register(kReceiveAddress + 4), 0x80005D4Cu);
  EXPECT_EQ(Register(kReceiveAddress + 8 * 14 + 4), 0u) << "entries 1-14 cleared, valid bit off";
  EXPECT_EQ(Register(kMulticast + 4 * 127), 0u);
  // Receive pause only, so no thresholds for sending pause frames.
  EXPECT_EQ(hw_->fc.current_mode, lan1g_fc_rx_pause);
  EXPECT_EQ(Register(kThresholdLow), 0u);
  EXPECT_EQ(Register(kThresholdHigh), 0u);
  EXPECT_EQ(Register(0x28), 0x00C28001u);
  EXPECT_EQ(Register(0x2C), 0x100u);
  EXPECT_EQ(Register(0x30), 0x8808u);

  // Fiber: autonegotiation with the partner's /C/ words, 1000 full.
  EXPECT_EQ(lan1g_check_for_link(hw_), LAN1G_SUCCESS);
  std::uint16_t speed = 0;
  std::uint16_t duplex = 0;
  ASSERT_EQ(lan1g_get_speed_and_duplex(hw_, &speed, &duplex), LAN1G_SUCCESS);
  EXPECT_EQ(speed, 1000);
  EXPECT_EQ(duplex, 2);

  // The NVM, word by word over the pins, and its checksum.
  std::uint16_t word = 0;
  ASSERT_EQ(lan1g_read_nvm(hw_, 0x20, 1, &word), LAN1G_SUCCESS);
  EXPECT_EQ(word, 0x1234);
  std::uint16_t written[2] = {0xBEEF, 0x0102};
  ASSERT_EQ(lan1g_write_nvm(hw_, 0x30, 2, written), LAN1G_SUCCESS);
  EXPECT_EQ(nic_.nvm()->Word(0x30), 0xBEEF);
  EXPECT_EQ(nic_.nvm()->Word(0x31), 0x0102);
  std::uint16_t back[2] = {};
  ASSERT_EQ(lan1g_read_nvm(hw_, 0x30, 2, back), LAN1G_SUCCESS);
  EXPECT_EQ(back[0], 0xBEEF);
  EXPECT_EQ(back[1], 0x0102);
  EXPECT_EQ(lan1g_validate_nvm_checksum(hw_), LAN1G_ERR_NVM);
  ASSERT_EQ(lan1g_update_nvm_checksum(hw_), LAN1G_SUCCESS);
  EXPECT_EQ(lan1g_validate_nvm_checksum(hw_), LAN1G_SUCCESS);
  std::uint16_t beyond = 0;
  EXPECT_EQ(lan1g_read_nvm(hw_, 64, 1, &beyond), LAN1G_ERR_NVM) << "64 words only";
}

TEST_F(Kelbin, ResetMasksInterruptsAndResetsOnceWithTraces) {
  Open(3);
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  machine_.process.debugger_output.clear();
  nic_.registers.Set(0x0, 0x00000100);
  nic_.registers.log.clear();
  const std::uint64_t before = machine_.clock.Now();
  ASSERT_EQ(lan1g_reset_hw(hw_), LAN1G_SUCCESS);
  EXPECT_GE(machine_.clock.Now() - before, 12 * sim::kMillisecond);
  EXPECT_EQ(nic_.device_resets, 1u);
  // Interrupts masked, receiver and transmitter stopped, then the reset on
  // top of what device control held, an NVM reload, and the mask again.
  std::vector<std::pair<std::uint32_t, std::uint64_t>> writes;
  for (const sim::RegisterAccess& access : nic_.registers.log) {
    if (access.write) writes.emplace_back(access.offset, access.value);
  }
  ASSERT_GE(writes.size(), 5u);
  EXPECT_EQ(writes[0], std::make_pair(0xD8u, std::uint64_t{0xFFFFFFFF}));
  EXPECT_EQ(writes[1], std::make_pair(0x100u, std::uint64_t{0}));
  EXPECT_EQ(writes[2], std::make_pair(0x400u, std::uint64_t{8}));
  EXPECT_EQ(writes[3].first, 0x0u);
  EXPECT_EQ(writes[3].second & ~std::uint64_t{0x00080000}, 0x04000100u);
  EXPECT_EQ(writes.back(), std::make_pair(0xD8u, std::uint64_t{0xFFFFFFFF}));
  EXPECT_EQ(nic_.registers.log.back().offset, 0xC0u) << "the pending cause is read away last";
  EXPECT_EQ(Trace(), (Lines{"00000040 lan1g_reset_hw_kelbin: Masking off all interrupts\n",
                            "00000040 lan1g_reset_hw_kelbin: Issuing a global reset to Kelbin/Plimsby MAC\n"}));
}

// Memory-write-invalidate is switched off around the resets of revision 2
// only, and back on only when it was on.
TEST_F(Kelbin, MemoryWriteInvalidateOffAndOnOnlyOnRevisionTwo) {
  struct Case {
    const char* name;
    std::uint8_t revision;
    std::uint16_t command;
    std::vector<std::uint16_t> writes;  // of the command word, reset then init
  };
  const Case cases[] = {
      {"revision 2, MWI on", 2, kCommand | kMwi, {kCommand, kCommand | kMwi, kCommand, kCommand | kMwi}},
      {"revision 2, MWI off", 2, kCommand, {kCommand, kCommand}},
      {"revision 3, MWI on", 3, kCommand | kMwi, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TearDown();
    Open(c.revision, c.command);
    std::vector<std::uint16_t> writes;
    function_.on_write = [&writes](sim::PciFunction& f, std::uint32_t offset, std::uint32_t, int width) {
      if (offset <= 0x04 && 0x04 < offset + static_cast<std::uint32_t>(width)) {
        writes.push_back(static_cast<std::uint16_t>(f.Get(0x04, 2)));
      }
    };
    ASSERT_EQ(lan1g_reset_hw(hw_), LAN1G_SUCCESS);
    ASSERT_EQ(lan1g_init_hw(hw_), LAN1G_SUCCESS);
    function_.on_write = nullptr;
    EXPECT_EQ(writes, c.writes);
    EXPECT_EQ(function_.Get(0x04, 2) & kMwi, c.command & kMwi);
  }
}

// Whatever the NVM asks for, this controller never sends pause frames.
TEST_F(Kelbin, FlowControlFromTheNvmLosesTransmitPause) {
  struct Case {
    std::uint16_t word_0f;
    bool report_tx_early;
    lan1g_fc_mode mode;
  };
  const Case cases[] = {
      {0x3000, false, lan1g_fc_rx_pause}, {0x1000, false, lan1g_fc_rx_pause}, {0x3000, true, lan1g_fc_none},
      {0x2000, false, lan1g_fc_none},     {0x0000, false, lan1g_fc_none},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.word_0f << " early " << c.report_tx_early);
    TearDown();
    Open(2, kCommand, kOpenFlags, KelbinImage(c.word_0f));
    hw_->mac.report_tx_early = c.report_tx_early;
    hw_->fc.pause_time = 0x680;
    HwlSetDebugMask(LAN1G_TRACE_DIAG);
    machine_.process.debugger_output.clear();
    ASSERT_EQ(lan1g_setup_link(hw_), LAN1G_SUCCESS);
    EXPECT_EQ(hw_->fc.requested_mode, c.mode);
    EXPECT_EQ(hw_->fc.current_mode, c.mode);
    EXPECT_EQ(Register(0x170), 0x680u);
    ASSERT_FALSE(Trace().empty());
    EXPECT_EQ(Trace()[0], "00000040 lan1g_setup_link_kelbin: After fix-ups FlowControl is now = " +
                              std::to_string(static_cast<int>(c.mode)) + "\n");
  }
}

// ---- addresses, LEDs, counters ----------------------------------------------------------------
TEST_F(Kelbin, ReceiveAddressesLandAtTheOlderOffsets) {
  Open();
  std::uint8_t address[6] = {0x10, 0x22, 0x33, 0x44, 0x55, 0x66};
  lan1g_rar_set(hw_, address, 3);
  EXPECT_EQ(Register(0x58), 0x44332210u);
  EXPECT_EQ(Register(0x5C), 0x80006655u);
  std::uint8_t zero[6] = {};
  lan1g_rar_set(hw_, zero, 3);
  EXPECT_EQ(Register(0x58), 0u);
  EXPECT_EQ(Register(0x5C), 0u) << "an all-zero address stays invalid";
}

TEST_F(Kelbin, LedsDriveTheFirstSoftwarePin) {
  Open();
  nic_.registers.Set(0x0, 0x00000100);
  EXPECT_EQ(lan1g_led_on(hw_), LAN1G_SUCCESS);
  EXPECT_EQ(Register(0x0) & 0x00440100, 0x00440100u);
  EXPECT_EQ(lan1g_led_off(hw_), LAN1G_SUCCESS);
  EXPECT_EQ(Register(0x0) & 0x00440100, 0x00400100u);
}

TEST_F(Kelbin, CountersClearIncludesTheOlderStatistics) {
  Open();
  for (const std::uint32_t reg : {0x4000u, 0x405Cu, 0x4070u, 0x40D8u, 0x40ECu}) nic_.registers.Set(reg, 7);
  lan1g_clear_hw_cntrs(hw_);
  for (const std::uint32_t reg : {0x4000u, 0x405Cu, 0x4070u, 0x40D8u, 0x40ECu}) {
    EXPECT_EQ(Register(reg), 0u) << std::hex << reg;
  }
}

TEST_F(Kelbin, AFailedAddressWordLeavesWhatFollowsAlone) {
  Open();
  const std::uint8_t before[6] = {0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5};
  for (int i = 0; i < 6; ++i) hw_->mac.perm_addr[i] = hw_->mac.addr[i] = before[i];
  // The second word's read fails.
  static int reads;
  reads = 0;
  hw_->nvm.ops.read = [](lan1g_hw* hw, std::uint16_t offset, std::uint16_t words, std::uint16_t* data) {
    return ++reads == 2 ? LAN1G_ERR_NVM : lan1g_read_nvm_microwire(hw, offset, words, data);
  };
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  machine_.process.debugger_output.clear();
  EXPECT_EQ(lan1g_read_mac_addr(hw_), LAN1G_ERR_NVM);
  EXPECT_EQ(std::vector<std::uint8_t>(hw_->mac.perm_addr, hw_->mac.perm_addr + 6),
            (std::vector<std::uint8_t>{0x00, 0x1B, 0xA2, 0xA3, 0xA4, 0xA5}));
  EXPECT_EQ(std::vector<std::uint8_t>(hw_->mac.addr, hw_->mac.addr + 6),
            std::vector<std::uint8_t>(before, before + 6));
  EXPECT_EQ(Trace(), (Lines{"00000040 lan1g_read_mac_addr_kelbin: NVM Read Error\n"}));
}

// ---- cost -------------------------------------------------------------------------------------
// How many register accesses the slow paths take: one Microwire word, and a
// reset followed by initialisation.
TEST_F(Kelbin, RegisterAccessesOfAWordReadAndOfResetPlusInit) {
  Open();
  nic_.registers.log.clear();
  std::uint16_t word = 0;
  ASSERT_EQ(lan1g_read_nvm(hw_, 0x20, 1, &word), LAN1G_SUCCESS);
  const std::size_t word_read = nic_.registers.log.size();
  for (const sim::RegisterAccess& access : nic_.registers.log) {
    EXPECT_TRUE(access.offset == 0x10 || access.offset == 0x08) << std::hex << access.offset;
  }

  nic_.registers.log.clear();
  const std::uint64_t before = machine_.clock.Now();
  ASSERT_EQ(lan1g_reset_hw(hw_), LAN1G_SUCCESS);
  const std::size_t reset = nic_.registers.log.size();
  ASSERT_EQ(lan1g_init_hw(hw_), LAN1G_SUCCESS);
  const std::size_t reset_init = nic_.registers.log.size();
  const std::uint64_t reset_init_us = (machine_.clock.Now() - before) / sim::kMicrosecond;

  RecordProperty("microwire_word_read_accesses", static_cast<int>(word_read));
  RecordProperty("reset_plus_init_accesses", static_cast<int>(reset_init));
  std::cout << "register accesses: one Microwire word " << word_read << ", kelbin reset plus init " << reset_init
            << " (reset " << reset << ", " << reset_init_us << " us of device time)\n";
  EXPECT_GT(word_read, 0u);
  EXPECT_GT(reset_init, word_read);
}

}  // namespace
