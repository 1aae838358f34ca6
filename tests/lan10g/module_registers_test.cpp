// How the 10-gigabit module reaches the registers, on one controller per
// case: the memory window's bounds, the I/O-port pair, the switch between
// them, the validation platform's read after each write, the configuration
// window and its test at open, the windows' addresses, the MSI-X table and
// whether firmware manages the port.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "adapters/module3/lan10g_i_registers.h"
#include "hwl.h"
#include "hwl_defaults.h"
#include "hwl_status.h"
#include "sim/devices/blocks/plain_window.h"
#include "support/lan10g_controller.h"
#include "winnt_wdm/library/hwl_os.h"

namespace lan10g_test {
namespace {

using Lan10gRegisters = Lan10gControllerTest;

constexpr std::uint32_t kPlain = 0x4240;  // a register that keeps what is written

// The window's last dword reads; the next offset is refused, by the
// generation's window size.
TEST_F(Lan10gRegisters, TheWindowEndsWhereTheGenerationsWindowEnds) {
  for (const auto& [device_id, bytes] : {std::pair<std::uint16_t, std::uint32_t>{0x5200, 0x20000},
                                         std::pair<std::uint16_t, std::uint32_t>{0x5600, 0x40000}}) {
    SCOPED_TRACE(::testing::Message() << std::hex << device_id);
    Fit(device_id);
    ASSERT_EQ(TryOpen(0), HWL_SUCCESS);
    std::uint32_t value = 0;
    EXPECT_EQ(HwlReadMacRegister32(adapter_, bytes - 4, &value), HWL_SUCCESS);
    EXPECT_EQ(HwlReadMacRegister32(adapter_, bytes, &value), HWL_INVALID_MAC_REGISTER);
    EXPECT_EQ(HwlWriteMacRegister32(adapter_, bytes, 0), HWL_INVALID_MAC_REGISTER);
    Close();
  }
}

// InitFlags access value 2 opens with the I/O-port pair: the offset goes to
// the address port, the value through the data port. Without an I/O base
// or past the window nothing is reached.
TEST_F(Lan10gRegisters, ThePortPairReachesTheRegistersAndNeedsAnIoBase) {
  Fit(0x5200);
  Open(2);
  EXPECT_EQ(adapter_->Operations.ReadMacRegister32, &_HwlLan10gReadMacRegister32Io);
  ASSERT_NE(HwlGetIoBaseAddress(adapter_), 0u);
  EXPECT_EQ(HwlWriteMacRegister32(adapter_, kPlain, 0x1234), HWL_SUCCESS);
  EXPECT_EQ(Register(kPlain), 0x1234u);
  std::uint32_t value = 0;
  EXPECT_EQ(HwlReadMacRegister32(adapter_, kPlain, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x1234u);
  EXPECT_EQ(nic_->port_address, kPlain);

  const std::size_t before = nic_->registers.log.size();
  EXPECT_EQ(_HwlLan10gReadMacRegister32Io(adapter_, kPlain, nullptr), 1u);
  EXPECT_EQ(_HwlLan10gReadMacRegister32Io(adapter_, 0x20000, &value), HWL_INVALID_MAC_REGISTER);
  EXPECT_EQ(_HwlLan10gWriteMacRegister32Io(adapter_, 0x20000, 1), HWL_INVALID_MAC_REGISTER);
  const std::uint32_t io_base = adapter_->IoBase;
  adapter_->IoBase = 0;
  EXPECT_EQ(_HwlLan10gReadMacRegister32Io(adapter_, kPlain, &value), HWL_IO_FAILURE);
  EXPECT_EQ(_HwlLan10gWriteMacRegister32Io(adapter_, kPlain, 1), HWL_IO_FAILURE);
  adapter_->IoBase = io_base;
  EXPECT_EQ(nic_->registers.log.size(), before);
  EXPECT_EQ(Register(kPlain), 0x1234u);
}

// The switch points both register slots at the road asked for and stays
// when kind 1 answers "Not Implemented".
TEST_F(Lan10gRegisters, TheAccessMethodSwitchesBeforeItAnswers) {
  Fit(0x5400);
  Open();
  const struct {
    std::uint32_t method;
    std::uint32_t kind;
    HWL_STATUS status;
    bool ports;
  } kCases[] = {{1, 1, HWL_NOT_IMPLEMENTED, true},
                {0, 0, HWL_SUCCESS, false},
                {1, 0, HWL_SUCCESS, true},
                {2, 1, HWL_NOT_IMPLEMENTED, false}};
  std::uint32_t marker = 0x100;
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << "method " << c.method << " kind " << c.kind);
    EXPECT_EQ(HwlSetRegisterAccessMethod(adapter_, c.method, c.kind), c.status);
    const HwlAdapterOperations& ops = adapter_->Operations;
    EXPECT_EQ(ops.ReadMacRegister32, c.ports ? &_HwlLan10gReadMacRegister32Io : &_HwlLan10gReadMacRegister32);
    EXPECT_EQ(ops.WriteMacRegister32, c.ports ? &_HwlLan10gWriteMacRegister32Io : &_HwlLan10gWriteMacRegister32);
    nic_->port_address = 0;
    EXPECT_EQ(HwlWriteMacRegister32(adapter_, kPlain, ++marker), HWL_SUCCESS);
    EXPECT_EQ(Register(kPlain), marker);
    EXPECT_EQ(nic_->port_address, c.ports ? kPlain : 0u);
  }
  EXPECT_EQ(_HwlLan10gSetRegisterAccessMethod(nullptr, 1, 0), HWL_NOT_IMPLEMENTED);
}

// On the validation platform every write through the window is followed by
// a read of register 0; other functions read nothing after a write.
TEST_F(Lan10gRegisters, TheValidationPlatformReadsRegisterZeroAfterEachWrite) {
  for (const auto& [device_id, flushed] :
       {std::pair<std::uint16_t, bool>{0x52FF, true}, std::pair<std::uint16_t, bool>{0x5200, false}}) {
    SCOPED_TRACE(::testing::Message() << std::hex << device_id);
    Fit(device_id);
    Open();
    nic_->registers.log.clear();
    EXPECT_EQ(HwlWriteMacRegister32(adapter_, kPlain, 7), HWL_SUCCESS);
    EXPECT_EQ(HwlWriteMacRegister32(adapter_, 0x20000, 7), HWL_INVALID_MAC_REGISTER);
    std::vector<std::pair<std::uint32_t, bool>> seen;
    for (const sim::RegisterAccess& access : nic_->registers.log) seen.emplace_back(access.offset, access.write);
    std::vector<std::pair<std::uint32_t, bool>> expected = {{kPlain, true}};
    if (flushed) expected.emplace_back(0, false);
    EXPECT_EQ(seen, expected);
    Close();
  }
}

// The window's dwords, enable bit and lock are set up from tessal on; the
// older generations have no window.
TEST_F(Lan10gRegisters, OnlyTessalAndLaterConfigureTheConfigurationWindow) {
  for (const std::uint32_t word : {0x30001u, 0x30002u, 0x30003u, 0x30004u, 0x30064u}) {
    SCOPED_TRACE(::testing::Message() << std::hex << word);
    HwlAdapter adapter{};
    adapter.MacType = word;
    const bool window = word >= 0x30003;
    EXPECT_EQ(_HwlLan10gConfigureCsrThroughPciIo(&adapter), window ? HWL_SUCCESS : HWL_RESOURCE_IS_UNAVAILABLE);
    EXPECT_EQ(adapter.PciIoAddressRegister, window ? 38u : 0u);
    EXPECT_EQ(adapter.PciIoDataRegister, window ? 39u : 0u);
    EXPECT_EQ(adapter.PciIoEnableBit, window ? 0x80000000u : 0u);
    EXPECT_EQ(adapter.PciIoLock.initialised, window ? 1 : 0);
  }
}

// The configuration window's lines of the open's trace, in order.
std::vector<std::string> WindowTrace(const std::vector<std::string>& trace) {
  std::vector<std::string> lines;
  for (const std::string& line : trace) {
    if (line.find("CSR") != std::string::npos) lines.push_back(line.substr(9));
  }
  return lines;
}

// Without its register window (or when InitFlags bit 0 forces it) a tessal
// or an orvik opens through the configuration window once two NVM word
// reads through it come back done, the second at the word the first names;
// a read that never ends or a window that reads all ones fails the open,
// as every open of a dorran or a velnik that cannot map its window does.
TEST_F(Lan10gRegisters, TheOpenFallsBackToTheConfigurationWindowWhenItsTestPasses) {
  const std::string kForced = "Access to the CSR via PCI I/O Configuration Space is forced\n";
  const std::string kNoWindow = "Device could not get mapped memory address or access CSR via PCI I/O was forced\n";
  const std::string kEnabled = "Access to the CSR via PCI I/O Configuration Space - enabled\n";
  const std::string kChecking = "Checking if the access to CSR via PCI I/O Configuration Space is allowed\n";
  const std::string kConfigure = "Configure registers for Access to the CSR via PCI I/O Configuration Space\n";
  const std::string kFirst = "Set #00000019 in #00010014 CSR reg\n";
  const std::vector<std::string> kPassed = {
      kNoWindow,
      kEnabled,
      kChecking,
      kConfigure,
      kFirst,
      "CSR via PCI I/O: PCIe Gen Config #0010001A\n",
      "Set #00000049 in #00010014 CSR reg\n",
      "CSR via PCI I/O: PCIe Gen Config #BEEF004A\n",
      kEnabled,
  };
  std::vector<std::string> forced_and_passed = {kForced};
  forced_and_passed.insert(forced_and_passed.end(), kPassed.begin(), kPassed.end());
  const auto failed_at_step_3 = [&](const std::string& read) {
    return std::vector<std::string>{kNoWindow, kEnabled, kChecking, kConfigure, kFirst, read,
                                    "CSR via PCI I/O: PCIe Gen Config RD error #00000000\n"};
  };
  // No memory BAR at all: the record's first memory resource would be the
  // MSI-X table's otherwise.
  const auto no_window = [](sim::Lan10g& nic) {
    nic.memory_bar = false;
    nic.msix_bar = false;
  };
  const struct {
    const char* name;
    std::uint16_t device_id;
    std::uint32_t flags;
    std::function<void(sim::Lan10g&)> prepare;
    HWL_STATUS status;
    std::vector<std::string> trace;
  } kCases[] = {
      {"tessal without BAR 0", 0x5400, 0, no_window, HWL_SUCCESS, kPassed},
      {"orvik without BAR 0", 0x5600, 0, no_window, HWL_SUCCESS, kPassed},
      {"tessal forced", 0x5400, 1, {}, HWL_SUCCESS, forced_and_passed},
      {"tessal whose read never ends", 0x5400, 0,
       [&](sim::Lan10g& nic) {
         no_window(nic);
         nic.read_never_done = true;
       },
       HWL_ADAPTER_INITIALIZATION_FAILED, failed_at_step_3("CSR via PCI I/O: PCIe Gen Config #00000019\n")},
      {"orvik with a broken window", 0x5600, 0,
       [&](sim::Lan10g& nic) {
         no_window(nic);
         nic.config_window.broken = true;
       },
       HWL_ADAPTER_INITIALIZATION_FAILED, failed_at_step_3("CSR via PCI I/O: PCIe Gen Config #FFFFFFFF\n")},
      {"velnik forced", 0x5200, 1, {}, HWL_ADAPTER_INITIALIZATION_FAILED, {kForced, kNoWindow}},
  };
  std::vector<std::uint16_t> words(0x20, 0);
  words[6] = 0x0010;  // names word 0x12
  words[0x12] = 0xBEEF;
  HwlSetDebugMask(0x200);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Fit(c.device_id, [&](sim::Lan10g& nic) {
      nic.UseFlash(words);
      if (c.prepare) c.prepare(nic);
    });
    (void)TakeTrace();
    EXPECT_EQ(TryOpen(c.flags), c.status);
    EXPECT_EQ(WindowTrace(TakeTrace()), c.trace);
    if (c.status != HWL_SUCCESS) {
      ExpectNothingHeld();
      continue;
    }
    EXPECT_EQ(adapter_->RegisterWindow, 0u);
    EXPECT_EQ(adapter_->InitFlags & 3, 1u);
    nic_->config_window.log.clear();
    EXPECT_EQ(HwlWriteMacRegister32(adapter_, kPlain, 0x5A5A), HWL_SUCCESS);
    EXPECT_EQ(Register(kPlain), 0x5A5Au);
    std::uint32_t value = 0;
    EXPECT_EQ(HwlReadMacRegister32(adapter_, kPlain, &value), HWL_SUCCESS);
    EXPECT_EQ(value, 0x5A5Au);
    EXPECT_FALSE(nic_->config_window.log.empty());
    Close();
  }
  HwlSetDebugMask(0);
  HwlResetTraceState();
}

