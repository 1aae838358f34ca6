// The 100-megabit module's open, register access, command handshake and
// release, on a bare CSR that logs what the module does to it; and its
// start, stop and reset on a played CSR with the Microwire EEPROM on its
// control byte.
#include <cstdint>
#include <utility>
#include <vector>

#include "adapters/module1/fe100_context.h"
#include "adapters/module1/fe100_i_command.h"
#include "adapters/module1/fe100_polls.h"
#include "support/fe100_controller.h"
#include "support/fe100_played_fixture.h"
#include "support/operations_guard.h"
#include "support/statuses.h"

namespace fe100_test {
namespace {

class Fe100StartTest : public test::Fe100PlayedTest {
 protected:
  // The played CSR, with the fixture's EEPROM on the control byte and every write logged.
  void FitWithEeprom(test::Fe100Board board, std::vector<std::uint16_t> eeprom) {
    board.memory_bar = false;
    board.port_bar = false;
    Fit(board, std::move(eeprom), [this](sim::PciFunction& function) {
      sim::DeviceAccess played = device_.Access();
      function.DeclareBar(0, sim::BarKind::kMemory32, 64, false,
                          sim::DeviceAccess{.read =
                                                [this, played](std::uint64_t offset, int width) {
                                                  if (offset == FE100_CSR_EEPROM_CONTROL && width == 1) {
                                                    const std::uint8_t c = device_.csr[offset];
                                                    device_.csr[offset] = eeprom_->DataOut() ? c | 0x08 : c & ~0x08;
                                                  }
                                                  return played.read(offset, width);
                                                },
                                            .write =
                                                [this, played](std::uint64_t offset, std::uint64_t value, int width) {
                                                  writes_.push_back({static_cast<std::uint32_t>(offset), value});
                                                  played.write(offset, value, width);
                                                  if (offset == FE100_CSR_EEPROM_CONTROL && width == 1) {
                                                    eeprom_->SetLines((value & 2) != 0, (value & 1) != 0,
                                                                      (value & 4) != 0);
                                                  }
                                                },
                                            .peek = {}});
    });
    machine_.pci().ConfigWrite(Key(), 0x10, kWindow + (bus_ - kFirstBus) * 0x100000, 4);
  }
  // The writes of `offset`, in order.
  std::vector<std::uint64_t> WritesOf(std::uint32_t offset) const {
    std::vector<std::uint64_t> values;
    for (const auto& [at, value] : writes_) {
      if (at == offset) values.push_back(value);
    }
    return values;
  }
  static std::uint16_t Command(const Fe100CbRingEntry* entry) { return Half(entry->cb, 2); }
  // The unit commands given, without the statistics dump's (0x40, 0x70).
  std::vector<std::uint8_t> UnitCommands() const {
    std::vector<std::uint8_t> bytes;
    for (const std::uint8_t c : device_.CommandBytes()) {
      if (c != FE100_CU_DUMP_ADDRESS && c != FE100_CU_DUMP_RESET) bytes.push_back(c);
    }
    return bytes;
  }
  // The CB ring entry at `physical`.
  const Fe100CbRingEntry* CbAt(std::uint32_t physical) const {
    const Fe100CbRingEntry* entry = context_->cb_head;
    for (std::uint32_t n = 0; n < context_->cb_count; ++n, entry = entry->next) {
      if (static_cast<std::uint32_t>(entry->physical) == physical) return entry;
    }
    return nullptr;
  }

