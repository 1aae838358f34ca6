// Whole NVM images through the 10-gigabit module: what a new image keeps of
// the device (its MAC addresses and SAN words unless overwritten, the
// configuration words of a flash-backed NVM always), how much is written,
// the word-by-word fall-back and what the write answers.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "adapters/module3/lan10g_eeprom.h"
#include "shared/lan10g/lan10g_nvm.h"
#include "eeprom_images.h"
#include "sim/devices/blocks/serial_eeprom.h"
#include "support/lan10g_controller.h"
#include "support/lan10g_names.h"
#include "support/statuses.h"

namespace lan10g_test {
namespace {

using Lan10gEepromImage = Lan10gControllerTest;

// Sections: LAN 0 at 0x40, LAN 1 at 0x50, word 6's at 0x60, the alternate
// addresses at 0x80, SAN at 0xA0; `base` makes the device's and the new
// image's words differ.
Image Sectioned(std::uint32_t words, std::uint16_t base) {
  Image image = Patterned(words < 0x100 ? 0x100 : words);
  for (std::uint32_t i = 0x40; i < 0xB0; ++i) image[i] = static_cast<std::uint16_t>(base + i);
  image[0x06] = 0x60;
  image[0x09] = 0x40;
  image[0x0A] = 0x50;
  image[0x40] = 4;
  image[0x50] = 4;
  image[0x60] = 20;
  image[0x65] = 0;
  image[0x28] = 0xA0;
  image[0x37] = 0x80;
  SetChecksum(image);
  image.resize(words);  // a short image ends before its sections
  return image;
}

// Keep flag 0 keeps LAN 0's and LAN 1's addresses and, from velnik on, the
// SAN section and blank alternate addresses, and on velnik word 6's copy of
// LAN 0; a pointer the image does not have keeps the image's own words.
TEST_F(Lan10gEepromImage, ANewImageKeepsTheDevicesAddresses) {
  const struct {
    std::uint16_t device_id;
    std::uint16_t image_lan0;  // the new image's word 9
    bool lan0_kept;
    bool later_words;  // alternate section, SAN section (velnik and later)
    bool velnik_copy;
  } kCases[] = {
      {0x5200, 0x40, true, true, true},
      {0x5200, 0xFFFF, false, true, true},
      {0x5100, 0x40, true, false, false},
  };
  const Image device = Sectioned(256, 0x1000);
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.device_id << " word 9 " << c.image_lan0);
    Fit(c.device_id, [&](sim::Lan10g& nic) { nic.UseSpi(device, 8, 16); });
    Open(kNvm);
    Image image = Sectioned(0x100, 0x2000);
    image[0x09] = c.image_lan0;
    const Image original = image;
    Image buffer(0x100, 0);
    ASSERT_EQ(HwlWriteEepromImageToBuffer(adapter_, image.data(), 0x100, 0, buffer.data(), 0x100), HWL_SUCCESS);
    EXPECT_EQ(buffer[0x41], c.lan0_kept ? device[0x41] : original[0x41]);
    EXPECT_EQ(buffer[0x43], c.lan0_kept ? device[0x43] : original[0x43]);
    EXPECT_EQ(buffer[0x53], device[0x53]) << "LAN 1";
    EXPECT_EQ(buffer[0x80], c.later_words ? 0xFFFF : original[0x80]);
    EXPECT_EQ(buffer[0x85], c.later_words ? 0xFFFF : original[0x85]);
    EXPECT_EQ(buffer[0x86], original[0x86]) << "six words only";
    EXPECT_EQ(buffer[0xA0], c.later_words ? device[0xA0] : original[0xA0]);
    EXPECT_EQ(buffer[0xA5], c.later_words ? device[0xA5] : original[0xA5]);
    EXPECT_EQ(buffer[0x71], c.velnik_copy ? device[0x41] : original[0x71]);
    EXPECT_EQ(buffer[0x44], original[0x44]);
    // Keep flag 1: the image as it is, as far as the buffer's words go.
    Image own = Sectioned(0x100, 0x2000);
    ASSERT_EQ(HwlWriteEepromImageToBuffer(adapter_, own.data(), 0x100, 1, buffer.data(), 0x80), HWL_SUCCESS);
    EXPECT_EQ(buffer[0x41], own[0x41]);
    EXPECT_EQ(buffer[0x80], c.later_words ? 0xFFFF : original[0x80]) << "past the buffer's words";
    Close();
  }
}

