// The generic NVM operations on the simulated controller's Microwire and SPI
// EEPROMs: bounds, the request/grant lock, the bit-level protocols and their
// failures, checksum, PBA number, versions and protected blocks over
// untrusted images.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <numeric>
#include <optional>
#include <string>
#include <vector>

#include "lan1g_fixture.h"
#include "shared/lan1g/lan1g_nvm_generic.h"
#include "sim/devices/blocks/serial_eeprom.h"
#include "sim/devices/lan1g/lan1g.h"

namespace lan1g_test {
namespace {

using Words = std::vector<std::uint16_t>;
using Lines = std::vector<std::string>;
using sim::SerialEepromOutcome;
namespace reg = sim::lan1g;

Words Pattern(std::size_t count) {
  Words words(count);
  for (std::size_t i = 0; i < count; ++i) words[i] = static_cast<std::uint16_t>(0x1100 + i * 0x0101);
  return words;
}

enum class Kind { kMicrowire, kSpi16, kSpi8 };

// The MAC registers of the adapter reach the controller model; the record
// is set up as a chip file sets up a part of the given kind.
class Lan1gNvm : public Lan1gAdapterTest {
 protected:
  Lan1gNvm() : model_(machine_.clock, sim::Lan1gPersonality::kGeneric) {
    UseRegisters(model_.registers);
    hw_.mac.type = lan1g_lomrey;
    lan1g_init_nvm_ops_generic(&hw_);
    hw_.nvm.ops.acquire = lan1g_acquire_nvm_generic;
    hw_.nvm.ops.release = lan1g_release_nvm_generic;
    hw_.nvm.delay_usec = 1;
    hw_.nvm.write_delay_ms = 10;
  }

  void Fit(Kind kind, Words words, std::uint16_t page_size = 32) {
    lan1g_nvm_info& nvm = hw_.nvm;
    nvm.word_size = static_cast<std::uint16_t>(words.size());
    if (kind == Kind::kMicrowire) {
      nvm.type = lan1g_nvm_eeprom_microwire;
      nvm.opcode_bits = 3;
      nvm.address_bits = words.size() > 64 ? 8 : 6;
      model_.UseMicrowire(std::move(words), nvm.address_bits);
      nvm.ops.read = lan1g_read_nvm_microwire;
      nvm.ops.write = lan1g_write_nvm_microwire;
    } else {
      nvm.type = lan1g_nvm_eeprom_spi;
      nvm.opcode_bits = 8;
      nvm.address_bits = kind == Kind::kSpi8 ? 8 : 16;
      nvm.page_size = page_size;
      model_.UseSpi(std::move(words), nvm.address_bits, page_size);
      nvm.ops.read = lan1g_read_nvm_spi;
      nvm.ops.write = lan1g_write_nvm_spi;
    }
    model_.registers.log.clear();
  }

  Words Nvm() {
    Words words(model_.nvm()->WordCount());
    for (std::uint32_t i = 0; i < words.size(); ++i) words[i] = model_.nvm()->Word(i);
    return words;
  }
  std::uint32_t Eecd() { return static_cast<std::uint32_t>(model_.registers.Value(reg::kEepromControl)); }
  // SPI write cycles as (opcode, byte address, bytes) without the status polls.
  std::vector<sim::SerialEepromCycle> SpiCycles() {
    std::vector<sim::SerialEepromCycle> cycles;
    for (const sim::SerialEepromCycle& cycle : model_.nvm()->log) {
      if (cycle.opcode != 0x05) cycles.push_back(cycle);
    }
    return cycles;
  }

