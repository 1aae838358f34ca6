// The tessal and orvik NVM: accesses under SW/FW resource 0x1, the
// checksum rule and its read failures, validation, the update with its
// flash copy, the parameters and orvik's FLSW slots.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "nvm_fixture.h"
#include "protected_rows.h"
#include "shared/lan10g/lan10g_api.h"
#include "shared/lan10g/lan10g_polls.h"
#include "support/operations_guard.h"

namespace lan10g_test {
namespace {

constexpr std::uint16_t kWords = 256;
constexpr std::uint32_t kSizeCode256 = 2 << LAN10G_EEC_SIZE_SHIFT;

// Words 0-0x3E with sections behind some pointer words: 4 and 5 point at
// sections that do not count; 6 and 12 at sections that do; the others are
// empty, out of range, or have an unusable or too long length.
Words Image() {
  Words w(kWords, 0);
  for (std::uint16_t i = 0; i < kWords; ++i) w[i] = static_cast<std::uint16_t>(0x0101 * i + 7);
  w[3] = 0x0000;
  w[4] = 0x40;
  w[0x40] = 2;
  w[5] = 0x48;
  w[0x48] = 2;
  w[6] = 0x50;
  w[0x50] = 3;
  w[7] = 0xFFFF;
  w[8] = 0xF0;
  w[0xF0] = 0x10;  // would end at the size
  w[9] = 0x300;    // beyond the NVM
  w[10] = 0x60;
  w[0x60] = 0xFFFF;
  w[11] = 0x70;
  w[0x70] = 0;
  w[12] = 0x80;
  w[0x80] = 2;
  w[13] = 0;
  w[14] = 0;
  return w;
}

std::uint16_t Sum(const Words& w, std::uint32_t from, std::uint32_t to) {  // inclusive
  std::uint16_t sum = 0;
  for (std::uint32_t i = from; i <= to; ++i) sum = static_cast<std::uint16_t>(sum + w[i]);
  return sum;
}
std::uint16_t Checksum(std::uint16_t sum) { return static_cast<std::uint16_t>(0xBABA - sum); }
std::uint16_t ImageChecksum(const Words& w) {
  return Checksum(static_cast<std::uint16_t>(Sum(w, 0, 0x3E) + Sum(w, 0x51, 0x53) + Sum(w, 0x81, 0x82)));
}

class TessalNvm : public Lan10gNvmTest {
 protected:
  TessalNvm() {
    hw_.mac.type = lan10g_mac_tessal;
    hw_.revision_id = 1;
    lan10g_init_eeprom_ops_tessal(&hw_);
    file_.Set(LAN10G_EEC, kSizeCode256);
    Fit(lan10g_nvm_flash, kWords);
    UseWords(Image());
  }
  std::vector<std::uint32_t> EerdWords() const {
    std::vector<std::uint32_t> words;
    for (const std::uint32_t value : Written(LAN10G_EERD)) words.push_back(value >> 2);
    return words;
  }
};

TEST_F(TessalNvm, FillerSetsTheNineEepromSlots) {
  hw_.eeprom.ops = {};
  lan10g_init_eeprom_ops_tessal(&hw_);
  const lan10g_eeprom_ops& ops = hw_.eeprom.ops;
  EXPECT_EQ(ops.init_eeprom_params, lan10g_init_eeprom_params_tessal);
  EXPECT_EQ(ops.read_eeprom, lan10g_read_eerd_tessal);
  EXPECT_EQ(ops.read_eeprom_buffer, lan10g_read_eerd_buffer_tessal);
  EXPECT_EQ(ops.write_eeprom, lan10g_write_eewr_tessal);
  EXPECT_EQ(ops.write_eeprom_buffer, lan10g_write_eewr_buffer_tessal);
  EXPECT_EQ(ops.update_eeprom_checksum, lan10g_update_eeprom_checksum_tessal);
  EXPECT_EQ(ops.validate_eeprom_checksum, lan10g_validate_eeprom_checksum_tessal);
  EXPECT_EQ(ops.calc_eeprom_checksum, lan10g_calc_eeprom_checksum_tessal);
  EXPECT_EQ(ops.get_protected_blocks, lan10g_get_protected_blocks_tessal);
  EXPECT_EQ(ops.get_protected_block_size, nullptr);
}

TEST_F(TessalNvm, ParametersAreAFlashOfTheSizeCodeAndOrvikMaySwitchToFlsw) {
  struct Case {
    const char* name;
    std::int32_t (*params)(lan10g_hw*);
    const char* function;
    lan10g_nvm_kind type_before;
    std::uint32_t size_code;
    std::uint32_t fla;
    std::uint16_t size;
    bool flsw;
  };
  const Case cases[] = {
      {"tessal", lan10g_init_eeprom_params_tessal, "lan10g_init_eeprom_params_tessal", lan10g_nvm_uninitialized, 2, 0, 256, false},
      {"tessal size code 12", lan10g_init_eeprom_params_tessal, "lan10g_init_eeprom_params_tessal", lan10g_nvm_uninitialized, 12, 0, 0x8000, false},
      {"tessal already set", lan10g_init_eeprom_params_tessal, "lan10g_init_eeprom_params_tessal", lan10g_nvm_spi, 2, 0, 77, false},
      {"orvik", lan10g_init_eeprom_params_orvik, "lan10g_init_eeprom_params_orvik", lan10g_nvm_uninitialized, 3, 0, 512, false},
      {"orvik with FLSW writes", lan10g_init_eeprom_params_orvik, "lan10g_init_eeprom_params_orvik", lan10g_nvm_uninitialized, 3,
       LAN10G_FLA_FLSW_WRITES, 512, true},
      {"orvik size code 15", lan10g_init_eeprom_params_orvik, "lan10g_init_eeprom_params_orvik", lan10g_nvm_uninitialized, 15, 0, 0x8000, false},
      {"orvik already set", lan10g_init_eeprom_params_orvik, "lan10g_init_eeprom_params_orvik", lan10g_nvm_flash, 3, LAN10G_FLA_FLSW_WRITES, 77, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lan10g_init_eeprom_ops_tessal(&hw_);
    hw_.eeprom.type = c.type_before;
    hw_.eeprom.size_words = 77;
    file_.Set(LAN10G_EEC, c.size_code << LAN10G_EEC_SIZE_SHIFT);
    file_.Set(LAN10G_FLA, c.fla);
    Start({});
    EXPECT_EQ(c.params(&hw_), LAN10G_SUCCESS);
    EXPECT_EQ(hw_.eeprom.size_words, c.size);
    const lan10g_eeprom_ops& ops = hw_.eeprom.ops;
    EXPECT_EQ(ops.write_eeprom, c.flsw ? lan10g_write_flsw_orvik : lan10g_write_eewr_tessal);
    EXPECT_EQ(ops.write_eeprom_buffer, c.flsw ? lan10g_write_flsw_buffer_orvik : lan10g_write_eewr_buffer_tessal);
    EXPECT_EQ(ops.update_eeprom_checksum,
              c.flsw ? lan10g_update_eeprom_checksum_orvik : lan10g_update_eeprom_checksum_tessal);
    if (c.type_before == lan10g_nvm_uninitialized) {
      EXPECT_EQ(hw_.eeprom.type, lan10g_nvm_flash);
      EXPECT_EQ(hw_.eeprom.busy_wait_ms, 10u);
      EXPECT_EQ(Trace(), Lines{std::string("00000040 ") + c.function + ": Eeprom params: type = 2, size = " + std::to_string(c.size) + "\n"});
    } else {
      EXPECT_EQ(hw_.eeprom.type, c.type_before);
      EXPECT_TRUE(file_.log.empty());
    }
  }
}

TEST_F(TessalNvm, EveryAccessHoldsTheNvmResourceOrDoesNothing) {
  test::ScopedRestore polls(lan10g_polls);
  lan10g_polls.swfw_sync = 1;
  using Access = std::int32_t (*)(lan10g_hw*, std::uint16_t* data);
  struct Case {
    const char* name;
    Access access;
    std::uint32_t reg;
  };
  const Case cases[] = {
      {"read", [](lan10g_hw* hw, std::uint16_t* data) { return lan10g_read_eerd_tessal(hw, 1, data); }, LAN10G_EERD},
      {"read buffer",
       [](lan10g_hw* hw, std::uint16_t* data) { return lan10g_read_eerd_buffer_tessal(hw, 1, 2, data); },
       LAN10G_EERD},
      {"write", [](lan10g_hw* hw, std::uint16_t* data) { return lan10g_write_eewr_tessal(hw, 1, *data); },
       LAN10G_EEWR},
      {"write buffer",
       [](lan10g_hw* hw, std::uint16_t* data) { return lan10g_write_eewr_buffer_tessal(hw, 1, 2, data); },
       LAN10G_EEWR},
      {"orvik FLSW write", [](lan10g_hw* hw, std::uint16_t* data) { return lan10g_write_flsw_orvik(hw, 1, *data); },
       LAN10G_FLSWCTL},
      {"orvik FLSW write buffer",
       [](lan10g_hw* hw, std::uint16_t* data) { return lan10g_write_flsw_buffer_orvik(hw, 1, 2, data); },
       LAN10G_FLSWCTL},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool firmware_holds : {false, true}) {
      SCOPED_TRACE(firmware_holds);
      file_.Set(LAN10G_SW_FW_SYNC, firmware_holds ? std::uint32_t{LAN10G_SWFW_EEPROM} << LAN10G_SWFW_FW_SHIFT : 0);
      Start({});
      Words data{0x1111, 0x2222};
      if (firmware_holds) {
        EXPECT_EQ(c.access(&hw_, data.data()), LAN10G_ERR_SWFW_SYNC);
        EXPECT_EQ(Count(c.reg, true) + Count(c.reg, false), 0u);
      } else {
        EXPECT_EQ(c.access(&hw_, data.data()), LAN10G_SUCCESS);
        EXPECT_TRUE(HeldAround(c.reg));
      }
    }
  }
}

TEST_F(TessalNvm, ChecksumFollowsOnlyItsPointerWordsAndWholeSections) {
  Start({});
  const std::int32_t checksum = lan10g_calc_eeprom_checksum_tessal(&hw_);
  EXPECT_EQ(checksum, ImageChecksum(nvm_));
  // Pointers 4 and 5 are read as header words only, their sections never.
  for (const std::uint32_t word : EerdWords()) {
    EXPECT_FALSE(word >= 0x40 && word <= 0x4A) << word;
  }
  EXPECT_TRUE(file_.log.size() > 0);
}

// A word the sum cannot read leaves no checksum: the failure is the answer,
// wherever the word lies.
TEST_F(TessalNvm, AFailedReadLeavesNoChecksum) {
  test::ScopedRestore polls(lan10g_polls);
  lan10g_polls.eerd_eewr_done = 1;
  const struct {
    const char* name;
    std::uint32_t stuck;
  } cases[] = {
      {"header word", 0x10},
      {"pointer word", 6},
      {"section length", 0x50},
      {"inside a section", 0x52},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Start({.eerd_stuck = c.stuck});
    EXPECT_EQ(lan10g_calc_eeprom_checksum_tessal(&hw_), LAN10G_ERR_EEPROM);
    std::size_t failures = 0;
    for (const std::string& line : Trace()) failures += line == "00000040 lan10g_calc_eeprom_checksum_tessal: EEPROM read failed\n";
    EXPECT_EQ(failures, 1u);
    EXPECT_EQ(EerdWords().back(), c.stuck) << "nothing read after the failure";
  }
}

// An update whose sum cannot be read keeps a good checksum word and starts
// no flash copy, with every read failing or only one.
TEST_F(TessalNvm, UpdateThatCannotReadTheSumKeepsTheChecksumAndTheFlash) {
  test::ScopedRestore polls(lan10g_polls);
  lan10g_polls.eerd_eewr_done = 1;
  Words good = Image();
  good[0x3F] = ImageChecksum(good);
  const NvmDevice devices[] = {{.eerd_done = false}, {.eerd_stuck = 0x81}};
  for (const NvmDevice& device : devices) {
    UseWords(good);
    Start(device);
    EXPECT_EQ(lan10g_update_eeprom_checksum_tessal(&hw_), LAN10G_ERR_EEPROM);
    EXPECT_EQ(nvm_[0x3F], good[0x3F]);
    EXPECT_TRUE(Written(LAN10G_EEWR).empty());
    EXPECT_EQ(flash_copies_, 0);
    EXPECT_EQ(Value(LAN10G_SW_FW_SYNC) & LAN10G_SWFW_EEPROM, 0u);
  }
}

TEST_F(TessalNvm, ValidationComparesTheChecksumWordUnderTheResource) {
  test::ScopedRestore polls(lan10g_polls);
  lan10g_polls.eerd_eewr_done = 1;
  Words good = Image();
  good[0x3F] = ImageChecksum(good);
  Words bad = good;
  bad[0x3F] ^= 1;
  // A checksum of 0: the sum of the header alone makes 0xBABA.
  Words zero = Image();
  zero[6] = zero[12] = 0;
  zero[0] = static_cast<std::uint16_t>(zero[0] + 0xBABA - Sum(zero, 0, 0x3E));
  zero[0x3F] = 0;
  struct Case {
    const char* name;
    Words image;
    NvmDevice device;
    std::int32_t status;
    std::uint16_t checksum;
    Lines trace;
  };
  const Case cases[] = {
      {"good", good, {}, LAN10G_SUCCESS, good[0x3F], {}},
      {"word 0x3F off by one", bad, {}, LAN10G_ERR_EEPROM_CHECKSUM, good[0x3F],
       {"00000040 lan10g_validate_eeprom_checksum_tessal: Invalid EEPROM checksum"}},
      // A checksum word that cannot be read is not a stored 0.
      {"checksum word unreadable", zero, {.eerd_stuck = 0x3F}, LAN10G_ERR_EEPROM, 0,
       {"00000040 lan10g_poll_eerd_eewr_done: EEPROM read/write done polling timed out", "00000040 lan10g_read_eerd_buffer_generic: Eeprom read timed out\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseWords(c.image);
    Start(c.device);
    std::uint16_t checksum = 0xDEAD;
    EXPECT_EQ(lan10g_validate_eeprom_checksum_tessal(&hw_, &checksum), c.status);
    EXPECT_EQ(checksum, c.checksum);
    EXPECT_EQ(Trace(), c.trace);
    EXPECT_EQ(Value(LAN10G_SW_FW_SYNC) & LAN10G_SWFW_EEPROM, 0u);
  }
  UseWords(good);
  Start({});
  EXPECT_EQ(lan10g_validate_eeprom_checksum_tessal(&hw_, nullptr), LAN10G_SUCCESS);
}

TEST_F(TessalNvm, UnreadableFirstWordFailsValidationBeforeTheChecksum) {
  test::ScopedRestore polls(lan10g_polls);
  lan10g_polls.eerd_eewr_done = 1;
  Start({.eerd_stuck = 0});
  std::uint16_t checksum = 0xDEAD;
  EXPECT_EQ(lan10g_validate_eeprom_checksum_tessal(&hw_, &checksum), LAN10G_ERR_EEPROM);
  EXPECT_EQ(EerdWords(), std::vector<std::uint32_t>{0});
  EXPECT_EQ(checksum, 0xDEAD);
  // The read's own hold, and no other.
  EXPECT_EQ(Written(LAN10G_SW_FW_SYNC).size(), 2u);
  EXPECT_EQ(Trace().back(), "00000040 lan10g_validate_eeprom_checksum_tessal: EEPROM read failed\n");
}

TEST_F(TessalNvm, UpdateWritesTheChecksumThenCopiesTheShadowRam) {
  struct Case {
    const char* name;
    lan10g_mac_type type;
    std::uint8_t revision;
    bool second_copy;
    int copies;
  };
  const Case cases[] = {
      {"tessal", lan10g_mac_tessal, 1, false, 1},
      {"revision-0 tessal asking for a second copy", lan10g_mac_tessal, 0, true, 2},
      {"revision-0 tessal not asking", lan10g_mac_tessal, 0, false, 1},
      {"revision-0 orvik", lan10g_mac_orvik, 0, true, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    hw_.mac.type = c.type;
    hw_.revision_id = c.revision;
    UseWords(Image());
    Start({.second_copy = c.second_copy});
    ASSERT_EQ(lan10g_update_eeprom_checksum_tessal(&hw_), LAN10G_SUCCESS);
    EXPECT_EQ(nvm_[0x3F], ImageChecksum(nvm_));
    EXPECT_EQ(flash_copies_, c.copies);
    EXPECT_TRUE(HeldAround(LAN10G_EEWR));
    const bool revision0_tessal = c.type == lan10g_mac_tessal && c.revision == 0;
    Lines trace{"00000040 lan10g_update_flash_tessal: Flash update complete\n"};
    if (revision0_tessal) trace.push_back("00000040 lan10g_update_flash_tessal: Flash update complete\n");
    EXPECT_EQ(Trace(), trace);
    Start({});
    EXPECT_EQ(lan10g_validate_eeprom_checksum_tessal(&hw_, nullptr), LAN10G_SUCCESS);
  }
}

TEST_F(TessalNvm, AFlashThatNeverFinishesStopsTheUpdateAfter20000Polls) {
  hw_.mac.reduced_platform = 1;
  Start({.flash_done = false});
  const std::uint64_t start = Microseconds();
  EXPECT_EQ(lan10g_update_eeprom_checksum_tessal(&hw_), LAN10G_ERR_EEPROM);
  EXPECT_GE(Microseconds() - start, 20000ull * 150 * 1000);
  EXPECT_EQ(Count(LAN10G_EEC, false), 20000u);
  EXPECT_EQ(flash_copies_, 0);
  EXPECT_EQ(Trace(),
            (Lines{"00000040 lan10g_poll_flash_update_done_tessal: Flash update status polling timed out", "00000040 lan10g_update_flash_tessal: Flash update time out\n"}));
  EXPECT_EQ(Value(LAN10G_SW_FW_SYNC) & LAN10G_SWFW_EEPROM, 0u);
}

TEST_F(TessalNvm, OrvikUpdateWritesTheChecksumThroughFlsw) {
  hw_.mac.type = lan10g_mac_orvik;
  hw_.eeprom.type = lan10g_nvm_uninitialized;
  file_.Set(LAN10G_FLA, LAN10G_FLA_FLSW_WRITES);
  ASSERT_EQ(lan10g_init_eeprom_params_orvik(&hw_), LAN10G_SUCCESS);
  Start({});
  ASSERT_EQ(lan10g_update_eeprom_checksum(&hw_), LAN10G_SUCCESS);
  EXPECT_EQ(Written(LAN10G_FLSWDATA), std::vector<std::uint32_t>{ImageChecksum(nvm_)});
  EXPECT_EQ(nvm_[0x3F], ImageChecksum(nvm_));
  EXPECT_TRUE(Written(LAN10G_EEWR).empty());
  EXPECT_EQ(flash_copies_, 1);
  EXPECT_TRUE(HeldAround(LAN10G_FLSWCTL));
  // A word through the switched slot goes the same way.
  Start({});
  ASSERT_EQ(lan10g_write_eeprom(&hw_, 0x20, 0x5A5A), LAN10G_SUCCESS);
  EXPECT_EQ(nvm_[0x20], 0x5A5A);
  EXPECT_EQ(Written(LAN10G_FLSWCTL), std::vector<std::uint32_t>{0x01000040});
}

TEST_F(TessalNvm, ProtectedBlockTableKeepsItsRowsInOrder) {
  const ProtectedRow rows[] = {
      {0x07, 0x008, 1, 1, 1, 0x0100},    {0x08, 0x008, 1, 1, 1, 0x0100}, {0x09, 0x001, 1, 1, 3, 0xFFFF},
      {0x0A, 0x001, 1, 1, 3, 0xFFFF},    {0x09, 0x200, 1, 0, 0, 0xFFFF}, {0x0A, 0x200, 1, 0, 0, 0xFFFF},
      {0x17, 0x080, 1, 0, 0, 0xFFFF},    {0x28, 0x800, 1, 0, 6, 0xFFFF}, {0x27, 0x400, 1, 0, 8, 0xFFFF},
      {0x30, 0x040, 0, 0, 7, 0xFFFF},    {0x37, 0x002, 1, 0, 6, 0xFFFF}, {0x38, 0x020, 0, 0, 1, 0x0003},
      {0x06, 0x100, 1, 7, 1, 0x2000},    {0x00, 0x100, 0, 0, 1, 0x0700}, {0x04, 0x010, 0, 0, 1, 0xFFFF},
      {0x0F, 0x010, 0, 0, 1, 0xFFFF},    {0x05, 0x010, 0, 0, 1, 0xFFFF}, {0x06, 0x020, 1, 0x11, 3, 0xFFFF},
  };
  ExpectProtectedRows(lan10g_protected_blocks_tessal, rows);
}

TEST_F(TessalNvm, ProtectedBlocksWalkTheTableBehindTheirPointers) {
  UseWords(Image());
  nvm_[0x07] = 0xFFFF;  // the first of the two 0x008 blocks has no section
  nvm_[0x08] = 0x20;
  struct Case {
    const char* name;
    std::uint32_t kinds;
    std::uint16_t count;
  };
  const Case cases[] = {
      {"three plain words", 0x010, 3},
      {"pointer 0xFFFF skipped", 0x008, 1},
      {"both 0x100 blocks", 0x100, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Start({});
    std::uint16_t count = 0;
    EXPECT_EQ(lan10g_get_protected_blocks_tessal(&hw_, nullptr, &count, c.kinds, nullptr, 0), LAN10G_SUCCESS);
    EXPECT_EQ(count, c.count);
  }
  Start({});
  EXPECT_EQ(lan10g_get_protected_blocks_tessal(&hw_, nullptr, nullptr, 0xFFFFFFFF, nullptr, 0),
            LAN10G_ERR_INVALID_ARGUMENT);
  EXPECT_TRUE(file_.log.empty());
}

}  // namespace
}  // namespace lan10g_test
