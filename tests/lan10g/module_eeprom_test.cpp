// The 10-gigabit module's NVM words and buffers, its checksum, the size
// word and the detection of the NVM, through the library's EEPROM calls on
// one controller per case: range checks before the device, the shared
// code's failures as statuses, and what detection leaves in the adapter.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "adapters/module3/lan10g_eeprom.h"
#include "adapters/module3/lan10g_eeprom_words.h"
#include "adapters/module3/lan10g_eeprom_address.h"
#include "eeprom_images.h"
#include "shared/lan10g/lan10g_polls.h"
#include "sim/devices/blocks/serial_eeprom.h"
#include "support/lan10g_controller.h"
#include "support/lan10g_names.h"
#include "support/operations_guard.h"
#include "support/statuses.h"

namespace lan10g_test {
namespace {

using Lan10gEeprom = Lan10gControllerTest;

bool Contains(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& line : lines) {
    if (line.find(text) != std::string::npos) return true;
  }
  return false;
}

// Ranges are refused before the device is touched, and computed without
// wrapping: a count that runs past the end is refused however large.
TEST_F(Lan10gEeprom, WordsAndBuffersStayInsideTheNvm) {
  Image words = Checksummed(Patterned(0x8000));
  Fit(0x5200, [&](sim::Lan10g& nic) { nic.UseSpi(words, 16, 64); });
  Open(kNvm);
  std::uint32_t size = 0;
  ASSERT_EQ(HwlGetEepromSize(adapter_, &size), HWL_SUCCESS);
  EXPECT_EQ(size, 0x8000u);

  std::uint16_t value = 0;
  EXPECT_EQ(HwlReadEeprom16(adapter_, 0x7FFF, &value), HWL_SUCCESS);
  EXPECT_EQ(value, words[0x7FFF]);
  std::uint16_t buffer[0x20] = {};
  EXPECT_EQ(HwlReadEepromBuffer(adapter_, 0x7FE0, 0x20, buffer), HWL_SUCCESS);
  EXPECT_EQ(buffer[0x1F], words[0x7FFF]);

  nic_->registers.log.clear();
  const struct {
    const char* what;
    HWL_STATUS status;
    HWL_STATUS expected;
  } kCases[] = {
      {"read at the size", HwlReadEeprom16(adapter_, 0x8000, &value), status::kEepromIndexIsBadOrOutOfRange},
      {"read far past it", HwlReadEeprom16(adapter_, 0x10000, &value), status::kEepromIndexIsBadOrOutOfRange},
      {"write at the size", HwlWriteEeprom16(adapter_, 0x8000, 1), status::kEepromIndexIsBadOrOutOfRange},
      {"buffer across the end", HwlReadEepromBuffer(adapter_, 0x7FF0, 0x20, buffer), 1},
      {"count that wraps", HwlReadEepromBuffer(adapter_, 1, 0xFFFFFFFF, buffer), 1},
      {"write across the end", HwlWriteEepromBuffer(adapter_, 0x7FFF, 2, buffer), 1},
      {"write that wraps", HwlWriteEepromBuffer(adapter_, 0x10, 0xFFFFFFF1, buffer), 1},
  };
  for (const auto& c : kCases) EXPECT_EQ(c.status, c.expected) << c.what;
  EXPECT_TRUE(nic_->registers.log.empty()) << "the device was touched";
}

// What the shared code answers becomes the operation's status: "not
// provided" is "Not Implemented", any other failure the operation's own
// text; a buffer the flash interface did not take (-37) is not written.
TEST_F(Lan10gEeprom, SharedCodeFailuresBecomeStatuses) {
  Fit(0x5200, [](sim::Lan10g& nic) { nic.UseSpi(Checksummed(Patterned(256)), 8, 16); });
  Open(kNvm);
  std::uint32_t size = 0;
  ASSERT_EQ(HwlGetEepromSize(adapter_, &size), HWL_SUCCESS);
  const lan10g_eeprom_ops kept = hw_->eeprom.ops;
  static std::int32_t answer = 0;
  hw_->eeprom.ops.read_eeprom = [](lan10g_hw*, std::uint16_t, std::uint16_t*) { return answer; };
  hw_->eeprom.ops.read_eeprom_buffer = [](lan10g_hw*, std::uint16_t, std::uint16_t, std::uint16_t*) { return answer; };
  hw_->eeprom.ops.write_eeprom = [](lan10g_hw*, std::uint16_t, std::uint16_t) { return answer; };
  hw_->eeprom.ops.write_eeprom_buffer = [](lan10g_hw*, std::uint16_t, std::uint16_t, std::uint16_t*) {
    return answer;
  };
  hw_->eeprom.ops.update_eeprom_checksum = [](lan10g_hw*) { return answer; };
  hw_->eeprom.ops.validate_eeprom_checksum = [](lan10g_hw*, std::uint16_t*) { return answer; };

  std::uint16_t words[4] = {1, 2, 3, 4};
  std::uint16_t value = 0;
  const struct {
    const char* what;
    std::int32_t answer;
    HWL_STATUS (*call)(HwlAdapter*, std::uint16_t*, std::uint16_t*);
    HWL_STATUS expected;
  } kCases[] = {
      {"read", -1, [](HwlAdapter* a, std::uint16_t*, std::uint16_t* v) { return HwlReadEeprom16(a, 1, v); },
       status::kFailedToReadEepromOrEepromImage},
      {"read", LAN10G_NOT_IMPLEMENTED,
       [](HwlAdapter* a, std::uint16_t*, std::uint16_t* v) { return HwlReadEeprom16(a, 1, v); },
       status::kNotImplemented},
      {"buffer read", -1, [](HwlAdapter* a, std::uint16_t* w, std::uint16_t*) { return HwlReadEepromBuffer(a, 0, 4, w); },
       status::kFailedToReadEepromOrEepromImage},
      {"buffer read", LAN10G_NOT_IMPLEMENTED,
       [](HwlAdapter* a, std::uint16_t* w, std::uint16_t*) { return HwlReadEepromBuffer(a, 0, 4, w); },
       status::kNotImplemented},
      {"write", -1, [](HwlAdapter* a, std::uint16_t*, std::uint16_t*) { return HwlWriteEeprom16(a, 1, 7); },
       status::kEepromWriteFailure},
      {"buffer write", LAN10G_ERR_FLASH_WRITE,
       [](HwlAdapter* a, std::uint16_t* w, std::uint16_t*) { return HwlWriteEepromBuffer(a, 0, 4, w); },
       status::kEepromWriteFailure},
      {"buffer write", LAN10G_NOT_IMPLEMENTED,
       [](HwlAdapter* a, std::uint16_t* w, std::uint16_t*) { return HwlWriteEepromBuffer(a, 0, 4, w); },
       status::kNotImplemented},
      {"checksum update", -1, [](HwlAdapter* a, std::uint16_t*, std::uint16_t*) { return HwlUpdateEepromChecksum(a); },
       status::kEepromWriteFailure},
      {"checksum", LAN10G_ERR_EEPROM_CHECKSUM,
       [](HwlAdapter* a, std::uint16_t*, std::uint16_t* v) { return HwlCalculateEepromChecksum(a, v); },
       status::kEepromImageIsBad},
      {"buffer write", 0,
       [](HwlAdapter* a, std::uint16_t* w, std::uint16_t*) { return HwlWriteEepromBuffer(a, 0, 4, w); },
       HWL_SUCCESS},
  };
  for (const auto& c : kCases) {
    answer = c.answer;
    EXPECT_EQ(c.call(adapter_, words, &value), c.expected) << c.what << " answered " << c.answer;
  }
  hw_->eeprom.ops = kept;
}

// The size field of word 0: 2^(code + 6) words. Only an SPI EEPROM has its
// size word updated and checked; a flash-backed NVM answers success at once.
TEST_F(Lan10gEeprom, TheSizeWordCodesTheSizeAndIsKeptOnSpiOnly) {
  const struct {
    std::uint16_t device_id;
    std::uint32_t words;
    int address_bits;
    std::uint16_t code;
  } kCases[] = {{0x5200, 0x8000, 16, 9}, {0x5100, 256, 8, 2}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.words);
    Image words = Patterned(c.words);
    words[0] = 0x3055;  // size field 0
    Fit(c.device_id, [&](sim::Lan10g& nic) { nic.UseSpi(Checksummed(words), c.address_bits, 16); });
    Open(kNvm);
    std::uint16_t word = 0;
    ASSERT_EQ(HwlCalculateEepromSizeWord(adapter_, &word), HWL_SUCCESS);
    EXPECT_EQ(word, 0x3055 | c.code << 8);
    EXPECT_EQ(HwlVerifyEepromSizeWord(adapter_), status::kEepromSizeIsIncorrect);
    std::uint8_t changed = 0;
    EXPECT_EQ(HwlUpdateEepromSizeWord(adapter_, nullptr, 0, &changed), HWL_SUCCESS);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(nic_->eeprom()->Word(0), word);
    EXPECT_EQ(HwlVerifyEepromSizeWord(adapter_), HWL_SUCCESS);
    EXPECT_EQ(HwlUpdateEepromSizeWord(adapter_, nullptr, 0, &changed), HWL_SUCCESS);
    EXPECT_EQ(changed, 0);
    // An image's word 0 is changed in the image, not in the device.
    Image image = {0x1F00, 1, 2};
    EXPECT_EQ(HwlUpdateEepromSizeWord(adapter_, image.data(), 3, &changed), HWL_SUCCESS);
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(image[0], 0x1000 | c.code << 8);
    Close();
  }