  sim::Lan1g model_;
};

// ---- bounds ---------------------------------------------------------------------------------
using NvmAccess = std::int32_t (*)(lan1g_hw*, std::uint16_t, std::uint16_t, std::uint16_t*);

TEST_F(Lan1gNvm, EveryPathRefusesBadBoundsBeforeAnyAccess) {
  struct Path {
    std::string name;
    Kind kind;
    NvmAccess access;
  };
  const Path paths[] = {
      {"lan1g_read_nvm_microwire", Kind::kMicrowire, lan1g_read_nvm_microwire},
      {"lan1g_write_nvm_microwire", Kind::kMicrowire, lan1g_write_nvm_microwire},
      {"lan1g_read_nvm_spi", Kind::kSpi16, lan1g_read_nvm_spi},
      {"lan1g_write_nvm_spi", Kind::kSpi16, lan1g_write_nvm_spi},
      {"lan1g_read_nvm_eerd", Kind::kMicrowire, lan1g_read_nvm_eerd},
  };
  struct Case {
    std::uint16_t offset;
    std::uint16_t count;
    bool ok;
  };
  const Case cases[] = {
      {63, 1, true}, {63, 2, false}, {64, 1, false}, {0, 0, false}, {1, 64, false}, {0xFFFF, 2, false},
  };
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  for (const Path& path : paths) {
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << path.name << " " << c.offset << "+" << c.count);
      Fit(path.kind, Pattern(64));
      ClearTrace();
      Words data(4, 0xAAAA);
      const std::int32_t status = path.access(&hw_, c.offset, c.count, data.data());
      if (c.ok) {
        EXPECT_EQ(status, LAN1G_SUCCESS);
        EXPECT_FALSE(model_.registers.log.empty());
      } else {
        EXPECT_EQ(status, LAN1G_ERR_NVM);
        EXPECT_TRUE(model_.registers.log.empty());
        EXPECT_EQ(Trace(), (Lines{"00000040 " + path.name + ": nvm parameter(s) out of bounds\n"}));
      }
    }
  }
  // A missing buffer is refused the same way.
  model_.registers.log.clear();
  EXPECT_EQ(lan1g_read_nvm_microwire(&hw_, 0, 1, nullptr), LAN1G_ERR_NVM);
  EXPECT_TRUE(model_.registers.log.empty());
}

// ---- round trips ------------------------------------------------------------------------------
TEST_F(Lan1gNvm, WritesAndReadsBackOnEveryKind) {
  struct Case {
    const char* name;
    Kind kind;
    std::size_t words;
    std::uint16_t offset;
    std::uint16_t count;
  };
  const Case cases[] = {
      {"microwire 6-bit", Kind::kMicrowire, 64, 58, 4},
      {"microwire 8-bit", Kind::kMicrowire, 256, 126, 4},
      {"spi 16-bit", Kind::kSpi16, 512, 300, 5},
      {"spi 8-bit across word 128", Kind::kSpi8, 256, 125, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fit(c.kind, Pattern(c.words), 8);
    Words expected = Nvm();
    Words data(c.count);
    for (std::uint16_t i = 0; i < c.count; ++i) data[i] = static_cast<std::uint16_t>(0xC0DE + i * 0x1111);
    ASSERT_EQ(hw_.nvm.ops.write(&hw_, c.offset, c.count, data.data()), LAN1G_SUCCESS);
    std::copy(data.begin(), data.end(), expected.begin() + c.offset);
    EXPECT_EQ(Nvm(), expected);  // nothing else changed: no write landed in the lower half

    Words back(c.count + 2, 0);
    ASSERT_EQ(hw_.nvm.ops.read(&hw_, static_cast<std::uint16_t>(c.offset - 1), static_cast<std::uint16_t>(c.count + 2),
                               back.data()),
              LAN1G_SUCCESS);
    EXPECT_EQ(back, Words(expected.begin() + c.offset - 1, expected.begin() + c.offset + c.count + 1));
    EXPECT_EQ(Eecd() & reg::kEeRequest, 0u);  // released
  }
}

TEST_F(Lan1gNvm, SpiWriteStartsOverAtEachPage) {
  Fit(Kind::kSpi16, Pattern(128), 8);
  Words data = {0xA1A2, 0xB1B2, 0xC1C2, 0xD1D2, 0xE1E2, 0xF1F2};
  const std::uint64_t start = Milliseconds();
  ASSERT_EQ(lan1g_write_nvm_spi(&hw_, 2, 6, data.data()), LAN1G_SUCCESS);
  EXPECT_GE(Milliseconds() - start, 20u);  // one write delay per page
  EXPECT_LT(Milliseconds() - start, 21u);
  using C = sim::SerialEepromCycle;
  const std::vector<C> expected = {
      {0x06, 0, {}, SerialEepromOutcome::kEnabled},
      {0x02, 4, {0xA2, 0xA1, 0xB2, 0xB1}, SerialEepromOutcome::kWritten},
      {0x06, 0, {}, SerialEepromOutcome::kEnabled},
      {0x02, 8, {0xC2, 0xC1, 0xD2, 0xD1, 0xE2, 0xE1, 0xF2, 0xF1}, SerialEepromOutcome::kWritten},
  };
  EXPECT_EQ(SpiCycles(), expected);
}

TEST_F(Lan1gNvm, EightAddressBitPartsUseTheNinthBitFromWord128) {
  Fit(Kind::kSpi8, Pattern(256), 8);
  Words data = {0x1111, 0x2222, 0x3333, 0x4444};
  ASSERT_EQ(lan1g_write_nvm_spi(&hw_, 126, 4, data.data()), LAN1G_SUCCESS);
  Words one(1);
  ASSERT_EQ(lan1g_read_nvm_spi(&hw_, 127, 1, one.data()), LAN1G_SUCCESS);
  ASSERT_EQ(lan1g_read_nvm_spi(&hw_, 129, 1, one.data()), LAN1G_SUCCESS);
  EXPECT_EQ(one[0], 0x4444);
  std::vector<std::pair<std::uint32_t, std::uint32_t>> commands;
  for (const sim::SerialEepromCycle& cycle : SpiCycles()) {
    if (cycle.opcode != 0x06) commands.emplace_back(cycle.opcode, cycle.address);
  }
  // Bytes 252 and 256 of the write; the read of word 129 is byte 258.
  EXPECT_EQ(commands, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{
                          {0x02, 252}, {0x0A, 256}, {0x03, 254}, {0x0B, 258}}));
}