// The sections are those the image names as given: a LAN 0 section over
// the pointer words gets the device's address, and LAN 1's copy still goes
// where the image's own pointer put it, not where that address points.
TEST_F(Lan10gEepromImage, AnAddressCopiedOverThePointerWordsMovesNoLaterCopy) {
  Image device = Sectioned(256, 0x1000);
  device[0x42] = 0x00C0;  // taken as a pointer, a place inside the image
  Fit(0x5200, [&](sim::Lan10g& nic) { nic.UseSpi(device, 8, 16); });
  Open(kNvm);
  Image image = Sectioned(0x100, 0x2000);
  image[0x09] = 0x08;  // LAN 0's address lands on words 9-11, LAN 1's pointer among them
  const Image original = image;
  Image buffer(0x100, 0);
  ASSERT_EQ(HwlWriteEepromImageToBuffer(adapter_, image.data(), 0x100, 0, buffer.data(), 0x100), HWL_SUCCESS);
  EXPECT_EQ(buffer[0x0A], 0x00C0) << "LAN 0's address";
  EXPECT_EQ(buffer[0x51], device[0x51]) << "LAN 1's address where the image put it";
  EXPECT_EQ(buffer[0x53], device[0x53]);
  for (std::uint32_t i = 0xC1; i <= 0xC3; ++i) EXPECT_EQ(buffer[i], original[i]) << std::hex << i;
}

// An image longer than the EEPROM writes the EEPROM's words, its size word
// coded for the EEPROM, and a checksum that holds.
TEST_F(Lan10gEepromImage, AnImageLongerThanTheEepromWritesTheEepromsWords) {
  Fit(0x5200, [](sim::Lan10g& nic) { nic.UseSpi(Sectioned(256, 0x1000), 8, 16); });
  Open(kNvm);
  Image image = Sectioned(0x180, 0x2000);
  image[0x20] = 0x7777;
  ASSERT_EQ(HwlWriteEepromImage(adapter_, image.data(), 0x180, 1, nullptr), HWL_SUCCESS);
  const sim::SerialEeprom& part = *nic_->eeprom();
  EXPECT_EQ(part.WordCount(), 256u);
  EXPECT_EQ(part.Word(0x20), 0x7777);
  EXPECT_EQ(part.Word(0x41), image[0x41]);
  EXPECT_EQ(part.Word(0xFF), image[0xFF]);
  EXPECT_EQ((part.Word(0) >> 8) & 0xF, 2) << "the size code of 256 words";
  std::uint16_t checksum = 0;
  EXPECT_EQ(HwlCalculateEepromChecksum(adapter_, &checksum), HWL_SUCCESS);
}

// A buffer the device does not take is written word by word, skipping the
// words the old image holds; a word that fails ends the loop and is the
// answer, and the checksums are updated all the same.
TEST_F(Lan10gEepromImage, AFailedBufferWriteFallsBackToWords) {
  Fit(0x5200, [](sim::Lan10g& nic) { nic.UseSpi(Sectioned(256, 0x1000), 8, 16); });
  Open(kNvm);
  std::uint32_t size = 0;
  ASSERT_EQ(HwlGetEepromSize(adapter_, &size), HWL_SUCCESS);
  static std::vector<std::uint16_t> written;
  static std::int32_t fail_at = -1;
  static int checksum_updates = 0;
  const lan10g_eeprom_ops kept = hw_->eeprom.ops;
  hw_->eeprom.ops.write_eeprom_buffer = [](lan10g_hw*, std::uint16_t, std::uint16_t, std::uint16_t*) {
    return LAN10G_ERR_FLASH_WRITE;
  };
  hw_->eeprom.ops.write_eeprom = [](lan10g_hw*, std::uint16_t offset, std::uint16_t) {
    if (offset == fail_at) return LAN10G_ERR_EEPROM;
    written.push_back(offset);
    return LAN10G_SUCCESS;
  };
  hw_->eeprom.ops.update_eeprom_checksum = [](lan10g_hw*) {
    ++checksum_updates;
    return LAN10G_SUCCESS;
  };
  Image image = Sectioned(0x10, 0);
  Image old = image;
  old[3] = 0;
  old[9] = 0;
  written.clear();
  EXPECT_EQ(HwlWriteEepromImage(adapter_, image.data(), 0x10, 1, old.data()), HWL_SUCCESS);
  // Word 0 took the EEPROM's size code, so it differs from the old image's.
  EXPECT_EQ(written, (std::vector<std::uint16_t>{0, 3, 9}));
  EXPECT_EQ(checksum_updates, 1);

  written.clear();
  fail_at = 5;
  EXPECT_EQ(HwlWriteEepromImage(adapter_, image.data(), 0x10, 1, nullptr), status::kEepromWriteFailure);
  EXPECT_EQ(written, (std::vector<std::uint16_t>{0, 1, 2, 3, 4}));
  EXPECT_EQ(checksum_updates, 2) << "checksums updated after a failed write";
  fail_at = -1;
  hw_->eeprom.ops = kept;
}