  Fit(0x5400, [](sim::Lan10g& nic) { nic.UseFlash(Checksummed(Patterned(0x800))); });
  Open(kNvm);
  std::uint32_t size = 0;
  ASSERT_EQ(HwlGetEepromSize(adapter_, &size), HWL_SUCCESS);
  EXPECT_EQ(adapter_->EepromInfo.Kind, 2u);
  EXPECT_EQ(HwlVerifyEepromSizeWord(adapter_), status::kNotImplemented) << "not filled from tessal on";
  std::uint8_t changed = 7;
  EXPECT_EQ(_HwlLan10gUpdateEepromSizeWord(adapter_, nullptr, 0, &changed), HWL_SUCCESS);
  EXPECT_EQ(changed, 0);
}

// Without the NVM flag there is no NVM; with it, stored settings whose
// checksum holds are used as they are.
TEST_F(Lan10gEeprom, StoredSettingsThatHoldAreUsedAsTheyAre) {
  Fit(0x5100, [](sim::Lan10g& nic) { nic.UseSpi(Checksummed(Patterned(256)), 8, 16); });
  Open(0);
  std::uint32_t size = 7;
  EXPECT_EQ(HwlGetEepromSize(adapter_, &size), HWL_SUCCESS);
  EXPECT_EQ(size, 0u);
  std::uint16_t value = 0;
  EXPECT_EQ(HwlReadEeprom16(adapter_, 0, &value), status::kEepromIndexIsBadOrOutOfRange);
  Close();

  Open(kNvm);
  HwlSetDebugMask(LAN10G_TRACE_EEPROM);
  (void)TakeTrace();
  ASSERT_EQ(HwlGetEepromSize(adapter_, &size), HWL_SUCCESS);
  EXPECT_EQ(size, 256u);
  const std::vector<std::string> trace = TakeTrace();
  EXPECT_TRUE(Contains(trace, "Shared code settings seem to work - bypassing manual EEPROM detection."));
  EXPECT_TRUE(Contains(trace, "Checksum is Correct"));
  EXPECT_FALSE(Contains(trace, "Manually detecting"));
  EXPECT_EQ(hw_->eeprom.busy_wait_ms, 10u);
  EXPECT_EQ(adapter_->EepromInfo.Kind, 1u);
  EXPECT_EQ(adapter_->EepromInfo.AddressBits, 8);
  EXPECT_EQ(adapter_->EepromInfo.Present, 1);
}