// ---- lock and device failures ------------------------------------------------------------------
TEST_F(Lan1gNvm, NoGrantFailsWithTheRequestCleared) {
  Fit(Kind::kMicrowire, Pattern(64));
  model_.grant_after_reads = std::nullopt;
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  const std::uint64_t start = Milliseconds();
  Words data(2, 0xAAAA);
  EXPECT_EQ(lan1g_read_nvm_microwire(&hw_, 0, 2, data.data()), LAN1G_ERR_NVM);
  EXPECT_EQ(data, Words(2, 0xAAAA));
  EXPECT_EQ(Eecd() & reg::kEeRequest, 0u);
  EXPECT_GE(Milliseconds() - start, 5u);  // 1000 reads 5 us apart
  EXPECT_LT(Milliseconds() - start, 6u);
  EXPECT_EQ(Trace(), (Lines{"00000040 lan1g_acquire_nvm_generic: Could not acquire NVM grant\n"}));

  // A late grant is waited for.
  model_.grant_after_reads = 900;
  EXPECT_EQ(lan1g_read_nvm_microwire(&hw_, 0, 2, data.data()), LAN1G_SUCCESS);
  EXPECT_EQ(data, Words(Pattern(2)));
}

TEST_F(Lan1gNvm, MicrowireWriteThatNeverCompletesFails) {
  Fit(Kind::kMicrowire, Pattern(64));
  model_.nvm()->faults.busy_forever = true;
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  Words data = {0x1234, 0x5678};
  const std::uint64_t start = Milliseconds();
  EXPECT_EQ(lan1g_write_nvm_microwire(&hw_, 4, 2, data.data()), LAN1G_ERR_NVM);
  EXPECT_GE(Milliseconds() - start, 10u);  // 200 polls 50 us apart, for the first word only
  EXPECT_LT(Milliseconds() - start, 11u);
  EXPECT_EQ(Eecd() & reg::kEeRequest, 0u);
  EXPECT_EQ(Trace(), (Lines{"00000040 lan1g_write_nvm_microwire: NVM Write did not complete\n"}));
}

TEST_F(Lan1gNvm, MicrowireWriteIsFencedByEnableAndDisable) {
  Fit(Kind::kMicrowire, Pattern(64));
  Words data = {0x1234};
  ASSERT_EQ(lan1g_write_nvm_microwire(&hw_, 7, 1, data.data()), LAN1G_SUCCESS);
  std::vector<SerialEepromOutcome> outcomes;
  for (const sim::SerialEepromCycle& cycle : model_.nvm()->log) outcomes.push_back(cycle.outcome);
  EXPECT_EQ(outcomes, (std::vector<SerialEepromOutcome>{SerialEepromOutcome::kEnabled, SerialEepromOutcome::kWritten,
                                                          SerialEepromOutcome::kDisabled}));
  EXPECT_FALSE(model_.microwire()->write_enabled());
}

TEST_F(Lan1gNvm, ReadRegisterPath) {
  Fit(Kind::kMicrowire, Pattern(64));
  hw_.nvm.ops.read = lan1g_read_nvm_eerd;
  Words data(3);
  ASSERT_EQ(lan1g_read_nvm(&hw_, 10, 3, data.data()), LAN1G_SUCCESS);
  const Words pattern = Pattern(64);
  EXPECT_EQ(data, Words(pattern.begin() + 10, pattern.begin() + 13));
  for (const sim::RegisterAccess& access : model_.registers.log) {
    EXPECT_NE(access.offset, reg::kEepromControl);  // no lock taken
  }

  model_.eeprom_read_after_reads = 20;  // a slow engine is waited for
  ASSERT_EQ(lan1g_read_nvm(&hw_, 1, 1, data.data()), LAN1G_SUCCESS);
  EXPECT_EQ(data[0], pattern[1]);
}

