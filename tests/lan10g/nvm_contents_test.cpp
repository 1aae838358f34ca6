// What the NVM words mean, on an EEPROM operation table over words in
// memory: checksum, PBA, storage address, names, FCoE boot, the version
// record and the protected blocks, with reads that fail where a case asks
// and pointers and lengths that run past the image or the word space.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

#include "shared/lan10g/lan10g_api.h"
#include "shared/lan10g/lan10g_common.h"
#include "shared/lan10g/lan10g_nvm.h"
#include "context_fixture.h"
#include "support/lan10g_names.h"
#include "support/word_slots.h"

namespace lan10g_test {
namespace {

using Lines = std::vector<std::string>;
using Words = std::vector<std::uint16_t>;

// The context first, so the operations find the words from the context
// they are handed.
struct FakeNvm {
  lan10g_hw hw;
  std::array<std::uint16_t, kWordSpace> words;
  std::array<std::uint8_t, kWordSpace> failing;  // reads of these words fail
  std::uint32_t size;                            // words the part holds
  std::uint32_t reads;
  std::uint32_t writes;
  std::uint8_t writes_fail;
};
static_assert(std::is_standard_layout_v<FakeNvm>);

FakeNvm& NvmOf(lan10g_hw* hw) { return *reinterpret_cast<FakeNvm*>(hw); }

std::int32_t ReadNvmWord(lan10g_hw* hw, std::uint16_t offset, std::uint16_t* value) {
  FakeNvm& nvm = NvmOf(hw);
  ++nvm.reads;
  if (offset >= nvm.size || nvm.failing[offset] != 0) return LAN10G_ERR_EEPROM;
  *value = nvm.words[offset];
  return LAN10G_SUCCESS;
}
std::int32_t WriteWord(lan10g_hw* hw, std::uint16_t offset, std::uint16_t value) {
  FakeNvm& nvm = NvmOf(hw);
  if (offset >= nvm.size || nvm.writes_fail != 0) return LAN10G_ERR_EEPROM;
  ++nvm.writes;
  nvm.words[offset] = value;
  return LAN10G_SUCCESS;
}
void Port1(lan10g_hw* hw) { hw->bus.function = 1; }
void Port0(lan10g_hw* hw) { hw->bus.function = 0; }

class Lan10gNvmContents : public Lan10gContextTest {
 protected:
  Lan10gNvmContents() : nvm_(std::make_unique<FakeNvm>()) { Erase(kWordSpace); }

  // An erased part of `size` words: every word 0xFFFF, every pointer none.
  void Erase(std::uint32_t size) {
    *nvm_ = {};
    nvm_->size = size;
    nvm_->words.fill(0xFFFF);
    lan10g_test::UseWordSlots(hw(), ReadNvmWord, WriteWord);
    hw()->mac.ops.set_lan_id = Port0;
    hw()->mac.type = lan10g_mac_velnik;
  }
  lan10g_hw* hw() { return &nvm_->hw; }
  std::uint16_t& Word(std::uint32_t offset) { return nvm_->words[offset]; }
  void Fail(std::uint32_t offset) { nvm_->failing[offset] = 1; }
  // Words 0x00-0x3E that add up to 0x1234 with every section pointer empty.
  void SumTo0x1234() {
    std::fill_n(&Word(0), 0x3F, 0);
    std::fill_n(&Word(3), 12, 0xFFFF);  // pointers 0x03-0x0E: 12 × 0xFFFF adds -12
    Word(0x10) = 0x1234 + 12;
  }

