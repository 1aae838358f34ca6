// The 100-megabit module's open, register access, command handshake and
// release, on a bare CSR that logs what the module does to it.
#include <cstdint>

#include "adapters/module1/fe100_context.h"
#include "adapters/module1/fe100_i_command.h"
#include "adapters/module1/fe100_polls.h"
#include "support/fe100_controller.h"
#include "support/operations_guard.h"
#include "support/statuses.h"

namespace fe100_test {
namespace {

using Fe100Lifecycle = test::Fe100ControllerTest;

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

}  // namespace
}  // namespace fe100_test