// ---- checksum and reload ---------------------------------------------------------------------
TEST_F(Lan1gNvm, ChecksumValidatesAfterUpdate) {
  Words image = Pattern(64);
  Fit(Kind::kMicrowire, image);
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  EXPECT_EQ(lan1g_validate_nvm_checksum_generic(&hw_), LAN1G_ERR_NVM);
  EXPECT_EQ(Trace(), (Lines{"00000040 lan1g_validate_nvm_checksum_generic: NVM Checksum Invalid\n"}));
  ASSERT_EQ(lan1g_update_nvm_checksum_generic(&hw_), LAN1G_SUCCESS);
  const Words after = Nvm();
  EXPECT_EQ(Words(after.begin(), after.begin() + 0x3F), Words(image.begin(), image.begin() + 0x3F));
  EXPECT_EQ(static_cast<std::uint16_t>(std::accumulate(after.begin(), after.end(), 0u)), 0xBABA);
  EXPECT_EQ(lan1g_validate_nvm_checksum_generic(&hw_), LAN1G_SUCCESS);

  // With no read operation the status of the read wrapper comes back.
  ClearTrace();
  hw_.nvm.ops.read = nullptr;
  EXPECT_EQ(lan1g_validate_nvm_checksum_generic(&hw_), LAN1G_ERR_CONFIG);
  EXPECT_EQ(lan1g_update_nvm_checksum_generic(&hw_), LAN1G_ERR_CONFIG);
  EXPECT_EQ(Trace(), (Lines{"00000040 lan1g_validate_nvm_checksum_generic: NVM Read Error\n",
                            "00000040 lan1g_update_nvm_checksum_generic: NVM Read Error while updating checksum.\n"}));
}

TEST_F(Lan1gNvm, GenericSlotsAreFilled) {
  EXPECT_EQ(hw_.nvm.ops.reload, lan1g_reload_nvm_generic);
  EXPECT_EQ(hw_.nvm.ops.get_protected_block_size, lan1g_get_protected_block_size_generic);
  EXPECT_EQ(hw_.nvm.ops.read_protected_blocks, lan1g_read_protected_blocks_generic);
  EXPECT_EQ(hw_.nvm.ops.write_protected_blocks, lan1g_write_protected_blocks_generic);
  EXPECT_EQ(hw_.nvm.ops.get_protected_blocks, nullptr);

  Fit(Kind::kMicrowire, Pattern(64));
  lan1g_reload_nvm(&hw_);
  ASSERT_FALSE(model_.registers.log.empty());
  const sim::RegisterAccess& set = model_.registers.log[1];
  EXPECT_TRUE(set.write);
  EXPECT_EQ(set.offset, reg::kExtendedControl);
  EXPECT_EQ(set.value & reg::kNvmReload, reg::kNvmReload);
  EXPECT_FALSE(model_.registers.log.back().write);  // flushed
}

// ---- PBA number ---------------------------------------------------------------------------------
// Words 8 and 9 and, for the string form, a section at the pointer.
struct PbaCase {
  const char* name;
  std::uint16_t word8;
  std::uint16_t word9;
  Words section;  // placed at word9 when not empty
  std::int32_t num_status;
  std::uint32_t num;
  std::int32_t length_status;
  std::uint32_t length;
  std::int32_t string_status;
  std::string text;
};