// A flash-backed NVM keeps words 0x3E, 0x0F (before orvik), 4 and 5 when the
// device's are valid, and word 0's bits 8-10 always, unless the caller keeps
// the image's words; orvik with an NVM written by FLSW refuses the write.
TEST_F(Lan10gEepromImage, AFlashBackedNvmKeepsItsConfigurationWords) {
  static std::vector<std::uint16_t> captured;
  const auto capture = [](lan10g_hw*, std::uint16_t, std::uint16_t count, std::uint16_t* data) {
    captured.assign(data, data + count);
    return LAN10G_SUCCESS;
  };
  Image device = Sectioned(0x800, 0x1000);
  device[0] = 0x0555;
  device[0x04] = 0x4444;
  device[0x05] = 0xFFFF;  // not valid: the image's stays
  device[0x0F] = 0x0F0F;
  device[0x3E] = 0x3E3E;
  const struct {
    std::uint16_t device_id;
    std::uint8_t keep_words;
    bool word_0f;
    bool kept;
  } kCases[] = {{0x5400, 0, true, true}, {0x5600, 0, false, true}, {0x5400, 1, false, false}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.device_id << " keep words " << int{c.keep_words});
    Fit(c.device_id, [&](sim::Lan10g& nic) { nic.UseFlash(Checksummed(device)); });
    Open(kNvm);
    adapter_->Operations.GetNvmType = [](HwlAdapter*) -> std::uint32_t { return 1; };
    std::uint32_t size = 0;
    ASSERT_EQ(HwlGetEepromSize(adapter_, &size), HWL_SUCCESS);
    hw_->eeprom.ops.write_eeprom_buffer = capture;
    Image image = Sectioned(0x40, 0x2000);
    image[0] = 0x0A00;
    image[0x05] = 0x5555;
    image[0x0F] = 0x1111;
    image[0x3E] = 0x2222;
    captured.clear();
    (void)HwlWriteSharedEepromImage(adapter_, image.data(), 0x40, 1, c.keep_words, nullptr);
    ASSERT_EQ(captured.size(), 0x40u);
    EXPECT_EQ(captured[0x04], c.kept ? 0x4444 : image[0x04]);
    EXPECT_EQ(captured[0x05], 0x5555);
    EXPECT_EQ(captured[0x0F], c.word_0f ? 0x0F0F : 0x1111);
    EXPECT_EQ(captured[0x3E], c.kept ? 0x3E3E : 0x2222);
    EXPECT_EQ(captured[0], c.kept ? 0x0D00 : 0x0A00);
    Close();
  }

  Fit(0x5600, [&](sim::Lan10g& nic) { nic.UseFlash(Checksummed(device)); });
  Open(kNvm);
  adapter_->Operations.GetNvmType = [](HwlAdapter*) -> std::uint32_t { return 0; };
  captured.clear();
  hw_->eeprom.ops.write_eeprom_buffer = capture;
  Image image = Sectioned(0x40, 0x2000);
  EXPECT_EQ(HwlWriteEepromImage(adapter_, image.data(), 0x40, 1, nullptr), status::kFeatureNotEnabledInHw);
  EXPECT_TRUE(captured.empty()) << "no buffer write is tried";
}