// Through the configuration window the registers end where the
// generation's register window ends, as on the other roads: the last dword
// answers, anything past it is refused before the window is touched.
TEST_F(Lan10gRegisters, TheConfigurationWindowEndsWhereTheGenerationsWindowEnds) {
  std::vector<std::uint16_t> words(0x20, 0);
  words[6] = 0x0010;  // the open's test of the window reads word 0x12 next
  words[0x12] = 0xBEEF;
  for (const auto& [device_id, bytes] : {std::pair<std::uint16_t, std::uint32_t>{0x5400, 0x20000},
                                         std::pair<std::uint16_t, std::uint32_t>{0x5600, 0x40000}}) {
    SCOPED_TRACE(::testing::Message() << std::hex << device_id);
    Fit(device_id, [&](sim::Lan10g& nic) { nic.UseFlash(words); });
    Open(1);
    ASSERT_EQ(adapter_->Operations.ReadMacRegister32, &_HwlReadCsrThroughPciIo);
    std::uint32_t value = 0;
    EXPECT_EQ(HwlReadMacRegister32(adapter_, bytes - 4, &value), HWL_SUCCESS);
    for (const std::uint32_t offset : {bytes, bytes - 2, 0x40000u, 0xFFFFFFFCu}) {
      SCOPED_TRACE(::testing::Message() << "offset " << offset);
      nic_->config_window.log.clear();
      value = 0xEE;
      EXPECT_EQ(HwlReadMacRegister32(adapter_, offset, &value), status::kInvalidMacRegister);
      EXPECT_EQ(HwlWriteMacRegister32(adapter_, offset, 0x5A5A), status::kInvalidMacRegister);
      EXPECT_EQ(value, 0xEEu);
      EXPECT_TRUE(nic_->config_window.log.empty());
    }
    Close();
  }
}

