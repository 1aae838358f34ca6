// The Microwire EEPROM of the early 10-gigabit shared code, on a register
// file whose EEPROM control lines reach the part.
#include <gtest/gtest.h>

#include <cstdint>

#include "support/lan10x_fixture.h"

namespace lan10x_test {
namespace {

using Lan10xEeprom = Lan10xTest;

TEST_F(Lan10xEeprom, ReadsWordsOffThePinsAtFiftyMicrosecondsAChange) {
  eeprom_->words()[5] = 0xA55A;
  eeprom_->words()[63] = 0x8001;
  registers_.log.clear();
  const std::uint64_t start = Microseconds();
  EXPECT_EQ(lan10x_read_eeprom(&hw_, 5), 0xA55A);
  const std::uint64_t took = Microseconds() - start;
  const std::size_t accesses = registers_.log.size();
  EXPECT_EQ(lan10x_read_eeprom(&hw_, 63), 0x8001);
  // About 3.2 ms a word: 9 command bits and 16 data bits, two clock edges each.
  EXPECT_GE(took, 3000u);
  EXPECT_LE(took, 3400u);
  RecordProperty("accesses_per_word", static_cast<int>(accesses));
  RecordProperty("microseconds_per_word", static_cast<int>(took));
}

TEST_F(Lan10xEeprom, GoodImageFillsTheShadowAndTheAccessors) {
  ASSERT_TRUE(lan10x_get_eeprom_data(&hw_));
  EXPECT_EQ(lan10x_get_ee_word3(&hw_), 0x0333);
  EXPECT_EQ(lan10x_get_ee_words8_9(&hw_), 0x09090808u);
  EXPECT_EQ(lan10x_get_ee_word10(&hw_), 0x4000);
  EXPECT_EQ(lan10x_get_ee_word11(&hw_), 0x0B0B);
  EXPECT_EQ(lan10x_get_ee_word12(&hw_), 0x0C0C);
  EXPECT_EQ(lan10x_get_ee_device_id(&hw_), LAN10X_DEV_ID_OPTICS_A);
  EXPECT_EQ(lan10x_get_ee_word14(&hw_), 0x0E0E);
  EXPECT_EQ(lan10x_get_ee_word15(&hw_), 0x0F0F);
  EXPECT_EQ(lan10x_get_ee_word32(&hw_), 0x2020);
  EXPECT_EQ(lan10x_get_ee_byte68(&hw_), 0x44);
  EXPECT_EQ(lan10x_get_ee_byte69(&hw_), 0x45);
  EXPECT_EQ(lan10x_get_eeprom_word(&hw_, 63), GoodImage()[63]);
  EXPECT_EQ(lan10x_get_eeprom_word(&hw_, 64), 0);
  std::uint8_t mac[6] = {};
  lan10x_get_ee_mac_addr(&hw_, mac);
  const std::uint8_t expected[6] = {0x00, 0x11, 0x22, 0x33, 0x44, 0x55};
  EXPECT_EQ(0, std::memcmp(mac, expected, 6));
  EXPECT_TRUE(lan10x_validate_eeprom_checksum(&hw_));
}

TEST_F(Lan10xEeprom, ShadowSparesTheDeviceUntilAWrite) {
  ASSERT_TRUE(lan10x_get_eeprom_data(&hw_));
  registers_.log.clear();
  EXPECT_EQ(lan10x_get_ee_word15(&hw_), 0x0F0F);
  EXPECT_TRUE(registers_.log.empty());
  ASSERT_TRUE(lan10x_write_eeprom(&hw_, 15, 0x1234));
  EXPECT_EQ(eeprom_->words()[15], 0x1234);
  EXPECT_EQ(hw_.eeprom_shadow[10], 0);
  // The image no longer sums right: the next accessor reads it all and refuses it.
  registers_.log.clear();
  EXPECT_EQ(lan10x_get_ee_word15(&hw_), 0);
  EXPECT_FALSE(registers_.log.empty());
}

// An image that sums right but whose signature is wrong, or whose sum is
// wrong, is refused, and every accessor reads the device again.
TEST_F(Lan10xEeprom, BadImagesAreRefusedAndReadAgainByEveryAccessor) {
  struct Case {
    const char* name;
    std::uint32_t word;
    std::uint16_t value;
    bool keep_sum;
    const char* message;
  };
  const Case cases[] = {
      {"signature", 10, 0x8000, true, "Signature invalid."},
      {"checksum", 63, 0x0000, false, "Checksum invalid."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Words image = GoodImage();
    const std::uint16_t old = image[c.word];
    image[c.word] = c.value;
    if (c.keep_sum && c.word != 63) image[63] = static_cast<std::uint16_t>(image[63] + old - c.value);
    UseEeprom(image);
    hw_ = {};
    hw_.adapter = adapter_;
    ClearTrace();
    EXPECT_FALSE(lan10x_get_eeprom_data(&hw_));
    EXPECT_TRUE(Traced(c.message));
    for (int call = 0; call < 2; ++call) {
      registers_.log.clear();
      EXPECT_EQ(lan10x_get_ee_word3(&hw_), 0);
      EXPECT_GT(registers_.log.size(), 64u * 50u) << "call " << call;
    }
    std::uint8_t mac[6] = {1, 2, 3, 4, 5, 6};
    lan10x_get_ee_mac_addr(&hw_, mac);
    EXPECT_EQ(mac[0], 1);
    EXPECT_EQ(mac[5], 6);
  }
}

TEST_F(Lan10xEeprom, UpdateChecksumWritesWhatMakesTheSum) {
  Words image(LAN10X_EEPROM_WORDS, 0);
  image[0] = 0x1000;
  image[7] = 0x0234;  // words 0-62 sum to 0x1234
  UseEeprom(image);
  EXPECT_TRUE(lan10x_update_eeprom_checksum(&hw_));
  EXPECT_EQ(eeprom_->words()[63], 0xA886);
  EXPECT_FALSE(eeprom_->write_enabled());
}

// A write whose ready never comes is reported; the shadow goes all the same.
TEST_F(Lan10xEeprom, WriteThatNeverCompletesIsReported) {
  ASSERT_TRUE(lan10x_get_eeprom_data(&hw_));
  eeprom_->faults.busy_forever = true;
  EXPECT_FALSE(lan10x_write_eeprom(&hw_, 3, 0x7777));
  EXPECT_EQ(hw_.eeprom_shadow[10], 0);
}

}  // namespace
}  // namespace lan10x_test