// An EEPROM the control register does not show: 16-bit trial writes do not
// read back, 8-bit ones do; the size is measured. No trial word is left
// behind, also where the failed 16-bit trial put one.
TEST_F(Lan10gEeprom, ManualDetectionFindsTheAddressingAndMeasuresTheSize) {
  const Image words = Patterned(256);  // no valid checksum
  Fit(0x5100, [&](sim::Lan10g& nic) {
    nic.eeprom_present = false;
    nic.UseSpi(words, 8, 16);
  });
  Open(kNvm);
  HwlSetDebugMask(LAN10G_TRACE_EEPROM);
  (void)TakeTrace();
  std::uint32_t size = 0;
  ASSERT_EQ(HwlGetEepromSize(adapter_, &size), HWL_SUCCESS);
  const std::vector<std::string> trace = TakeTrace();
  EXPECT_TRUE(Contains(trace, "Manually detecting EEPROM settings because EEPROM image and EEC is invalid"));
  EXPECT_TRUE(Contains(trace, "Manually detected working 8 bit addressing mode."));
  EXPECT_EQ(size, 256u);
  EXPECT_EQ(hw_->eeprom.size_words, 256);
  EXPECT_EQ(hw_->eeprom.addr_width_bits, 8);
  EXPECT_EQ(adapter_->EepromInfo.AddressBits, 8);
  EXPECT_EQ(adapter_->EepromInfo.KindDetermined, 1);
  EXPECT_EQ(nic_->eeprom()->Word(255), words[255]) << "the 8-bit trial's word";
  for (std::uint32_t i = 0; i < 256; ++i) EXPECT_NE(nic_->eeprom()->Word(i), 0xA5A5) << "word " << i;
}

