// The integrated NVM of the controllers without an external flash, on the
// simulated controller's one-time-programmable dwords: the record walk and
// its word lookup, the NVM read with its defaults and PCI words, the
// version search and the firmware-version record it fills.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "shared/lan1g/lan1g_invm.h"
#include "shared/lan1g/lan1g_nvm_generic.h"
#include "sim/devices/lan1g/lan1g.h"
#include "support/fennick_fixture.h"

namespace lan1g_test {
namespace {

using Dwords = std::vector<std::uint32_t>;
using Words = std::vector<std::uint16_t>;
using Lines = std::vector<std::string>;
namespace reg = sim::lan1g;

// ---- word lookup ---------------------------------------------------------------------------------
TEST_F(Fennick, LookupWalksTheRecordsToTheFirstMatch) {
  constexpr std::uint8_t kWord = 0x05;
  struct Case {
    const char* name;
    Dwords dwords;
    std::uint8_t address;
    std::int32_t status;
    std::uint16_t value;  // when found
  };
  Dwords after_key(9, WordRecord(kWord, 0xBAD0));
  after_key[0] = kKeyRecord;
  after_key.push_back(WordRecord(kWord, 0x4444));
  Dwords last(63, 0x3);  // one-dword records of a type that holds no word
  last.push_back(WordRecord(kWord, 0x6363));
  Dwords key_at_the_end(60, 0x3);
  key_at_the_end.insert(key_at_the_end.end(), {kKeyRecord, WordRecord(kWord, 0xBAD0), 0, 0});
  const Case cases[] = {
      {"an empty iNVM", {}, kWord, LAN1G_ERR_INVM_VALUE_NOT_FOUND, 0},
      {"a record at dword 0", {WordRecord(kWord, 0x1234)}, kWord, 0, 0x1234},
      {"another word's record", {WordRecord(0x06, 0x1234)}, kWord, LAN1G_ERR_INVM_VALUE_NOT_FOUND, 0},
      {"the first of two records wins", {WordRecord(kWord, 0x1111), WordRecord(kWord, 0x2222)}, kWord, 0, 0x1111},
      {"a register record takes two dwords", {kRegisterRecord, WordRecord(kWord, 0xBAD0), WordRecord(kWord, 0x3333)},
       kWord, 0, 0x3333},
      {"a key record takes nine dwords", after_key, kWord, 0, 0x4444},
      {"other types take one dword", {0x3, 0x5, 0x6, 0x7, WordRecord(kWord, 0x5555)}, kWord, 0, 0x5555},
      {"an empty dword ends the list", {WordRecord(0x06, 0), 0, WordRecord(kWord, 0xBAD0)}, kWord,
       LAN1G_ERR_INVM_VALUE_NOT_FOUND, 0},
      {"a record in the last dword", last, kWord, 0, 0x6363},
      {"a key record running past the end", key_at_the_end, kWord, LAN1G_ERR_INVM_VALUE_NOT_FOUND, 0},
      {"addresses above 127 name no record", {WordRecord(kWord, 0x1234)}, static_cast<std::uint8_t>(kWord | 0x80),
       LAN1G_ERR_INVM_VALUE_NOT_FOUND, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program(c.dwords);
    std::uint16_t value = 0xA5A5;
    EXPECT_EQ(lan1g_read_invm_word_fennick(&hw_, c.address, &value), c.status);
    EXPECT_EQ(value, c.status == 0 ? c.value : 0xA5A5) << "a missing word leaves the value";
    EXPECT_TRUE(StayedInside());
  }
}

TEST_F(Fennick, LookupTracesTheWordOrItsAbsence) {
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  Program({WordRecord(0x05, 0xBEEF)});
  std::uint16_t value = 0;
  EXPECT_EQ(lan1g_read_invm_word_fennick(&hw_, 0x05, &value), 0);
  EXPECT_EQ(lan1g_read_invm_word_fennick(&hw_, 0x07, &value), LAN1G_ERR_INVM_VALUE_NOT_FOUND);
  EXPECT_EQ(Trace(), (Lines{Diag("lan1g_read_invm_word_fennick", "Read INVM Word 0x05 = beef"),
                            Diag("lan1g_read_invm_word_fennick", "Requested word 0x07 not found in OTP\n")}));
}

// ---- NVM read ----------------------------------------------------------------------------------------
TEST_F(Fennick, ReadGivesEachWordByItsOwnRule) {
  Program({WordRecord(0x00, 0x1B00), WordRecord(0x01, 0x3A21), WordRecord(0x02, 0x5D4C), WordRecord(0x05, 0x0505),
           WordRecord(0x0B, 0xBAD0), WordRecord(0x0F, 0x0F0F), WordRecord(0x1C, 0x1C1C)});
  struct Case {
    const char* name;
    std::uint16_t offset;
    Words expected;
  };
  const Case cases[] = {
      {"the station address", 0x00, {0x1B00, 0x3A21, 0x5D4C}},
      {"its middle word alone", 0x01, {0x3A21}},
      {"past the station address", 0x01, {0x3A21, 0x5D4C, 0xFFFF}},
      {"a word with a record but no rule is not mapped", 0x05, {0xFFFF}},
      {"the PCI words, not the iNVM's", 0x0A, {0xFFFF, 0x0042, 0x7A1D, 0x11F1, 0x7A1C, 0x0F0F, 0xFFFF}},
      {"words with defaults", 0x04, {0xFFFF}},
      {"0x13 missing", 0x13, {0x00C1}},
      {"0x1C present, then 0x1D-0x1F", 0x1C, {0x1C1C, 0xFFFF, 0xFFFF, 0x200C}},
      {"offsets above 255 do not alias", 0x11C, {0xFFFF}},
      {"nor at the station address", 0x100, {0xFFFF, 0xFFFF}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Words data(c.expected.size() + 1, 0xA5A5);
    const auto count = static_cast<std::uint16_t>(c.expected.size());
    EXPECT_EQ(lan1g_read_nvm(&hw_, c.offset, count, data.data()), 0);
    EXPECT_EQ(Words(data.begin(), data.end() - 1), c.expected);
    EXPECT_EQ(data.back(), 0xA5A5) << "nothing past the count";
  }
}

// A read at offset 0 fills the words it asks for, not always three.
TEST_F(Fennick, ReadFillsExactlyTheCount) {
  Program({WordRecord(0x00, 0x1B00), WordRecord(0x01, 0x3A21), WordRecord(0x02, 0x5D4C)});
  for (std::uint16_t count = 0; count <= 4; ++count) {
    SCOPED_TRACE(count);
    Words data(5, 0xA5A5);
    EXPECT_EQ(lan1g_read_invm_fennick(&hw_, 0, count, data.data()), 0);
    const Words all = {0x1B00, 0x3A21, 0x5D4C, 0xFFFF};
    for (std::uint16_t i = 0; i < data.size(); ++i) EXPECT_EQ(data[i], i < count ? all[i] : 0xA5A5) << i;
  }
  EXPECT_EQ(lan1g_read_invm_fennick(&hw_, 0, 1, nullptr), LAN1G_ERR_NVM);
}

TEST_F(Fennick, AMissingStationWordFailsTheRead) {
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  struct Case {
    const char* name;
    Dwords dwords;
    std::uint16_t offset;
    std::uint16_t count;
    std::int32_t status;
  };
  const Case cases[] = {
      {"an empty iNVM", {}, 0, 3, LAN1G_ERR_INVM_VALUE_NOT_FOUND},
      {"word 1 missing", {WordRecord(0x00, 0x1B00), WordRecord(0x02, 0x5D4C)}, 0, 3, LAN1G_ERR_INVM_VALUE_NOT_FOUND},
      {"word 1 missing, word 0 read alone", {WordRecord(0x00, 0x1B00)}, 0, 1, 0},
      {"word 2 missing, the words after it read", {WordRecord(0x01, 0x3A21)}, 1, 5, LAN1G_ERR_INVM_VALUE_NOT_FOUND},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Program(c.dwords);
    ClearTrace();
    Words data(c.count, 0xA5A5);
    EXPECT_EQ(lan1g_read_invm_fennick(&hw_, c.offset, c.count, data.data()), c.status);
    Lines macs;
    for (const std::string& line : Trace()) {
      if (line.find("MAC Addr") != std::string::npos) macs.push_back(line);
    }
    EXPECT_EQ(macs, c.status == 0 ? Lines{} : Lines{Diag("lan1g_read_invm_fennick", "MAC Addr not found in iNVM\n")});
  }
}

TEST_F(Fennick, ReadTracesAWordWithoutARule) {
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  Program({});
  std::uint16_t value = 0;
  EXPECT_EQ(lan1g_read_invm_fennick(&hw_, 0x3F, 1, &value), 0);
  EXPECT_EQ(value, 0xFFFF);
  EXPECT_EQ(Trace(), (Lines{Diag("lan1g_read_invm_fennick", "NVM word 0x3f is not mapped.\n")}));
}

// ---- version -------------------------------------------------------------------------------------------
TEST_F(Fennick, VersionSearchRules) {
  constexpr std::uint32_t kVersion = 0x123;  // major 0x12, minor 3
  struct Case {
    const char* name;
    Dwords from_61_down;
    std::int32_t status;
    std::uint8_t major, minor, image;  // 0xEE: left as it was
  };
  Dwords to_dword_1(61, kPassOver);
  to_dword_1.back() = VersionDword(2, 1, 1, 1);
  const Case cases[] = {
      {"dword 61 with field one 0", {VersionDword(0, 0, 0x3FF, 0)}, 0, 0, 0, 0},
      {"dword 61 with field two 0", {VersionDword(0, kVersion, 0, 9)}, 0, 0x12, 3, 0xEE},
      {"a later dword with status bits: the one after it", {VersionDword(0, 5, 6, 8), VersionDword(1, 7, 7, 7)},
       0, 0, 6, 8},
      {"a later empty dword: the one after it", {VersionDword(0, 5, kVersion, 8), 0}, 0, 0x12, 3, 8},
      {"a later dword with field two 0", {kPassOver, VersionDword(0, kVersion, 0, 5)}, 0, 0x12, 3, 0xEE},
      {"the search reaches dword 1", to_dword_1, 0, 0, 1, 1},
      {"no version, an image type", {VersionDword(0, 5, 6, 0)}, 0, 0xEE, 0xEE, 0},
      {"neither", {}, LAN1G_ERR_INVM_VALUE_NOT_FOUND, 0xEE, 0xEE, 0xEE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ProgramVersion(c.from_61_down);
    lan1g_fw_version version;
    std::memset(&version, 0xEE, sizeof version);
    EXPECT_EQ(lan1g_read_invm_version(&hw_, &version), c.status);
    EXPECT_EQ(version.invm_major, c.major);
    EXPECT_EQ(version.invm_minor, c.minor);
    EXPECT_EQ(version.invm_image_type, c.image);
    EXPECT_EQ(version.track_id, 0xEEEEEEEE) << "only the iNVM bytes";
    EXPECT_EQ(version.nvm_major, 0xEEEE);
    EXPECT_TRUE(StayedInside());
  }
}

TEST_F(Fennick, FirmwareVersionTakesTheInvmBytesWithoutFlash) {
  struct Case {
    const char* name;
    lan1g_mac_type type;
    bool flash;
    std::uint8_t major, minor, image;
  };
  // The flash is fitted for the cases after the first that has one.
  const Case cases[] = {
      {"wrenby", lan1g_wrenby, false, 0x12, 3, 8},
      {"fennick without flash", lan1g_fennick, false, 0x12, 3, 8},
      {"fennick with flash", lan1g_fennick, true, 0, 0, 0},
      {"tamsin", lan1g_tamsin, true, 0, 0, 0},
  };
  ProgramVersion({VersionDword(0, 5, 0x123, 8), 0});
  Words flash(256, 0);
  flash[5] = 0x2030;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.flash && !model_.has_flash()) model_.UseFlash(flash);
    hw_.mac.type = c.type;
    hw_.nvm.word_size = 256;
    hw_.nvm.ops.read = c.flash ? lan1g_read_nvm_eerd : lan1g_read_invm_fennick;
    lan1g_fw_version version;
    std::memset(&version, 0xEE, sizeof version);
    lan1g_get_fw_version(&hw_, &version);
    EXPECT_EQ(version.invm_major, c.major);
    EXPECT_EQ(version.invm_minor, c.minor);
    EXPECT_EQ(version.invm_image_type, c.image);
    EXPECT_EQ(version.nvm_major, c.flash ? 2 : 0) << "the flash's version only with a flash";
    EXPECT_EQ(version.track_id, 0u);
  }
}

}  // namespace
}  // namespace lan1g_test
