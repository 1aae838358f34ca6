// The defaults modules store in their operation tables, reached through the
// API on a module of the tests' own: registers through the configuration I/O
// window of the controller model, paged PHY access, MSI and MSI-X from the
// capabilities, the EEPROM image copy, the OTP defaults, the flash check,
// and the adapter utilities.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "hwl_internal.h"
#include "hwl_adapter_i.h"
#include "hwl_defaults.h"
#include "hwl_status.h"
#include "sim/machine.h"
#include "sim/devices/hwl_driver/hwl_driver.h"
#include "support/hwl_driver_connection.h"
#include "support/nic_machines.h"
#include "support/pci_machines.h"
#include "support/statuses.h"
#include "support/test_module.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

using Lines = std::vector<std::string>;
using Nic = sim::TestNic;
using Window = Nic::WindowAccess;
constexpr std::uint32_t kOtpBytes = 256;

// A module's OTP (4-byte units, 64 of them, 2 per lock bit), PHY and flash.
struct ModuleSeen {
  bool otp_available = true;
  std::vector<std::uint8_t> otp = std::vector<std::uint8_t>(kOtpBytes);
  std::vector<std::uint8_t> locks = std::vector<std::uint8_t>(kOtpBytes / 8);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> otp_writes;
  std::vector<std::uint32_t> lock_sets;
  int failing_otp_read = -1;  // byte offset whose 32-bit read fails
  std::vector<std::uint32_t> phy_registers;
  std::vector<std::uint16_t> phy_values;
  std::vector<std::uint8_t> flash;
  int failing_flash_byte = -1;
  std::vector<std::uint8_t> progress;
  std::vector<std::uint32_t> size_words;  // words handed to the size-word update
  std::uint32_t eeprom_words = 6;
  std::vector<std::pair<std::uint32_t, std::uint16_t>> eeprom_writes;
  int failing_eeprom_write = -1;  // word whose write fails
};
ModuleSeen gModuleSeen;

HWL_STATUS ModuleOtpAvailable(HwlAdapter*, bool* available) {
  *available = gModuleSeen.otp_available;
  return 0;
}
HWL_STATUS OtpRead32(HwlAdapter*, std::uint32_t offset, std::uint32_t* value) {
  if (static_cast<int>(offset) == gModuleSeen.failing_otp_read) return HwlStatus(kHwlOtpAccessFailed);
  std::memcpy(value, &gModuleSeen.otp[offset], 4);
  return 0;
}
HWL_STATUS OtpWrite32(HwlAdapter*, std::uint32_t offset, std::uint32_t value) {
  gModuleSeen.otp_writes.emplace_back(offset, value);
  std::memcpy(&gModuleSeen.otp[offset], &value, 4);
  return 0;
}
HWL_STATUS OtpGetLock(HwlAdapter*, std::uint32_t offset, std::uint8_t* bit) {
  *bit = gModuleSeen.locks[offset / 8];
  return 0;
}
HWL_STATUS OtpSetLock(HwlAdapter*, std::uint32_t offset, std::uint8_t bit) {
  gModuleSeen.lock_sets.push_back(offset);
  gModuleSeen.locks[offset / 8] = bit;
  return 0;
}
HWL_STATUS PhyRead(HwlAdapter*, std::uint32_t reg, std::uint16_t* value) {
  gModuleSeen.phy_registers.push_back(reg);
  *value = 0x1234;
  return 0;
}
HWL_STATUS PhyWrite(HwlAdapter*, std::uint32_t reg, std::uint16_t value) {
  gModuleSeen.phy_registers.push_back(reg);
  gModuleSeen.phy_values.push_back(value);
  return 0;
}
HWL_STATUS FlashSize(HwlAdapter*, std::uint32_t* size) {
  *size = 0x4000;
  return 0;
}
HWL_STATUS FlashRead8(HwlAdapter*, std::uint32_t offset, std::uint8_t* value) {
  if (static_cast<int>(offset) == gModuleSeen.failing_flash_byte) return HwlStatus(kHwlFlashReadFailed);
  *value = gModuleSeen.flash[offset];
  return 0;
}
HWL_STATUS SizeWord(HwlAdapter*, std::uint16_t*, std::uint32_t words, std::uint8_t*) {
  gModuleSeen.size_words.push_back(words);
  return status::kNotImplemented;  // ignored
}
std::uint32_t VectorMask(HwlAdapter*) { return 0x3FF; }
HWL_STATUS EepromSize(HwlAdapter*, std::uint32_t* words) {
  *words = gModuleSeen.eeprom_words;
  return 0;
}
HWL_STATUS EepromWrite(HwlAdapter*, std::uint32_t index, std::uint16_t value) {
  if (static_cast<int>(index) == gModuleSeen.failing_eeprom_write) return HwlStatus(kHwlEepromWriteFailure);
  gModuleSeen.eeprom_writes.emplace_back(index, value);
  return 0;
}