// The trials that find 8-bit addressing leave every word of the part as it
// was, also those the failed 16-bit trial reached (its address's first
// byte taken as the whole address, the rest as data wrapping in the page),
// whether the control register shows the part or not.
TEST_F(Lan10gEeprom, ManualDetectionLeavesEveryWordAsItWas) {
  Image words = Patterned(256);  // no valid checksum
  words[0x70] = 0x0000;
  words[0x78] = 0x0000;
  words[0x7F] = 0xFFFF;
  const struct {
    const char* name;
    bool present;
    std::uint32_t page_bytes;
  } kCases[] = {
      {"part shown, 32-byte pages", true, 32},
      {"part shown, 16-byte pages", true, 16},
      {"part not shown, 32-byte pages", false, 32},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    Fit(0x5100, [&](sim::Lan10g& nic) {
      nic.eeprom_present = c.present;
      nic.UseSpi(words, 8, c.page_bytes);
    });
    Open(kNvm);
    std::uint32_t size = 0;
    ASSERT_EQ(HwlGetEepromSize(adapter_, &size), HWL_SUCCESS);
    EXPECT_EQ(size, 256u);
    EXPECT_EQ(adapter_->EepromInfo.AddressBits, 8);
    for (std::uint32_t i = 0; i < 256; ++i) EXPECT_EQ(nic_->eeprom()->Word(i), words[i]) << "word " << i;
    Close();
  }
}