TEST_F(Lan1gNvm, PbaNumberInBothForms) {
  const PbaCase cases[] = {
      {"numeric", 0x1234, 0x5678, {}, 0, 0x12345678, 0, 11, 0, "123456-078"},
      {"numeric hex digits", 0xABCD, 0xEF01, {}, 0, 0xABCDEF01, 0, 11, 0, "ABCDEF-001"},
      {"string", 0xFAFA, 0x30, {4, 0x4142, 0x4344, 0x4546}, -14, 0, 0, 7, 0, "ABCDEF"},
      {"empty string", 0xFAFA, 0x30, {1}, -14, 0, 0, 1, 0, ""},
      {"length 0", 0xFAFA, 0x30, {0}, -14, 0, -18, 0, -18, ""},
      {"length 0xFFFF", 0xFAFA, 0x30, {0xFFFF}, -14, 0, -18, 0, -18, ""},
      {"pointer outside the NVM", 0xFAFA, 0x4000, {}, -14, 0, -1, 0, -1, ""},
      {"section running past the end", 0xFAFA, 0x3D, {5, 0x4142, 0x4344}, -14, 0, 0, 9, -1, ""},
  };
  for (const PbaCase& c : cases) {
    SCOPED_TRACE(c.name);
    Words image = Pattern(64);
    image[8] = c.word8;
    image[9] = c.word9;
    std::copy(c.section.begin(), c.section.end(), image.begin() + c.word9);
    Fit(Kind::kMicrowire, image);

    std::uint32_t num = 0xDEAD;
    EXPECT_EQ(lan1g_read_pba_num(&hw_, &num), c.num_status);
    if (c.num_status == 0) {
      EXPECT_EQ(num, c.num);
    }
    std::uint32_t length = 0xDEAD;
    EXPECT_EQ(lan1g_read_pba_length(&hw_, &length), c.length_status);
    if (c.length_status == 0) {
      EXPECT_EQ(length, c.length);
    }
    std::string text(32, '#');
    EXPECT_EQ(lan1g_read_pba_string(&hw_, reinterpret_cast<std::uint8_t*>(text.data()), 32), c.string_status);
    if (c.string_status == 0) {
      EXPECT_EQ(std::string(text.c_str()), c.text);
    }
    if (c.length_status == 0 && c.string_status == 0) {
      // Exactly the reported length fits; one byte less does not.
      text.assign(32, '#');
      EXPECT_EQ(lan1g_read_pba_string(&hw_, reinterpret_cast<std::uint8_t*>(text.data()), c.length), 0);
      EXPECT_EQ(text[c.length - 1], '\0');
      EXPECT_EQ(text[c.length], '#');
      if (c.length > 1) {
        EXPECT_EQ(lan1g_read_pba_string(&hw_, reinterpret_cast<std::uint8_t*>(text.data()), c.length - 1),
                  LAN1G_ERR_NO_SPACE);
      }
    }
  }
}