class GenericDefaults : public ::testing::Test {
 protected:
  GenericDefaults() {
    gModuleSeen = {};
    HwlAdapterOperations& ops = module_.operations;
    // Stored exactly as a module's table filler stores them.
    ops.ReadMacRegister32 = _HwlReadCsrThroughPciIo;
    ops.WriteMacRegister32 = _HwlWriteCsrThroughPciIo;
    ops.ReadPhyRegister16 = PhyRead;
    ops.WritePhyRegister16 = PhyWrite;
    ops.ReadPhyRegister16Ex = _HwlGenericReadPhyRegister16Ex;
    ops.WritePhyRegister16Ex = _HwlGenericWritePhyRegister16Ex;
    ops.GetMsixInfo = _HwlGenericGetMsixInfo;
    ops.GetMsiInfo = _HwlGenericGetMsiInfo;
    ops.GetMsixVectorMask = VectorMask;
    ops.UpdateEepromSizeWord = SizeWord;
    ops.WriteEepromImageToBuffer = _HwlGenericWriteEepromImageToBuffer;
    ops.GetEepromSize = EepromSize;
    ops.IsOtpAvailable = ModuleOtpAvailable;
    ops.GetOtpSize = _HwlGetOtpSize;
    ops.ReadOtp = _HwlReadOtp;
    ops.WriteOtp = _HwlWriteOtp;
    ops.GetAvailableOtpSize = _HwlGetAvailableOtpSize;
    ops.ReadOtp32 = OtpRead32;
    ops.WriteOtp32 = OtpWrite32;
    ops.GetOtpLockBit = OtpGetLock;
    ops.SetOtpLockBit = OtpSetLock;
    ops.GetFlashSize = FlashSize;
    ops.ReadFlash8 = FlashRead8;
    ops.VerifyFlash = _HwlGenericVerifyFlash;
    EXPECT_EQ(HwlInitializeAdapter(nic_.location, nullptr, &adapter_, 0), HWL_SUCCESS);
    adapter_->AccessUnitSizeInBytes = 4;
    adapter_->SizeInAccessUnits = 64;
    adapter_->AccessUnitsPerLockBit = 2;
  }
  void TearDown() override {
    EXPECT_EQ(HwlReleaseAdapter(adapter_), HWL_SUCCESS);
    HwlSetDebugMask(0);
    HwlResetTraceState();
  }

  // What the module's set-up of the window does.
  void SetUpWindow() {
    adapter_->PciIoAddressRegister = 0x26;
    adapter_->PciIoDataRegister = 0x27;
    adapter_->PciIoEnableBit = 0x80000000;
    adapter_->PciIoWindowBytes = kWindowBytes;
    HwlInitializeSpinLock(&adapter_->PciIoLock);
  }
  static constexpr std::uint32_t kWindowBytes = 0x20000;
  Lines Trace() const {
    Lines lines;
    for (const std::string& line : machine_.process.debugger_output) {
      lines.push_back(line.substr(0, 8) + " " + line.substr(line.find(": ", 9) + 2));
    }
    return lines;
  }
  HWL_STATUS ReadOtp(std::vector<std::uint8_t>& bytes, std::vector<std::uint8_t>& locks) {
    bytes.assign(kOtpBytes, 0xEE);
    locks.assign(kOtpBytes / 8, 0xEE);
    std::uint32_t length = kOtpBytes;
    std::uint32_t lock_count = kOtpBytes / 8;
    return adapter_->Operations.ReadOtp(adapter_, bytes.data(), &length, locks.data(), &lock_count);
  }

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
  test::TestModule module_{0};
  test::NicAdapter nic_{machine_, test::kAdapterAt3_0_0};
  HwlAdapter* adapter_ = nullptr;
};