  std::unique_ptr<FakeNvm> nvm_;
};

// ---- checksum ----------------------------------------------------------------------------
TEST_F(Lan10gNvmContents, TheChecksumAddsTheWordsAndEachSectionAfterItsLength) {
  struct Case {
    const char* name;
    std::function<void()> nvm;
    std::int32_t checksum;  // or the failure
    Lines trace;
  };
  const Case cases[] = {
      {"sum 0x1234, no sections", [] {}, 0xA886, {}},
      {"a section of three words after its length",
       [this] {
         Word(0x05) = 0x200;
         Word(0x10) = 0x1234 + 11 - 0x200;  // the words still add up to 0x1234
         Word(0x200) = 3;
         Word(0x201) = 1, Word(0x202) = 2, Word(0x203) = 3, Word(0x204) = 0x4000;  // not in it
       },
       static_cast<std::uint16_t>(0xA886 - 6), {}},
      {"pointers 0 and lengths 0 and 0xFFFF add nothing",
       [this] {
         Word(0x03) = 0, Word(0x04) = 0x300, Word(0x05) = 0x310;
         Word(0x10) = 0x1234 + 9 - 0x300 - 0x310;
         Word(0x300) = 0, Word(0x310) = 0xFFFF, Word(0x301) = Word(0x311) = 0x55;
       },
       0xA886, {}},
      // A word that cannot be read leaves no checksum, only the failure.
      {"a header word unread", [this] { Fail(0x10); }, LAN10G_ERR_EEPROM, {"EEPROM read failed\n"}},
      {"a section word unread",
       [this] {
         Word(0x05) = 0x200;
         Word(0x10) = 0x1234 + 11 - 0x200;
         Word(0x200) = 3;
         Fail(0x202);
       },
       LAN10G_ERR_EEPROM, {}},
      {"a section length unread",
       [this] {
         Word(0x05) = 0x200;
         Word(0x10) = 0x1234 + 11 - 0x200;
         Fail(0x200);
       },
       LAN10G_ERR_EEPROM, {}},
      {"a section running off the part adds the words the part holds",
       [this] {
         nvm_->size = 0x300;
         hw()->eeprom.size_words = 0x300;
         Word(0x05) = 0x2FE;
         Word(0x10) = 0x1234 + 11 - 0x2FE;
         Word(0x2FE) = 4;
         Word(0x2FF) = 5;
         Word(0x300) = 7;
       },
       static_cast<std::uint16_t>(0xA886 - 5), {}},
      {"a section past word 0xFFFF ends there",
       [this] {
         Word(0x06) = 0xFFF0;
         Word(0x10) = 0x1234 + 11 + 0x10;
         for (std::uint32_t i = 0xFFF0; i < kWordSpace; ++i) Word(i) = 0;
         Word(0xFFF0) = 0x8000;
         Word(0xFFFF) = 7;
         Word(0x0001) = 0x10;  // where a wrapped section would go on
       },
       static_cast<std::uint16_t>(0xA886 - 0x10 - 7), {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Erase(kWordSpace);
    SumTo0x1234();
    c.nvm();
    ClearTrace();
    EXPECT_EQ(lan10g_calc_eeprom_checksum_generic(hw()), c.checksum);
    EXPECT_EQ(Trace(), c.trace);
  }
}

TEST_F(Lan10gNvmContents, ValidationAndUpdateReadWordZeroFirstAndCompareWord0x3F) {
  SumTo0x1234();
  Word(0x3F) = 0xA886;
  std::uint16_t checksum = 0;
  EXPECT_EQ(lan10g_validate_eeprom_checksum_generic(hw(), &checksum), LAN10G_SUCCESS);
  EXPECT_EQ(checksum, 0xA886);
  EXPECT_EQ(lan10g_validate_eeprom_checksum_generic(hw(), nullptr), LAN10G_SUCCESS);

  Word(0x3F) = 0x1111;
  checksum = 0;
  EXPECT_EQ(lan10g_validate_eeprom_checksum_generic(hw(), &checksum), LAN10G_ERR_EEPROM_CHECKSUM);
  EXPECT_EQ(checksum, 0xA886);  // the computed value, mismatch or not
  EXPECT_EQ(lan10g_update_eeprom_checksum_generic(hw()), LAN10G_SUCCESS);
  EXPECT_EQ(Word(0x3F), 0xA886);
  EXPECT_EQ(nvm_->writes, 1u);

  // A checksum word that cannot be read never passes for one that matches,
  // not even a computed 0.
  Word(0x10) = static_cast<std::uint16_t>(0x1234 + 12 + 0xA886);
  ASSERT_EQ(lan10g_calc_eeprom_checksum_generic(hw()), 0);
  Fail(0x3F);
  EXPECT_EQ(lan10g_validate_eeprom_checksum_generic(hw(), &checksum), LAN10G_ERR_EEPROM);

  // An unreadable word 0 stops both before any sum or write.
  Fail(0);
  nvm_->reads = nvm_->writes = 0;
  ClearTrace();
  EXPECT_EQ(lan10g_validate_eeprom_checksum_generic(hw(), &checksum), LAN10G_ERR_EEPROM);
  EXPECT_EQ(lan10g_update_eeprom_checksum_generic(hw()), LAN10G_ERR_EEPROM);
  EXPECT_EQ(nvm_->reads, 2u);
  EXPECT_EQ(nvm_->writes, 0u);
  EXPECT_EQ(Trace(), (Lines{"EEPROM read failed\n", "EEPROM read failed\n"}));

  nvm_->failing[0] = 0;
  nvm_->writes_fail = 1;
  EXPECT_EQ(lan10g_update_eeprom_checksum_generic(hw()), LAN10G_ERR_EEPROM);

  // One word the sum cannot read fails the update and keeps the checksum
  // word as it was, in the header or in a section alike.
  for (const std::uint32_t unread : {0x10u, 0x201u}) {
    SCOPED_TRACE(unread);
    Erase(kWordSpace);
    SumTo0x1234();
    Word(0x05) = 0x200;
    Word(0x10) = 0x1234 + 11 - 0x200;
    Word(0x200) = 2;
    Word(0x3F) = 0xA886 - 0x0303;
    Word(0x201) = 0x0101;
    Word(0x202) = 0x0202;
    ASSERT_EQ(lan10g_validate_eeprom_checksum_generic(hw(), nullptr), LAN10G_SUCCESS);
    Fail(unread);
    EXPECT_EQ(lan10g_update_eeprom_checksum_generic(hw()), LAN10G_ERR_EEPROM);
    EXPECT_EQ(nvm_->writes, 0u);
    EXPECT_EQ(Word(0x3F), 0xA886 - 0x0303);
    EXPECT_EQ(lan10g_validate_eeprom_checksum_generic(hw(), nullptr), LAN10G_ERR_EEPROM);
  }
}

// ---- PBA ---------------------------------------------------------------------------------
TEST_F(Lan10gNvmContents, ThePbaNumberReadsAsTextOfElevenBytes) {
  struct Case {
    std::uint16_t word0, word1;
    std::uint32_t room;
    std::int32_t status;
    const char* text;
    std::uint32_t number;
  } const cases[] = {
      {0x1234, 0x5678, 11, LAN10G_SUCCESS, "123456-078", 0x12345678},
      {0xABCD, 0xEF9A, 64, LAN10G_SUCCESS, "ABCDEF-09A", 0xABCDEF9A},
      {0x1234, 0x5678, 10, LAN10G_ERR_NO_SPACE, "", 0x12345678},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.room);
    Word(0x15) = c.word0;
    Word(0x16) = c.word1;
    std::uint8_t text[64] = {};
    ClearTrace();
    EXPECT_EQ(lan10g_read_pba_string(hw(), text, c.room), c.status);
    EXPECT_STREQ(reinterpret_cast<const char*>(text), c.text);
    Lines trace{"NVM PBA number is not stored as string\n"};
    if (c.status != LAN10G_SUCCESS) trace.push_back("PBA string buffer too small\n");
    EXPECT_EQ(Trace(), trace);
    std::uint32_t number = 0;
    EXPECT_EQ(lan10g_read_pba_num(hw(), &number), LAN10G_SUCCESS);
    EXPECT_EQ(number, c.number);
  }
}

TEST_F(Lan10gNvmContents, ThePbaStringSectionGivesTwoCharactersAWordAfterItsLength) {
  Word(0x15) = 0xFAFA;
  Word(0x16) = 0x80;
  const Words section = {6, 0x4731, 0x3233, 0x3435, 0x2D30, 0x3041};  // "G1"  "23" "45" "-0" "0A"
  std::copy(section.begin(), section.end(), &Word(0x80));
  std::uint8_t text[16];
  std::memset(text, 'x', sizeof text);
  EXPECT_EQ(lan10g_read_pba_string(hw(), text, 10), LAN10G_ERR_NO_SPACE);
  EXPECT_EQ(text[0], 'x');
  EXPECT_EQ(lan10g_read_pba_string(hw(), text, 11), LAN10G_SUCCESS);
  EXPECT_STREQ(reinterpret_cast<const char*>(text), "G12345-00A");
  EXPECT_EQ(text[11], 'x');

  std::uint32_t number = 0;
  ClearTrace();
  EXPECT_EQ(lan10g_read_pba_num(hw(), &number), LAN10G_NOT_IMPLEMENTED);
  EXPECT_EQ(Trace(), (Lines{"NVM Not supported\n"}));
}

TEST_F(Lan10gNvmContents, ABadPbaSectionOrReadIsRefusedWithItsStatus) {
  struct Case {
    const char* name;
    std::uint16_t pointer, length;
    std::int32_t fail;  // word whose read fails, or -1
    std::uint8_t* buffer;
    std::int32_t status;
    Lines trace;
  };
  std::uint8_t text[64];
  const Case cases[] = {
      {"null buffer", 0x80, 6, -1, nullptr, LAN10G_ERR_INVALID_ARGUMENT, {"PBA string buffer was null\n"}},
      {"length 0", 0x80, 0, -1, text, LAN10G_ERR_PBA_SECTION, {"NVM PBA number section invalid length\n"}},
      {"length 0xFFFF", 0x80, 0xFFFF, -1, text, LAN10G_ERR_PBA_SECTION,
       {"NVM PBA number section invalid length\n"}},
      {"past word 0xFFFF", 0xFFFE, 6, -1, text, LAN10G_ERR_PBA_SECTION, {"NVM PBA number section invalid length\n"}},
      {"word 0x16 unread", 0x80, 6, 0x16, text, LAN10G_ERR_EEPROM, {"NVM Read Error\n"}},
      {"length unread", 0x80, 6, 0x80, text, LAN10G_ERR_EEPROM, {"NVM Read Error\n"}},
      {"a section word unread", 0x80, 6, 0x83, text, LAN10G_ERR_EEPROM, {"NVM Read Error\n"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Erase(kWordSpace);
    Word(0x15) = 0xFAFA;
    Word(0x16) = c.pointer;
    Word(c.pointer) = c.length;
    if (c.fail >= 0) Fail(static_cast<std::uint32_t>(c.fail));
    ClearTrace();
    EXPECT_EQ(lan10g_read_pba_string(hw(), c.buffer, sizeof text), c.status);
    EXPECT_EQ(Trace(), c.trace);
  }
  Fail(0x15);
  std::uint32_t number = 0;
  EXPECT_EQ(lan10g_read_pba_num(hw(), &number), LAN10G_ERR_EEPROM);
  EXPECT_EQ(lan10g_read_pba_num(hw(), nullptr), LAN10G_ERR_INVALID_ARGUMENT);
}

// An image of `size` words with the PBA text section of `length` at `pointer`.
Words PbaImage(std::uint32_t size, std::uint16_t pointer, std::uint16_t length) {
  Words image(size, 0);
  image[0x15] = 0xFAFA;
  image[0x16] = pointer;
  if (pointer < size) image[pointer] = length;
  for (std::uint32_t i = 1; i < length && pointer + i < size; ++i) image[pointer + i] = static_cast<std::uint16_t>(i);
  return image;
}

TEST_F(Lan10gNvmContents, PbaBlocksComeFromAndGoToAnImageOnlyWhereTheyFit) {
  std::uint16_t size = 0;
  Words block(8, 0xEEEE);
  lan10g_pba_info pba{.word = {}, .pba_block = block.data()};

  Words small(22, 0);
  EXPECT_EQ(lan10g_get_pba_block_size(hw(), small.data(), 22, &size), LAN10G_ERR_PARAM);
  EXPECT_EQ(lan10g_read_pba_block(hw(), small.data(), 22, 8, &pba), LAN10G_ERR_PARAM);
  EXPECT_EQ(lan10g_write_pba_block(hw(), small.data(), 22, &pba), LAN10G_ERR_PARAM);

  Words image = PbaImage(0x40, 0x30, 5);
  EXPECT_EQ(lan10g_get_pba_block_size(hw(), image.data(), 0x40, &size), LAN10G_SUCCESS);
  EXPECT_EQ(size, 5);
  EXPECT_EQ(lan10g_read_pba_block(hw(), image.data(), 0x40, 4, &pba), LAN10G_ERR_PARAM);
  EXPECT_EQ(lan10g_read_pba_block(hw(), image.data(), 0x40, 5, &pba), LAN10G_SUCCESS);
  EXPECT_EQ(pba.word[0], 0xFAFA);
  EXPECT_EQ(pba.word[1], 0x30);
  EXPECT_EQ(Words(block.begin(), block.begin() + 6), (Words{5, 1, 2, 3, 4, 0xEEEE}));

  // Pointers and blocks that leave the image.
  const Words past_end = PbaImage(0x40, 0x3E, 5);
  Words copy = past_end;
  EXPECT_EQ(lan10g_read_pba_block(hw(), copy.data(), 0x40, 8, &pba), LAN10G_ERR_PARAM);
  Words pointer_out = PbaImage(0x40, 0x40, 5);
  EXPECT_EQ(lan10g_get_pba_block_size(hw(), pointer_out.data(), 0x40, &size), LAN10G_ERR_PARAM);
  Words empty = PbaImage(0x40, 0x30, 0);
  EXPECT_EQ(lan10g_get_pba_block_size(hw(), empty.data(), 0x40, &size), LAN10G_ERR_PBA_SECTION);
  lan10g_pba_info no_block{.word = {}, .pba_block = nullptr};
  EXPECT_EQ(lan10g_read_pba_block(hw(), image.data(), 0x40, 8, &no_block), LAN10G_ERR_PARAM);

  // A write whose block does not fit leaves the image as it was, PBA words included.
  Words target(0x40, 0x1111);
  lan10g_pba_info moved{.word = {0xFAFA, 0x3C}, .pba_block = block.data()};
  EXPECT_EQ(lan10g_write_pba_block(hw(), target.data(), 0x40, &moved), LAN10G_ERR_PARAM);
  EXPECT_EQ(target, Words(0x40, 0x1111));
  moved.word[1] = 0x3B;
  EXPECT_EQ(lan10g_write_pba_block(hw(), target.data(), 0x40, &moved), LAN10G_SUCCESS);
  EXPECT_EQ(target[0x15], 0xFAFA);
  EXPECT_EQ(Words(target.begin() + 0x3B, target.end()), (Words{5, 1, 2, 3, 4}));

  // The number form has no block: size 0, only the two words move.
  lan10g_pba_info number{.word = {0x1234, 0x5678}, .pba_block = nullptr};
  EXPECT_EQ(lan10g_write_pba_block(hw(), target.data(), 0x40, &number), LAN10G_SUCCESS);
  EXPECT_EQ(lan10g_get_pba_block_size(hw(), target.data(), 0x40, &size), LAN10G_SUCCESS);
  EXPECT_EQ(size, 0);
}

TEST_F(Lan10gNvmContents, PbaBlocksOnTheNvmGoThroughTheBufferOperations) {
  const Words image = PbaImage(0x100, 0xC0, 4);
  std::copy(image.begin(), image.end(), &Word(0));
  Words block(4, 0);
  lan10g_pba_info pba{.word = {}, .pba_block = block.data()};
  std::uint16_t size = 0;
  EXPECT_EQ(lan10g_get_pba_block_size(hw(), nullptr, 0, &size), LAN10G_SUCCESS);
  EXPECT_EQ(size, 4);
  EXPECT_EQ(lan10g_read_pba_block(hw(), nullptr, 0, 4, &pba), LAN10G_SUCCESS);
  EXPECT_EQ(block, (Words{4, 1, 2, 3}));

  pba.word[1] = 0x200;
  block = {3, 0xA, 0xB};
  pba.pba_block = block.data();
  EXPECT_EQ(lan10g_write_pba_block(hw(), nullptr, 0, &pba), LAN10G_SUCCESS);
  EXPECT_EQ(Word(0x16), 0x200);
  EXPECT_EQ((Words{Word(0x200), Word(0x201), Word(0x202), Word(0x203)}), (Words{3, 0xA, 0xB, 0xFFFF}));

  // A block that would pass word 0xFFFF writes nothing, not even the two words.
  pba.word[1] = 0xFFFE;
  nvm_->writes = 0;
  EXPECT_EQ(lan10g_write_pba_block(hw(), nullptr, 0, &pba), LAN10G_ERR_PARAM);
  EXPECT_EQ(nvm_->writes, 0u);
  Fail(0x15);
  EXPECT_EQ(lan10g_read_pba_block(hw(), nullptr, 0, 4, &pba), LAN10G_ERR_EEPROM);
}

// ---- storage address, names, boot ---------------------------------------------------------
TEST_F(Lan10gNvmContents, EachPortReadsItsStorageAddressLowByteFirst) {
  Word(0x28) = 0x100;
  const Words san = {0x1100, 0x3322, 0x5544, 0x7766, 0x9988, 0xBBAA};
  std::copy(san.begin(), san.end(), &Word(0x100));
  std::uint8_t addr[6] = {};
  EXPECT_EQ(lan10g_get_san_mac_addr_generic(hw(), addr), LAN10G_SUCCESS);
  EXPECT_EQ(std::vector<std::uint8_t>(addr, addr + 6), (std::vector<std::uint8_t>{0x00, 0x11, 0x22, 0x33, 0x44, 0x55}));

  hw()->mac.ops.set_lan_id = Port1;  // the port is asked each time
  EXPECT_EQ(lan10g_get_san_mac_addr_generic(hw(), addr), LAN10G_SUCCESS);
  EXPECT_EQ(std::vector<std::uint8_t>(addr, addr + 6), (std::vector<std::uint8_t>{0x66, 0x77, 0x88, 0x99, 0xAA, 0xBB}));

  std::uint8_t written[6] = {0x01, 0x02, 0x03, 0x04, 0x05, 0x06};
  EXPECT_EQ(lan10g_set_san_mac_addr_generic(hw(), written), LAN10G_SUCCESS);
  EXPECT_EQ((Words{Word(0x100), Word(0x103), Word(0x104), Word(0x105), Word(0x106)}),
            (Words{0x1100, 0x0201, 0x0403, 0x0605, 0xFFFF}));
  // A word the part does not take is the write's failure, and stops there.
  nvm_->writes_fail = 1;
  nvm_->writes = 0;
  ClearTrace();
  EXPECT_EQ(lan10g_set_san_mac_addr_generic(hw(), written), LAN10G_ERR_EEPROM);
  EXPECT_EQ(nvm_->writes, 0u);
  EXPECT_EQ(Trace(), Lines{"eeprom write at offset 259 failed"});
}

TEST_F(Lan10gNvmContents, WithoutAUsableStorageAddressTheReadGivesAllOnesAndTheWriteRefuses) {
  struct Case {
    const char* name;
    std::uint16_t pointer;
    std::int32_t fail;
    std::int32_t set_status;
    Lines trace;
  } const cases[] = {
      {"pointer 0", 0, -1, LAN10G_ERR_NO_SAN_ADDR_PTR, {}},
      {"pointer 0xFFFF", 0xFFFF, -1, LAN10G_ERR_NO_SAN_ADDR_PTR, {}},
      {"pointer unread", 0x100, 0x28, LAN10G_ERR_NO_SAN_ADDR_PTR, {"eeprom at offset 40 failed"}},
      {"address unread", 0x100, 0x104, LAN10G_SUCCESS, {"eeprom read at offset 260 failed"}},
      {"port 1 past the last word", 0xFFFC, -1, LAN10G_ERR_NO_SAN_ADDR_PTR, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Erase(kWordSpace);
    hw()->mac.ops.set_lan_id = Port1;
    Word(0x28) = c.pointer;
    Word(0x103) = 0x1234;
    if (c.fail >= 0) Fail(static_cast<std::uint32_t>(c.fail));
    std::uint8_t addr[6] = {};
    ClearTrace();
    EXPECT_EQ(lan10g_get_san_mac_addr_generic(hw(), addr), LAN10G_SUCCESS);
    EXPECT_EQ(std::vector<std::uint8_t>(addr, addr + 6), std::vector<std::uint8_t>(6, 0xFF));
    EXPECT_EQ(Trace(), c.trace);
    nvm_->writes = 0;
    EXPECT_EQ(lan10g_set_san_mac_addr_generic(hw(), addr), c.set_status);
    EXPECT_EQ(nvm_->writes, c.set_status == LAN10G_SUCCESS ? 3u : 0u);
  }
}

TEST_F(Lan10gNvmContents, WwnPrefixesNeedTheCapabilityBitAndFcoeBootHasThreeAnswers) {
  std::uint16_t node = 0, port = 0;
  EXPECT_EQ(lan10g_get_wwn_prefix_generic(hw(), &node, &port), LAN10G_SUCCESS);  // pointer 0xFFFF
  EXPECT_EQ(node, 0xFFFF);
  EXPECT_EQ(port, 0xFFFF);
  Word(0x27) = 0x200;
  Word(0x200) = 0xFFFE;  // every bit but the capability
  Word(0x207) = 0x2001;
  Word(0x208) = 0x2002;
  node = port = 0;
  EXPECT_EQ(lan10g_get_wwn_prefix_generic(hw(), &node, &port), LAN10G_SUCCESS);
  EXPECT_EQ(node, 0xFFFF);
  EXPECT_EQ(port, 0xFFFF);
  Word(0x200) = 0x0001;
  EXPECT_EQ(lan10g_get_wwn_prefix_generic(hw(), &node, &port), LAN10G_SUCCESS);
  EXPECT_EQ(node, 0x2001);
  EXPECT_EQ(port, 0x2002);
  Fail(0x208);
  ClearTrace();
  EXPECT_EQ(lan10g_get_wwn_prefix_generic(hw(), &node, &port), LAN10G_SUCCESS);
  EXPECT_EQ(port, 0xFFFF);
  EXPECT_EQ(Trace(), (Lines{"eeprom read at offset 520 failed"}));

  struct Case {
    const char* name;
    std::uint16_t caps, pointer, flags;
    std::int32_t fail;
    std::int32_t status;
    std::uint16_t boot;
  } const cases[] = {
      {"no boot support", 0xFFDF, 0x300, 1, -1, LAN10G_SUCCESS, 0xFFFF},
      {"no block", 0x0020, 0xFFFF, 1, -1, LAN10G_SUCCESS, 0xFFFF},
      {"block pointer 0", 0x0020, 0, 1, -1, LAN10G_SUCCESS, 0xFFFF},
      {"enabled", 0x0020, 0x300, 0xFFFF, -1, LAN10G_SUCCESS, 1},
      {"disabled", 0x0020, 0x300, 0xFFFE, -1, LAN10G_SUCCESS, 0},
      {"flags unread", 0x0020, 0x300, 1, 0x300, LAN10G_ERR_EEPROM, 0xFFFF},
      {"capability unread", 0x0020, 0x300, 1, 0x33, LAN10G_ERR_EEPROM, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Erase(kWordSpace);
    Word(0x33) = c.caps;
    Word(0x17) = c.pointer;
    Word(0x300) = c.flags;
    if (c.fail >= 0) Fail(static_cast<std::uint32_t>(c.fail));
    std::uint16_t boot = 0;
    EXPECT_EQ(lan10g_get_fcoe_boot_status_generic(hw(), &boot), c.status);
    EXPECT_EQ(boot, c.boot);
  }
}

// ---- version record ----------------------------------------------------------------------
std::int32_t PhyVersion(lan10g_hw*, std::uint16_t* version) {
  *version = 0x0305;
  return LAN10G_SUCCESS;
}

TEST_F(Lan10gNvmContents, TheVersionRecordTakesItsWordsByMacType) {
  const auto fill = [this] {
    Word(0x18) = 0x1234, Word(0x19) = 0x5678, Word(0x2A) = 0x9ABC;
    Word(0x2D) = 0x1111, Word(0x2E) = 0x2222, Word(0x29) = 0x7005;
    Word(0x17) = 0x400, Word(0x483) = 0x0A0B, Word(0x484) = 0x0C0D;
  };
  struct Case {
    lan10g_mac_type type;
    std::uint8_t nvm_major;
    std::uint16_t nvm_minor;
    std::uint8_t nvm_id, oem_major;
    std::uint16_t oem_minor;
    std::uint8_t oem_release;
  } const cases[] = {
      {lan10g_mac_dorran, 0x9, 0xAB, 0xC, 0, 0, 0},
      {lan10g_mac_velnik, 0, 0, 0, 0, 0, 0},
      {lan10g_mac_tessal, 0x1, 0x23, 0x4, 0x5, 0x67, 0x8},
      {lan10g_mac_orvik, 0x1, 0x23, 0x4, 0x5, 0x67, 0x8},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.type);
    Erase(kWordSpace);
    fill();
    hw()->mac.type = c.type;
    hw()->phy.ops.get_phy_firmware_version = PhyVersion;
    lan10g_nvm_version version;
    std::memset(&version, 0xA5, sizeof version);
    lan10g_get_nvm_version(hw(), &version);
    EXPECT_EQ(version.nvm_major, c.nvm_major);
    EXPECT_EQ(version.nvm_minor, c.nvm_minor);
    EXPECT_EQ(version.nvm_id, c.nvm_id);
    EXPECT_EQ(version.oem_major, c.oem_major);
    EXPECT_EQ(version.oem_minor, c.oem_minor);
    EXPECT_EQ(version.oem_release, c.oem_release);
    EXPECT_EQ(version.track_id, 0x22221111u);
    EXPECT_EQ(version.map_major, 7);
    EXPECT_EQ(version.map_minor, 5);
    EXPECT_EQ(version.raw_version, 0x9ABC);
    EXPECT_EQ(version.phy_fw_major, 3);
    EXPECT_EQ(version.phy_fw_minor, 5);
    EXPECT_EQ(version.orom_valid, 1);
    EXPECT_EQ(version.orom_major, 0x0C);
    EXPECT_EQ(version.orom_build, 0x0D0A);
    EXPECT_EQ(version.orom_patch, 0x0B);
  }
}

TEST_F(Lan10gNvmContents, VersionWordsThatFailReadAsAllOnesAndNoOptionRomLeavesItInvalid) {
  hw()->mac.type = lan10g_mac_tessal;
  for (const std::uint32_t word : {0x18u, 0x19u, 0x29u, 0x2Au, 0x2Du, 0x2Eu, 0x17u}) Fail(word);
  lan10g_nvm_version version{};
  lan10g_get_nvm_version(hw(), &version);  // the PHY's slot is empty too
  EXPECT_EQ(version.nvm_major, 0xF);
  EXPECT_EQ(version.nvm_minor, 0xFF);
  EXPECT_EQ(version.oem_release, 0xF);
  EXPECT_EQ(version.track_id, 0xFFFFFFFFu);
  EXPECT_EQ(version.map_major, 0xF);
  EXPECT_EQ(version.raw_version, 0xFFFF);
  EXPECT_EQ(version.phy_fw_major, 0xFF);
  EXPECT_EQ(version.phy_fw_minor, 0xFF);
  EXPECT_EQ(version.orom_valid, 0);

  // Word 0x17 of 0xFFFF, an option ROM word of 0, or one past the last word: none.
  for (const std::uint16_t pointer : {0xFFFF, 0x400, 0xFF7C}) {
    SCOPED_TRACE(pointer);
    Erase(kWordSpace);
    Word(0x17) = pointer;
    Word(0x483) = 0;
    Word(0x484) = 0x0C0D;
    lan10g_get_nvm_version(hw(), &version);
    EXPECT_EQ(version.orom_valid, 0);
    EXPECT_EQ(version.orom_build, 0);
  }
}

// ---- protected blocks --------------------------------------------------------------------
lan10g_protected_block Block(std::uint32_t word, std::uint32_t kind, bool pointer, std::uint32_t offset,
                             std::uint32_t size, std::uint16_t mask, std::uint16_t* data = nullptr) {
  return {.word_address = word,
          .kind = kind,
          .is_pointer = static_cast<std::uint8_t>(pointer ? 1 : 0),
          .offset = offset,
          .size = size,
          .mask = mask,
          .data = data};
}

TEST_F(Lan10gNvmContents, ProtectedBlockSizesComeFromTheNvmForTwoKindsOnly) {
  Word(0x17) = 0x500;
  Word(0x501) = 0x0011;  // bytes
  Word(0x09) = 0x600;
  Word(0x600) = 0x0007;  // words
  Words image(0x20, 0);
  image[0x09] = 0x10;
  image[0x10] = 3;
  struct Case {
    const char* name;
    lan10g_protected_block block;
    bool image;
    std::int32_t status;
    std::uint32_t size;
  } const cases[] = {
      {"kind 0x80: a byte length after the pointed word", Block(0x17, 0x080, true, 0, 0, 0xFFFF), false, 0, 8},
      {"kind 0x200: the pointed word", Block(0x09, 0x200, true, 0, 0, 0xFFFF), false, 0, 7},
      {"kind 0x200 in the image", Block(0x09, 0x200, true, 0, 0, 0xFFFF), true, 0, 3},
      {"a size already set", Block(0x40, 0x001, false, 0, 5, 0xFFFF), false, 0, 5},
      {"any other kind", Block(0x09, 0x400, true, 0, 0, 0xFFFF), false, LAN10G_ERR_INVALID_ARGUMENT, 0},
      {"pointer 0xFFFF: no block", Block(0x0A, 0x200, true, 0, 0, 0xFFFF), false, 0, 0},
      {"pointer word outside the image", Block(0x20, 0x200, true, 0, 0, 0xFFFF), true, LAN10G_ERR_INVALID_ARGUMENT,
       0},
      {"pointer word outside the word space", Block(0x10000, 0x200, true, 0, 0, 0xFFFF), false,
       LAN10G_ERR_INVALID_ARGUMENT, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lan10g_protected_block block = c.block;
    EXPECT_EQ(lan10g_get_protected_block_size_generic(hw(), &block, c.image ? image.data() : nullptr,
                                                      static_cast<std::uint32_t>(image.size())),
              c.status);
    EXPECT_EQ(block.size, c.size);
  }
  EXPECT_EQ(lan10g_get_protected_block_size_generic(hw(), nullptr, nullptr, 0), LAN10G_ERR_INVALID_ARGUMENT);
}

TEST_F(Lan10gNvmContents, BlocksAreReadWholeAndMergedUnderTheirMask) {
  Word(0x06) = 0x700;
  for (std::uint32_t i = 0; i < 4; ++i) Word(0x707 + i) = static_cast<std::uint16_t>(0xAB00 + i);
  Words data(4, 0);
  lan10g_protected_block block = Block(0x06, 0x100, true, 7, 4, 0x00FF, data.data());
  EXPECT_EQ(lan10g_read_eeprom_protected_block_generic(hw(), &block, nullptr, 0), LAN10G_SUCCESS);
  EXPECT_EQ(data, (Words{0xAB00, 0xAB01, 0xAB02, 0xAB03}));

  // Into the NVM: its bits outside the mask stay.
  data = {0x1111, 0x2222, 0x3333, 0x4444};
  EXPECT_EQ(lan10g_write_eeprom_protected_block_generic(hw(), &block, nullptr, 0), LAN10G_SUCCESS);
  EXPECT_EQ((Words{Word(0x707), Word(0x708), Word(0x709), Word(0x70A), Word(0x70B)}),
            (Words{0xAB11, 0xAB22, 0xAB33, 0xAB44, 0xFFFF}));

  // Into an image: the image's own bits outside the mask stay, the pointer is the image's.
  Words image(0x40, 0x5A5A);
  image[0x06] = 0x30;
  EXPECT_EQ(lan10g_write_eeprom_protected_block_generic(hw(), &block, image.data(), 0x40), LAN10G_SUCCESS);
  EXPECT_EQ(Words(image.begin() + 0x37, image.begin() + 0x3C), (Words{0x5A11, 0x5A22, 0x5A33, 0x5A44, 0x5A5A}));
  EXPECT_EQ(lan10g_read_eeprom_protected_block_generic(hw(), &block, image.data(), 0x40), LAN10G_SUCCESS);
  EXPECT_EQ(data, (Words{0x5A11, 0x5A22, 0x5A33, 0x5A44}));

  // A block that leaves the image reads and writes nothing.
  image[0x06] = 0x3D;
  const Words before = image;
  EXPECT_EQ(lan10g_write_eeprom_protected_block_generic(hw(), &block, image.data(), 0x40),
            LAN10G_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(lan10g_read_eeprom_protected_block_generic(hw(), &block, image.data(), 0x40),
            LAN10G_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(image, before);
  // On the NVM: past the last word, or a huge offset, is refused before any access.
  Word(0x06) = 0xFFFE;
  nvm_->reads = nvm_->writes = 0;
  EXPECT_EQ(lan10g_write_eeprom_protected_block_generic(hw(), &block, nullptr, 0), LAN10G_ERR_INVALID_ARGUMENT);
  block.offset = 0xFFFFFFFF;
  EXPECT_EQ(lan10g_read_eeprom_protected_block_generic(hw(), &block, nullptr, 0), LAN10G_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(nvm_->reads, 2u);  // the pointer words only
  EXPECT_EQ(nvm_->writes, 0u);
}

TEST_F(Lan10gNvmContents, ABlockWithoutItsSectionCannotBeMerged) {
  Words data(2, 0);
  lan10g_protected_block blocks[2] = {Block(0x38, 0x020, false, 0, 1, 0x0003, data.data()),
                                      Block(0x09, 0x001, true, 1, 1, 0xFFFF, data.data() + 1)};
  ClearTrace();
  EXPECT_EQ(lan10g_write_protected_blocks_generic(hw(), blocks, 2, nullptr, 0), LAN10G_ERR_EEPROM);
  EXPECT_EQ(Trace(), (Lines{"Error. Cannot merge record 9"}));
  EXPECT_EQ(Word(0x38), 0xFFFC);  // the first block went in before

  blocks[1].data = nullptr;  // a missing buffer refuses the whole list first
  nvm_->writes = 0;
  EXPECT_EQ(lan10g_write_protected_blocks_generic(hw(), blocks, 2, nullptr, 0), LAN10G_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(lan10g_read_protected_blocks_generic(hw(), blocks, 2, nullptr, 0), LAN10G_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(lan10g_read_protected_blocks_generic(hw(), nullptr, 0, nullptr, 0), LAN10G_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(nvm_->writes, 0u);

  Fail(0x38);  // the first failure ends the list
  blocks[1].data = data.data() + 1;
  EXPECT_EQ(lan10g_read_protected_blocks_generic(hw(), blocks, 2, nullptr, 0), LAN10G_ERR_EEPROM);
}

TEST_F(Lan10gNvmContents, TheTableWalkCountsOrFillsTheBlocksOfTheKindsAsked) {
  const lan10g_protected_block table[] = {
      Block(0x07, 0x008, true, 1, 1, 0x0100),  Block(0x09, 0x200, true, 0, 0, 0xFFFF),
      Block(0x0A, 0x200, true, 0, 0, 0xFFFF),  // pointer 0xFFFF: left out
      Block(0x30, 0x040, false, 0, 7, 0xFFFF), Block(0x17, 0x080, true, 0, 0, 0xFFFF),
  };
  Word(0x07) = 0x100;
  Word(0x09) = 0x200;
  Word(0x200) = 5;
  Word(0x17) = 0x300;
  Word(0x301) = 0x0008;
  std::uint16_t count = 99;
  EXPECT_EQ(lan10g_get_protected_blocks_from_table(hw(), table, 5, nullptr, &count, 0xFFFFFFFF, nullptr, 0),
            LAN10G_SUCCESS);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(lan10g_get_protected_blocks_from_table(hw(), table, 5, nullptr, &count, 0x248, nullptr, 0),
            LAN10G_SUCCESS);
  EXPECT_EQ(count, 3);

  lan10g_protected_block blocks[4] = {};
  count = 4;
  EXPECT_EQ(lan10g_get_protected_blocks_from_table(hw(), table, 5, blocks, &count, 0xFFFFFFFF, nullptr, 0),
            LAN10G_SUCCESS);
  EXPECT_EQ(count, 4);
  const std::uint32_t sizes[4] = {blocks[0].size, blocks[1].size, blocks[2].size, blocks[3].size};
  EXPECT_EQ(std::vector<std::uint32_t>(sizes, sizes + 4), (std::vector<std::uint32_t>{1, 5, 7, 4}));
  EXPECT_EQ(blocks[3].word_address, 0x17u);

  count = 3;  // a list that fills up
  EXPECT_EQ(lan10g_get_protected_blocks_from_table(hw(), table, 5, blocks, &count, 0xFFFFFFFF, nullptr, 0),
            LAN10G_ERR_NO_SPACE);
  // A kind whose size cannot be found is copied, then its failure told.
  const lan10g_protected_block odd[] = {Block(0x09, 0x400, true, 0, 0, 0xFFFF)};
  count = 1;
  EXPECT_EQ(lan10g_get_protected_blocks_from_table(hw(), odd, 1, blocks, &count, 0x400, nullptr, 0),
            LAN10G_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(blocks[0].kind, 0x400u);
  EXPECT_EQ(lan10g_get_protected_blocks_from_table(hw(), table, 5, nullptr, nullptr, 0xFFFFFFFF, nullptr, 0),
            LAN10G_ERR_INVALID_ARGUMENT);
}

}  // namespace
}  // namespace lan10g_test