// A tessal flash image: the first bank whose word 0 carries the signature,
// its word 0x0F a pointer in 4 KB units to the firmware section, whose
// region (0x10000 words with bank code 4, else 0x20000) must lie inside the
// image; the section start is counted in 32 bits.
TEST_F(Lan10gEepromImage, TessalFlashImagesFindTheirBankAndRegion) {
  Fit(0x5400, [](sim::Lan10g& nic) { nic.UseFlash(Checksummed(Patterned(0x800))); });
  Open(kNvm);
  const auto flash_image = [](std::uint32_t words, std::uint16_t bank0, std::uint16_t bank1, std::uint16_t pointer) {
    Image image(words, 0);
    image[0] = bank0;
    image[0x0F] = pointer;
    image[0x800] = bank1;
    image[0x80F] = pointer;
    return image;
  };
  const struct {
    const char* what;
    Image image;
    HWL_STATUS expected;
  } kCases[] = {
      {"shorter than two banks", flash_image(3000, 0x0440, 0x0440, 0x8001), status::kEepromImageIsBad},
      {"no signed bank", flash_image(0x1000, 0x0480, 0x04C0, 0x8001), status::kEepromImageIsBad},
      {"pointer without units", flash_image(0x1000, 0x0440, 0, 0x0801), status::kEepromImageIsBad},
      {"erased pointer", flash_image(0x1000, 0x0440, 0, 0xFFFF), status::kEepromImageIsBad},
      {"region past the end", flash_image(0x800 + 0xFFFF, 0, 0x0440, 0x8001), status::kFlashImageIsBad},
      {"large region past the end", flash_image(0x800 + 0x10000, 0x0540, 0, 0x8001), status::kFlashImageIsBad},
      {"start past 16 bits", flash_image(0x10000, 0x0440, 0, 0x8020), status::kFlashImageIsBad},
      {"second bank, region to the end", flash_image(0x800 + 0x10000, 0x0480, 0x0440, 0x8001), HWL_SUCCESS},
  };
  for (auto c : kCases) {
    EXPECT_EQ(HwlValidateManageabilityCrcs(adapter_, c.image.data(), static_cast<std::uint32_t>(c.image.size())),
              c.expected)
        << c.what;
  }

  // One structure at region word 0x100 (pointer at region word 5): the CRC
  // is written there, inside the region, and then validates.
  Image image = flash_image(0x800 + 0x10000, 0x0480, 0x0440, 0x8001);
  image[0x800 + 5] = 0x100;
  image[0x800 + 0x100] = 0x0004;  // four words, the CRC in the high byte
  image[0x800 + 0x101] = 0x1234;
  image[0x800 + 0x102] = 0x5678;
  image[0x800 + 0x103] = 0x9ABC;
  const auto words = static_cast<std::uint32_t>(image.size());
  EXPECT_EQ(HwlValidateManageabilityCrcs(adapter_, image.data(), words), status::kFailedToCalculateFirmwareCrc) << "0x202D: the CRC differs";
  ASSERT_EQ(HwlUpdateManageabilityCrcs(adapter_, image.data(), words), HWL_SUCCESS);
  EXPECT_NE(image[0x800 + 0x100] >> 8, 0);
  EXPECT_EQ(image[0x100], 0) << "the bank's own words are not the region's";
  EXPECT_EQ(HwlValidateManageabilityCrcs(adapter_, image.data(), words), HWL_SUCCESS);
}

// Orvik's firmware section: its first word is the length of area 0, whose
// words 1-7 name the other seven areas (each counted from its own word).
// An image is judged by its own table, not the device's: all eight CRCs
// are written into it and then validate; a changed word of the last area
// fails.
TEST_F(Lan10gEepromImage, OrvikImagesCarryEightFirmwareCrcsByTheirOwnTable) {
  Fit(0x5600, [](sim::Lan10g& nic) { nic.UseFlash(Checksummed(Patterned(0x800))); });
  Open(kNvm);
  constexpr std::uint32_t kSection = 0x100;
  Image image(0x400, 0);
  image[0x0F] = kSection;
  image[kSection] = 8;  // area 0 holds the table
  for (std::uint32_t k = 1; k < 8; ++k) {
    const std::uint32_t area = kSection + 0x10 * k;
    image[kSection + k] = static_cast<std::uint16_t>(0x10 * k - k);
    image[area] = 2;  // its length word and one data word, then the check word
    image[area + 1] = static_cast<std::uint16_t>(0x1111 * k);
  }
  const auto words = static_cast<std::uint32_t>(image.size());
  ASSERT_EQ(HwlUpdateManageabilityCrcs(adapter_, image.data(), words), HWL_SUCCESS);
  for (std::uint32_t k = 0; k < 8; ++k) {
    const std::uint32_t check = k == 0 ? kSection + 8 : kSection + 0x10 * k + 2;
    EXPECT_NE(image[check] >> 8, 0) << "area " << k << "'s CRC";
  }
  EXPECT_EQ(HwlValidateManageabilityCrcs(adapter_, image.data(), words), HWL_SUCCESS);
  image[kSection + 0x70 + 1] ^= 1;
  EXPECT_EQ(HwlValidateManageabilityCrcs(adapter_, image.data(), words), status::kFailedToCalculateFirmwareCrc);
}