// ---- the configuration I/O window ---------------------------------------------------------------
TEST_F(GenericDefaults, RegistersAreReadAndWrittenThroughTheConfigurationWindowInThreeSteps) {
  SetUpWindow();
  nic_.nic.registers.Set(Nic::kInterruptCause, 0x00000084);
  nic_.nic.window_log.clear();
  nic_.nic.registers.log.clear();

  std::uint32_t value = 0;
  ASSERT_EQ(HwlReadMacRegister32(adapter_, Nic::kInterruptCause, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x00000084u);
  EXPECT_EQ(nic_.nic.window_log, (std::vector<Window>{{0x98, 0x800000C0, true},
                                                       {0x9C, 0x00000084, false},
                                                       {0x98, 0x000000C0, true}}));
  ASSERT_EQ(nic_.nic.registers.log.size(), 1u) << "one register read: the read clears the cause";
  EXPECT_EQ(nic_.nic.registers.Value(Nic::kInterruptCause), 0u);

  nic_.nic.window_log.clear();
  nic_.nic.registers.log.clear();
  ASSERT_EQ(HwlWriteMacRegister32(adapter_, Nic::kReceiveAddressHigh, 0x80001122), HWL_SUCCESS);
  EXPECT_EQ(nic_.nic.window_log, (std::vector<Window>{{0x98, 0x80005404, true},
                                                       {0x9C, 0x80001122, true},
                                                       {0x98, 0x00005404, true}}));
  ASSERT_EQ(nic_.nic.registers.log.size(), 1u);
  EXPECT_TRUE(nic_.nic.registers.log[0].write);
  EXPECT_EQ(nic_.nic.registers.Value(Nic::kReceiveAddressHigh), 0x80001122u);

  // The 64-bit utility reads the low half first.
  nic_.nic.registers.Set(Nic::kReceiveAddressLow, 0x33221100);
  nic_.nic.registers.log.clear();
  EXPECT_EQ(HwlReadRegister64(adapter_, Nic::kReceiveAddressLow), 0x8000112233221100ull);
  EXPECT_EQ(HwlReadRegister32(adapter_, Nic::kStatus), Nic::kStatusReset);
  ASSERT_EQ(nic_.nic.registers.log.size(), 3u);
  EXPECT_EQ(nic_.nic.registers.log[0].offset, Nic::kReceiveAddressLow);
  EXPECT_EQ(nic_.nic.registers.log[1].offset, Nic::kReceiveAddressHigh);
}

// An entry that reads another register while it fills in its answer (an
// indirect window, a mailbox): the utility's inner read must not touch what
// the outer entry has written so far.
HWL_STATUS ReadThatReadsAnother(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value) {
  switch (offset) {
    case 0x100:
      *value = 0x11110000;
      *value |= HwlReadRegister32(adapter, 0x200);
      return HWL_SUCCESS;
    case 0x200:
      *value = 0x2222;
      return HWL_SUCCESS;
    default:
      *value = 0xDEAD;  // written, then failed: the utility answers 0
      return HwlStatus(kHwlHardwareFailure);
  }
}

TEST_F(GenericDefaults, AReadInsideAnEntrysReadLeavesTheOuterAnswerWhole) {
  adapter_->Operations.ReadMacRegister32 = ReadThatReadsAnother;
  EXPECT_EQ(HwlReadRegister32(adapter_, 0x100), 0x11112222u);
  EXPECT_EQ(HwlReadRegister32(adapter_, 0x300), 0u);
  EXPECT_EQ(HwlReadRegister32(adapter_, 0x200), 0x2222u);
}

TEST_F(GenericDefaults, AWindowTheModuleDidNotSetUpIsRefusedWithATrace) {
  HwlSetDebugMask(0x6);
  for (std::uint32_t HwlAdapter::*missing :
       {&HwlAdapter::PciIoAddressRegister, &HwlAdapter::PciIoDataRegister, &HwlAdapter::PciIoEnableBit}) {
    SetUpWindow();
    adapter_->*missing = 0;
    machine_.process.debugger_output.clear();
    nic_.nic.window_log.clear();
    std::uint32_t value = 0xEE;
    EXPECT_EQ(_HwlReadCsrThroughPciIo(adapter_, Nic::kStatus, &value), HWL_INVALID_PARAMETER);
    EXPECT_EQ(_HwlWriteCsrThroughPciIo(adapter_, Nic::kControl, 1), HWL_INVALID_PARAMETER);
    EXPECT_EQ(value, 0xEEu);
    EXPECT_TRUE(nic_.nic.window_log.empty());
    EXPECT_EQ(Trace(), (Lines{"00000002 Improper PCI I/O registers configuration\n",
                              "00000004 Improper PCI I/O registers configuration\n"}));
  }
  // The lock was given back on the way out: a configured access still runs.
  SetUpWindow();
  EXPECT_EQ(HwlReadRegister32(adapter_, Nic::kStatus), Nic::kStatusReset);
}

// The window reaches the register file the module gave it and no further:
// an offset whose dword leaves it never reaches the address dword, on
// either road, and the lock is given back.
TEST_F(GenericDefaults, TheConfigurationWindowRefusesOffsetsPastTheRegisterWindow) {
  SetUpWindow();
  for (const std::uint32_t offset : {kWindowBytes - 3, kWindowBytes, 0x40000u, 0xFFFFFFFCu}) {
    SCOPED_TRACE(::testing::Message() << std::hex << offset);
    nic_.nic.window_log.clear();
    std::uint32_t value = 0xEE;
    EXPECT_EQ(_HwlReadCsrThroughPciIo(adapter_, offset, &value), status::kInvalidMacRegister);
    EXPECT_EQ(_HwlWriteCsrThroughPciIo(adapter_, offset, 1), status::kInvalidMacRegister);
    EXPECT_EQ(value, 0xEEu);
    EXPECT_TRUE(nic_.nic.window_log.empty());
  }
  // A window of no size reaches nothing.
  adapter_->PciIoWindowBytes = 0;
  std::uint32_t value = 0;
  EXPECT_EQ(_HwlReadCsrThroughPciIo(adapter_, 0, &value), status::kInvalidMacRegister);
  adapter_->PciIoWindowBytes = kWindowBytes;
  nic_.nic.window_log.clear();
  EXPECT_EQ(_HwlReadCsrThroughPciIo(adapter_, kWindowBytes - 4, &value), HWL_SUCCESS);
  EXPECT_EQ(nic_.nic.window_log.size(), 3u);
}

// ---- PHY, MSI and MSI-X ------------------------------------------------------------------------
TEST_F(GenericDefaults, PagedPhyAccessReachesThePlainRegisterOfPageAndRegister) {
  std::uint16_t value = 0;
  EXPECT_EQ(HwlReadPhyRegister16Ex(adapter_, 2, 0x25, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x1234);
  EXPECT_EQ(HwlWritePhyRegister16Ex(adapter_, 0x801, 0x1F, 0xBEEF), HWL_SUCCESS);
  // Page 0x801 is cut to the 16-bit register number.
  EXPECT_EQ(gModuleSeen.phy_registers, (std::vector<std::uint32_t>{0x45, 0x003F}));
  EXPECT_EQ(gModuleSeen.phy_values, (std::vector<std::uint16_t>{0xBEEF}));
}

TEST_F(GenericDefaults, MsiAndMsixInformationComesFromTheCapabilityList) {
  std::uint32_t mask = 0xEE, table = 0xEE, capability = 0xEE, msi = 0xEE;
  std::uint64_t bar = 0xEE;
  std::uint8_t present = 0xEE, msi_present = 0xEE;
  EXPECT_EQ(HwlGetMsixInfo(adapter_, &mask, &bar, &table, &capability, &present), HWL_SUCCESS);
  EXPECT_EQ(present, 0);
  EXPECT_EQ(mask, 0u);
  EXPECT_EQ(bar, 0u);
  EXPECT_EQ(table, 0u);
  EXPECT_EQ(HwlGetMsiInfo(adapter_, &msi, &msi_present), HWL_SUCCESS);
  EXPECT_EQ(msi_present, 0);
  EXPECT_EQ(msi, 0u);

  // Table at 0x2000 behind BAR 3, a 64-bit BAR whose high half is BAR 4.
  nic_.function.AddCapability(0x50, sim::kPciCapabilityMsi, std::vector<std::uint8_t>(12));
  nic_.function.AddCapability(0x70, sim::kPciCapabilityMsiX, {0x03, 0x00, 0x03, 0x20, 0, 0, 0x03, 0x30, 0, 0});
  nic_.function.Set(0x1C, 0xFEB0000C, 4);
  nic_.function.Set(0x20, 0x00000001, 4);
  EXPECT_EQ(HwlGetMsixInfo(adapter_, &mask, &bar, &table, &capability, &present), HWL_SUCCESS);
  EXPECT_EQ(present, 1);
  EXPECT_EQ(mask, 0x3FFu);
  EXPECT_EQ(bar, 0x00000001FEB0000Cull);
  EXPECT_EQ(table, 0x2000u);
  EXPECT_EQ(capability, 0x70u);
  EXPECT_EQ(HwlGetMsiInfo(adapter_, &msi, &msi_present), HWL_SUCCESS);
  EXPECT_EQ(msi_present, 1);
  EXPECT_EQ(msi, 0x50u);

  // A 32-bit BAR has no high half.
  nic_.function.Set(0x1C, 0xFEB00000, 4);
  EXPECT_EQ(HwlGetMsixInfo(adapter_, &mask, &bar, &table, &capability, &present), HWL_SUCCESS);
  EXPECT_EQ(bar, 0xFEB00000ull);

  // A list that points back at itself ends without an answer.
  nic_.function.config[0x51] = 0x50;
  nic_.function.config[0x34] = 0x50;
  EXPECT_EQ(HwlGetMsixInfo(adapter_, &mask, &bar, &table, &capability, &present), HWL_SUCCESS);
  EXPECT_EQ(present, 0);
}

// ---- EEPROM image ----------------------------------------------------------------------------------
TEST_F(GenericDefaults, TheEepromImageIsCopiedUpToTheShorterLengthKeepingTheMacAddressUnlessAsked) {
  const struct Case {
    const char* name;
    std::uint8_t copy_leading;
    std::uint32_t image_words, buffer_words;
    std::vector<std::uint16_t> buffer;
  } kCases[] = {
      {"whole image", 1, 6, 6, {10, 11, 12, 13, 14, 15, 0xEE}},
      {"MAC address kept", 0, 6, 6, {0xEE, 0xEE, 0xEE, 13, 14, 15, 0xEE}},
      {"shorter buffer", 1, 6, 4, {10, 11, 12, 13, 0xEE, 0xEE, 0xEE}},
      {"shorter image", 0, 5, 7, {0xEE, 0xEE, 0xEE, 13, 14, 0xEE, 0xEE}},
  };
  std::uint16_t image[7] = {10, 11, 12, 13, 14, 15, 16};
  for (const Case& c : kCases) {
    gModuleSeen.size_words.clear();
    std::vector<std::uint16_t> buffer(7, 0xEE);
    EXPECT_EQ(HwlWriteEepromImageToBuffer(adapter_, image, c.image_words, c.copy_leading, buffer.data(),
                                          c.buffer_words),
              HWL_SUCCESS)
        << c.name;
    EXPECT_EQ(buffer, c.buffer) << c.name;
    EXPECT_EQ(gModuleSeen.size_words, (std::vector<std::uint32_t>{std::min(c.image_words, c.buffer_words)})) << c.name;
  }
  EXPECT_EQ(_HwlGenericWriteEepromImageToBuffer(adapter_, image, 7, 1, nullptr, 7), status::kEepromImageIsBad);
  EXPECT_EQ(_HwlGenericWriteEepromImageToBuffer(nullptr, image, 7, 1, image, 7), HWL_INVALID_PARAMETER);
}

TEST_F(GenericDefaults, EepromImageWordsAreWrittenFromTheFirstUpToTheSizeSkippingTheUnchanged) {
  using Writes = std::vector<std::pair<std::uint32_t, std::uint16_t>>;
  const std::uint16_t image[8] = {10, 11, 12, 13, 14, 15, 16, 17};
  const std::uint16_t previous[8] = {10, 0, 12, 0, 14, 0, 16, 0};
  const struct Case {
    const char* name;
    std::uint32_t words, first;
    const std::uint16_t* previous;
    int failing;
    HWL_STATUS answer;
    Writes writes;
  } kCases[] = {
      {"whole image", 6, 0, nullptr, -1, HWL_SUCCESS, {{0, 10}, {1, 11}, {2, 12}, {3, 13}, {4, 14}, {5, 15}}},
      {"from word 3, cut to the EEPROM", 8, 3, nullptr, -1, HWL_SUCCESS, {{3, 13}, {4, 14}, {5, 15}}},
      {"only what changed", 6, 0, previous, -1, HWL_SUCCESS, {{1, 11}, {3, 13}, {5, 15}}},
      {"a refused word stops the image", 6, 0, nullptr, 2, status::kEepromWriteFailure, {{0, 10}, {1, 11}}},
  };
  for (const Case& c : kCases) {
    gModuleSeen.eeprom_writes.clear();
    gModuleSeen.failing_eeprom_write = c.failing;
    EXPECT_EQ(_HwlWriteEepromImageWords(adapter_, image, c.words, c.first, c.previous, EepromWrite), c.answer)
        << c.name;
    EXPECT_EQ(gModuleSeen.eeprom_writes, c.writes) << c.name;
  }
}

// ---- OTP -----------------------------------------------------------------------------------------
TEST_F(GenericDefaults, OtpSizeAndReadFollowTheGeometryAndAvailability) {
  for (std::uint32_t i = 0; i < kOtpBytes; ++i) gModuleSeen.otp[i] = static_cast<std::uint8_t>(i);
  gModuleSeen.locks[3] = 1;
  std::uint32_t size = 0;
  EXPECT_EQ(adapter_->Operations.GetOtpSize(adapter_, &size), HWL_SUCCESS);
  EXPECT_EQ(size, kOtpBytes);

  std::vector<std::uint8_t> bytes, locks;
  EXPECT_EQ(ReadOtp(bytes, locks), HWL_SUCCESS);
  EXPECT_EQ(bytes, gModuleSeen.otp);
  EXPECT_EQ(locks, gModuleSeen.locks);

  // A failing unit ends the read where it stands.
  gModuleSeen.failing_otp_read = 8;
  std::uint32_t length = kOtpBytes, lock_count = 32;
  EXPECT_EQ(_HwlReadOtp(adapter_, bytes.data(), &length, locks.data(), &lock_count), status::kOtpAccessFailed);
  EXPECT_EQ(length, 8u);
  EXPECT_EQ(lock_count, 1u);

  // Another unit size, or no OTP at all.
  gModuleSeen.failing_otp_read = -1;
  adapter_->AccessUnitSizeInBytes = 2;
  EXPECT_EQ(ReadOtp(bytes, locks), status::kFeatureNotEnabledInHw);
  gModuleSeen.otp_available = false;
  EXPECT_EQ(adapter_->Operations.GetOtpSize(adapter_, &size), status::kFeatureNotEnabledInHw);
  EXPECT_EQ(adapter_->Operations.GetAvailableOtpSize(adapter_, &size), status::kFeatureNotEnabledInHw);
}

TEST_F(GenericDefaults, FreeOtpSpaceIsTheFirstRunOfBlankUnlockedUnitsBeforeTheLast16Bytes) {
  const struct Case {
    const char* name;
    std::uint32_t programmed;  // leading bytes programmed
    std::vector<std::uint32_t> locked_blocks;
    std::vector<std::uint32_t> programmed_bytes;
    std::uint32_t free;
  } kCases[] = {
      {"blank", 0, {}, {}, 240},
      {"first 40 bytes programmed", 40, {}, {}, 200},
      {"a locked blank block after them", 40, {5}, {}, 192},
      {"a locked block further on ends the run", 40, {10}, {}, 40},
      {"a programmed byte ends the run", 40, {}, {101}, 60},
      {"the tail is never counted", 0, {}, {250}, 240},
  };
  for (const Case& c : kCases) {
    gModuleSeen.otp.assign(kOtpBytes, 0);
    gModuleSeen.locks.assign(kOtpBytes / 8, 0);
    for (std::uint32_t i = 0; i < c.programmed; ++i) gModuleSeen.otp[i] = 0x5A;
    for (const std::uint32_t at : c.programmed_bytes) gModuleSeen.otp[at] = 0x01;
    for (const std::uint32_t block : c.locked_blocks) gModuleSeen.locks[block] = 1;
    std::uint32_t free = 0xEE;
    EXPECT_EQ(adapter_->Operations.GetAvailableOtpSize(adapter_, &free), HWL_SUCCESS) << c.name;
    EXPECT_EQ(free, c.free) << c.name;
  }
}

TEST_F(GenericDefaults, AnOtpWriteProgramsOnlyTheCallersBytesAndKeepsTheRestOfAPartialUnit) {
  gModuleSeen.otp[6] = 0x5A;  // programmed before, beyond the data
  gModuleSeen.otp[7] = 0xA5;
  for (std::uint32_t i = kOtpBytes - 8; i < kOtpBytes; ++i) gModuleSeen.otp[i] = 0x77;  // reserved tail
  const std::vector<std::uint8_t> tail(gModuleSeen.otp.end() - 8, gModuleSeen.otp.end());
  std::uint8_t data[6] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66};
  std::uint32_t length = 6;
  EXPECT_EQ(adapter_->Operations.WriteOtp(adapter_, data, &length, nullptr, nullptr), HWL_SUCCESS);
  EXPECT_EQ(length, 6u);
  EXPECT_EQ(gModuleSeen.otp_writes,
            (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 0x44332211}, {4, 0xA55A6655}}));
  EXPECT_EQ(std::vector<std::uint8_t>(gModuleSeen.otp.end() - 8, gModuleSeen.otp.end()), tail);

  // Lock bits are set for whole blocks written; a 0 entry leaves its bit.
  gModuleSeen.otp_writes.clear();
  std::uint8_t more[20] = {};
  more[8] = 0x01;
  std::uint8_t lock_data[32] = {1, 0, 1};
  std::uint32_t lock_count = 32;
  length = 20;
  EXPECT_EQ(adapter_->Operations.WriteOtp(adapter_, more, &length, lock_data, &lock_count), status::kOtpCannotBeUpdated)
      << "bytes 0-7 are programmed already: zeros cannot clear them";
  EXPECT_EQ(length, 3u) << "the index reached";
  EXPECT_TRUE(gModuleSeen.otp_writes.empty());

  std::memcpy(more, gModuleSeen.otp.data(), 8);
  length = 20;
  lock_count = 32;
  EXPECT_EQ(adapter_->Operations.WriteOtp(adapter_, more, &length, lock_data, &lock_count), HWL_SUCCESS);
  EXPECT_EQ(length, 20u);
  EXPECT_EQ(lock_count, 2u) << "the third block is not whole";
  EXPECT_EQ(gModuleSeen.lock_sets, (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(gModuleSeen.otp[8], 0x01);
}

// ---- flash check -----------------------------------------------------------------------------------
TEST_F(GenericDefaults, TheFlashCheckComparesByteForByteWithProgress) {
  const struct Case {
    const char* name;
    std::uint32_t skip, length;
    int differs_at, failing_byte;
    HWL_STATUS status;
    std::uint32_t mismatch;
    std::vector<std::uint8_t> progress;
  } kCases[] = {
      {"equal", 0, 2500, -1, -1, 0, 0xEE, {0, 40, 80}},
      {"differs", 0, 3000, 2100, -1, 1, 2100, {0, 33, 66}},
      {"read fails", 0, 3000, -1, 1500, status::kFlashReadFailed, 1500, {0, 33}},
      {"a skipped difference", 10, 50, 5, -1, 0, 0xEE, {}},
      {"too large", 0, 0x4001, -1, -1, status::kFlashDeviceIsTooSmallForThisImage, 0xEE, {}},
  };
  static std::vector<std::uint8_t>* progress = &gModuleSeen.progress;
  for (const Case& c : kCases) {
    std::vector<std::uint8_t> image(c.length);
    for (std::uint32_t i = 0; i < c.length; ++i) image[i] = static_cast<std::uint8_t>(i * 7);
    gModuleSeen.flash = image;
    gModuleSeen.flash.resize(0x4001);
    if (c.differs_at >= 0) gModuleSeen.flash[c.differs_at] ^= 0x10;
    gModuleSeen.failing_flash_byte = c.failing_byte;
    gModuleSeen.progress.clear();
    std::uint32_t mismatch = 0xEE;
    EXPECT_EQ(adapter_->Operations.VerifyFlash(adapter_, c.skip, image.data(), c.length, &mismatch,
                                               [](std::uint8_t percent) { progress->push_back(percent); }),
              c.status)
        << c.name;
    EXPECT_EQ(mismatch, c.mismatch) << c.name;
    EXPECT_EQ(gModuleSeen.progress, c.progress) << c.name;
  }
}

// ---- utilities --------------------------------------------------------------------------------------
TEST_F(GenericDefaults, AdapterConfigurationWordsAreReadLowByteFirstAndWritten) {
  test::AddConfigurationWindow(machine_);
  EXPECT_EQ(HwlReadAdapterPciConfig16(adapter_, 0x00), test::kTestVendorId);
  EXPECT_EQ(HwlReadAdapterPciConfig16(adapter_, 0x02), test::kTestDeviceId);
  EXPECT_EQ(HwlWriteAdapterPciConfig16(adapter_, 0x4E, 0xC0DE), HWL_SUCCESS);
  EXPECT_EQ(nic_.function.Get(0x4E, 2), 0xC0DEu);
  EXPECT_EQ(HwlReadAdapterPciConfig16(nullptr, 0x00), 0);
}

TEST_F(GenericDefaults, DescriptorsAreCopiedAndTracedBySize) {
  std::uint64_t physical = 0;
  const HWL_DEVICE_ADDRESS ring = HwlAllocateDmaMemory(64, 0, &physical, __FILE__, __LINE__);
  ASSERT_NE(ring, 0u);
  const std::uint32_t pattern[8] = {0x11111111, 0x22222222, 0x33333333, 0x44444444,
                                    0x55555555, 0x66666666, 0x77777777, 0x88888888};
  HwlCopyToMappedMemory(ring, pattern, sizeof(pattern));

  std::uint32_t local[8] = {};
  EXPECT_EQ(_HwlReadDescriptor(ring, local, 3, 1), reinterpret_cast<void*>(ring)) << "mapped: read in place";
  EXPECT_EQ(_HwlReadDescriptor(ring, local, 3, 0), local);
  EXPECT_EQ(local[3], 0x44444444u);
  EXPECT_EQ(local[4], 0u) << "16 bytes for type 3";
  EXPECT_EQ(_HwlReadDescriptor(ring, local, 4, 0), local);
  EXPECT_EQ(local[7], 0x88888888u);
  local[0] = 0xABCDEF01;
  _HwlWriteDescriptor(ring, local, 0, 0);
  EXPECT_EQ(_HwlReadMappedDword(ring), 0xABCDEF01u);
  EXPECT_EQ(_HwlReadMappedDword(0), 0u);
  EXPECT_EQ(_HwlGetDescriptorAddress(ring, 7), ring);

  HwlSetDebugMask(0x20);
  machine_.process.debugger_output.clear();
  _HwlDumpDescriptor(pattern, 0);
  _HwlDumpDescriptor(pattern, 5);
  EXPECT_EQ(Trace(), (Lines{
                         "00000020  LowPart.LowDword:\t11111111 LowPart.HighDword:\t22222222\n",
                         "00000020  HighPart.LowDword:\t33333333 HighPart.HighDword:\t44444444\n",
                         "00000020  PartOne.LowDword:\t11111111 LowPart.HighDword:\t22222222\n",
                         "00000020  PartTwo.LowDword:\t33333333 HighPart.HighDword:\t44444444\n",
                         "00000020  PartThree.LowDword:\t55555555 PartThree.HighDword:\t66666666\n",
                         "00000020  PartFour.LowDword:\t77777777 PartFour.HighDword:\t88888888\n",
                     }));
  HwlFreeDmaMemory(ring, __FILE__, __LINE__);
}

TEST_F(GenericDefaults, VirtualFunctionAddressesAndUpperCase) {
  const std::uint8_t base[6] = {0x00, 0x1B, 0xF0, 0x44, 0x55, 0x66};
  std::uint8_t out[6] = {};
  EXPECT_EQ(_HwlDeriveVfMacAddress(base, 0x20, out), 0u);
  EXPECT_EQ(std::vector<std::uint8_t>(out, out + 6), (std::vector<std::uint8_t>{0x00, 0x1B, 0x10, 0x44, 0x55, 0x66}));
  EXPECT_EQ(_HwlDeriveVfMacAddress(base, 254, out), 0u);
  EXPECT_EQ(_HwlDeriveVfMacAddress(base, 255, out), 1u);
  EXPECT_EQ(_HwlDeriveVfMacAddress(base, 1, nullptr), 1u);

  char text[] = "port 1: eth-a9z";
  _HwlToUpperCase(text);
  EXPECT_STREQ(text, "PORT 1: ETH-A9Z");
  _HwlToUpperCase(nullptr);
}

}  // namespace
