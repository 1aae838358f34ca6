// The gigabit module's EEPROM: detection and sizing, single words, the size
// word and the firmware patch of a locked word 0x12, erase, and the checksum.
#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "adapters/module0/gbe1_eeprom.h"
#include "adapters/module0/gbe1_eeprom_words.h"
#include "shared/lan1g/lan1g_polls.h"
#include "sim/devices/blocks/serial_eeprom.h"
#include "support/gbe1_fixture.h"
#include "support/operations_guard.h"
#include "support/statuses.h"

namespace gbe1_test {
namespace {

std::uint16_t Sum(const sim::SerialEeprom& part) {
  std::uint16_t sum = 0;
  for (std::uint32_t i = 0; i < 64; ++i) sum = static_cast<std::uint16_t>(sum + part.Word(i));
  return sum;
}

class Gbe1Eeprom : public Gbe1Test {
 protected:
  // A controller of `code` with an SPI part holding `image`.
  void FitSpi(std::uint32_t code, std::vector<std::uint16_t> image, int address_bits = 16) {
    Fit(DeviceIdOfCode(code));
    nic_->UseSpi(std::move(image), address_bits, address_bits == 16 ? 32 : 8);
  }
  std::uint32_t Size() {
    std::uint32_t words = 0xDEAD;
    EXPECT_EQ(HwlGetEepromSize(adapter_, &words), HWL_SUCCESS);
    return words;
  }
  std::uint32_t EecdWrites(std::uint32_t bits) const {
    const auto& log = nic_->registers.log;
    return static_cast<std::uint32_t>(std::count_if(log.begin(), log.end(), [bits](const sim::RegisterAccess& a) {
      return a.write && a.offset == sim::lan1g::kEepromControl && (a.value & bits) == bits;
    }));
  }
};

TEST_F(Gbe1Eeprom, WithoutTheNvmFlagTheSizeIsZeroAndThePartIsNotTouched) {
  FitSpi(13, LongNvmImage(256), 8);
  Open(GBE1_INIT_CLAIMED);
  nic_->nvm()->log.clear();
  EXPECT_EQ(Size(), 0u);
  std::uint16_t word = 0;
  EXPECT_EQ(HwlReadEeprom16(adapter_, 0, &word), status::kEepromIndexIsBadOrOutOfRange);
  EXPECT_EQ(HwlWriteEeprom16(adapter_, 0, 0x1234), status::kEepromIndexIsBadOrOutOfRange);
  EXPECT_TRUE(nic_->nvm()->log.empty());
  EXPECT_EQ(adapter_->EepromInfo.Detected, 0u);
}

// The strap names the smaller part: the checksum fails at 8 address bits,
// holds at 16, and the wider setting stays in force.
TEST_F(Gbe1Eeprom, AChecksumThatHoldsOnlyAtTheOtherWidthFlipsIt) {
  FitSpi(13, LongNvmImage(256), 16);
  Open(kOpenWithNvm);
  nic_->registers.ClearBits(sim::lan1g::kEepromControl, sim::lan1g::kEeWide);
  EXPECT_EQ(Size(), 64u);
  EXPECT_EQ(adapter_->EepromInfo.AddressBits, 16u);
  EXPECT_EQ(adapter_->EepromInfo.PageSize, 32u);
  EXPECT_EQ(adapter_->EepromInfo.Kind, 1u);
  EXPECT_EQ(hw_->nvm.address_bits, 16u);
  EXPECT_EQ(hw_->nvm.page_size, 32u);
  std::uint16_t checksum = 0;
  EXPECT_EQ(HwlReadEeprom16(adapter_, 0x3F, &checksum), HWL_SUCCESS);
  EXPECT_EQ(checksum, nic_->nvm()->Word(0x3F));
  EXPECT_EQ(HwlValidateEepromChecksum(adapter_), HWL_SUCCESS);
}

// With the part not held valid the kind is found by a trial write into the
// last word, which must differ from what the word holds.
TEST_F(Gbe1Eeprom, TheTrialWriteAvoidsTheValueTheLastWordHolds) {
  FitSpi(20, LongNvmImage(512, {{0x12, 0x4803}, {511, 0xA5A5}}));
  nic_->eeprom_valid = false;
  nic_->Apply();
  Open(kOpenWithNvm);
  nic_->nvm()->log.clear();
  EXPECT_EQ(Size(), 256u);  // word 0x12: field 2
  EXPECT_EQ(adapter_->EepromInfo.KindDetermined, 1u);
  EXPECT_EQ(adapter_->EepromInfo.Kind, 1u);
  std::vector<std::vector<std::uint16_t>> written;
  for (const sim::SerialEepromCycle& cycle : nic_->nvm()->log) {
    if (cycle.outcome == sim::SerialEepromOutcome::kWritten) written.push_back(cycle.words);
  }
  const std::vector<std::vector<std::uint16_t>> expected = {{0xA4, 0xA5}, {0xA5, 0xA5}};
  EXPECT_EQ(written, expected);  // the trial value, then the word given back
  EXPECT_EQ(nic_->nvm()->Word(511), 0xA5A5);
}

TEST_F(Gbe1Eeprom, AnSpiSizeComesFromWord12WhereItIsSignedElseItIsMeasured) {
  const struct {
    std::uint32_t code;
    std::uint16_t word_12;
    std::uint32_t size;
  } cases[] = {
      {20, 0x4803, 256},  // signature, bits 0-3 = 3, field 2
      {60, 0x4803, 512},  // no bit 4: the part is measured
      {60, 0x4813, 256},
      {13, 0x4803, 512},  // the oldest codes always measure
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    FitSpi(c.code, LongNvmImage(512, {{0x12, c.word_12}}));
    Open(kOpenWithNvm);
    EXPECT_EQ(HwlManuallyDetectEeprom(adapter_), HWL_SUCCESS);
    EXPECT_EQ(Size(), c.size);
    EXPECT_EQ(nic_->nvm()->Word(511), 0x5000 + 511);  // the measurement gives its trial word back
  }
}

TEST_F(Gbe1Eeprom, AnIndexAtTheSizeIsRefusedByEveryWordAccess) {
  FitSpi(20, LongNvmImage(512));
  Open(kOpenWithNvm);
  const std::uint32_t size = Size();
  ASSERT_EQ(size, 512u);
  std::uint16_t word = 0;
  EXPECT_EQ(HwlReadEeprom16(adapter_, size, &word), status::kEepromIndexIsBadOrOutOfRange);
  EXPECT_EQ(HwlWriteEeprom16(adapter_, size, 0x1234), status::kEepromIndexIsBadOrOutOfRange);
  EXPECT_EQ(_HwlGbe1ReadEepromWordDirect(adapter_, size, &word), status::kEepromIndexIsBadOrOutOfRange);
  EXPECT_EQ(_HwlGbe1ReadEepromWordDirect(adapter_, size - 1, &word), HWL_SUCCESS);
  EXPECT_EQ(word, 0x5000 + 511);
  EXPECT_EQ(HwlWriteEeprom16(adapter_, size - 1, 0x1234), HWL_SUCCESS);
  EXPECT_EQ(HwlReadEeprom16(adapter_, size - 1, &word), HWL_SUCCESS);
  EXPECT_EQ(word, 0x1234);
}

TEST_F(Gbe1Eeprom, SomeCodesSetEecdBit18BeforeWordAccesses) {
  const struct {
    std::uint32_t code;
    bool on_read;
    bool on_write;
  } cases[] = {{64, false, false}, {65, true, true}, {67, true, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    FitSpi(c.code, LongNvmImage(512, {{0x12, 0x4C13}}));
    Open(kOpenWithNvm);
    ASSERT_EQ(Size(), 512u);
    nic_->registers.log.clear();
    std::uint16_t word = 0;
    EXPECT_EQ(HwlReadEeprom16(adapter_, 1, &word), HWL_SUCCESS);
    EXPECT_EQ(EecdWrites(sim::lan1g::kEeClearAccessError) != 0, c.on_read);
    nic_->registers.log.clear();
    (void)HwlWriteEeprom16(adapter_, 0x100, 0x1234);
    EXPECT_EQ(EecdWrites(sim::lan1g::kEeClearAccessError) != 0, c.on_write);
  }
}

// Word 0x12 holds the size: code 13 counts from 128 words and marks 16
// address bits in bit 9.
TEST_F(Gbe1Eeprom, TheSizeWordMatchesTheMeasuredSize) {
  const struct {
    std::uint32_t words;
    int address_bits;
    std::uint16_t size_word;
  } cases[] = {{64, 8, 0x0000}, {128, 8, 0x0000}, {256, 8, 0x0400}, {512, 16, 0x0A00}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    FitSpi(13, LongNvmImage(c.words, {{0x12, 0xE1FF}}), c.address_bits);
    Open(kOpenWithNvm);
    ASSERT_EQ(Size(), 64u);  // what the size field of word 0x12 says
    std::uint16_t value = 0;
    EXPECT_EQ(HwlCalculateEepromSizeWord(adapter_, &value), HWL_SUCCESS);
    EXPECT_EQ(value, (0xE1FF & ~0x1E00) | c.size_word);
  }
}

// A locked word 0x12 is written by the firmware's patch, which borrows words
// 0x200-0x243, 0xF8 and 0x3F; it needs room for them.
TEST_F(Gbe1Eeprom, ALockedSizeWordIsPatchedWhereThePatchFits) {
  const struct {
    std::uint32_t words;
    HWL_STATUS status;
    std::uint16_t word_12;
  } cases[] = {{512, status::kEepromIndexIsBadOrOutOfRange, 0x0000}, {1024, HWL_SUCCESS, 0x1000}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.words);
    const std::vector<std::uint16_t> image = LongNvmImage(c.words, {{0x12, 0x0000}});
    FitSpi(20, image);
    Open(kOpenWithNvm);
    // A plain write cannot change the locked word.
    EXPECT_EQ(HwlWriteEeprom16(adapter_, 0x12, 0x0400), HWL_SUCCESS);
    EXPECT_EQ(nic_->nvm()->Word(0x12), 0x0000);

    std::uint8_t changed = 0xFF;
    EXPECT_EQ(HwlUpdateEepromSizeWord(adapter_, nullptr, 0, &changed), c.status);
    EXPECT_EQ(changed, c.status == HWL_SUCCESS ? 1 : 0);
    EXPECT_EQ(nic_->nvm()->Word(0x12), c.word_12);
    EXPECT_EQ(nic_->patches_applied, c.status == HWL_SUCCESS ? 1u : 0u);
    for (std::uint32_t i = 0x200; i < std::min<std::uint32_t>(c.words, 0x244); ++i) {
      ASSERT_EQ(nic_->nvm()->Word(i), image[i]) << i;
    }
    EXPECT_EQ(nic_->nvm()->Word(0xF8), image[0xF8]);
    EXPECT_EQ(Sum(*nic_->nvm()), 0xBABA);  // the checksum holds the new size word
  }
}

TEST_F(Gbe1Eeprom, APatchTheFirmwareNeverFinishesGivesEveryBorrowedWordBack) {
  const std::vector<std::uint16_t> image = LongNvmImage(1024, {{0x12, 0x0000}, {0xF8, 0x0123}});
  FitSpi(20, image);
  nic_->firmware.patch_hold_ms.reset();
  Open(kOpenWithNvm);
  EXPECT_EQ(_HwlGbe1WriteWord12WithPatch(adapter_, 0x1000, 1024), status::kWritingOfEepromSizeFailed);
  for (std::uint32_t i = 0; i < 1024; ++i) ASSERT_EQ(nic_->nvm()->Word(i), image[i]) << i;
  EXPECT_EQ(nic_->patches_applied, 0u);
}

TEST_F(Gbe1Eeprom, EraseWritesEveryWordAndReportsTheFirstFailure) {
  const struct {
    std::uint32_t code;
    std::uint32_t words;
    HWL_STATUS status;
    std::uint16_t size_word;
    std::uint16_t word_12;  // the locked word 0x12 of code 20 cannot take the patch on 256 words
  } cases[] = {{13, 64, HWL_SUCCESS, 0x0000, 0xFFEF}, {20, 256, status::kEepromIndexIsBadOrOutOfRange, 0x4803, 0x4803}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    if (c.code == 20) {
      FitSpi(c.code, LongNvmImage(c.words, {{0x12, c.size_word}}), 16);
    } else {
      Fit(DeviceIdOfCode(c.code), LongNvmImage(c.words, {{0x12, c.size_word}}), 6);  // a Microwire part
    }
    Open(kOpenWithNvm);
    nic_->registers.log.clear();
    EXPECT_EQ(HwlEraseEeprom(adapter_), c.status);
    for (std::uint32_t i : {0x00u, 0x11u, 0x13u, 0x3Fu, c.words - 1}) EXPECT_EQ(nic_->nvm()->Word(i), 0xFFFF) << i;
    EXPECT_EQ(nic_->nvm()->Word(0x12), c.word_12);
    const auto& log = nic_->registers.log;
    EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const sim::RegisterAccess& a) {
      return a.write && a.offset == kExtendedControl && (a.value & sim::lan1g::kNvmReload) != 0;
    }));
  }
}

