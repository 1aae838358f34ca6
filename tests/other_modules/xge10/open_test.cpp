// The early 10-gigabit module in registry slot 2: its device test and names,
// the operations its filler stores, the open on a played register file (MAC
// type, window, PCI-X, the configuration fix-up, registers in both forms,
// the packet buffer), and the lifecycle on the simulated controller.
#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "adapters/module2/xge10_i.h"
#include "adapters/module2/xge10_i_devices.h"
#include "adapters/module2/xge10_i_lifecycle.h"
#include "adapters/module2/xge10_i_registers.h"
#include "adapters/module2/xge10_module.h"
#include "adapters/module2/xge10_names.h"
#include "hwl_adapter_i.h"
#include "support/module_registry.h"
#include "support/operation_columns.h"
#include "support/statuses.h"
#include "support/xge10_controller.h"

namespace xge10_test {
namespace {

using Xge10Open = test::Xge10ControllerTest;

using test::ConfigurationImage;

TEST_F(Xge10Open, SlotTwoTakesTheFourDevicesOfTheMaker) {
  ASSERT_EQ(kHwlBuiltInModules[2], &kHwlXge10Module);
  EXPECT_EQ(kHwlXge10Module.signature, 0x20594FCAu);
  EXPECT_EQ(kHwlXge10Module.name_rows, 12u);
  EXPECT_STREQ(kHwlXge10DeviceNames[11].Name, "Unknown Device");
  std::set<char> optics;
  for (const Xge10Device& row : kXge10Devices) {
    const PCI_DEVICE image = ConfigurationImage(0x7A1C, row.device_id);
    EXPECT_TRUE(_HwlXge10IsAdapterSupported(&image)) << std::hex << row.device_id;
    const PCI_DEVICE other = ConfigurationImage(0x7A1D, row.device_id);
    EXPECT_FALSE(_HwlXge10IsAdapterSupported(&other)) << std::hex << row.device_id;
    optics.insert(row.optics);
    // Every device has a name row of its own before the catch-all.
    bool named = false;
    for (std::uint32_t i = 0; i + 1 < kHwlXge10DeviceNameRows; ++i)
      named |= kHwlXge10DeviceNames[i].DeviceId == row.device_id;
    EXPECT_TRUE(named) << std::hex << row.device_id;
  }
  EXPECT_EQ(optics, (std::set<char>{0, 'A', 'B', 'C'}));
  const PCI_DEVICE unknown = ConfigurationImage(0x7A1C, 0x1A14);
  EXPECT_FALSE(_HwlXge10IsAdapterSupported(&unknown));
  EXPECT_FALSE(_HwlXge10IsAdapterSupported(nullptr));
}

// The filler stores exactly column 2 of the operation list (77 slots), the
// same set for every InitFlags, the register slots' forms by bit 1.
TEST_F(Xge10Open, FilledSlotsAreTheListsColumn) {
  const std::set<std::uint32_t> filled = test::SlotsFilledForEveryInitFlags(
      _HwlXge10FillAdapterOperations, XGE10_INIT_PORT_IO, [](const HwlAdapterOperations& ops, bool ports) {
        EXPECT_EQ(ops.ReadMacRegister32 == _HwlXge10ReadIoRegister32, ports);
        EXPECT_EQ(ops.WriteMacRegister32 == _HwlXge10WriteIoRegister32, ports);
      });
  const std::set<std::uint32_t> listed = test::ListedSlots("2");
  EXPECT_EQ(listed.size(), 77u);
  EXPECT_EQ(test::SlotDifferences(filled, listed), decltype(test::SlotDifferences(filled, listed)){})
      << "(stored, listed only)";
}

TEST_F(Xge10Open, OpenMapsTheWindowAndReadsPciX) {
  struct Case {
    std::uint32_t status;
    std::uint32_t flags;
    std::uint32_t config_39;
    std::uint8_t pcix;
    std::uint32_t config_39_after;
  };
  // clang-format off
  const Case cases[] = {
      {0,       0,          0x12345678, 0, 0x12345678},  // no bit 27: dword untouched
      {1u << 13, 1u << 27,  0x12345678, 1, 0x122E5678},  // bits 16-23 := 0x2E
      {0,       1u << 27,   0x00FE0000, 0, 0x00FE0000},  // 0x2E0000 all set: kept
  };
  // clang-format on
  for (const Case& c : cases) {
    Fit({.status = c.status, .config_39 = c.config_39});
    Open(c.flags);
    EXPECT_EQ(adapter_->MacType, 0x20001u);
    EXPECT_EQ(context_->hw.mac_type, 1u);
    EXPECT_EQ(adapter_->PciX, c.pcix);
    EXPECT_EQ(HwlGetModuleNumber(adapter_), 2);
    EXPECT_EQ(machine_.pci().ConfigRead(Key(), 0x39 * 4, 4), c.config_39_after) << std::hex << c.flags;
    std::uint64_t physical = 0;
    EXPECT_NE(HwlGetRegisterSetAddress(adapter_, &physical), 0u);
    EXPECT_EQ(physical, kWindow + (bus_ - kFirstBus) * 0x100000u);
    ASSERT_EQ(machine_.memory.mappings.size(), 1u);
    EXPECT_EQ(machine_.memory.mappings[0].size, 0x20000u);
    Close();
    ExpectNothingHeld();
  }
}

// An open whose register window cannot be mapped gives back its context.
TEST_F(Xge10Open, UnmappedWindowFailsTheOpenAndKeepsNothing) {
  Fit({.memory_bar = false});
  EXPECT_EQ(TryOpen(), 0xC86A2002u);  // "Adapter initialization failed"
  ExpectNothingHeld();
}

TEST_F(Xge10Open, RegistersStayInsideTheWindowInBothForms) {
  Fit();
  Open();
  registers_[0x1FFFC] = 0xA5A5A5A5;
  std::uint32_t value = 0;
  EXPECT_EQ(HwlReadMacRegister32(adapter_, 0x1FFFC, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0xA5A5A5A5u);
  for (const std::uint32_t offset : {0x1FFFDu, 0x1FFFFu, 0x20000u, 0xFFFFFFFFu}) {
    log_.clear();
    EXPECT_EQ(HwlReadMacRegister32(adapter_, offset, &value), 0xC86A2006u) << std::hex << offset;
    EXPECT_EQ(HwlWriteMacRegister32(adapter_, offset, 1), 0xC86A2006u) << std::hex << offset;
    EXPECT_TRUE(log_.empty()) << std::hex << offset;
  }
  ASSERT_EQ(HwlSetRegisterAccessMethod(adapter_, 1, 0), HWL_SUCCESS);
  EXPECT_EQ(HwlWriteMacRegister32(adapter_, 0x640, 0x1234), HWL_SUCCESS);
  EXPECT_EQ(registers_[0x640], 0x1234u);
  EXPECT_EQ(HwlReadMacRegister32(adapter_, 0x1FFFC, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0xA5A5A5A5u);
  EXPECT_EQ(HwlReadMacRegister32(adapter_, 0x20000, &value), 0xC86A2006u);

  // Without an I/O base the port forms answer "IO Failure".
  Fit({.port_bar = false});
  Open(XGE10_INIT_PORT_IO);
  EXPECT_EQ(HwlReadMacRegister32(adapter_, 0, &value), 0xC86A8002u);
  EXPECT_EQ(HwlWriteMacRegister32(adapter_, 0, 0), 0xC86A8002u);
}

TEST_F(Xge10Open, SmallSlotsAnswerAsTheControllerHasThem) {
  Fit();
  Open();
  EXPECT_EQ(HwlSetMdioDevice(adapter_, 3), HWL_SUCCESS);
  EXPECT_EQ(HwlSetMdioDevice(adapter_, 2), 1u);
  EXPECT_EQ(HwlGetPhyAddress(adapter_), 3);
  std::uint32_t mask = 0;
  EXPECT_EQ(HwlGetSupportedSpeedDuplex(adapter_, &mask), HWL_SUCCESS);
  EXPECT_EQ(mask, 128u);
  EXPECT_EQ(HwlGetMediaType(adapter_), 1u);
  EXPECT_FALSE(HwlHasLinkStateChanged(adapter_));
  registers_[XGE10_ICR] = 0x4;
  EXPECT_TRUE(HwlHasLinkStateChanged(adapter_));
  ASSERT_EQ(HwlEnableFlashWrites(adapter_), HWL_SUCCESS);
  EXPECT_EQ(registers_[XGE10_EECD], 0x20u);
  ASSERT_EQ(HwlDisableFlashWrites(adapter_), HWL_SUCCESS);
  EXPECT_EQ(registers_[XGE10_EECD], 0x10u);
  registers_[XGE10_RCTL] = 0x2;
  ASSERT_EQ(HwlSetStoreBadPackets(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(registers_[XGE10_RCTL], 0x6u);
  ASSERT_EQ(HwlSetStoreBadPackets(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(registers_[XGE10_RCTL], 0x2u);
}

// The packet buffer: receive part through page 0x4058 and window 0x5000,
// transmit part through 0x4060 and 0x6000; an index past the buffer, however
// large, touches nothing.
TEST_F(Xge10Open, PacketBufferPagesAndWindows) {
  Fit();
  Open();
  EXPECT_EQ(HwlGetPacketBufferSize(adapter_), 0x48000u);
  struct Case {
    std::uint32_t index;
    std::uint32_t page_register;
    std::uint32_t page;
    std::uint32_t window;
  };
  const Case cases[] = {{0x0, 0x4058, 0x0, 0x5000},
                        {0x0FFFF, 0x4058, 0x3F000, 0x5FFC},
                        {0x10000, 0x4060, 0x0, 0x6000},
                        {0x11C05, 0x4060, 0x7000, 0x6014}};
  for (const Case& c : cases) {
    registers_[c.window] = 0xC0DE0000 | c.index;
    log_.clear();
    std::uint32_t value = 0;
    ASSERT_EQ(HwlReadPacketBuffer32(adapter_, c.index, &value), HWL_SUCCESS) << std::hex << c.index;
    EXPECT_EQ(value, 0xC0DE0000 | c.index);
    EXPECT_EQ(log_, (std::vector<Access>{{true, c.page_register, c.page}, {false, c.window, 0xC0DE0000 | c.index}}))
        << std::hex << c.index;
  }
  for (const std::uint32_t index : {0x12000u, 0x40000000u, 0x40000010u, 0xFFFFFFFFu}) {
    log_.clear();
    std::uint32_t value = 0;
    EXPECT_EQ(HwlReadPacketBuffer32(adapter_, index, &value), 1u) << std::hex << index;
    EXPECT_TRUE(log_.empty()) << std::hex << index;
  }
}

// Where in a model's log the first access of `offset` (a write of `value`
// when given) lies at or after `from`; the log's size when there is none.
std::size_t Find(const std::vector<sim::RegisterAccess>& log, bool write, std::uint32_t offset,
                 std::optional<std::uint64_t> value = std::nullopt, std::size_t from = 0) {
  for (std::size_t i = from; i < log.size(); ++i) {
    if (log[i].write == write && log[i].offset == offset && (!value || log[i].value == *value)) return i;
  }
  return log.size();
}

bool Touches(const std::vector<sim::RegisterAccess>& log, std::uint32_t offset) {
  return Find(log, true, offset) < log.size() || Find(log, false, offset) < log.size();
}

// The first start initialises the controller: the address read from the
// EEPROM, the reset, the reload and the image read again, the receive
// addresses, tables, counters and flow control; then rings and units. A
// second start touches nothing; after a stop a start programs the rings and
// units again without a new initialisation, which only a reset asks for.
TEST_F(Xge10Open, StartInitialisesTheControllerOnceAndProgramsTheRingsEachTime) {
  sim::Xge10& nic = FitModel(0x1A10, test::Xge10WithImage(test::Xge10Image(0x1A10)));
  Open(XGE10_INIT_HARDWARE);
  nic.registers.log.clear();
  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  std::vector<sim::RegisterAccess> log = nic.registers.log;
  const std::size_t reset = Find(log, true, LAN10X_CTRL0, LAN10X_CTRL0_RESET_VALUE);
  const std::size_t reload = Find(log, true, LAN10X_CTRL1, LAN10X_CTRL1_EE_RELOAD, reset);
  ASSERT_LT(reload, log.size());
  EXPECT_LT(Find(log, true, LAN10X_EECD), reset) << "the address is read first";
  const std::size_t read_again = Find(log, true, LAN10X_EECD, std::nullopt, reload);
  const std::size_t rar1 = Find(log, true, LAN10X_RAL0 + 8, 0, read_again);
  EXPECT_LT(read_again, rar1);
  EXPECT_LT(Find(log, true, LAN10X_RAL0 + 0x14, 0, rar1), log.size());
  const std::size_t mta = Find(log, true, LAN10X_MTA + 0x1FC, 0, rar1);
  const std::size_t vfta = Find(log, true, LAN10X_VFTA + 0x1FC, 0, mta);
  const std::size_t counters = Find(log, false, 0x21D8, std::nullopt, vfta);
  const std::size_t flow = Find(log, true, LAN10X_FCRTL, std::nullopt, counters);
  const std::size_t rings = Find(log, true, 0x130, 63, flow);
  EXPECT_LT(Find(log, true, 0x120, 1024, flow), log.size());
  EXPECT_LT(Find(log, true, 0x610, 1024, flow), log.size());
  EXPECT_LT(Find(log, true, 0x620, 0, flow), log.size());
  const std::size_t units = Find(log, true, 0x600, 5, rings);
  EXPECT_LT(Find(log, true, 0x20, 0xFFFF0000u, units), log.size());
  ASSERT_LT(units, log.size());
  EXPECT_EQ(nic.registers.Value(0x100) & 0x04038018u, 0x04038018u);
  EXPECT_NE(nic.registers.Value(0x000) & 0x10u, 0u);
  EXPECT_EQ(adapter_->HardwareInitialized, 1);
  EXPECT_EQ(context_->hw.adapter_stopped, 0);
  EXPECT_EQ(context_->hw.phy_type, lan10x_phy_morvit_b);

  nic.registers.log.clear();
  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  EXPECT_TRUE(nic.registers.log.empty());

  ASSERT_EQ(HwlStopAdapter(adapter_), HWL_SUCCESS);
  EXPECT_EQ(context_->hw.adapter_stopped, 1);
  nic.registers.log.clear();
  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  log = nic.registers.log;
  EXPECT_FALSE(Touches(log, LAN10X_EECD));
  EXPECT_EQ(Find(log, true, LAN10X_CTRL0, LAN10X_CTRL0_RESET_VALUE), log.size());
  EXPECT_LT(Find(log, true, 0x600, 5, Find(log, true, 0x130, 63)), log.size());

  nic.registers.log.clear();
  ASSERT_EQ(HwlResetAdapter(adapter_), HWL_SUCCESS);
  log = nic.registers.log;
  EXPECT_LT(Find(log, true, 0x600, 5, Find(log, true, LAN10X_CTRL0, LAN10X_CTRL0_RESET_VALUE)), log.size());
}

// A start whose initialisation fails answers why: an image whose checksum
// or signature fails is a bad image, one that holds no usable station
// address a failed initialisation. It still sets up the rings, leaves the
// units off, keeps the EEPROM reachable for a repair, and tries again at the
// next start, which succeeds once the image is mended.
TEST_F(Xge10Open, StartWhoseInitialisationFailsAnswersTheFailureAndIsTriedAgain) {
  struct Case {
    const char* name;
    std::vector<std::pair<std::uint32_t, std::uint16_t>> words;
    bool good_checksum;
    HWL_STATUS answer;
    std::pair<std::uint32_t, std::uint16_t> mend;  // a word written back before the checksum
  };
  const Case cases[] = {
      {"checksum one off", {}, false, status::kEepromImageIsBad, {13, 0x1A10}},
      {"signature cleared", {{10, 0x0000}}, true, status::kEepromImageIsBad, {10, 0x4000}},
      {"multicast station address", {{0, 0x1101}}, true, status::kAdapterInitializationFailed, {0, 0x1100}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::Xge10& nic = FitModel(0x1A10, test::Xge10WithImage(test::Xge10Image(0x1A10, c.words, c.good_checksum)));
    Open(XGE10_INIT_HARDWARE);
    HwlSetDebugMask(XGE10_TRACE);
    (void)test::TakeTraceLines(machine_);
    EXPECT_EQ(HwlStartAdapter(adapter_), c.answer);
    EXPECT_EQ(adapter_->HardwareInitialized, 0);
    EXPECT_EQ(nic.registers.Value(XGE10_TCTL), 0u);
    EXPECT_EQ(nic.registers.Value(XGE10_RCTL) & 0x2u, 0u);
    EXPECT_EQ(nic.registers.Value(0x120), 1024u);
    bool skipped = false;
    for (const std::string& line : test::TakeTraceLines(machine_)) {
      skipped |= line.ends_with("Skipping TX/RX register setup.\n");
    }
    EXPECT_TRUE(skipped);
    HwlSetDebugMask(0);

    // Still failing, the next start reinitialises and answers the same.
    nic.registers.log.clear();
    EXPECT_EQ(HwlStartAdapter(adapter_), c.answer);
    EXPECT_LT(Find(nic.registers.log, true, LAN10X_CTRL0, LAN10X_CTRL0_RESET_VALUE), nic.registers.log.size());
    EXPECT_EQ(nic.registers.Value(XGE10_TCTL), 0u);

    ASSERT_EQ(HwlWriteEeprom16(adapter_, c.mend.first, c.mend.second), HWL_SUCCESS);
    ASSERT_EQ(HwlUpdateEepromChecksum(adapter_), HWL_SUCCESS);
    EXPECT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
    EXPECT_EQ(adapter_->HardwareInitialized, 1);
    EXPECT_EQ(nic.registers.Value(XGE10_TCTL), 5u);
    EXPECT_EQ(nic.registers.Value(XGE10_RCTL) & 0x04038018u, 0x04038018u);
    Close();
  }
}

// A start whose rings cannot be allocated fails, and the next start tries
// again (rings and units) rather than answering success with nothing set up;
// the controller is not initialised a second time.
TEST_F(Xge10Open, StartThatCannotAllocateItsRingsIsTriedAgain) {
  sim::Xge10& nic = FitModel(0x1A10, test::Xge10WithImage(test::Xge10Image(0x1A10)));
  Open(XGE10_INIT_HARDWARE);
  machine_.dma.fail_nth = 1;  // the transmit ring
  EXPECT_EQ(HwlStartAdapter(adapter_), status::kResourceAllocationFailed);
  EXPECT_EQ(adapter_->HardwareInitialized, 1);
  EXPECT_EQ(context_->tx.ring, 0u);

  nic.registers.log.clear();
  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  const std::vector<sim::RegisterAccess> log = nic.registers.log;
  EXPECT_FALSE(Touches(log, LAN10X_EECD));
  EXPECT_NE(context_->tx.ring, 0u);
  EXPECT_LT(Find(log, true, 0x600, 5, Find(log, true, 0x130, 63)), log.size());
}

// Without InitFlags bit 31 a start touches nothing; with it the release
// stops the adapter (interrupts masked, units off), waits 10 ms and gives
// back everything.
TEST_F(Xge10Open, StartWithoutBit31TouchesNothingAndTheReleaseStopsWithIt) {
  Fit();
  Open();
  log_.clear();
  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  EXPECT_TRUE(log_.empty());

  Fit();
  Open(XGE10_INIT_HARDWARE);
  registers_[XGE10_RCTL] = 0x2;
  registers_[XGE10_TCTL] = 0x2;
  log_.clear();
  const std::uint64_t before = machine_.clock.Now();
  ASSERT_EQ(HwlReleaseAdapter(adapter_), HWL_SUCCESS);
  adapter_ = nullptr;
  EXPECT_GE(machine_.clock.Now() - before, 10 * sim::kMillisecond);
  EXPECT_EQ(registers_[0x98], 0xFFFFFFFFu);
  EXPECT_EQ(registers_[XGE10_RCTL], 0u);
  EXPECT_EQ(registers_[XGE10_TCTL], 0u);
  ExpectNothingHeld();
}

}  // namespace
}  // namespace xge10_test