TEST_F(Lan1gNvm, PbaMessagesAndMissingBuffers) {
  Words image = Pattern(64);
  image[8] = 0x1234;
  Fit(Kind::kMicrowire, image);
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  std::uint8_t text[10];
  EXPECT_EQ(lan1g_read_pba_string_generic(&hw_, text, 10), LAN1G_ERR_NO_SPACE);
  EXPECT_EQ(lan1g_read_pba_string_generic(&hw_, nullptr, 10), LAN1G_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(lan1g_read_pba_length_generic(&hw_, nullptr), LAN1G_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(lan1g_read_pba_num_generic(&hw_, nullptr), LAN1G_ERR_INVALID_ARGUMENT);
  EXPECT_EQ(Trace(), (Lines{"00000040 lan1g_read_pba_string_generic: NVM PBA number is not stored as string\n",
                            "00000040 lan1g_read_pba_string_generic: PBA string buffer too small\n",
                            "00000040 lan1g_read_pba_string_generic: PBA string buffer was null\n",
                            "00000040 lan1g_read_pba_length_generic: PBA buffer size was null\n"}));
}

TEST_F(Lan1gNvm, PbaSectionOverImagesAndTheDevice) {
  Words device = Pattern(64);
  device[8] = 0xFAFA;
  device[9] = 0x20;
  device[0x20] = 3;
  device[0x21] = 0x4142;
  device[0x22] = 0x4344;
  Fit(Kind::kMicrowire, device);

  std::uint16_t size = 0;
  EXPECT_EQ(lan1g_get_pba_block_size(&hw_, nullptr, 0, &size), LAN1G_SUCCESS);
  EXPECT_EQ(size, 3);
  Words block(3);
  lan1g_pba_info info{{}, block.data()};
  EXPECT_EQ(lan1g_read_pba_section(&hw_, nullptr, 0, 3, &info), LAN1G_SUCCESS);
  EXPECT_EQ(block, (Words{3, 0x4142, 0x4344}));
  EXPECT_EQ(lan1g_read_pba_section(&hw_, nullptr, 0, 2, &info), LAN1G_ERR_PARAM);  // larger than accepted

  // Images are untrusted: every pointer and length is checked against them.
  struct Case {
    const char* name;
    std::uint32_t image_words;
    std::uint16_t pointer;
    std::uint16_t length;
    std::int32_t size_status;
    std::int32_t read_status;
  };
  const Case cases[] = {
      {"fits", 0x40, 0x20, 3, 0, 0},
      {"too short for words 8 and 9", 9, 0x20, 3, -4, -4},
      {"pointer past the image", 0x20, 0x20, 3, -4, -4},
      {"section ending on the last word", 0x23, 0x20, 3, 0, 0},
      {"section past the image", 0x22, 0x20, 3, 0, -4},
      {"length 0xFFFF", 0x40, 0x20, 0xFFFF, -18, -18},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Words image(c.image_words, 0);
    if (c.image_words > 9) {
      image[8] = 0xFAFA;
      image[9] = c.pointer;
    }
    if (c.pointer < c.image_words) image[c.pointer] = c.length;
    if (c.pointer + 1u < c.image_words) image[c.pointer + 1] = 0x5152;
    EXPECT_EQ(lan1g_get_pba_block_size(&hw_, image.data(), c.image_words, nullptr), c.size_status);
    block.assign(3, 0);
    EXPECT_EQ(lan1g_read_pba_section(&hw_, image.data(), c.image_words, 3, &info), c.read_status);
    if (c.read_status == 0) {
      EXPECT_EQ(block, (Words{3, 0x5152, 0}));
    }
  }

  // Writing: the two words and the section, into an image and the device.
  Words section = {2, 0x5859};
  lan1g_pba_info out{{0xFAFA, 0x30}, section.data()};
  Words image(0x40, 0);
  // A section past the end changes nothing; one ending on the last word fits.
  EXPECT_EQ(lan1g_write_pba_section(&hw_, image.data(), 0x31, &out), LAN1G_ERR_PARAM);
  EXPECT_EQ(image, Words(0x40, 0));
  EXPECT_EQ(lan1g_write_pba_section(&hw_, image.data(), 0x32, &out), LAN1G_SUCCESS);
  image.assign(0x40, 0);
  EXPECT_EQ(lan1g_write_pba_section(&hw_, image.data(), 0x40, &out), LAN1G_SUCCESS);
  EXPECT_EQ(Words(image.begin() + 8, image.begin() + 10), (Words{0xFAFA, 0x30}));
  EXPECT_EQ(Words(image.begin() + 0x30, image.begin() + 0x32), section);
  EXPECT_EQ(lan1g_write_pba_section(&hw_, nullptr, 0, &out), LAN1G_SUCCESS);
  const Words nvm = Nvm();
  EXPECT_EQ(Words(nvm.begin() + 8, nvm.begin() + 10), (Words{0xFAFA, 0x30}));
  EXPECT_EQ(Words(nvm.begin() + 0x30, nvm.begin() + 0x32), section);
  EXPECT_EQ(lan1g_write_pba_section(&hw_, nullptr, 0, nullptr), LAN1G_ERR_PARAM);
}

// ---- versions --------------------------------------------------------------------------------------
TEST_F(Lan1gNvm, FirmwareVersionByMacType) {
  struct Case {
    const char* name;
    lan1g_mac_type type;
    std::uint16_t word5;
    std::uint16_t word43;
    std::uint16_t pointer;  // word 0x3D
    lan1g_fw_version expected;
  };
  const Case cases[] = {
      {"pellam, no track ID", lan1g_pellam, 0x1234, 0x0000, 0, {0, 1, 0x23, 4, 0, 0, 0, false, 0, 0, 0}},
      {"calbrin, track ID", lan1g_calbrin, 0x1234, 0x8001, 0, {0x80012345, 1, 23, 0, 0, 0, 0, false, 0, 0, 0}},
      {"trevant, minor in the low byte", lan1g_trevant, 0x2012, 0x8001, 0,
       {0x80012345, 2, 12, 0, 0, 0, 0, false, 0, 0, 0}},
      {"tamsin, extended record", lan1g_tamsin, 0x1234, 0x0000, 0x40,
       {0, 1, 23, 0, 0, 0, 0, true, 0x03, 0x0404, 0x02}},
      {"tamsin, no pointer", lan1g_tamsin, 0x1234, 0x0000, 0xFFFF, {0, 1, 23, 0, 0, 0, 0, false, 0, 0, 0}},
      {"tamsin, pointer wrapping past 16 bits", lan1g_tamsin, 0x1234, 0x0000, 0xFF90,
       {0, 1, 23, 0, 0, 0, 0, false, 0, 0, 0}},
      {"fennick without flash", lan1g_fennick, 0x1234, 0x8001, 0x40, {}},
      {"wrenby", lan1g_wrenby, 0x1234, 0x8001, 0x40, {}},
      {"lomrey", lan1g_lomrey, 0x1234, 0x8001, 0x40, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Words image = Pattern(256);
    image[5] = c.word5;
    image[0x3D] = c.pointer;
    image[0x42] = 0x2345;
    image[0x43] = c.word43;
    image[0x40 + 0x84] = 0x0402;  // high: build low byte, patch
    image[0x40 + 0x83] = 0x0304;  // low: major, build high byte
    image[(0xFF90 + 0x84) & 0xFFFF] = 0x0402;  // where a 16-bit sum would land
    image[(0xFF90 + 0x83) & 0xFFFF] = 0x0304;
    Fit(Kind::kMicrowire, image);
    hw_.mac.type = c.type;
    lan1g_fw_version version;
    std::memset(&version, 0x5A, sizeof version);
    lan1g_get_fw_version(&hw_, &version);
    EXPECT_EQ(version.track_id, c.expected.track_id);
    EXPECT_EQ(version.nvm_major, c.expected.nvm_major);
    EXPECT_EQ(version.nvm_minor, c.expected.nvm_minor);
    EXPECT_EQ(version.nvm_build, c.expected.nvm_build);
    EXPECT_EQ(version.invm_major, 0);
    EXPECT_EQ(version.ext_valid, c.expected.ext_valid);
    EXPECT_EQ(version.ext_major, c.expected.ext_major);
    EXPECT_EQ(version.ext_build, c.expected.ext_build);
    EXPECT_EQ(version.ext_patch, c.expected.ext_patch);
  }
}

// ---- protected blocks ---------------------------------------------------------------------------------
constexpr std::uint32_t kKindA = 0x01;
constexpr std::uint32_t kKindB = 0x02;

TEST_F(Lan1gNvm, ProtectedBlocksAreCountedThenFetched) {
  Words image = Pattern(64);
  image[0x20] = 0x30;    // pointer of the self-sized block
  image[0x31] = 8;       // its length in bytes
  image[0x21] = 0xFFFF;  // pointer of an absent block
  Fit(Kind::kMicrowire, image);
  lan1g_nvm_protected_block table[] = {
      {0x10, kKindA, false, 0, 4, 0xFFFF, nullptr},
      {0x20, LAN1G_PROTECTED_KIND_SIZED, true, 0, 0, 0xFFFF, nullptr},
      {0x21, LAN1G_PROTECTED_KIND_SIZED, true, 0, 0, 0xFFFF, nullptr},  // pointer 0xFFFF: skipped
      {0x18, kKindB, false, 0, 2, 0xFFFF, nullptr},                     // not asked for
  };
  const std::uint32_t mask = kKindA | LAN1G_PROTECTED_KIND_SIZED;
  std::uint16_t count = 0;
  ASSERT_EQ(lan1g_get_protected_blocks_from_table(&hw_, table, 4, nullptr, &count, mask, nullptr, 0), 0);
  EXPECT_EQ(count, 2);

  lan1g_nvm_protected_block blocks[2] = {};
  std::uint16_t too_few = 1;
  EXPECT_EQ(lan1g_get_protected_blocks_from_table(&hw_, table, 4, blocks, &too_few, mask, nullptr, 0),
            LAN1G_ERR_NO_SPACE);
  ASSERT_EQ(lan1g_get_protected_blocks_from_table(&hw_, table, 4, blocks, &count, mask, nullptr, 0), 0);
  EXPECT_EQ(count, 2);  // unchanged when a list is given
  EXPECT_EQ(blocks[0].word_address, 0x10u);
  EXPECT_EQ(blocks[1].word_address, 0x20u);
  EXPECT_EQ(blocks[1].size_words, 4u);
  EXPECT_EQ(table[1].size_words, 4u);  // the table record learnt its size

  // Save both, change the NVM, restore with a merge mask on the first.
  Words saved_a(4), saved_b(4);
  blocks[0].data = saved_a.data();
  blocks[0].merge_mask = 0x00FF;
  blocks[1].data = saved_b.data();
  ASSERT_EQ(lan1g_read_protected_blocks_generic(&hw_, blocks, 2, nullptr, 0), LAN1G_SUCCESS);
  EXPECT_EQ(saved_a, Words(image.begin() + 0x10, image.begin() + 0x14));
  EXPECT_EQ(saved_b, Words(image.begin() + 0x30, image.begin() + 0x34));
  for (std::uint32_t i = 0; i < 4; ++i) {
    model_.nvm()->SetWord(0x10 + i, 0xEEEE);
    model_.nvm()->SetWord(0x30 + i, 0xEEEE);
  }
  ASSERT_EQ(lan1g_write_protected_blocks_generic(&hw_, blocks, 2, nullptr, 0), LAN1G_SUCCESS);
  const Words nvm = Nvm();
  for (std::uint32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(nvm[0x10 + i], static_cast<std::uint16_t>(0xEE00 | (image[0x10 + i] & 0xFF)));
    EXPECT_EQ(nvm[0x30 + i], image[0x30 + i]);
  }
}

TEST_F(Lan1gNvm, ProtectedBlockWriteMergesIntoAnImage) {
  Words device = Pattern(64);
  Fit(Kind::kMicrowire, device);
  Words image(64, 0);
  image[0x20] = 0x28;  // the image's pointer locates the block
  Words data = {0xABCD, 0x1234};
  lan1g_nvm_protected_block block{0x20, kKindA, true, 2, 2, 0x0F0F, data.data()};
  ASSERT_EQ(lan1g_write_protected_block_generic(&hw_, &block, image.data(), 64), LAN1G_SUCCESS);
  // Bits outside the mask come from the device's word at the same place.
  EXPECT_EQ(image[0x2A], static_cast<std::uint16_t>((device[0x2A] & 0xF0F0) | 0x0B0D));
  EXPECT_EQ(image[0x2B], static_cast<std::uint16_t>((device[0x2B] & 0xF0F0) | 0x0204));
  EXPECT_EQ(Nvm(), device);
}

TEST_F(Lan1gNvm, UntrustedBlockPointersGiveAClearStatus) {
  Words device = Pattern(64);
  device[0x20] = 0x3E;    // block of 4 would end past word 63
  device[0x21] = 0xFFFF;  // absent
  device[0x22] = 0xFFF0;  // plus the offset wraps past 16 bits
  Fit(Kind::kMicrowire, device);
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  Words data(4, 0x7777);
  struct Case {
    const char* name;
    lan1g_nvm_protected_block block;
    std::uint32_t image_words;  // 0: the device
    std::int32_t read_status;
    std::int32_t write_status;
  };
  const Case cases[] = {
      {"block past the NVM", {0x20, kKindA, true, 0, 4, 0xFFFF, data.data()}, 0, -16, -16},
      {"absent block", {0x21, kKindA, true, 0, 4, 0xFFFF, data.data()}, 0, -16, -1},
      {"wrapping pointer", {0x22, kKindA, true, 0x20, 4, 0xFFFF, data.data()}, 0, -16, -16},
      {"pointer word past the image", {0x40, kKindA, true, 0, 4, 0xFFFF, data.data()}, 0x40, -16, -16},
      {"block past the image", {0x20, kKindA, true, 0, 4, 0xFFFF, data.data()}, 0x40, -16, -16},
      {"direct block past the NVM", {0x3E, kKindA, false, 0, 4, 0xFFFF, data.data()}, 0, -16, -16},
      {"no data", {0x10, kKindA, false, 0, 4, 0xFFFF, nullptr}, 0, -16, -16},
  };
  Words image = device;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lan1g_nvm_protected_block block = c.block;
    std::uint16_t* target = c.image_words != 0 ? image.data() : nullptr;
    EXPECT_EQ(lan1g_read_protected_block_generic(&hw_, &block, target, c.image_words), c.read_status);
    EXPECT_EQ(lan1g_write_protected_block_generic(&hw_, &block, target, c.image_words), c.write_status);
  }
  EXPECT_EQ(data, Words(4, 0x7777));
  EXPECT_EQ(Nvm(), device);
  EXPECT_EQ(image, device);
  EXPECT_EQ(Trace(), (Lines{"00000040 lan1g_write_protected_block_generic: Error. Cannot merge record 33"}));

  // Sizes read from an image are checked too.
  lan1g_nvm_protected_block sized{0x20, LAN1G_PROTECTED_KIND_SIZED, true, 0, 0, 0xFFFF, nullptr};
  EXPECT_EQ(lan1g_get_protected_block_size_generic(&hw_, &sized, image.data(), 0x3F), -16);  // size word at 0x3F
  EXPECT_EQ(lan1g_get_protected_block_size_generic(&hw_, &sized, image.data(), 0x20), -16);
  lan1g_nvm_protected_block unsized{0x10, kKindA, false, 0, 0, 0xFFFF, nullptr};
  EXPECT_EQ(lan1g_get_protected_block_size_generic(&hw_, &unsized, nullptr, 0), -16);

  // A list with one record without data touches no block at all.
  Words saved(2);
  lan1g_nvm_protected_block list[] = {{0x10, kKindA, false, 0, 2, 0xFFFF, saved.data()},
                                      {0x12, kKindA, false, 0, 2, 0xFFFF, nullptr}};
  model_.registers.log.clear();
  EXPECT_EQ(lan1g_read_protected_blocks_generic(&hw_, list, 2, nullptr, 0), -16);
  EXPECT_EQ(lan1g_write_protected_blocks_generic(&hw_, list, 2, nullptr, 0), -16);
  EXPECT_EQ(lan1g_read_protected_blocks_generic(&hw_, nullptr, 2, nullptr, 0), -16);
  EXPECT_TRUE(model_.registers.log.empty());
}

}  // namespace
}  // namespace lan1g_test