TEST_F(Gbe1Eeprom, TheChecksumBringsTheFirst64WordsTo0xBABA) {
  FitSpi(20, LongNvmImage(512, {{0x00, 0x1234}, {0x01, 0}, {0x02, 0}, {0x0F, 0}}));
  Open(kOpenWithNvm);
  std::uint16_t checksum = 0;
  EXPECT_EQ(HwlCalculateEepromChecksum(adapter_, &checksum), HWL_SUCCESS);
  EXPECT_EQ(checksum, 0xA886);

  EXPECT_EQ(HwlWriteEeprom16(adapter_, 0x01, 0x0001), HWL_SUCCESS);
  EXPECT_EQ(HwlValidateEepromChecksum(adapter_), status::kFailedToReadEepromOrEepromImage);
  EXPECT_EQ(HwlUpdateEepromChecksum(adapter_), HWL_SUCCESS);
  EXPECT_EQ(nic_->nvm()->Word(0x3F), 0xA885);
  EXPECT_EQ(HwlValidateEepromChecksum(adapter_), HWL_SUCCESS);
}

// A word that cannot be read gives no checksum, and one that cannot be
// written is no success.
TEST_F(Gbe1Eeprom, ChecksumFailuresAreReported) {
  const test::ScopedRestore<lan1g_poll_counts> polls(lan1g_polls);
  lan1g_polls.eerd_done = 100;  // of 100,000
  lan1g_polls.microwire_write = 20;  // of 200
  FitSpi(20, LongNvmImage(512));
  Open(kOpenWithNvm);
  ASSERT_EQ(Size(), 512u);
  nic_->eeprom_read_never_done = true;
  std::uint16_t checksum = 0x5555;
  EXPECT_EQ(HwlCalculateEepromChecksum(adapter_, &checksum), status::kFailedToReadEepromOrEepromImage);
  EXPECT_EQ(checksum, 0x5555);

  // The part stays busy after the next write: the checksum cannot be written.
  Fit(DeviceIdOfCode(13), LongNvmImage(256), 8);
  Open(kOpenWithNvm);
  ASSERT_EQ(Size(), 256u);
  nic_->nvm()->faults.busy_forever = true;
  (void)HwlWriteEeprom16(adapter_, 0x01, 0x0001);
  EXPECT_EQ(HwlUpdateEepromChecksum(adapter_), status::kEepromWriteFailure);
}