  std::vector<std::pair<std::uint32_t, std::uint64_t>> writes_;
};

using Fe100Lifecycle = Fe100StartTest;

// Every access a register slot takes stays inside the 32-byte CSR: an access
// that would reach past it is refused, in memory and port forms alike.
TEST_F(Fe100Lifecycle, RegisterSlotsStayInsideTheCsr) {
  const struct {
    std::uint32_t offset;
    int width;
    bool accepted;
  } kCases[] = {
      {0, 4, true},   {28, 4, true}, {29, 4, false}, {31, 4, false},         {32, 4, false},         {30, 2, true},
      {31, 2, false}, {31, 1, true}, {32, 1, false}, {0xFFFFFFFF, 1, false}, {0xFFFFFFFE, 2, false},
  };
  for (const std::uint32_t flags : {0u, FE100_INIT_PORT_IO}) {
    Fit();
    Open(flags);
    for (const auto& c : kCases) {
      csr_log_.clear();
      std::uint32_t v32 = 0;
      std::uint16_t v16 = 0;
      std::uint8_t v8 = 0;
      const HWL_STATUS read = c.width == 4   ? HwlReadMacRegister32(adapter_, c.offset, &v32)
                              : c.width == 2 ? HwlReadMacRegister16(adapter_, c.offset, &v16)
                                             : HwlReadMacRegister8(adapter_, c.offset, &v8);
      const HWL_STATUS write = c.width == 4   ? HwlWriteMacRegister32(adapter_, c.offset, 0x11223344)
                               : c.width == 2 ? HwlWriteMacRegister16(adapter_, c.offset, 0x5566)
                                              : HwlWriteMacRegister8(adapter_, c.offset, 0x77);
      const HWL_STATUS expected = c.accepted ? HWL_SUCCESS : status::kInvalidMacRegister;
      EXPECT_EQ(read, expected) << flags << " " << c.offset << "/" << c.width;
      EXPECT_EQ(write, expected) << flags << " " << c.offset << "/" << c.width;
      ASSERT_EQ(csr_log_.size(), c.accepted ? 2u : 0u) << flags << " " << c.offset << "/" << c.width;
      for (const CsrAccess& access : csr_log_) {
        EXPECT_EQ(access.port, flags != 0);
        EXPECT_EQ(access.offset, c.offset);
        EXPECT_EQ(access.width, c.width);
      }
    }
  }
}

// The port forms read the port at the I/O base plus the offset; a function
// without an I/O BAR answers "IO Failure" instead of touching ports 0-31.
TEST_F(Fe100Lifecycle, PortFormsNeedAnIoBase) {
  Fit();
  Open(FE100_INIT_PORT_IO);
  csr_[5] = 0xA5;
  std::uint8_t value = 0;
  ASSERT_EQ(HwlReadMacRegister8(adapter_, 5, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0xA5);
  EXPECT_EQ(HwlGetIoBaseAddress(adapter_), kPorts + (bus_ - kFirstBus) * 0x40);

  Fit({.port_bar = false});
  Open(FE100_INIT_PORT_IO);
  csr_log_.clear();
  EXPECT_EQ(HwlGetIoBaseAddress(adapter_), 0u);
  std::uint32_t word = 0;
  EXPECT_EQ(HwlReadMacRegister32(adapter_, 0, &word), status::kIoFailure);
  EXPECT_EQ(HwlWriteMacRegister8(adapter_, 2, 1), status::kIoFailure);
  EXPECT_TRUE(csr_log_.empty());
}

// An open that cannot map the CSR fails as the open's failure and gives
// back the context it allocated: nothing is left once the handle goes.
TEST_F(Fe100Lifecycle, FailedOpenLeavesNothing) {
  Fit({.memory_bar = false});
  EXPECT_EQ(TryOpen(), status::kAdapterInitializationFailed);
  ExpectNothingHeld();
}

// A command byte the controller never clears: "Timeout Error" after the
// polls, and neither the pointer nor the command is written.
TEST_F(Fe100Lifecycle, CommandByteThatNeverClearsWritesNothing) {
  Fit();
  Open();
  test::ScopedRestore polls(gFe100Polls);
  gFe100Polls.CommandAccepted = 3;
  csr_[FE100_CSR_COMMAND] = FE100_CU_RESUME;
  csr_log_.clear();
  EXPECT_EQ(_HwlFe100IssueCsrCommand(adapter_, FE100_CU_START, 0x1000), status::kTimeoutError);
  EXPECT_EQ(csr_log_.size(), 3u);
  for (const CsrAccess& access : csr_log_) EXPECT_FALSE(access.write);

  csr_[FE100_CSR_COMMAND] = 0;
  csr_log_.clear();
  ASSERT_EQ(_HwlFe100IssueCsrCommand(adapter_, FE100_CU_START, 0x1000), HWL_SUCCESS);
  ASSERT_EQ(csr_log_.size(), 3u);
  EXPECT_EQ(csr_log_[1].offset, FE100_CSR_POINTER);
  EXPECT_EQ(csr_log_[1].value, 0x1000u);
  EXPECT_EQ(csr_log_[2].offset, FE100_CSR_COMMAND);
  EXPECT_EQ(csr_log_[2].value, FE100_CU_START);
}

// The map slots want room for 32 bytes; a configure needs a running unit;
// the interrupt slot flips the mask bit alone.
TEST_F(Fe100Lifecycle, MapSlotsAndInterruptMask) {
  Fit();
  Open();
  std::uint8_t map[32] = {};
  std::uint32_t size = 31;
  EXPECT_EQ(HwlGetConfigurationByteMap(adapter_, map, &size), status::kNotEnoughSpace);
  EXPECT_EQ(size, 32u);
  size = 31;
  EXPECT_EQ(HwlSetConfigurationByteMap(adapter_, map, &size), status::kNotEnoughSpace);
  EXPECT_EQ(size, 32u);
  map[5] = 0x5A;
  EXPECT_EQ(HwlSetConfigurationByteMap(adapter_, map, &size), status::kAdapterStartRequiredForThisOperation);
  std::uint8_t back[32] = {};
  ASSERT_EQ(HwlGetConfigurationByteMap(adapter_, back, &size), HWL_SUCCESS);
  EXPECT_EQ(back[5], 0x5A);

  csr_[FE100_CSR_MASK] = 0x80;
  ASSERT_EQ(HwlSetInterrupts(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(csr_[FE100_CSR_MASK], 0x81);
  ASSERT_EQ(HwlSetInterrupts(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(csr_[FE100_CSR_MASK], 0x80);
}

// A start resets the PHY and both units, loads the bases, copies the MDI-X
// bit, masks interrupts, then opens the CU with a suspended NOP, sets the
// address (words 0-2, low byte first) and configures; a second start does
// nothing.
TEST_F(Fe100Lifecycle, StartResetsOpensTheUnitAndConfigures) {
  FitWithEeprom({.revision = 15}, test::Fe100Eeprom({{3, 0x0080}}));
  Open(FE100_INIT_RESOURCES | FE100_INIT_EEPROM_SIZE);
  EXPECT_EQ(context_->cb_count, 64u);
  EXPECT_EQ(context_->rfd_count, 256u);
  EXPECT_EQ(device_.CommandBytes(), std::vector<std::uint8_t>{FE100_CU_DUMP_ADDRESS});
  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);

  ASSERT_GE(device_.phy_writes.size(), 2u);
  EXPECT_EQ(device_.phy_writes[0], (test::Fe100PlayedCsr::PhyWrite{0, 0x9000}));
  EXPECT_EQ(device_.phy_writes[1].reg, 28u);
  EXPECT_NE(device_.phy_writes[1].value & 0x80, 0);
  EXPECT_EQ(WritesOf(FE100_CSR_PORT), (std::vector<std::uint64_t>{2, 0}));
  EXPECT_EQ(UnitCommands(), (std::vector<std::uint8_t>{FE100_CU_LOAD_BASE, FE100_RU_LOAD_BASE, FE100_CU_START,
                                                       FE100_CU_RESUME, FE100_CU_RESUME}));
  EXPECT_NE(device_.csr[FE100_CSR_MASK] & 1, 0);

  std::uint32_t start = 0;
  for (const auto& c : device_.commands) {
    if (c.command == FE100_CU_START) start = c.pointer;
  }
  const Fe100CbRingEntry* nop = CbAt(start);
  ASSERT_NE(nop, nullptr);
  EXPECT_EQ(Command(nop), 0);  // its suspend bit let go for the address setup
  EXPECT_EQ(Command(nop->next), FE100_CB_ADDRESS_SETUP);
  const std::uint8_t* address = Block(nop->next->cb) + 8;
  EXPECT_EQ(std::vector<std::uint8_t>(address, address + 6),
            (std::vector<std::uint8_t>{0x00, 0x1B, 0x21, 0x3A, 0x4C, 0x5D}));
  const Fe100CbRingEntry* configure = nop->next->next;
  EXPECT_EQ(Command(configure), FE100_CB_SUSPEND | FE100_CB_CONFIGURE);
  EXPECT_EQ(std::vector<std::uint8_t>(Block(configure->cb) + 8, Block(configure->cb) + 40),
            std::vector<std::uint8_t>(context_->map, context_->map + 32));
  EXPECT_EQ(context_->map[0], 24);
  EXPECT_EQ(context_->cb_send, configure->next);

  // The pause time the configure carried is map bytes 16 and 17.
  std::uint32_t pause = 0;
  ASSERT_EQ(HwlGetFlowControlPauseTime(adapter_, &pause), HWL_SUCCESS);
  EXPECT_EQ(pause, 0x4000u);
  ASSERT_EQ(HwlSetFlowControlPauseTime(adapter_, 0x0123), HWL_SUCCESS);
  std::uint8_t map[32] = {};
  std::uint32_t size = sizeof(map);
  ASSERT_EQ(HwlGetConfigurationByteMap(adapter_, map, &size), HWL_SUCCESS);
  ASSERT_EQ(HwlSetConfigurationByteMap(adapter_, map, &size), HWL_SUCCESS);
  ASSERT_EQ(HwlGetFlowControlPauseTime(adapter_, &pause), HWL_SUCCESS);
  EXPECT_EQ(pause, 0x0123u);

  writes_.clear();
  const std::size_t commands = device_.commands.size();
  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  EXPECT_TRUE(writes_.empty());
  EXPECT_EQ(device_.commands.size(), commands);
}

// Below revision 15 the MDI-X bit is left alone, and a revision-7 part of
// generation 0 configures byte 0 as 22.
TEST_F(Fe100Lifecycle, EarlyRevisionSkipsMdixAndConfiguresTwentyTwo) {
  FitWithEeprom({.device_id = 0x0D02, .revision = 7}, test::Fe100Eeprom({{3, 0x0080}}));
  Open(FE100_INIT_RESOURCES);
  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  EXPECT_EQ(adapter_->MacType, 0x10007u);
  for (const auto& write : device_.phy_writes) EXPECT_NE(write.reg, 28u);
  EXPECT_EQ(context_->map[0] & 0x3F, 22);
  EXPECT_EQ(Block(context_->cb_send->previous->cb)[8] & 0x3F, 22);  // the configure CB
}

// Opened without rings (InitFlags bit 31 clear), a start resets the
// hardware, sets up nothing and answers the opening CB's "Resource is
// unavailable"; a reset answers the same, and stop and release go through.
TEST_F(Fe100Lifecycle, StartWithoutRingsSkipsThem) {
  FitWithEeprom({}, test::Fe100Eeprom());
  Open(0);
  EXPECT_EQ(HwlStartAdapter(adapter_), status::kResourceIsUnavailable);
  EXPECT_EQ(UnitCommands(), (std::vector<std::uint8_t>{FE100_CU_LOAD_BASE, FE100_RU_LOAD_BASE}));
  EXPECT_EQ(HwlResetAdapter(adapter_), status::kResourceIsUnavailable);
  EXPECT_EQ(HwlStopAdapter(adapter_), HWL_SUCCESS);
  std::uint8_t totals[184] = {};
  (void)HwlGetStatistics(adapter_, totals, sizeof(totals));  // whatever it answers, nothing is touched
}

// A reset stops, resets the hardware again and starts: the start's status.
TEST_F(Fe100Lifecycle, ResetRestartsTheUnits) {
  FitWithEeprom({}, test::Fe100Eeprom());
  Open(FE100_INIT_RESOURCES);
  ASSERT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS);
  writes_.clear();
  device_.commands.clear();
  ASSERT_EQ(HwlResetAdapter(adapter_), HWL_SUCCESS);
  EXPECT_EQ(WritesOf(FE100_CSR_PORT), (std::vector<std::uint64_t>{2, 0}));
  // What the stop gives, then the reset's and the start's.
  const std::vector<std::uint8_t> bytes = UnitCommands();
  ASSERT_GE(bytes.size(), 5u);
  EXPECT_EQ(std::vector<std::uint8_t>(bytes.end() - 5, bytes.end()),
            (std::vector<std::uint8_t>{FE100_CU_LOAD_BASE, FE100_RU_LOAD_BASE, FE100_CU_START, FE100_CU_RESUME,
                                       FE100_CU_RESUME}));
}

}  // namespace
}  // namespace fe100_test
