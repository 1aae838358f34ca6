// Whole EEPROM images on a gigabit adapter: writing only what differs, the
// MAC-address words an image keeps, the locked size word, copying into a
// buffer, carrying protected blocks over, and the manageability CRCs each
// MAC code keeps.
#include <algorithm>
#include <cstdint>
#include <set>
#include <utility>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "adapters/module0/gbe1_eeprom_image.h"
#include "hwl_status.h"
#include "shared/lan1g/lan1g_nvm_generic.h"
#include "sim/devices/blocks/serial_eeprom.h"
#include "support/gbe1_fixture.h"
#include "support/statuses.h"

namespace gbe1_test {
namespace {

using Words = std::vector<std::uint16_t>;

// `count` words: the 64 of NvmImage with `words` set among them, then a
// pattern that tells each further word apart.
Words Image(std::uint32_t count, std::vector<std::pair<std::uint16_t, std::uint16_t>> words = {}) {
  std::vector<std::pair<std::uint16_t, std::uint16_t>> first;
  for (const auto& word : words) {
    if (word.first < 64) first.push_back(word);
  }
  Words image = NvmImage(0x3000, first);
  image.resize(count);
  for (std::uint32_t i = 64; i < count; ++i) image[i] = static_cast<std::uint16_t>(0x5000 + i);
  for (const auto& [index, value] : words) {
    if (index >= 64 && index < count) image[index] = value;
  }
  return image;
}

std::uint8_t Crc8(std::uint8_t crc, std::uint8_t byte) {
  crc ^= byte;
  for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint8_t>((crc & 0x80) != 0 ? crc << 1 ^ 0x07 : crc << 1);
  return crc;
}

// The CRC-8 of `bytes` bytes from byte `start`, low byte of each word first.
std::uint8_t BytesCrc(const Words& image, std::uint32_t start, std::uint32_t bytes) {
  std::uint8_t crc = 0;
  for (std::uint32_t at = start; at < start + bytes; ++at) {
    const std::uint16_t word = image[at / 2];
    crc = Crc8(crc, static_cast<std::uint8_t>(at % 2 == 0 ? word : word >> 8));
  }
  return crc;
}

// A pointer block at `at` of `length` words (its CRC in the first word's
// high byte), pointed at from `pointer_word`.
void PlaceBlock(Words& image, std::uint16_t pointer_word, std::uint16_t at, std::uint16_t length) {
  image[pointer_word] = at;
  image[at] = length;
  for (std::uint16_t k = 1; k < length; ++k) image[at + k] = static_cast<std::uint16_t>(0x1111 * k + at);
}

std::uint8_t BlockCrc(const Words& image, std::uint16_t at) {
  std::uint8_t crc = 0;
  const std::uint32_t length = image[at] & 0xFF;
  for (std::uint32_t k = 0; k < length; ++k) {
    crc = Crc8(Crc8(crc, static_cast<std::uint8_t>(image[at + k])), k == 0 ? 0 : image[at + k] >> 8);
  }
  return crc;
}

class Gbe1EepromImage : public Gbe1Test {
 protected:
  // A controller of `code` with an SPI part of 16 address bits holding `image`.
  void FitSpi(std::uint32_t code, Words image) {
    Fit(DeviceIdOfCode(code));
    nic_->UseSpi(std::move(image), 16, 32);
    Open(kOpenWithNvm);
    std::uint32_t words = 0;
    ASSERT_EQ(HwlGetEepromSize(adapter_, &words), HWL_SUCCESS);
    size_ = words;
    nic_->nvm()->log.clear();
    nic_->registers.log.clear();
  }
  // The words the part took since the log was cleared.
  std::set<std::uint32_t> Written() const {
    std::set<std::uint32_t> words;
    for (const sim::SerialEepromCycle& cycle : nic_->nvm()->log) {
      if (cycle.outcome != sim::SerialEepromOutcome::kWritten) continue;
      for (std::uint32_t b = 0; b < cycle.words.size(); ++b) words.insert((cycle.address + b) / 2);
    }
    return words;
  }
  Words Part() const {
    Words words(size_);
    for (std::uint32_t i = 0; i < size_; ++i) words[i] = nic_->nvm()->Word(i);
    return words;
  }
  bool Reloaded() const {
    const auto& log = nic_->registers.log;
    return std::any_of(log.begin(), log.end(), [](const sim::RegisterAccess& a) {
      return a.write && a.offset == kExtendedControl && (a.value & sim::lan1g::kNvmReload) != 0;
    });
  }
  std::uint32_t size_ = 0;
};

// The image's own words reach the part up to the smaller of the two sizes;
// the caller's image is not changed by the write.
TEST_F(Gbe1EepromImage, AnImageIsWrittenUpToTheSmallerOfItsCountAndThePart) {
  for (const std::uint32_t count : {100u, 1024u}) {
    SCOPED_TRACE(count);
    FitSpi(40, Image(128));
    ASSERT_EQ(size_, 128u);
    const Words before = Part();
    Words image(count);
    for (std::uint32_t i = 0; i < count; ++i) image[i] = static_cast<std::uint16_t>(0x9000 + i);
    image[0x12] = 0x4413;  // the part's own size word: 128 words
    const Words given = image;
    EXPECT_EQ(HwlWriteEepromImage(adapter_, image.data(), count, 1, nullptr), HWL_SUCCESS);
    EXPECT_EQ(image, given);
    const Words after = Part();
    for (std::uint32_t i = 0; i < size_; ++i) {
      if (i == 0x3F) continue;
      ASSERT_EQ(after[i], i < count ? given[i] : before[i]) << i;
    }
    EXPECT_EQ(HwlValidateEepromChecksum(adapter_), HWL_SUCCESS);
    EXPECT_TRUE(Reloaded());
  }
}

// Only the words that differ from the current image are written; the
// checksum is brought up to date all the same.
TEST_F(Gbe1EepromImage, OnlyDifferingWordsAreWrittenThenTheChecksum) {
  for (const std::uint32_t differing : {0u, 10u}) {
    SCOPED_TRACE(differing);
    FitSpi(40, Image(512, {{0x12, 0x4C13}}));
    Words current = Part();
    Words image = current;
    std::set<std::uint32_t> expected = {0x3F};
    for (std::uint32_t k = 0; k < differing; ++k) {
      const std::uint32_t at = 0x100 + 17 * k;
      image[at] = static_cast<std::uint16_t>(~image[at]);
      expected.insert(at);
    }
    EXPECT_EQ(HwlWriteEepromImage(adapter_, image.data(), size_, 1, current.data()), HWL_SUCCESS);
    EXPECT_EQ(Written(), expected);
    EXPECT_EQ(HwlValidateEepromChecksum(adapter_), HWL_SUCCESS);
  }
}

// Without the overwrite flag every address block keeps the adapter's words;
// words 0-2 are never written.
TEST_F(Gbe1EepromImage, KeepingTheMacAddressKeepsEveryBlockOfAFourBlockMac) {
  FitSpi(40, Image(512, {{0x12, 0x4C13}}));
  Words current = Part();
  Words image = current;
  for (const std::uint32_t block : {0x00u, 0x80u, 0xC0u, 0x100u}) {
    for (std::uint32_t w = block; w < block + 4; ++w) image[w] = 0x7777;
  }
  const Words given = image;
  EXPECT_EQ(HwlWriteEepromImage(adapter_, image.data(), size_, 0, current.data()), HWL_SUCCESS);
  EXPECT_EQ(image, given);
  const Words after = Part();
  for (const std::uint32_t block : {0x00u, 0x80u, 0xC0u, 0x100u}) {
    for (std::uint32_t w = block; w < block + 3; ++w) EXPECT_EQ(after[w], current[w]) << w;
    EXPECT_EQ(after[block + 3], 0x7777) << block;
  }
  const std::set<std::uint32_t> expected = {0x03, 0x3F, 0x83, 0xC3, 0x103};
  EXPECT_EQ(Written(), expected);
}

// Code 65 blanks the alternate-address area that word 0x37 points at: four
// blocks of three words.
TEST_F(Gbe1EepromImage, TheAlternateAddressAreaIsBlankedOnCode65) {
  FitSpi(65, Image(512, {{0x12, 0x4C13}}));
  Words current = Part();
  Words image = current;
  image[0x37] = 0x1A0;
  for (std::uint32_t i = 0x190; i < 0x1C0; ++i) image[i] = 0x1234;
  EXPECT_EQ(HwlWriteEepromImage(adapter_, image.data(), size_, 0, current.data()), HWL_SUCCESS);
  const Words after = Part();
  EXPECT_EQ(after[0x19F], 0x1234);
  for (std::uint32_t i = 0x1A0; i < 0x1AC; ++i) EXPECT_EQ(after[i], 0xFFFF) << i;
  EXPECT_EQ(after[0x1AC], 0x1234);
  EXPECT_EQ(image[0x1A0], 0x1234);  // the caller's image keeps its words
}

// On code 20 a locked word 0x12 goes through the firmware's patch only.
TEST_F(Gbe1EepromImage, ALockedWord12IsWrittenByThePatchAlone) {
  FitSpi(20, Image(1024, {{0x12, 0x0000}}));
  Words current = Part();
  Words image = current;
  image[0x12] = 0x0001;  // the size field (0x1000) joins it
  image[0x200] = 0x4242;
  EXPECT_EQ(HwlWriteEepromImage(adapter_, image.data(), size_, 1, current.data()), HWL_SUCCESS);
  EXPECT_EQ(nic_->patches_applied, 1u);
  EXPECT_EQ(nic_->nvm()->Word(0x12), 0x1001);
  EXPECT_EQ(nic_->nvm()->Word(0x200), 0x4242);
  for (const sim::SerialEepromCycle& cycle : nic_->nvm()->log) {
    if (cycle.outcome == sim::SerialEepromOutcome::kWritten) {
      EXPECT_NE(cycle.address, 0x24u);
    }
  }
  EXPECT_EQ(HwlValidateEepromChecksum(adapter_), HWL_SUCCESS);
}

// A patch that cannot be applied (no room for it on 512 words) is a word
// that was not written: the image fails and the checksum is left.
TEST_F(Gbe1EepromImage, AFailedPatchFailsTheImage) {
  FitSpi(20, Image(512, {{0x12, 0x0000}}));
  Words current = Part();
  Words image = current;
  image[0x12] = 0x0001;
  image[0x100] = 0x0100;
  EXPECT_EQ(HwlWriteEepromImage(adapter_, image.data(), size_, 1, current.data()),
            status::kEepromIndexIsBadOrOutOfRange);
  EXPECT_EQ(nic_->nvm()->Word(0x12), 0x0000);
  EXPECT_EQ(Written().count(0x100), 0u);
}

// A failed write ends the image there: the checksum is left, the part is
// still reloaded. A MAC word that cannot be read writes nothing at all.
TEST_F(Gbe1EepromImage, FailuresStopTheWriteBeforeTheChecksum) {
  for (const std::uint8_t overwrite : {1, 0}) {
    SCOPED_TRACE(overwrite);
    FitSpi(40, Image(512));
    Words current = Part();
    Words image = current;
    image[0x41] = 0x0101;
    nic_->grant_after_reads.reset();  // the lines are never granted again
    const HWL_STATUS status = HwlWriteEepromImage(adapter_, image.data(), size_, overwrite, current.data());
    if (overwrite != 0) {
      EXPECT_EQ(status, status::kEepromWriteFailure);
      EXPECT_TRUE(Reloaded());
    } else {
      EXPECT_NE(status, HWL_SUCCESS);
    }
    EXPECT_EQ(Part(), current);
    EXPECT_TRUE(Written().empty());
  }
}

// Writes that do not stick pass unnoticed until the part is read back; a
// semaphore firmware holds lets the words through but not the checksum, and
// the write says so.
TEST_F(Gbe1EepromImage, LostWritesAndAHeldSemaphore) {
  FitSpi(65, Image(512, {{0x12, 0x4C13}}));
  Words before = Part();
  Words image = before;
  image[0x150] = 0x0150;
  nic_->nvm()->faults.write_lost = true;
  EXPECT_EQ(HwlWriteEepromImage(adapter_, image.data(), size_, 1, before.data()), HWL_SUCCESS);
  EXPECT_EQ(Part(), before);

  FitSpi(65, Image(512, {{0x12, 0x4C13}}));
  nic_->firmware.holds_semaphore = true;
  EXPECT_EQ(HwlWriteEepromImage(adapter_, image.data(), size_, 1, before.data()), status::kEepromWriteFailure);
  EXPECT_EQ(nic_->nvm()->Word(0x150), 0x0150);
  EXPECT_TRUE(Reloaded());
}

TEST_F(Gbe1EepromImage, ANullImageIsBad) {
  FitSpi(65, Image(512, {{0x12, 0x4C13}}));
  Words buffer(16);
  EXPECT_EQ(_HwlTrevantWriteEepromImage(adapter_, nullptr, 16, 1, nullptr), status::kEepromImageIsBad);
  EXPECT_EQ(HwlGbe1WriteEepromImage(adapter_, nullptr, 16, 1, nullptr), status::kEepromImageIsBad);
  EXPECT_EQ(HwlWriteEepromImageToBuffer(adapter_, nullptr, 16, 1, buffer.data(), 16), 1u);
  EXPECT_EQ(HwlGbe1WriteEepromImageToBuffer(adapter_, buffer.data(), 16, 1, nullptr, 16), status::kEepromImageIsBad);
  EXPECT_EQ(HwlGbe1WriteEepromImageToBuffer(nullptr, buffer.data(), 16, 1, buffer.data(), 16), 1u);
}

// An image of no words fixes no size word: there is none, and the EEPROM's
// own is not the image's to change.
TEST_F(Gbe1EepromImage, AnEmptyImageLeavesTheSizeWord) {
  FitSpi(20, Image(512, {{0x12, 0x0000}}));
  Words image(1, 0x4444);
  EXPECT_EQ(HwlWriteEepromImage(adapter_, image.data(), 0, 1, nullptr), HWL_SUCCESS);
  EXPECT_EQ(nic_->nvm()->Word(0x12), 0x0000);
  EXPECT_EQ(nic_->patches_applied, 0u);
  EXPECT_EQ(Written().count(0x12), 0u);
}

// An SPI part's size word as an image given for it carries it on every code,
// not only on those whose size-word operations are filled.
struct SizeWordCase {
  std::uint32_t code;
  std::uint32_t words;  // of the part
  std::uint16_t index;  // of the size word
  std::uint16_t given;  // in the image
  std::uint16_t written;
};
const SizeWordCase kSizeWordCases[] = {
    {31, 256, 0x0F, 0x1000, 0x1200},  // 0x0F bits 8-11: log2(256) - 6
    {40, 512, 0x12, 0x0400, 0x0C00},  // 0x12 bits 10-13: log2(512) - 6
    {64, 512, 0x12, 0x0000, 0x0C00},
    {65, 512, 0x12, 0x0000, 0x0C00},
    {67, 512, 0x12, 0x8003, 0x8C03},  // the other bits stay the image's
};

// An image written to the part carries the part's size word; the caller's
// image keeps the word it had.
TEST_F(Gbe1EepromImage, TheImageTakesThePartsSizeWord) {
  for (const SizeWordCase& c : kSizeWordCases) {
    SCOPED_TRACE(c.code);
    FitSpi(c.code, Image(c.words));
    ASSERT_EQ(size_, c.words);
    Words image = Part();
    image[c.index] = c.given;
    EXPECT_EQ(HwlWriteEepromImage(adapter_, image.data(), size_, 1, nullptr), HWL_SUCCESS);
    EXPECT_EQ(nic_->nvm()->Word(c.index), c.written);
    EXPECT_EQ(image[c.index], c.given);
    EXPECT_EQ(HwlValidateEepromChecksum(adapter_), HWL_SUCCESS);
  }
}

// An image copied into a buffer carries the part's size word there, as one
// written to the part does; neither the caller's image nor the part changes.
// A buffer too short to hold the word takes the image's words alone.
TEST_F(Gbe1EepromImage, TheBufferTakesThePartsSizeWord) {
  for (const SizeWordCase& c : kSizeWordCases) {
    SCOPED_TRACE(c.code);
    FitSpi(c.code, Image(c.words));
    ASSERT_EQ(size_, c.words);
    const Words part = Part();
    Words image = part;
    image[c.index] = c.given;
    const Words given = image;
    Words buffer(size_, 0x1111);
    EXPECT_EQ(HwlWriteEepromImageToBuffer(adapter_, image.data(), size_, 1, buffer.data(), size_), HWL_SUCCESS);
    Words expected = given;
    expected[c.index] = c.written;
    EXPECT_EQ(buffer, expected);
    EXPECT_EQ(image, given);

    Words short_buffer(c.index, 0x1111);
    EXPECT_EQ(HwlWriteEepromImageToBuffer(adapter_, image.data(), size_, 1, short_buffer.data(), c.index),
              HWL_SUCCESS);
    EXPECT_EQ(short_buffer, Words(given.begin(), given.begin() + c.index));
    EXPECT_EQ(Part(), part);
  }
}

// A copy into a buffer never writes the part nor runs the word-0x12 patch,
// and leaves the caller's image as it was (but for the addresses the part
// lends it from code 64 without flag 1), also on the codes whose size-word
// update stores into an image or, when the image stops short of the word,
// into the part (13 to 20). The buffer carries the part's size word.
struct CopyPartCase {
  std::uint32_t code;
  std::uint32_t words;  // of the part
  std::uint16_t index;  // of the size word
  std::uint16_t part;   // the part's own size word, wrong too (code 13: its size field sizes the part)
  std::uint16_t given;  // in the image
  std::uint16_t copied;  // into the buffer
};
const CopyPartCase kCopyPartCases[] = {
    {.code = 13, .words = 512, .index = 0x12, .part = 0x0800, .given = 0x7001, .copied = 0x6A01},
    {.code = 20, .words = 512, .index = 0x12, .part = 0x5400, .given = 0x7001, .copied = 0x4C01},
    {.code = 20, .words = 1024, .index = 0x12, .part = 0x5400, .given = 0x6C01, .copied = 0x5001},
    {.code = 31, .words = 256, .index = 0x0F, .part = 0x3000, .given = 0x1000, .copied = 0x1200},
    {.code = 64, .words = 512, .index = 0x12, .part = 0x0000, .given = 0x7001, .copied = 0x4C01},
};
enum class CopyLength { kFull, kShortImage, kShortBuffer };  // short: ending just before the size word
constexpr const char* kCopyLengthNames[] = {"full", "image short", "buffer short"};

// The words of the address blocks a copy without flag 1 keeps.
bool IsAddressWord(std::uint32_t code, std::uint32_t i) {
  const bool later = code >= 64;
  return i < 3 || (later && ((i >= 0x80 && i < 0x83) || (i >= 0xC0 && i < 0xC3) || (i >= 0x100 && i < 0x103)));
}

TEST_F(Gbe1EepromImage, CopyingIntoABufferLeavesThePartAndTheCallersSizeWord) {
  for (const CopyPartCase& c : kCopyPartCases) {
    for (const CopyLength length : {CopyLength::kFull, CopyLength::kShortImage, CopyLength::kShortBuffer}) {
      for (const std::uint8_t overwrite : {1, 0}) {
        SCOPED_TRACE(::testing::Message() << "code " << c.code << ", " << c.words << " words, "
                                          << kCopyLengthNames[static_cast<int>(length)] << ", flag "
                                          << int{overwrite});
        FitSpi(c.code, Image(c.words, {{c.index, c.part}}));
        ASSERT_EQ(size_, c.words);
        ASSERT_EQ(HwlValidateEepromChecksum(adapter_), HWL_SUCCESS);
        const Words part = Part();
        const std::uint32_t image_words = length == CopyLength::kShortImage ? c.index : size_;
        const std::uint32_t buffer_words = length == CopyLength::kShortBuffer ? c.index : size_;
        Words image(image_words);
        for (std::uint32_t i = 0; i < image_words; ++i) image[i] = static_cast<std::uint16_t>(0x9000 + i);
        if (c.index < image_words) image[c.index] = c.given;
        const Words given = image;
        Words buffer(buffer_words, 0x1111);

        EXPECT_EQ(HwlWriteEepromImageToBuffer(adapter_, image.data(), image_words, overwrite, buffer.data(),
                                              buffer_words),
                  HWL_SUCCESS);

        Words image_after = given;
        if (c.code >= 64 && overwrite == 0) {
          for (std::uint32_t i = 0; i < image_words; ++i) {
            if (IsAddressWord(c.code, i)) image_after[i] = part[i];
          }
        }
        EXPECT_EQ(image, image_after);
        Words copied(buffer_words, 0x1111);
        const std::uint32_t count = std::min(image_words, buffer_words);
        for (std::uint32_t i = 0; i < count; ++i) {
          if (overwrite == 0 && IsAddressWord(c.code, i)) continue;
          copied[i] = given[i];
        }
        if (c.index < count) copied[c.index] = c.copied;
        EXPECT_EQ(buffer, copied);
        EXPECT_EQ(Part(), part);
        // Measuring the part for its size word puts a test word in its last
        // word and the word back; nothing else is written.
        for (const std::uint32_t word : Written()) EXPECT_EQ(word, size_ - 1);
        EXPECT_EQ(nic_->patches_applied, 0u);
        EXPECT_EQ(HwlValidateEepromChecksum(adapter_), HWL_SUCCESS);
      }
    }
  }
}

// From code 64 the buffer keeps the other ports' addresses and the caller's
// image takes the adapter's; below 64 only words 0-2 are kept.
TEST_F(Gbe1EepromImage, CopyingIntoABufferKeepsTheAddressBlocks) {
  FitSpi(65, Image(512, {{0x12, 0x4C13}}));
  const Words part = Part();
  Words image(0x200, 0x6666);
  image[0x37] = 0x1A0;
  Words buffer(0x180, 0x1111);
  EXPECT_EQ(HwlWriteEepromImageToBuffer(adapter_, image.data(), 0x200, 0, buffer.data(), 0x180), HWL_SUCCESS);
  for (const std::uint32_t w : {0x00u, 0x02u, 0x80u, 0x82u, 0xC0u, 0x100u, 0x102u}) {
    EXPECT_EQ(buffer[w], 0x1111) << w;
    EXPECT_EQ(image[w], part[w]) << w;
  }
  for (const std::uint32_t w : {0x03u, 0x7Fu, 0x83u, 0x103u, 0x17Fu}) EXPECT_EQ(buffer[w], 0x6666) << w;
  EXPECT_EQ(image[0x1A0], 0xFFFF);
  EXPECT_EQ(image[0x1AB], 0xFFFF);

  FitSpi(40, Image(512));
  image.assign(0x200, 0x6666);
  buffer.assign(0x180, 0x1111);
  EXPECT_EQ(HwlWriteEepromImageToBuffer(adapter_, image.data(), 0x200, 0, buffer.data(), 0x180), HWL_SUCCESS);
  EXPECT_EQ(buffer[0x02], 0x1111);
  EXPECT_EQ(buffer[0x80], 0x6666);
  EXPECT_EQ(image[0x00], 0x6666);
}

TEST_F(Gbe1EepromImage, KeepingTheConfigurationNeedsBlocks) {
  FitSpi(40, Image(512));
  Words image = Part();
  EXPECT_EQ(HwlWriteEepromImageKeepConfig(adapter_, image.data(), size_, 1, nullptr, 0xFFFFFFFF, nullptr, 0),
            status::kNotImplemented);
  EXPECT_TRUE(Written().empty());
}

// The caller's blocks: their masked bits of the new image take the current
// image's; the buffers stay with the caller's records.
TEST_F(Gbe1EepromImage, CallerBlocksCarryTheCurrentBitsIntoTheNewImage) {
  FitSpi(65, Image(512, {{0x12, 0x4C13}}));
  const Words part = Part();
  Words current = part;
  current[0x120] = 0xC3C3;
  current[0x121] = 0x3C3C;
  current[0x130] = 0x0130;
  Words image = part;
  image[0x120] = 0xAAAA;
  image[0x121] = 0xAAAA;
  image[0x130] = 0xBBBB;
  lan1g_nvm_protected_block blocks[2] = {
      {.word_address = 0x120, .kind = 1, .indirect = false, .pointer_offset = 0, .size_words = 2,
       .merge_mask = 0xFF00, .data = nullptr},
      {.word_address = 0x130, .kind = 1, .indirect = false, .pointer_offset = 0, .size_words = 1,
       .merge_mask = 0xFFFF, .data = nullptr},
  };
  EXPECT_EQ(HwlWriteEepromImageKeepConfig(adapter_, image.data(), size_, 0, current.data(), 0, blocks, 2),
            HWL_SUCCESS);
  // The bits outside the mask the shared code takes from the part itself.
  EXPECT_EQ(image[0x120], 0xC300 | (part[0x120] & 0x00FF));
  EXPECT_EQ(image[0x121], 0x3C00 | (part[0x121] & 0x00FF));
  EXPECT_EQ(image[0x130], 0x0130);
  EXPECT_TRUE(Written().empty());  // no write flag: only the image changes
  for (auto& block : blocks) {
    ASSERT_NE(block.data, nullptr);
    HwlFreeMemory(block.data, __FILE__, __LINE__);
  }
}

// The blocks the server family's shared code lists: the words they cover
// keep the current contents, the others are written.
TEST_F(Gbe1EepromImage, ListedBlocksAreMergedAndTheImageWritten) {
  FitSpi(65, Image(512, {{0x12, 0x4C13}, {0x37, 0xFFFF}, {0x3D, 0xFFFF}}));
  Words current = Part();
  Words image = current;
  image[0x30] = 0xABCD;  // a protected block of seven words
  image[0x150] = 0x0150;
  EXPECT_EQ(HwlWriteEepromImageKeepConfig(adapter_, image.data(), size_, 1, current.data(), 0xFFFFFFFF, nullptr, 0),
            HWL_SUCCESS);
  EXPECT_EQ(image[0x30], current[0x30]);
  EXPECT_EQ(nic_->nvm()->Word(0x30), current[0x30]);
  EXPECT_EQ(nic_->nvm()->Word(0x150), 0x0150);
}

// ---- manageability CRCs -----------------------------------------------------------------------------

class Gbe1EepromImageCrcs : public Gbe1EepromImage {
 protected:
  void SetUp() override { FitSpi(40, Image(512)); }
  // The evaluation as MAC code `code` sees it.
  HWL_STATUS Evaluate(std::uint32_t code, Words& image, bool update) {
    const std::uint32_t kept = adapter_->MacType;
    adapter_->MacType = code;
    const HWL_STATUS status = update ? HwlUpdateManageabilityCrcs(adapter_, image.data(), image.size())
                                     : HwlValidateManageabilityCrcs(adapter_, image.data(), image.size());
    adapter_->MacType = kept;
    return status;
  }
};

TEST_F(Gbe1EepromImageCrcs, Code30PlacesItsCrcByWord10) {
  for (const std::uint16_t layout : {0u, 1u}) {
    SCOPED_TRACE(layout);
    Words image = Image(512, {{0x10, layout}});
    EXPECT_EQ(Evaluate(30, image, true), HWL_SUCCESS);
    const std::uint32_t check = layout != 0 ? 0x137 : 0xF7;
    const std::uint32_t other = layout != 0 ? 0xF7 : 0x137;
    const std::uint32_t start = layout != 0 ? 0x100 : 0x80;
    EXPECT_EQ(image[check] >> 8, BytesCrc(image, start, 367));
    EXPECT_EQ(image[check] & 0xFF, (0x5000 + check) & 0xFF);
    EXPECT_EQ(image[other], 0x5000 + other);
    EXPECT_EQ(Evaluate(30, image, false), HWL_SUCCESS);
    image[start / 2 + 3] ^= 1;
    EXPECT_EQ(Evaluate(30, image, false), status::kAsf1CRCValidationFailed);
  }
}

TEST_F(Gbe1EepromImageCrcs, Code60WithTheExtraModeKeepsSixPointerCrcsAndNoAsf1) {
  Words image = Image(512, {{0x54, 0x0200}, {0x56, 0}});
  const std::uint16_t pointers[] = {0x50, 0x57, 0x56, 0x58, 0x59, 0x5B};
  for (std::uint16_t k = 0; k < 6; ++k) PlaceBlock(image, pointers[k], static_cast<std::uint16_t>(0x100 + 0x20 * k), 5);
  const Words before = image;
  EXPECT_EQ(Evaluate(60, image, true), HWL_SUCCESS);
  for (std::uint16_t k = 0; k < 6; ++k) {
    const std::uint16_t at = static_cast<std::uint16_t>(0x100 + 0x20 * k);
    EXPECT_EQ(image[at] >> 8, BlockCrc(image, at)) << k;
  }
  for (std::uint32_t i = 0; i < image.size(); ++i) {
    if (i % 0x20 == 0 && i >= 0x100 && i < 0x1C0) continue;
    ASSERT_EQ(image[i], before[i]) << i;  // nothing else, no ASF1 word
  }
  EXPECT_EQ(Evaluate(60, image, false), HWL_SUCCESS);
  image[0x1A1] ^= 0x10;
  EXPECT_EQ(Evaluate(60, image, false), HwlStatus(kHwlFailedToCalculateManageabilityCrc202D));
}

// Layouts that evaluate nothing leave any image as it is.
TEST_F(Gbe1EepromImageCrcs, CodesWithNothingToEvaluateAnswer0) {
  for (const std::uint32_t code : {31u, 50u, 64u, 66u, 69u}) {
    SCOPED_TRACE(code);
    Words image(600, 0xFFFF);
    image[0x54] = 0x0100;  // code 64: not the extra mode
    const Words before = image;
    EXPECT_EQ(Evaluate(code, image, true), HWL_SUCCESS);
    EXPECT_EQ(Evaluate(code, image, false), HWL_SUCCESS);
    EXPECT_EQ(image, before);
  }
}

// Each code's areas, updated then validated; an area that cannot be reached
// fails every layout that needs it.
TEST_F(Gbe1EepromImageCrcs, EveryLayoutValidatesWhatItUpdated) {
  const struct {
    std::uint32_t code;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> words;
    std::vector<std::uint16_t> pointer_words;
  } cases[] = {
      {7, {}, {}},
      {11, {{0xF8, 0x0000}}, {}},
      {20, {{0x13, 0x0200}}, {0xFA, 0xFB, 0xFC, 0xFD}},
      {40, {{0x13, 0x0000}, {0x44, 0x0010}}, {0x45}},
      {62, {{0x54, 0x0000}, {0x56, 0x0020}}, {0x50, 0x57}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    Words image = Image(600, c.words);
    std::uint16_t at = 0x180;
    for (const std::uint16_t pointer : c.pointer_words) {
      PlaceBlock(image, pointer, at, 4);
      at = static_cast<std::uint16_t>(at + 8);
    }
    EXPECT_EQ(Evaluate(c.code, image, true), HWL_SUCCESS);
    EXPECT_EQ(Evaluate(c.code, image, false), HWL_SUCCESS);
    Words short_image(image.begin(), image.begin() + 0xF0);
    EXPECT_NE(Evaluate(c.code, short_image, false), HWL_SUCCESS);
  }
}

// Code 64 in the extra mode: a length-prefixed area per pointer word, its
// CRC in the word after the length.
TEST_F(Gbe1EepromImageCrcs, Code64KeepsOneAreaPerPortSection) {
  Words image = Image(600, {{0x54, 0x0200}});
  const std::uint16_t pointers[] = {0x57, 0x11, 0x91, 0xD1, 0x111};
  for (std::uint16_t k = 0; k < 5; ++k) {
    const auto at = static_cast<std::uint16_t>(0x1C0 + 0x10 * k);
    image[pointers[k]] = at;
    image[at] = 3;
  }
  EXPECT_EQ(Evaluate(64, image, true), HWL_SUCCESS);
  for (std::uint16_t k = 0; k < 5; ++k) {
    const auto at = static_cast<std::uint16_t>(0x1C0 + 0x10 * k);
    EXPECT_EQ(image[at + 1], BytesCrc(image, 2u * (at + 2), 6)) << k;
  }
  EXPECT_EQ(Evaluate(64, image, false), HWL_SUCCESS);
}

// Codes 65, 67 and 68 run every step; a broken block is reported after the
// others were updated.
TEST_F(Gbe1EepromImageCrcs, Code65RunsEveryStepAndReportsTheLastFailure) {
  for (const std::uint32_t code : {65u, 67u, 68u}) {
    SCOPED_TRACE(code);
    Words image = Image(600);
    const std::uint16_t p = 0x60;
    image[0x51] = p;
    PlaceBlock(image, p + 3, 0x180, 4);
    image[0x181] = 0x0200;  // the mode: the extra blocks
    PlaceBlock(image, p + 7, 0x190, 4);
    image[p + 11] = 0x1A0;
    image[0x1A0] = 0xF0;  // runs past the image
    image[p + 15] = 0x1B0;
    image[0x1B0] = 2;
    const std::uint16_t extra[] = {6, 5, 8, 13, 14};
    std::uint16_t at = 0x1E0;
    for (const std::uint16_t offset : extra) {
      PlaceBlock(image, static_cast<std::uint16_t>(p + offset), at, 3);
      at = static_cast<std::uint16_t>(at + 4);
    }
    image.resize(0x210);
    EXPECT_EQ(Evaluate(code, image, true), HwlStatus(kHwlFailedToCalculateManageabilityCrc));
    EXPECT_EQ(image[0x190] >> 8, BlockCrc(image, 0x190));
    EXPECT_EQ(image[0x1B1], BytesCrc(image, 2u * 0x1B2, 4));
    EXPECT_EQ(image[0x1F0] >> 8, BlockCrc(image, 0x1F0));  // the last extra block

    image[0x51] = 0xFFFF;
    EXPECT_EQ(Evaluate(code, image, false), HWL_SUCCESS);
  }
}

TEST_F(Gbe1EepromImageCrcs, TheTypeFollowsTheCode) {
  const struct {
    std::uint32_t code;
    std::uint32_t type;
  } cases[] = {{7, 1}, {8, 1}, {30, 1}, {31, 1}, {11, 2}, {13, 2}, {20, 2}, {40, 2},
               {60, 2}, {62, 2}, {1, 0}, {52, 0}, {64, 0}, {65, 0}, {69, 0}};
  const std::uint32_t kept = adapter_->MacType;
  for (const auto& c : cases) {
    adapter_->MacType = c.code;
    EXPECT_EQ(HwlGetManageabilityCrcType(adapter_, 0, 0), c.type) << c.code;
  }
  adapter_->MacType = kept;
}

// The flash opcode words follow the part: its erase opcodes, its erase
// sector, and on code 31 its size.
TEST_F(Gbe1EepromImageCrcs, FlashOpcodeWordsFollowThePart) {
  HwlFlashInfo flash{};
  flash.SerialFlashSize = 0x100000;  // 8192 units of 128 bytes: bit 13
  flash.Part.SectorEraseOpcode = 0x20;
  flash.Part.ChipEraseOpcode = 0xC7;
  flash.Part.SmallSectorSize = 4096;
  Words image(0x50, 0xFFFF);
  image[0x0F] = 0x1234;
  image[0x11] = 0x5566;
  image[0x12] = 0x0003;
  _HwlGbe1SetImageFlashOpcodes(31, flash, image.data(), 0x50);
  EXPECT_EQ(image[0x0F], 0x1D34);
  EXPECT_EQ(image[0x11], 0x2066);
  EXPECT_EQ(image[0x12], 0x7E97);
  EXPECT_EQ(image[0x4A], 0xC700);

  flash.Part.SmallSectorSize = 256;
  Words short_image(0x12, 0x0000);
  short_image[0x0F] = 0x1234;
  _HwlGbe1SetImageFlashOpcodes(30, flash, short_image.data(), 0x12);
  EXPECT_EQ(short_image[0x0F], 0x1234);  // code 30 keeps it
  EXPECT_EQ(short_image[0x11], 0x2000);
}

// The EEPROM's own alternate-address area, blanked up to the first failure.
TEST_F(Gbe1EepromImage, TheEepromsAlternateAreaIsBlankedInPlace) {
  FitSpi(65, Image(512, {{0x12, 0x4C13}, {0x37, 0x1A0}}));
  EXPECT_EQ(_HwlGbe1ClearAltMacBlock(adapter_), HWL_SUCCESS);
  for (std::uint32_t i = 0x1A0; i < 0x1AC; ++i) EXPECT_EQ(nic_->nvm()->Word(i), 0xFFFF) << i;
  EXPECT_EQ(nic_->nvm()->Word(0x1AC), 0x5000 + 0x1AC);

  FitSpi(65, Image(512, {{0x12, 0x4C13}, {0x37, 0xFFFF}}));
  EXPECT_EQ(_HwlGbe1ClearAltMacBlock(adapter_), HWL_SUCCESS);
  EXPECT_TRUE(Written().empty());

  Words banks(0x1000, 0x1234);
  banks[0x37] = 0x40;
  banks[0x837] = 0x50;
  adapter_->MacType = 68;
  _HwlGbe1ClearAltMacBlocksInImage(adapter_, banks.data(), 0x1000);
  adapter_->MacType = 65;
  EXPECT_EQ(banks[0x42], 0xFFFF);
  EXPECT_EQ(banks[0x43], 0x1234);
  EXPECT_EQ(banks[0x852], 0xFFFF);
  EXPECT_EQ(banks[0x853], 0x1234);
}

}  // namespace
}  // namespace gbe1_test