// The protected blocks of the device's NVM go into the new image (tessal's
// configuration words), written with the write flag only.
TEST_F(Lan10gEepromImage, KeepConfigMergesTheDevicesProtectedBlocks) {
  for (const std::uint16_t device_id : {std::uint16_t{0x5400}}) {
    SCOPED_TRACE(::testing::Message() << std::hex << device_id);
    Image device = Sectioned(0x800, 0x1000);
    device[0x04] = 0x4444;
    device[0x05] = 0x5555;
    Fit(device_id, [&](sim::Lan10g& nic) {
      if (nic.personality == sim::Lan10gPersonality::kTessal) {
        nic.UseFlash(Checksummed(device));
      } else {
        nic.UseSpi(Checksummed(device), 16, 64);
      }
    });
    Open(kNvm);
    Image image = Sectioned(0x800, 0x1000);
    const std::uint32_t writes = nic_->nvm_writes;
    ASSERT_EQ(HwlWriteEepromImageKeepConfig(adapter_, image.data(), 0x800, 0, nullptr, 0x10, nullptr, 0),
              HWL_SUCCESS);
    if (device_id == 0x5400) {
      EXPECT_EQ(image[0x04], 0x4444);
      EXPECT_EQ(image[0x05], 0x5555);
    }
    EXPECT_EQ(nic_->nvm_writes, writes) << "write flag 0 writes nothing";
    Close();
  }
}

// Every kind of block on a whole shadow-RAM image: the device's words of
// each section the table names go into the new image, under each block's
// mask. A pointer of the new image that places a section past the image's
// end (as words 0x17 and 0x27 of a plain patterned image do) cannot be
// followed: the image cannot be read, and nothing of it is changed.
TEST_F(Lan10gEepromImage, KeepConfigMergesEveryBlockKindAndRefusesAPointerPastTheImage) {
  constexpr std::uint32_t kWords = 0x800;
  const auto with_sections = [](std::uint16_t base) {
    Image image = Sectioned(kWords, base);
    image[0x07] = 0xE0;
    image[0x08] = 0xE8;
    image[0x17] = 0xC0;
    image[0xC1] = 8;  // the section's length in bytes
    image[0x27] = 0xD0;
    for (std::uint32_t i = 0xC2; i < 0xF0; ++i) image[i] = static_cast<std::uint16_t>(base + 0x100 + i);
    SetChecksum(image);
    return image;
  };
  const Image device = with_sections(0x1000);
  Fit(0x5400, [&](sim::Lan10g& nic) { nic.UseFlash(device); });
  Open(kNvm);

  // The new image's own words differ from the device's in every block.
  const auto fresh = [&] {
    Image image = with_sections(0x2000);
    for (const std::uint32_t word : {0x00u, 0x04u, 0x05u, 0x30u, 0x33u, 0x36u, 0x38u}) image[word] ^= 0x0F0F;
    image[0x0F] = 0x1234;
    return image;
  };
  Image image = fresh();
  const Image before = image;
  ASSERT_EQ(HwlWriteEepromImageKeepConfig(adapter_, image.data(), kWords, 0, nullptr, 0xFFFFFFFF, nullptr, 0),
            HWL_SUCCESS);
  const struct {
    std::uint32_t first;
    std::uint32_t count;
    std::uint16_t mask;
  } kBlocks[] = {
      {0xE1, 1, 0x0100}, {0xE9, 1, 0x0100}, {0x41, 3, 0xFFFF}, {0x51, 3, 0xFFFF}, {0x40, 4, 0xFFFF},
      {0x50, 4, 0xFFFF}, {0xC0, 4, 0xFFFF}, {0xA0, 6, 0xFFFF}, {0xD0, 8, 0xFFFF}, {0x30, 7, 0xFFFF},
      {0x80, 6, 0xFFFF}, {0x38, 1, 0x0003}, {0x67, 1, 0x2000}, {0x00, 1, 0x0700}, {0x04, 1, 0xFFFF},
      {0x0F, 1, 0xFFFF}, {0x05, 1, 0xFFFF}, {0x71, 3, 0xFFFF},
  };
  Image expected = before;
  for (const auto& block : kBlocks) {
    for (std::uint32_t i = block.first; i < block.first + block.count; ++i) {
      expected[i] = static_cast<std::uint16_t>((before[i] & ~block.mask) | (device[i] & block.mask));
    }
  }
  for (std::uint32_t i = 0; i < kWords; ++i) EXPECT_EQ(image[i], expected[i]) << std::hex << "word " << i;

  // Word 0x17's section has a size to be found, so its pointer is refused
  // while the list is made; word 0x27's has a fixed size and is refused when
  // the blocks before it have been merged: they are not kept either.
  const struct {
    std::uint32_t pointer_word;
    const char* trace;
  } kPastTheEnd[] = {{0x17, "Error: Cannot read new EEPROM blocks!"},
                     {0x27, "Error: Cannot write current EEPROM blocks content!"}};
  HwlSetDebugMask(LAN10G_TRACE_EEPROM);
  for (const auto& c : kPastTheEnd) {
    SCOPED_TRACE(c.trace);
    (void)TakeTrace();
    image = fresh();
    image[c.pointer_word] = Patterned(0x30)[c.pointer_word];
    ASSERT_GE(image[c.pointer_word], kWords);
    const Image refused = image;
    EXPECT_EQ(HwlWriteEepromImageKeepConfig(adapter_, image.data(), kWords, 0, nullptr, 0xFFFFFFFF, nullptr, 0),
              status::kFailedToReadEepromOrEepromImage);
    EXPECT_EQ(image, refused);
    bool traced = false;
    for (const std::string& line : TakeTrace()) traced = traced || line.find(c.trace) != std::string::npos;
    EXPECT_TRUE(traced);
  }
  HwlSetDebugMask(0);
}

