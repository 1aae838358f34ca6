// The EEPROM, flash, OTP, firmware, mPHY, alternate-RAM and flash-verify
// entry points beyond calling their entry: traces, the fallbacks of empty
// entries, flash ownership, the one-time rules of the OTP and the range
// checks of the alternate RAM.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "hwl_internal.h"
#include "hwl_adapter_i.h"
#include "hwl_status.h"
#include "sim/machine.h"
#include "sim/devices/hwl_driver/hwl_driver.h"
#include "support/hwl_driver_connection.h"
#include "support/open_adapter.h"
#include "support/pci_machines.h"
#include "support/statuses.h"
#include "support/test_module.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

using Lines = std::vector<std::string>;
using Writes = std::vector<std::pair<std::uint32_t, std::uint16_t>>;

// The device behind the fixture's operations, and what they saw.
struct Device {
  std::array<std::uint16_t, 64> eeprom{};
  std::uint32_t eeprom_words = 64;
  int failing_word = -1;
  Writes eeprom_writes;
  std::vector<std::uint32_t> calls;  // slots, in call order
  std::vector<std::uint32_t> arguments;
  HWL_STATUS answer = 0;  // what the plain operations answer
  // OTP
  bool otp_present = true;
  HWL_STATUS otp_question = 0;
  std::uint32_t otp_size = 256;
  std::uint32_t otp_word = 0;
  std::uint8_t lock_bit = 0;
  std::uint32_t alt_ram_size = 2048;
  HWL_STATUS alt_ram_question = 0;
};
Device gDevice;

HWL_STATUS Called(std::uint32_t slot) {
  gDevice.calls.push_back(slot);
  return gDevice.answer;
}

HWL_STATUS DeviceReadWord(HwlAdapter*, std::uint32_t offset, std::uint16_t* value) {
  if (static_cast<int>(offset) == gDevice.failing_word) return status::kHardwareFailure;
  *value = gDevice.eeprom.at(offset);
  return 0;
}
HWL_STATUS DeviceWriteWord(HwlAdapter*, std::uint32_t offset, std::uint16_t value) {
  gDevice.eeprom_writes.emplace_back(offset, value);
  return static_cast<int>(offset) == gDevice.failing_word ? status::kHardwareFailure : 0;
}
HWL_STATUS EepromSize(HwlAdapter*, std::uint32_t* words) {
  *words = gDevice.eeprom_words;
  return 0;
}

HWL_STATUS DeviceOtpAvailable(HwlAdapter*, bool* available) {
  *available = gDevice.otp_present;
  return gDevice.otp_question;
}
HWL_STATUS DeviceOtpSize(HwlAdapter*, std::uint32_t* size) {
  *size = gDevice.otp_size;
  return 0;
}
HWL_STATUS OtpReadWord(HwlAdapter*, std::uint32_t, std::uint32_t* value) {
  *value = gDevice.otp_word;
  return 0;
}
HWL_STATUS OtpWriteWord(HwlAdapter*, std::uint32_t offset, std::uint32_t value) {
  gDevice.arguments = {offset, value};
  return Called(HWL_SLOT_WriteOtp32);
}
HWL_STATUS OtpReadLockBit(HwlAdapter*, std::uint32_t, std::uint8_t* bit) {
  *bit = gDevice.lock_bit;
  return 0;
}
HWL_STATUS OtpSetLockBit(HwlAdapter*, std::uint32_t index, std::uint8_t bit) {
  gDevice.arguments = {index, bit};
  return Called(HWL_SLOT_SetOtpLockBit);
}

HWL_STATUS DeviceAltRamSize(HwlAdapter*, std::uint32_t* size) {
  *size = gDevice.alt_ram_size;
  return gDevice.alt_ram_question;
}

class ApiFamilies : public test::OpenAdapterTest {
 protected:
  ApiFamilies() : OpenAdapterTest(test::kAdapterAt4_0_1) { gDevice = {}; }