// Before detection the record knows no width, so a reset leaves EECD's
// width bits as they are; afterwards they follow the record.
TEST_F(Gbe1Eeprom, TheEecdWidthFollowsTheRecordOnlyOnceItIsKnown) {
  FitSpi(40, LongNvmImage(512), 8);
  Open(GBE1_INIT_CLAIMED);
  ASSERT_EQ(Register(sim::lan1g::kEepromControl) & sim::lan1g::kEeFlash, sim::lan1g::kEeWidth8);
  nic_->registers.log.clear();
  _HwlGbe1UpdateEecdAddressWidth(adapter_);
  EXPECT_EQ(EecdWrites(0), 0u);
  EXPECT_EQ(Register(sim::lan1g::kEepromControl) & sim::lan1g::kEeFlash, sim::lan1g::kEeWidth8);

  adapter_->EepromInfo.AddressBits = 16;
  _HwlGbe1UpdateEecdAddressWidth(adapter_);
  EXPECT_EQ(Register(sim::lan1g::kEepromControl) & sim::lan1g::kEeFlash, sim::lan1g::kEeWidth16);
}

TEST_F(Gbe1Eeprom, OnlyCode20AsksTheHardwareWhetherThePartIsPresent) {
  FitSpi(20, LongNvmImage(512));
  Open(kOpenWithNvm);
  EXPECT_TRUE(HwlIsEepromPresent(adapter_));
  nic_->eeprom_valid = false;
  nic_->Apply();
  EXPECT_FALSE(HwlIsEepromPresent(adapter_));
  FitSpi(40, LongNvmImage(512));
  Open(kOpenWithNvm);
  EXPECT_FALSE(HwlIsEepromPresent(adapter_));
}

// A word the shared code cannot read (its NVM semaphore never comes) is a
// library failure, never the shared code's own status.
TEST_F(Gbe1Eeprom, AWordTheSharedCodeCannotReadAnswersFailedToRead) {
  Fit(DeviceIdOfCode(68));
  nic_->UseFlash(LongNvmImage(2048));
  Open(kOpenWithNvm);
  EXPECT_EQ(Size(), 2048u);
  nic_->inter_port_stuck = true;
  nic_->Apply();
  std::uint16_t word = 0;
  EXPECT_EQ(HwlReadEeprom16(adapter_, 1, &word), status::kFailedToReadEepromOrEepromImage);
  EXPECT_EQ(HwlWriteEeprom16(adapter_, 1, 0x1234), status::kEepromWriteFailure);
  nic_->inter_port_stuck = false;
  nic_->Apply();
  EXPECT_EQ(HwlReadEeprom16(adapter_, 1, &word), HWL_SUCCESS);
  EXPECT_EQ(word, nic_->NvmWord(1));
}

}  // namespace
}  // namespace gbe1_test