// Lists of other counts or block sizes cannot be merged; nothing is left
// allocated on any road.
TEST_F(Lan10gEepromImage, KeepConfigRefusesListsThatDoNotMatch) {
  Fit(0x5400, [](sim::Lan10g& nic) { nic.UseFlash(Checksummed(Patterned(0x800))); });
  Open(kNvm);
  HwlSetDebugMask(LAN10G_TRACE_EEPROM);
  static bool sizes_differ = false;
  // Two blocks in the new image, and three in the device's, or blocks whose
  // sizes differ.
  hw_->eeprom.ops.get_protected_blocks = [](lan10g_hw*, lan10g_protected_block* blocks, std::uint16_t* count,
                                            std::uint32_t, std::uint16_t* image, std::uint32_t) {
    const std::uint16_t found = sizes_differ || image != nullptr ? 2 : 3;
    if (blocks == nullptr) {
      *count = found;
      return LAN10G_SUCCESS;
    }
    for (std::uint16_t i = 0; i < found && i < *count; ++i) {
      blocks[i] = lan10g_protected_block{.word_address = 4u + i, .kind = 0x10, .is_pointer = 0, .offset = 0,
                                         .size = image != nullptr ? 1u : 1u + i, .mask = 0xFFFF, .data = nullptr};
    }
    return LAN10G_SUCCESS;
  };
  Image image = Patterned(0x40);
  const struct {
    bool sizes_differ;
    const char* trace;
  } kCases[] = {{false, "Cannot merge config data with new EEPROM image!"}, {true, "Block size mismatch at block 1!"}};
  for (const auto& c : kCases) {
    sizes_differ = c.sizes_differ;
    (void)TakeTrace();
    EXPECT_EQ(HwlWriteEepromImageKeepConfig(adapter_, image.data(), 0x40, 1, nullptr, 0x10, nullptr, 0),
              status::kCannotMergeEepromImages);
    bool traced = false;
    for (const std::string& line : TakeTrace()) traced = traced || line.find(c.trace) != std::string::npos;
    EXPECT_TRUE(traced) << c.trace;
  }
  hw_->eeprom.ops.get_protected_blocks = nullptr;
  EXPECT_EQ(HwlWriteEepromImageKeepConfig(adapter_, image.data(), 0x40, 0, nullptr, 0x10, nullptr, 0),
            status::kNotImplemented);
}

}  // namespace
}  // namespace lan10g_test