  void UseOtp() {
    Ops().IsOtpAvailable = DeviceOtpAvailable;
    Ops().GetOtpSize = DeviceOtpSize;
    Ops().ReadOtp32 = OtpReadWord;
    Ops().WriteOtp32 = OtpWriteWord;
    Ops().GetOtpLockBit = OtpReadLockBit;
    Ops().SetOtpLockBit = OtpSetLockBit;
  }
};

// ---- EEPROM ---------------------------------------------------------------------------------
TEST_F(ApiFamilies, EepromBuffersAreTracedWithTheirOutcome) {
  HwlSetDebugMask(0x40000);
  std::uint16_t buffer[4] = {};
  Ops().ReadEepromBuffer = [](HwlAdapter*, std::uint32_t, std::uint32_t, std::uint16_t*) {
    return Called(HWL_SLOT_ReadEepromBuffer);
  };
  Ops().WriteEepromBuffer = [](HwlAdapter*, std::uint32_t, std::uint32_t, std::uint16_t*) {
    return Called(HWL_SLOT_WriteEepromBuffer);
  };
  EXPECT_EQ(HwlReadEepromBuffer(adapter_, 0x10, 0, buffer), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlWriteEepromBuffer(adapter_, 0x10, 4, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_TRUE(gDevice.calls.empty());
  EXPECT_EQ(HwlReadEepromBuffer(adapter_, 0x10, 4, buffer), HWL_SUCCESS);
  EXPECT_EQ(HwlWriteEepromBuffer(adapter_, 0x20, 3, buffer), HWL_SUCCESS);
  gDevice.answer = HwlStatus(kHwlHardwareFailure);
  EXPECT_EQ(HwlReadEepromBuffer(adapter_, 0x10, 4, buffer), status::kHardwareFailure);
  EXPECT_EQ(HwlWriteEepromBuffer(adapter_, 0x20, 3, buffer), status::kHardwareFailure);
  EXPECT_EQ(Trace(), (Lines{
                         "00040000 Read 0004 words from offset 0x0010\n",
                         "00040000 Writen buffer of 0003 words from offset 0x0020\n",
                         "00040000 Read from offset 0x0010 failed code c86a2019 Hardware Failure",
                         "00040000 Write buffer from offset 0x0020 failed code c86a2019 Hardware Failure",
                     }));
}

TEST_F(ApiFamilies, EraseWithoutTheModulesOwnWritesOnesToEveryWordInOrder) {
  Writes all_words;
  for (std::uint32_t word = 0; word < 64; ++word) all_words.emplace_back(word, 0xFFFF);
  const struct Case {
    const char* name;
    bool size_entry;
    std::uint32_t words;
    int failing_word;
    HWL_STATUS status;
    Writes writes;
  } kCases[] = {
      {"64 words", true, 64, -1, 0, all_words},
      {"0 words", true, 0, -1, status::kNotImplemented, {}},
      {"no size", false, 64, -1, status::kNotImplemented, {}},
      // A word that cannot be written ends the erase with its failure: a
      // later success must not report an EEPROM that is not erased.
      {"word 2 fails", true, 64, 2, status::kHardwareFailure, {{0, 0xFFFF}, {1, 0xFFFF}, {2, 0xFFFF}}},
  };
  HwlSetDebugMask(0x40000);
  Ops().WriteEeprom16 = DeviceWriteWord;
  for (const Case& c : kCases) {
    gDevice.eeprom_writes.clear();
    gDevice.eeprom_words = c.words;
    gDevice.failing_word = c.failing_word;
    Ops().GetEepromSize = c.size_entry ? EepromSize : nullptr;
    EXPECT_EQ(HwlEraseEeprom(adapter_), c.status) << c.name;
    EXPECT_EQ(gDevice.eeprom_writes, c.writes) << c.name;
  }
  EXPECT_EQ(Trace()[0], "00040000 Erasing EEPROM generically\n");

  gDevice.eeprom_writes.clear();
  Ops().EraseEeprom = [](HwlAdapter*) { return Called(HWL_SLOT_EraseEeprom); };
  EXPECT_EQ(HwlEraseEeprom(adapter_), HWL_SUCCESS);
  EXPECT_EQ(gDevice.calls, std::vector<std::uint32_t>{HWL_SLOT_EraseEeprom});
  EXPECT_TRUE(gDevice.eeprom_writes.empty());
}

TEST_F(ApiFamilies, PbaNumberWithoutTheModulesOwnIsWordEightThenNine) {
  gDevice.eeprom[8] = 0x1234;
  gDevice.eeprom[9] = 0x5678;
  Ops().ReadEeprom16 = DeviceReadWord;
  const struct Case {
    int failing_word;
    HWL_STATUS status;
    std::uint32_t number;
  } kCases[] = {
      {-1, 0, 0x12345678},
      {8, status::kHardwareFailure, 0xEEEEEEEE},
      // Word 9 unread would leave half a number behind a success.
      {9, status::kHardwareFailure, 0xEEEEEEEE},
  };
  for (const Case& c : kCases) {
    gDevice.failing_word = c.failing_word;
    std::uint32_t number = 0xEEEEEEEE;
    EXPECT_EQ(HwlReadPbaNumber(adapter_, &number), c.status) << c.failing_word;
    EXPECT_EQ(number, c.number) << c.failing_word;
  }
  EXPECT_EQ(HwlReadPbaNumber(adapter_, nullptr), HWL_INVALID_PARAMETER);
}

// ---- flash ----------------------------------------------------------------------------------
TEST_F(ApiFamilies, FlashIdentityWithoutTheModulesOwnComesFromTheRecord) {
  adapter_->FlashInfo.FlashSize = 0x80000;
  adapter_->FlashInfo.SerialFlashSize = 0x100000;
  adapter_->FlashInfo.FlswCountRegister = 0x12050;
  for (const std::uint16_t id : {0x0000, 0x9090, 0x9292, 0xE700, 0xFFFF, 0x1F45, 0xEF13}) {
    SCOPED_TRACE(id);
    adapter_->FlashInfo.FlashId = id;
    const HWL_STATUS expected = id == 0x1F45 || id == 0xEF13 ? 0 : status::kFlashDoesNotExist;
    std::uint32_t size = 0;
    std::uint16_t read_id = 0;
    EXPECT_EQ(HwlGetFlashSize(adapter_, &size), expected);
    EXPECT_EQ(size, 0x80000u) << "set whether or not there is a flash";
    EXPECT_EQ(HwlGetFlashId(adapter_, &read_id), expected);
    EXPECT_EQ(read_id, id);
    HwlFlashInfo info;
    std::memset(&info, 0xEE, sizeof(info));
    EXPECT_EQ(HwlGetFlashInfo(adapter_, &info), expected);
    if (expected == 0) {
      EXPECT_EQ(std::memcmp(&info, &adapter_->FlashInfo, sizeof(info)), 0) << "the whole record";
    } else {
      EXPECT_EQ(info.FlashSize, 0xEEEEEEEEu) << "nothing copied";
    }
  }
}

TEST_F(ApiFamilies, FlashOwnershipNeverNests) {
  HwlSetDebugMask(0x90000);
  Ops().AcquireFlashOwnership = [](HwlAdapter*, std::uint8_t kind) {
    gDevice.arguments.push_back(kind);
    return Called(HWL_SLOT_AcquireFlashOwnership);
  };
  Ops().ReleaseFlashOwnership = [](HwlAdapter*) { return Called(HWL_SLOT_ReleaseFlashOwnership); };
  const HwlFlashInfo& record = adapter_->FlashInfo;

  EXPECT_EQ(HwlReleaseFlashOwnership(adapter_), HWL_SUCCESS);
  EXPECT_TRUE(gDevice.calls.empty()) << "nothing held, nothing released";
  EXPECT_EQ(HwlAcquireFlashOwnership(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(HwlAcquireFlashOwnership(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(gDevice.calls, std::vector<std::uint32_t>{HWL_SLOT_AcquireFlashOwnership});
  EXPECT_EQ(HwlAcquireFlashOwnership(adapter_, 2), HWL_SUCCESS);
  EXPECT_EQ(gDevice.calls, (std::vector<std::uint32_t>{HWL_SLOT_AcquireFlashOwnership, HWL_SLOT_ReleaseFlashOwnership,
                                                       HWL_SLOT_AcquireFlashOwnership}));
  EXPECT_EQ(gDevice.arguments, (std::vector<std::uint32_t>{1, 2}));
  EXPECT_EQ(record.ReadOwnership, 1);
  EXPECT_EQ(record.WriteOwnership, 0);
  EXPECT_EQ(Trace(), (Lines{
                         "00010000 Entering HwlReleaseFlashOwnership\n",
                         "00080000 Warning! Trying to release flash ownership that was not acquired!\n",
                         "00010000 Entering HwlAcquireFlashOwnership\n",
                         "00010000 Entering HwlAcquireFlashOwnership\n",
                         "00080000 Warning! Trying to reacquire flash ownership!\n",
                         "00010000 Entering HwlAcquireFlashOwnership\n",
                         "00080000 Warning! Trying to reacquire flash ownership!\n",
                         "00010000 Entering HwlReleaseFlashOwnership\n",
                     }));

  // A release that fails keeps what is held; the other kind is not taken
  // on top of it, so at most one kind is ever held.
  gDevice.calls.clear();
  gDevice.answer = status::kHardwareFailure;
  EXPECT_EQ(HwlAcquireFlashOwnership(adapter_, 1), status::kHardwareFailure);
  EXPECT_EQ(gDevice.calls, std::vector<std::uint32_t>{HWL_SLOT_ReleaseFlashOwnership});
  EXPECT_EQ(record.ReadOwnership, 1);
  EXPECT_EQ(record.WriteOwnership, 0);
  EXPECT_EQ(HwlReleaseFlashOwnership(adapter_), status::kHardwareFailure);
  EXPECT_EQ(record.ReadOwnership, 1);
  gDevice.answer = 0;
  EXPECT_EQ(HwlReleaseFlashOwnership(adapter_), HWL_SUCCESS);
  EXPECT_EQ(record.ReadOwnership, 0);
}

TEST_F(ApiFamilies, FlashModulesAboveSixteenAreRefused) {
  std::uint8_t buffer[16] = {};
  EXPECT_EQ(HwlGetNvmType(adapter_), 3u);
  EXPECT_EQ(HwlGetNvmType(nullptr), 1u);
  Ops().IsFlashModuleSupported = [](HwlAdapter*, std::uint32_t) {
    Called(HWL_SLOT_IsFlashModuleSupported);
    return true;
  };
  Ops().UpdateFlashModule = [](HwlAdapter*, std::uint32_t module, std::uint32_t reserved, void*,
                               std::uint32_t length) {
    gDevice.arguments = {module, reserved, length};
    return Called(HWL_SLOT_UpdateFlashModule);
  };
  EXPECT_FALSE(HwlIsFlashModuleSupported(adapter_, 17));
  EXPECT_EQ(HwlUpdateFlashModule(adapter_, 17, buffer, sizeof(buffer)), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlUpdateFlashModule(adapter_, 3, buffer, 0), HWL_INVALID_PARAMETER);
  EXPECT_TRUE(gDevice.calls.empty());
  EXPECT_TRUE(HwlIsFlashModuleSupported(adapter_, 16));
  EXPECT_EQ(HwlUpdateFlashModule(adapter_, 16, buffer, sizeof(buffer)), HWL_SUCCESS);
  EXPECT_EQ(gDevice.arguments, (std::vector<std::uint32_t>{16, 0, 16})) << "a reserved 0 before the buffer";
}

TEST_F(ApiFamilies, FlashVerificationIsTracedAndNeedsAnImage) {
  HwlSetDebugMask(0x10000);
  const std::uint8_t image[8] = {};
  EXPECT_EQ(HwlVerifyFlash(nullptr, 0, image, 8, nullptr, nullptr), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(HwlVerifyFlash(adapter_, 0, nullptr, 8, nullptr, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlVerifyFlash(adapter_, 0, image, 8, nullptr, nullptr), status::kNotImplemented);
  EXPECT_EQ(Trace(), Lines(3, "00010000 Enter HwlVerifyFlash function\n"));
}

// ---- OTP ------------------------------------------------------------------------------------
TEST_F(ApiFamilies, OtpWordsMaySetBitsButNeverClearThem) {
  UseOtp();
  const struct Case {
    const char* name;
    std::uint32_t offset, current, value;
    HWL_STATUS status;
    bool written;
  } kCases[] = {
      {"bits added", 0x10, 0x3, 0xF, 0, true},
      {"a bit cleared", 0x10, 0x3, 0x1, status::kOtpCannotBeUpdated, false},
      {"nothing changes", 0x10, 0x3, 0x3, 0, false},
      {"not dword-aligned", 0x12, 0x0, 0xF, HWL_INVALID_PARAMETER, false},
      {"beyond the OTP", 0x100, 0x0, 0xF, HWL_INVALID_PARAMETER, false},
  };
  for (const Case& c : kCases) {
    gDevice.calls.clear();
    gDevice.otp_word = c.current;
    EXPECT_EQ(HwlWriteOtp32(adapter_, c.offset, c.value), c.status) << c.name;
    EXPECT_EQ(gDevice.calls.size(), c.written ? 1u : 0u) << c.name;
    if (c.written) {
      EXPECT_EQ(gDevice.arguments, (std::vector<std::uint32_t>{c.offset, c.value})) << c.name;
    }
  }

  std::uint32_t value = 0;
  EXPECT_EQ(HwlReadOtp32(adapter_, 2, &value), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlReadOtp32(adapter_, 0xFC, &value), HWL_SUCCESS);
  gDevice.otp_present = false;
  EXPECT_EQ(HwlReadOtp32(adapter_, 0, &value), status::kFeatureNotEnabledInHw);
  EXPECT_EQ(HwlWriteOtp32(adapter_, 0, 1), status::kFeatureNotEnabledInHw);
  gDevice.otp_question = status::kHardwareFailure;
  EXPECT_EQ(HwlWriteOtp32(adapter_, 0, 1), status::kHardwareFailure) << "the question's own failure";
  EXPECT_EQ(HwlGetAvailableOtpSize(adapter_, &value), status::kFeatureNotEnabledInHw)
      << "a failing question counts as no OTP";
}

TEST_F(ApiFamilies, OtpLockBitsCanOnlyBeSet) {
  UseOtp();
  const struct Case {
    std::uint8_t current, request;
    HWL_STATUS status;
    bool set;
  } kCases[] = {
      {0, 1, 0, true}, {1, 1, 0, false}, {0, 0, 0, false}, {1, 0, status::kOtpCannotBeUpdated, false}, {0, 2, 0, false},
  };
  for (const Case& c : kCases) {
    gDevice.calls.clear();
    gDevice.lock_bit = c.current;
    EXPECT_EQ(HwlSetOtpLockBit(adapter_, 5, c.request), c.status) << int{c.current} << "->" << int{c.request};
    EXPECT_EQ(gDevice.calls.size(), c.set ? 1u : 0u) << int{c.current} << "->" << int{c.request};
  }
  EXPECT_EQ(gDevice.arguments, (std::vector<std::uint32_t>{5, 1}));
  std::uint8_t bit = 0;
  EXPECT_EQ(HwlGetOtpLockBit(adapter_, 255, &bit), HWL_SUCCESS);
  EXPECT_EQ(HwlGetOtpLockBit(adapter_, 256, &bit), HWL_INVALID_PARAMETER);
}

TEST_F(ApiFamilies, WholeOtpTransfersNeedRoomAndLeaveTheLastEightBytes) {
  UseOtp();
  adapter_->SizeInAccessUnits = 64;
  adapter_->AccessUnitSizeInBytes = 4;
  adapter_->AccessUnitsPerLockBit = 8;  // 8 lock bits
  Ops().WriteOtp = [](HwlAdapter*, std::uint8_t*, std::uint32_t*, std::uint8_t*, std::uint32_t*) {
    return Called(HWL_SLOT_WriteOtp);
  };
  Ops().ReadOtp = [](HwlAdapter*, std::uint8_t*, std::uint32_t*, std::uint8_t*, std::uint32_t*) {
    return Called(HWL_SLOT_ReadOtp);
  };
  std::uint8_t data[256] = {};
  std::uint8_t locks[8] = {};
  const struct Case {
    const char* name;
    bool write;
    std::uint32_t length;
    bool with_locks;
    std::uint32_t lock_count;
    HWL_STATUS status;
  } kCases[] = {
      {"write 248 bytes", true, 248, false, 0, 0},
      {"write 249 bytes", true, 249, false, 0, status::kNotEnoughSpace},
      {"write with 8 lock bits", true, 248, true, 8, 0},
      {"write with 7 lock bits", true, 248, true, 7, status::kNotEnoughSpace},
      {"read 256 bytes", false, 256, true, 8, 0},
      {"read into 255 bytes", false, 255, false, 0, status::kNotEnoughSpace},
      {"read with 7 lock bits", false, 256, true, 7, status::kNotEnoughSpace},
  };
  for (const Case& c : kCases) {
    gDevice.calls.clear();
    std::uint32_t length = c.length;
    std::uint32_t lock_count = c.lock_count;
    std::uint32_t* count = c.with_locks ? &lock_count : nullptr;
    std::uint8_t* lock_bits = c.with_locks ? locks : nullptr;
    const HWL_STATUS status = c.write ? HwlWriteOtp(adapter_, data, &length, lock_bits, count)
                                      : HwlReadOtp(adapter_, data, &length, lock_bits, count);
    EXPECT_EQ(status, c.status) << c.name;
    EXPECT_EQ(gDevice.calls.size(), c.status == 0 ? 1u : 0u) << c.name;
  }
  std::uint32_t length = 256;
  std::uint32_t count = 8;
  EXPECT_EQ(HwlReadOtp(adapter_, data, &length, locks, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlWriteOtp(adapter_, data, &length, nullptr, &count), HWL_INVALID_PARAMETER);

  // The image step follows a successful write with the byte count.
  Ops().UpdateOtpImage = [](HwlAdapter*, std::uint8_t*, std::uint32_t bytes) {
    gDevice.arguments = {bytes};
    return Called(HWL_SLOT_UpdateOtpImage);
  };
  gDevice.calls.clear();
  length = 200;
  EXPECT_EQ(HwlWriteOtp(adapter_, data, &length, nullptr, nullptr), HWL_SUCCESS);
  EXPECT_EQ(gDevice.calls, (std::vector<std::uint32_t>{HWL_SLOT_WriteOtp, HWL_SLOT_UpdateOtpImage}));
  EXPECT_EQ(gDevice.arguments, std::vector<std::uint32_t>{200});
  gDevice.calls.clear();
  gDevice.answer = status::kHardwareFailure;
  EXPECT_EQ(HwlWriteOtp(adapter_, data, &length, nullptr, nullptr), status::kHardwareFailure);
  EXPECT_EQ(gDevice.calls, std::vector<std::uint32_t>{HWL_SLOT_WriteOtp});
}

TEST_F(ApiFamilies, OtpGeometryIsGivenOnlyWhenThereIsAnOtp) {
  HwlSetDebugMask(0x50000);
  UseOtp();
  adapter_->AccessUnitSizeInBytes = 4;
  adapter_->SizeInAccessUnits = 64;
  adapter_->AccessUnitsPerLockBit = 8;
  adapter_->OneBitWriteTimeoutUs = 20;
  HwlOtpGeometry geometry{0xEE, 0xEEEE, 0xEE, 0xEEEEEEEE};
  gDevice.otp_present = false;
  EXPECT_EQ(HwlGetOtpInfoStructure(adapter_, &geometry), status::kFeatureNotEnabledInHw);
  EXPECT_EQ(geometry.SizeInAccessUnits, 0xEEEE);
  EXPECT_EQ(geometry.OneBitWriteTimeoutUs, 0xEEEEEEEEu);
  EXPECT_EQ(Trace(), (Lines{
                         "00010000 Enter HwlGetOtpInfoStructure function\n",
                         "00010000 Enter HwlIsOtpAvailable function\n",
                         "00040000 c86a0005 - Feature not enabled in HW\n",
                     }));
  gDevice.otp_present = true;
  EXPECT_EQ(HwlGetOtpInfoStructure(adapter_, &geometry), HWL_SUCCESS);
  EXPECT_EQ(geometry.AccessUnitSizeInBytes, 4);
  EXPECT_EQ(geometry.SizeInAccessUnits, 64);
  EXPECT_EQ(geometry.AccessUnitsPerLockBit, 8);
  EXPECT_EQ(geometry.OneBitWriteTimeoutUs, 20u);
  EXPECT_EQ(HwlGetOtpInfoStructure(adapter_, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlGetOtpInfoStructure(nullptr, &geometry), HWL_INVALID_PARAMETER);
}

// ---- alternate RAM ---------------------------------------------------------------------------
TEST_F(ApiFamilies, AlternateRamAccessesMustLieInsideTheRam) {
  HwlSetDebugMask(0x6);
  Ops().GetAltRamSize = DeviceAltRamSize;
  Ops().ReadAltRam32 = [](HwlAdapter*, std::uint32_t, std::uint32_t*) { return Called(HWL_SLOT_ReadAltRam32); };
  Ops().WriteAltRam32 = [](HwlAdapter*, std::uint32_t, std::uint32_t) { return Called(HWL_SLOT_WriteAltRam32); };
  Ops().ReadAltRam = [](HwlAdapter*, std::uint32_t, std::uint32_t, void*) { return Called(HWL_SLOT_ReadAltRam); };
  Ops().WriteAltRam = [](HwlAdapter*, std::uint32_t, std::uint32_t, void*) { return Called(HWL_SLOT_WriteAltRam); };
  std::uint8_t buffer[64] = {};
  std::uint32_t value = 0;
  const struct Case {
    const char* name;
    std::uint32_t address, size;  // size 0: the 32-bit forms
    bool accepted;
  } kCases[] = {
      {"last dword", 2044, 0, true},
      {"address 2048", 2048, 0, false},
      {"buffer up to the end", 2040, 8, true},
      {"buffer one byte beyond", 2040, 9, false},  // only the start is inside
      {"buffer wrapping around", 0x10, 0xFFFFFFF8, false},
  };
  for (const Case& c : kCases) {
    gDevice.calls.clear();
    const HWL_STATUS expected = c.accepted ? 0 : HWL_INVALID_PARAMETER;
    if (c.size == 0) {
      EXPECT_EQ(HwlReadAltRam32(adapter_, c.address, &value), expected) << c.name;
      EXPECT_EQ(HwlWriteAltRam32(adapter_, c.address, 0xA5), expected) << c.name;
    } else {
      EXPECT_EQ(HwlReadAltRam(adapter_, c.address, c.size, buffer), expected) << c.name;
      EXPECT_EQ(HwlWriteAltRam(adapter_, c.address, c.size, buffer), expected) << c.name;
    }
    EXPECT_EQ(gDevice.calls.size(), c.accepted ? 2u : 0u) << c.name;
  }
  EXPECT_EQ(HwlReadAltRam(adapter_, 0, 4, nullptr), HWL_INVALID_PARAMETER);
  // A size that cannot be read refuses every address.
  gDevice.alt_ram_question = status::kHardwareFailure;
  EXPECT_EQ(HwlReadAltRam32(adapter_, 0, &value), HWL_INVALID_PARAMETER);

  ClearTrace();
  gDevice.alt_ram_question = 0;
  // Only the entry traces are asked about here.
  (void)HwlReadAltRam32(adapter_, 0x10, &value);
  (void)HwlWriteAltRam32(adapter_, 0x10, 0xBEEF);
  (void)HwlReadAltRam(adapter_, 0x20, 0x8, buffer);
  (void)HwlWriteAltRam(adapter_, 0x20, 0x8, buffer);
  EXPECT_EQ(Trace(), (Lines{
                         "00000002 Enter HwlReadAltRam32 function, Address: 10\n",
                         "00000004 Enter HwlWriteAltRam32 function, Address: 10, Value: beef\n",
                         "00000002 Enter HwlReadAltRam function, Address: 20, BufferSize: 8\n",
                         "00000004 Enter HwlWriteAltRam function, Address: 20, BufferSize: 8\n",
                     }));
}

// ---- firmware and mPHY ---------------------------------------------------------------------------
TEST_F(ApiFamilies, FirmwareReadsAreTracedWithTheirOutcome) {
  HwlSetDebugMask(0x810000);
  std::uint32_t word = 0;
  char text[HWL_FIRMWARE_VERSION_TEXT_SIZE] = {};
  Ops().GetFirmwareVersion = [](HwlAdapter*, char*) { return Called(HWL_SLOT_GetFirmwareVersion); };
  Ops().GetFirmwareStatus = [](HwlAdapter*, std::uint32_t*) { return Called(HWL_SLOT_GetFirmwareStatus); };
  EXPECT_EQ(HwlGetFirmwareVersion(adapter_, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(HwlGetFirmwareStatus(nullptr, &word), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(Trace(), Lines{});
  EXPECT_EQ(HwlGetFirmwareVersion(adapter_, text), HWL_SUCCESS);
  EXPECT_EQ(HwlGetFirmwareStatus(adapter_, &word), HWL_SUCCESS);
  gDevice.answer = HwlStatus(kHwlHardwareFailure);
  EXPECT_EQ(HwlGetFirmwareVersion(adapter_, text), status::kHardwareFailure);
  EXPECT_EQ(HwlGetFirmwareStatus(adapter_, &word), status::kHardwareFailure);
  EXPECT_EQ(Trace(), (Lines{
                         "00010000 Firmware version read successfully.",
                         "00010000 Firmware status read successfully.",
                         "00810000 Firmware version read failed with status code -932569063: Hardware Failure",
                         "00810000 Firmware status read failed with status code -932569063: Hardware Failure",
                     }));
}

TEST_F(ApiFamilies, MphyModeSetUpsShareOneTraceLine) {
  HwlSetDebugMask(0x10000);
  Ops().SetMphyGbeModeB = [](HwlAdapter*) { return Called(HWL_SLOT_SetMphyGbeModeB); };
  EXPECT_EQ(HwlSetMphyGbeMode(adapter_), status::kNotImplemented);
  EXPECT_EQ(HwlSetMphyGbeModeB(adapter_), HWL_SUCCESS);
  EXPECT_EQ(HwlSetMphyGbeModeC(nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(gDevice.calls, std::vector<std::uint32_t>{HWL_SLOT_SetMphyGbeModeB});
  EXPECT_EQ(Trace(), Lines(3, "00010000 Enter HwlSetMphyGbeMode function\n"));
}

}  // namespace