// Neither width reads back: "EEPROM image is bad", the last trial's
// settings left and detection not marked done.
TEST_F(Lan10gEeprom, ManualDetectionWithNoWorkingAddressingFails) {
  Fit(0x5100);
  Open(kNvm);
  std::uint32_t size = 0;
  ASSERT_EQ(HwlGetEepromSize(adapter_, &size), HWL_SUCCESS);
  HwlSetDebugMask(LAN10G_TRACE_EEPROM);
  (void)TakeTrace();
  EXPECT_EQ(HwlManuallyDetectEeprom(adapter_), status::kEepromImageIsBad);
  const std::vector<std::string> trace = TakeTrace();
  EXPECT_TRUE(Contains(trace, "No working addressing mode."));
  EXPECT_TRUE(Contains(trace, "Unable to detect EEPROM"));
  EXPECT_EQ(hw_->eeprom.type, lan10g_nvm_spi);
  EXPECT_EQ(hw_->eeprom.addr_width_bits, 8);
  EXPECT_EQ(adapter_->EepromInfo.Words, 256u);
  EXPECT_EQ(adapter_->EepromInfo.Kind, 1u);
  EXPECT_EQ(adapter_->EepromInfo.KindDetermined, 0);
}

// An image with the LAN sections (9: 0x40, 0x0A: 0x50), word 6's section
// (0x60: swap word +5, the velnik copy +17), the alternate section (0x37:
// 0x80), the SAN sections (0x27: 0x90, 0x28: 0xA0) and the version words.
Image AddressImage(std::uint16_t swap_word) {
  Image image = Patterned(256);
  image[0x06] = 0x60;
  image[0x09] = 0x40;
  image[0x0A] = 0x50;
  image[0x40] = 4;  // section lengths, for the checksum
  image[0x50] = 4;
  image[0x60] = 20;
  image[0x65] = swap_word;
  image[0x27] = 0x90;
  image[0x28] = 0xA0;
  image[0x37] = 0x80;
  image[0x18] = 0x5A7C;
  image[0x29] = 0x1234;
  image[0x2A] = 0xABCD;
  return Checksummed(image);
}

// The swap bit of word 6's section (bit 10 on dorran, bit 3 otherwise)
// swaps function 0 to LAN 1; two dorran IDs ignore it; a word 6 that names
// no section swaps nothing.
TEST_F(Lan10gEeprom, TheLanFunctionFollowsTheSwapBit) {
  const struct {
    std::uint16_t device_id;
    std::uint16_t pointer;
    std::uint16_t swap_word;
    std::uint32_t function;
  } kCases[] = {
      {0x5200, 0x60, 0x0008, 1}, {0x5200, 0x60, 0x0400, 0}, {0x5200, 0x00, 0x0008, 0},
      {0x5100, 0x60, 0x0400, 1}, {0x5100, 0x60, 0x0008, 0}, {0x510A, 0x60, 0x0400, 0},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.device_id << " pointer " << c.pointer << " swap word "
                                      << c.swap_word);
    Image image = AddressImage(c.swap_word);
    image[0x06] = c.pointer;
    image[0x05] = c.swap_word;  // what a pointer of 0 would reach
    Fit(c.device_id, [&](sim::Lan10g& nic) { nic.UseSpi(Checksummed(image), 8, 16); });
    Open(kNvm);
    EXPECT_EQ(HwlGetLanFunction(adapter_), c.function);
    Close();
  }
}