// The register window's virtual and physical addresses, the I/O base and
// the MSI-X table as the function's BARs place them; the table's dwords by
// index, none past its 16 KB, and nothing read or written without it.
TEST_F(Lan10gRegisters, TheWindowsAddressesAndTheMsixTable) {
  Fit(0x5100);
  Open();
  std::uint64_t physical = 0;
  EXPECT_EQ(HwlGetRegisterSetAddress(adapter_, &physical), adapter_->RegisterWindow);
  EXPECT_EQ(physical, machine_.pci().ConfigRead(Key(), 0x10, 4) & ~0xFu);
  EXPECT_EQ(HwlGetRegisterSetAddress(adapter_, nullptr), adapter_->RegisterWindow);
  EXPECT_EQ(HwlGetIoBaseAddress(adapter_), machine_.pci().ConfigRead(Key(), 0x18, 4) & 0xFFFCu);
  EXPECT_EQ(HwlGetMsixBarSize(adapter_), 0x4000u);

  EXPECT_EQ(HwlWriteMsixBar32(adapter_, 0xFFF, 0xA5A5A5A5), HWL_SUCCESS);
  EXPECT_EQ(nic_->msix_table()->Read(0x3FFC, 4), 0xA5A5A5A5u);
  std::uint32_t value = 0;
  EXPECT_EQ(HwlReadMsixBar32(adapter_, 0xFFF, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0xA5A5A5A5u);
  EXPECT_EQ(_HwlLan10gReadMsixBar32(adapter_, 0x1000, &value), 1u);
  EXPECT_EQ(_HwlLan10gWriteMsixBar32(adapter_, 0x1000, 0), 1u);
  EXPECT_EQ(_HwlLan10gReadMsixBar32(adapter_, 0, nullptr), 1u);

  Fit(0x5400, [](sim::Lan10g& nic) { nic.msix_bar = false; });
  Open();
  EXPECT_EQ(adapter_->MsixWindow, 0u);
  value = 0x1234;
  EXPECT_EQ(HwlReadMsixBar32(adapter_, 1, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x1234u);
  EXPECT_EQ(HwlWriteMsixBar32(adapter_, 1, 5), HWL_SUCCESS);
}

// Firmware manages the port when InitFlags bit 4 asks and 0x42D0 bit 0
// says so; without the bit nothing is read. The reset then keeps the
// link as firmware left it. Dorran has no answer but false.
TEST_F(Lan10gRegisters, ManageabilityNeedsTheFlagAndTheRegister) {
  const struct {
    std::uint16_t device_id;
    std::uint32_t flags;
    bool managed;  // the register's bit
    bool enabled;
  } kCases[] = {
      {0x5200, 0x10, true, true}, {0x5200, 0x10, false, false}, {0x5200, 0, true, false},
      {0x5400, 0x10, true, true}, {0x5100, 0x10, true, false},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.device_id << " flags " << c.flags << " " << c.managed);
    Fit(c.device_id, [&c](sim::Lan10g& nic) { nic.manageability = c.managed; });
    Open(c.flags);
    nic_->registers.log.clear();
    EXPECT_EQ(HwlIsManageabilityEnabled(adapter_), c.enabled);
    EXPECT_EQ(nic_->registers.log.size(), c.device_id != 0x5100 && c.flags != 0 ? 1u : 0u);
    EXPECT_EQ(HwlResetAdapter(adapter_), HWL_SUCCESS);
    EXPECT_EQ(hw_->skip_link_check_on_reset, c.enabled ? 0 : 1);
  }
}

}  // namespace
}  // namespace lan10g_test