// LAN 0's address comes from this function's LAN section and goes to it and
// to velnik's copies; SAN addresses go through the shared code, falling back
// to pointer 0x27's second copy with the failure kept; other indexes and
// sections that are not there are refused.
TEST_F(Lan10gEeprom, MacAddressesAreReadAndWrittenInTheirSections) {
  Fit(0x5200, [](sim::Lan10g& nic) { nic.UseSpi(AddressImage(0), 8, 16); });
  Open(kNvm);
  const sim::SerialEeprom& part = *nic_->eeprom();
  std::uint8_t address[6] = {};
  ASSERT_EQ(HwlReadEepromMacAddress(adapter_, 0, address), HWL_SUCCESS);
  EXPECT_EQ(address[0] | address[1] << 8, part.Word(0x41));
  EXPECT_EQ(address[4] | address[5] << 8, part.Word(0x43));
  ASSERT_EQ(HwlReadEepromMacAddress(adapter_, 1, address), HWL_SUCCESS);
  EXPECT_EQ(address[0] | address[1] << 8, part.Word(0xA0));
  EXPECT_EQ(HwlReadEepromMacAddress(adapter_, 2, address), status::kTheAdapterDoesNotSupportThisFeature);

  const std::uint8_t fresh[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  ASSERT_EQ(HwlWriteMacAddressToEeprom(adapter_, 0, fresh), HWL_SUCCESS);
  for (const std::uint32_t first : {0x41u, 0x71u, 0x80u}) {
    EXPECT_EQ(part.Word(first), 0x1102) << std::hex << first;
    EXPECT_EQ(part.Word(first + 2), 0x5544) << std::hex << first;
  }
  EXPECT_NE(part.Word(0x83), 0x1102) << "function 0 takes the first half";
  ASSERT_EQ(HwlWriteMacAddressToEeprom(adapter_, 1, fresh), HWL_SUCCESS);
  EXPECT_EQ(part.Word(0xA0), 0x1102);
  EXPECT_EQ(HwlWriteMacAddressToEeprom(adapter_, 3, fresh), status::kTheAdapterDoesNotSupportThisFeature);
  Close();

  // No SAN section for the shared code: the second copy, and still a failure.
  // No LAN section: nothing read, nothing written.
  Image image = AddressImage(0);
  image[0x28] = 0xFFFF;
  image[0x09] = 0xFFFF;
  Fit(0x5200, [&](sim::Lan10g& nic) { nic.UseSpi(Checksummed(image), 8, 16); });
  Open(kNvm);
  EXPECT_EQ(HwlWriteMacAddressToEeprom(adapter_, 1, fresh), status::kTheAdapterDoesNotSupportThisFeature);
  EXPECT_EQ(nic_->eeprom()->Word(0x91), 0x1102);
  EXPECT_EQ(nic_->eeprom()->Word(0x93), 0x5544);
  const std::uint32_t writes = nic_->nvm_writes;
  const std::uint16_t kept = nic_->eeprom()->Word(0x01);
  EXPECT_EQ(HwlReadEepromMacAddress(adapter_, 0, address), status::kFailedToReadEepromOrEepromImage);
  EXPECT_EQ(HwlWriteMacAddressToEeprom(adapter_, 0, fresh), status::kEepromWriteFailure);
  EXPECT_EQ(nic_->eeprom()->Word(0x01), kept) << "an erased pointer wraps to word 0";
  EXPECT_EQ(nic_->nvm_writes, writes);
}

// A LAN address written to several places fails when any of its words
// fails, though the copies written after it succeed.
TEST_F(Lan10gEeprom, AnAddressWriteReportsItsFirstFailedWord) {
  Fit(0x5200, [](sim::Lan10g& nic) { nic.UseSpi(AddressImage(0), 8, 16); });
  Open(kNvm);
  const lan10g_eeprom_ops kept = hw_->eeprom.ops;
  hw_->eeprom.ops.write_eeprom = [](lan10g_hw*, std::uint16_t offset, std::uint16_t) -> std::int32_t {
    return offset == 0x41 ? -1 : LAN10G_SUCCESS;  // only the LAN section's first word fails
  };
  const std::uint8_t fresh[6] = {0x02, 0x11, 0x22, 0x33, 0x44, 0x55};
  EXPECT_EQ(HwlWriteMacAddressToEeprom(adapter_, 0, fresh), status::kEepromWriteFailure);
  hw_->eeprom.ops = kept;
}

// The adapter's generic EEPROM block carries the image identifier's getter
// and setter on an SPI EEPROM and a shadow RAM alike: words 0x2E:0x2D, the
// low half written first. A write the NVM does not take is the answer, and
// the high half is then not written.
TEST_F(Lan10gEeprom, TheImageIdentifierIsReadAndWrittenInWords2DAnd2E) {
  for (const std::uint16_t device_id : {std::uint16_t{0x5100}, std::uint16_t{0x5400}}) {
    SCOPED_TRACE(::testing::Message() << std::hex << device_id);
    Image image = AddressImage(0);
    image[0x2D] = 0x5678;
    image[0x2E] = 0x1234;
    Fit(device_id, [&](sim::Lan10g& nic) {
      if (nic.personality == sim::Lan10gPersonality::kTessal) {
        nic.UseFlash(Checksummed(image));
      } else {
        nic.UseSpi(Checksummed(image), 8, 16);
      }
    });
    Open(kNvm);
    const auto get =
        reinterpret_cast<HwlGetNvmImageIdOperation>(adapter_->ExtensionTable[HWL_EXTENSION_GET_NVM_IMAGE_ID]);
    const auto set =
        reinterpret_cast<HwlSetNvmImageIdOperation>(adapter_->ExtensionTable[HWL_EXTENSION_SET_NVM_IMAGE_ID]);
    ASSERT_NE(get, nullptr);
    ASSERT_NE(set, nullptr);
    std::uint32_t id = 0;
    EXPECT_EQ(get(adapter_, &id), HWL_SUCCESS);
    EXPECT_EQ(id, 0x12345678u);
    EXPECT_EQ(get(adapter_, nullptr), HWL_INVALID_PARAMETER);
    EXPECT_EQ(set(adapter_, 0x8001ABCD), HWL_SUCCESS);
    EXPECT_EQ(nic_->NvmWord(0x2D), 0xABCD);
    EXPECT_EQ(nic_->NvmWord(0x2E), 0x8001);
    EXPECT_EQ(get(adapter_, &id), HWL_SUCCESS);
    EXPECT_EQ(id, 0x8001ABCDu);
    if (device_id == 0x5400) {
      test::ScopedRestore polls(lan10g_polls);
      lan10g_polls.eerd_eewr_done = 4;
      nic_->write_never_done = true;
      EXPECT_EQ(set(adapter_, 0x11112222), status::kEepromWriteFailure);
      EXPECT_EQ(nic_->NvmWord(0x2D), 0xABCD);
      EXPECT_EQ(nic_->NvmWord(0x2E), 0x8001);
      nic_->write_never_done = false;
    }
    Close();
  }
}

// The version text by generation, within its size; the pointer words; the
// CRC type.
TEST_F(Lan10gEeprom, VersionTextPointerWordsAndCrcType) {
  const struct {
    std::uint16_t device_id;
    const char* text;
  } kCases[] = {{0x5200, "1234.abcd"}, {0x5400, "5.a7.c"}};
  for (const auto& c : kCases) {
    Fit(c.device_id, [](sim::Lan10g& nic) {
      if (nic.personality == sim::Lan10gPersonality::kTessal) {
        nic.UseFlash(AddressImage(0));
      } else {
        nic.UseSpi(AddressImage(0), 8, 16);
      }
    });
    Open(kNvm);
    char text[HWL_EEPROM_VERSION_TEXT_SIZE + 4];
    std::memset(text, '#', sizeof(text));
    ASSERT_EQ(HwlGetEepromVersionString(adapter_, text), HWL_SUCCESS);
    EXPECT_STREQ(text, c.text);
    EXPECT_EQ(text[HWL_EEPROM_VERSION_TEXT_SIZE], '#');
    Close();
  }
  Open(kNvm);
  for (std::uint32_t word = 0; word < 0x40; ++word) {
    EXPECT_EQ(HwlIsShadowRamWordAPointer(adapter_, word), (word >= 3 && word <= 0x0F) || word == 0x2B) << word;
  }
  EXPECT_EQ(HwlGetManageabilityCrcType(adapter_, 0, 0), 2u);
}

}  // namespace
}  // namespace lan10g_test
