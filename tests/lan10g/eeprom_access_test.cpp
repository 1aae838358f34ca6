// Word access to the NVM at the register level: the parameters from EEC,
// the read and write registers, the SPI EEPROM driven on the EEC pins
// (smallest parts that show each case), and FLSW writes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "nvm_fixture.h"
#include "shared/lan10g/lan10g_polls.h"
#include "support/operations_guard.h"

namespace lan10g_test {
namespace {

using sim::SerialEepromCycle;
using sim::SerialEepromOutcome;

Words WordPattern(std::size_t count, std::uint16_t base = 0x1100) {
  Words words(count);
  for (std::size_t i = 0; i < count; ++i) words[i] = static_cast<std::uint16_t>(base + i * 0x0101);
  return words;
}

// Bytes of words as an SPI write carries them, low byte first.
Words Bytes(const Words& words) {
  Words bytes;
  for (const std::uint16_t word : words) {
    bytes.push_back(word & 0xFF);
    bytes.push_back(word >> 8);
  }
  return bytes;
}

constexpr std::uint32_t Eec(std::uint32_t size_code, std::uint32_t bits) {
  return size_code << LAN10G_EEC_SIZE_SHIFT | bits;
}

class Lan10gEepromAccess : public Lan10gNvmTest {};

// ---- parameters and slots --------------------------------------------------------------

TEST_F(Lan10gEepromAccess, ParametersComeFromEecOnlyWhileUnset) {
  struct Case {
    const char* name;
    lan10g_nvm_kind type_before;
    std::uint32_t eec;
    lan10g_nvm_kind type;
    std::uint16_t size;
    std::uint16_t addr_bits;
  };
  const Case cases[] = {
      {"size code 6 present", lan10g_nvm_uninitialized, Eec(6, LAN10G_EEC_PRESENT), lan10g_nvm_spi, 4096, 8},
      {"16-bit addressing", lan10g_nvm_uninitialized, Eec(0, LAN10G_EEC_PRESENT | LAN10G_EEC_ADDR_16),
       lan10g_nvm_spi, 64, 16},
      {"absent: none, size untouched", lan10g_nvm_uninitialized, Eec(6, 0), lan10g_nvm_none, 77, 8},
      {"size code 9: the largest", lan10g_nvm_uninitialized, Eec(9, LAN10G_EEC_PRESENT), lan10g_nvm_spi, 0x8000, 8},
      {"size code 10 held at 0x8000", lan10g_nvm_uninitialized, Eec(10, LAN10G_EEC_PRESENT), lan10g_nvm_spi, 0x8000,
       8},
      {"size code 15 held at 0x8000", lan10g_nvm_uninitialized, Eec(15, LAN10G_EEC_PRESENT), lan10g_nvm_spi, 0x8000,
       8},
      {"already set: nothing read", lan10g_nvm_flash, Eec(6, LAN10G_EEC_PRESENT), lan10g_nvm_flash, 77, 12},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    file_.Set(LAN10G_EEC, c.eec);
    hw_.eeprom.type = c.type_before;
    hw_.eeprom.size_words = 77;
    hw_.eeprom.addr_width_bits = 12;
    hw_.eeprom.page_words = 9;
    Start({});
    EXPECT_EQ(lan10g_init_eeprom_params_generic(&hw_), LAN10G_SUCCESS);
    EXPECT_EQ(hw_.eeprom.type, c.type);
    EXPECT_EQ(hw_.eeprom.size_words, c.size);
    EXPECT_EQ(hw_.eeprom.addr_width_bits, c.addr_bits);
    const bool read = c.type_before == lan10g_nvm_uninitialized;
    EXPECT_EQ(Count(LAN10G_EEC, false), read ? 1u : 0u);
    if (read) {
      EXPECT_EQ(hw_.eeprom.busy_wait_ms, 10u);
      EXPECT_EQ(hw_.eeprom.page_words, 0u);
      char line[160];
      std::snprintf(line, sizeof line, "00000040 lan10g_init_eeprom_params_generic: Eeprom params: type = %d, size = %d, address bits: %d\n", c.type,
                    c.size, c.addr_bits);
      EXPECT_EQ(Trace(), Lines{line});
    }
  }
}

TEST_F(Lan10gEepromAccess, GenericFillerReadsByRegisterOnlyWhenAnEepromIsPresent) {
  for (const bool present : {true, false}) {
    SCOPED_TRACE(present);
    file_.Set(LAN10G_EEC, present ? LAN10G_EEC_PRESENT : 0);
    hw_.eeprom.ops = {};
    ASSERT_EQ(lan10g_init_ops_generic(&hw_), LAN10G_SUCCESS);
    const lan10g_eeprom_ops& ops = hw_.eeprom.ops;
    EXPECT_EQ(ops.init_eeprom_params, lan10g_init_eeprom_params_generic);
    EXPECT_EQ(ops.read_eeprom, present ? lan10g_read_eerd_generic : lan10g_read_eeprom_bit_bang_generic);
    EXPECT_EQ(ops.read_eeprom_buffer,
              present ? lan10g_read_eerd_buffer_generic : lan10g_read_eeprom_buffer_bit_bang_generic);
    EXPECT_EQ(ops.write_eeprom, lan10g_write_eeprom_generic);
    EXPECT_EQ(ops.write_eeprom_buffer, lan10g_write_eeprom_buffer_bit_bang_generic);
  }
}

// ---- read and write registers ----------------------------------------------------------

TEST_F(Lan10gEepromAccess, RegisterReadChecksOnlyItsStartAndTakesEachWordsData) {
  Fit(lan10g_nvm_spi, 64);
  UseWords(WordPattern(64));
  Start({});
  Words data(3, 0);
  // From the last word on: the start is inside, the rest is the hardware's.
  ASSERT_EQ(lan10g_read_eerd_buffer_generic(&hw_, 63, 3, data.data()), LAN10G_SUCCESS);
  EXPECT_EQ(data, (Words{nvm_[63], 0xFFFF, 0xFFFF}));
  EXPECT_EQ(Written(LAN10G_EERD), (std::vector<std::uint32_t>{63 << 2 | 1, 64 << 2 | 1, 65 << 2 | 1}));
  // One word: the start, one poll that finds it done, the data.
  Start({});
  std::uint16_t word = 0;
  ASSERT_EQ(lan10g_read_eerd_generic(&hw_, 5, &word), LAN10G_SUCCESS);
  EXPECT_EQ(word, nvm_[5]);
  EXPECT_EQ(file_.log.size(), 3u);
}

TEST_F(Lan10gEepromAccess, RegisterAccessRefusesBadArgumentsBeforeAnyAccess) {
  using Access = std::int32_t (*)(lan10g_hw*, std::uint16_t, std::uint16_t, std::uint16_t*);
  struct Case {
    const char* name;
    Access access;
    std::uint16_t offset;
    std::uint16_t words;
    std::int32_t status;
    const char* line;
  };
  const Case cases[] = {
      {"read of no words", lan10g_read_eerd_buffer_generic, 0, 0, LAN10G_ERR_INVALID_ARGUMENT,
       "00000040 lan10g_read_eerd_buffer_generic: Invalid EEPROM words"},
      {"read from the end", lan10g_read_eerd_buffer_generic, 64, 1, LAN10G_ERR_EEPROM,
       "00000040 lan10g_read_eerd_buffer_generic: Invalid EEPROM offset"},
      {"write of no words", lan10g_write_eewr_buffer_generic, 0, 0, LAN10G_ERR_INVALID_ARGUMENT,
       "00000040 lan10g_write_eewr_buffer_generic: Invalid EEPROM words"},
      {"write from the end", lan10g_write_eewr_buffer_generic, 64, 1, LAN10G_ERR_EEPROM,
       "00000040 lan10g_write_eewr_buffer_generic: Invalid EEPROM offset"},
      // The whole range must fit: nothing is written past the NVM.
      {"write running past the end", lan10g_write_eewr_buffer_generic, 62, 3, LAN10G_ERR_EEPROM,
       "00000040 lan10g_write_eewr_buffer_generic: Invalid EEPROM offset"},
      {"write far past the end", lan10g_write_eewr_buffer_generic, 1, 0xFFFF, LAN10G_ERR_EEPROM,
       "00000040 lan10g_write_eewr_buffer_generic: Invalid EEPROM offset"},
  };
  Fit(lan10g_nvm_spi, 64);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseWords(WordPattern(64));
    Start({});
    Words data(c.words, 0xABCD);
    EXPECT_EQ(c.access(&hw_, c.offset, c.words, data.data()), c.status);
    EXPECT_TRUE(file_.log.empty());
    EXPECT_EQ(Trace(), Lines{c.line});
    EXPECT_EQ(nvm_, WordPattern(64));
  }
}

TEST_F(Lan10gEepromAccess, EewrWritesEachWordBetweenTwoDonePolls) {
  Fit(lan10g_nvm_spi, 64);
  UseWords(WordPattern(64));
  Start({});
  Words data{0xAAAA, 0x5555};
  // Up to the last word is fine.
  ASSERT_EQ(lan10g_write_eewr_buffer_generic(&hw_, 62, 2, data.data()), LAN10G_SUCCESS);
  EXPECT_EQ(nvm_[62], 0xAAAA);
  EXPECT_EQ(nvm_[63], 0x5555);
  const std::vector<std::uint32_t> written{0xAAAA0000u | 62 << 2 | 1, 0x55550000u | 63 << 2 | 1};
  EXPECT_EQ(Written(LAN10G_EEWR), written);
  EXPECT_EQ(Count(LAN10G_EEWR, false), 4u);  // done before and after each word
  Start({});
  ASSERT_EQ(lan10g_write_eewr_generic(&hw_, 0, 0x1234), LAN10G_SUCCESS);
  EXPECT_EQ(nvm_[0], 0x1234);
}

TEST_F(Lan10gEepromAccess, DoneThatNeverComesTimesOutAfterItsPolls) {
  test::ScopedRestore polls(lan10g_polls);
  lan10g_polls.eerd_eewr_done = 4;
  Fit(lan10g_nvm_spi, 64);
  UseWords(WordPattern(64));
  Start({.eerd_done = false});
  std::uint16_t word = 0;
  const std::uint64_t start = Microseconds();
  EXPECT_EQ(lan10g_read_eerd_generic(&hw_, 1, &word), LAN10G_ERR_EEPROM);
  EXPECT_EQ(Count(LAN10G_EERD, false), 4u);
  EXPECT_GE(Microseconds() - start, 4u * 5);
  EXPECT_EQ(Trace(), (Lines{"00000040 lan10g_poll_eerd_eewr_done: EEPROM read/write done polling timed out", "00000040 lan10g_read_eerd_buffer_generic: Eeprom read timed out\n"}));

  // A write whose register stays busy writes nothing.
  Start({.eewr_done = false});
  EXPECT_EQ(lan10g_write_eewr_generic(&hw_, 1, 0x1234), LAN10G_ERR_EEPROM);
  EXPECT_TRUE(Written(LAN10G_EEWR).empty());
  EXPECT_EQ(Trace(),
            (Lines{"00000040 lan10g_poll_eerd_eewr_done: EEPROM read/write done polling timed out", "00000040 lan10g_write_eewr_buffer_generic: Eeprom write EEWR timed out\n"}));
}

// ---- bit-bang --------------------------------------------------------------------------

// Bit-banged access on an SPI part with the generic SW/FW pair.
class Lan10gEepromBitBang : public Lan10gEepromAccess {
 protected:
  // Resource and pins given back, nothing requested.
  void ExpectReleased() {
    EXPECT_EQ(Value(LAN10G_SW_FW_SYNC) & LAN10G_SWFW_EEPROM, 0u);
    EXPECT_EQ(Value(LAN10G_EEC) & (LAN10G_EEC_REQ | LAN10G_EEC_GNT), 0u);
    EXPECT_NE(Value(LAN10G_EEC) & LAN10G_EEC_CS, 0u);
  }
};

TEST_F(Lan10gEepromBitBang, ReadsSendAddressBitEightInTheOpcodeOnAnEightBitPart) {
  struct Case {
    const char* name;
    int addr_bits;
    std::uint16_t words;
    std::uint16_t offset;
    std::vector<SerialEepromCycle> cycles;
  };
  const Case cases[] = {
      {"8-bit part across word 128", 8, 256, 127,
       {{.opcode = 0x03, .address = 0xFE, .words = {}, .outcome = SerialEepromOutcome::kRead},
        // Address byte 0x00 with the ninth bit in the opcode.
        {.opcode = 0x0B, .address = 0x100, .words = {}, .outcome = SerialEepromOutcome::kRead}}},
      {"16-bit part", 16, 256, 127,
       {{.opcode = 0x03, .address = 0xFE, .words = {}, .outcome = SerialEepromOutcome::kRead},
        {.opcode = 0x03, .address = 0x100, .words = {}, .outcome = SerialEepromOutcome::kRead}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fit(lan10g_nvm_spi, c.words, static_cast<std::uint16_t>(c.addr_bits));
    sim::SpiEeprom& part = UseSpi(WordPattern(c.words), c.addr_bits, 16);
    Start({});
    Words data(2, 0);
    ASSERT_EQ(lan10g_read_eeprom_buffer_bit_bang_generic(&hw_, c.offset, 2, data.data()), LAN10G_SUCCESS);
    EXPECT_EQ(data, SpiWords(c.offset, 2));
    std::vector<SerialEepromCycle> cycles = SpiCycles();
    for (SerialEepromCycle& cycle : cycles) cycle.words.clear();  // the bytes read out, with what the part sent on
    EXPECT_EQ(cycles, c.cycles);
    (void)part;
    ExpectReleased();
  }
}

TEST_F(Lan10gEepromBitBang, AKnownPageCarriesWordsToItsEndInOneCommand) {
  struct Case {
    const char* name;
    std::uint16_t page_words;
    std::uint16_t offset;
    std::uint16_t words;
    std::vector<std::pair<std::uint32_t, std::uint32_t>> commands;  // first word, words
  };
  const Case cases[] = {
      {"page 16 from word 10", 16, 10, 20, {{10, 6}, {16, 14}}},
      {"no page: one word a command", 0, 10, 3, {{10, 1}, {11, 1}, {12, 1}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fit(lan10g_nvm_spi, 64, 8);
    UseSpi(Words(64, 0xFFFF), 8, 32);
    hw_.eeprom.page_words = c.page_words;
    Start({});
    Words data = WordPattern(c.words, 0x2200);
    ASSERT_EQ(lan10g_write_eeprom_buffer_bit_bang_generic(&hw_, c.offset, c.words, data.data()), LAN10G_SUCCESS);
    std::vector<SerialEepromCycle> expected;
    std::size_t at = 0;
    for (const auto& [first, count] : c.commands) {
      expected.push_back({.opcode = 0x06, .address = 0, .words = {}, .outcome = SerialEepromOutcome::kEnabled});
      expected.push_back({.opcode = 0x02,
                          .address = first * 2,
                          .words = Bytes(Words(data.begin() + at, data.begin() + at + count)),
                          .outcome = SerialEepromOutcome::kWritten});
      at += count;
    }
    EXPECT_EQ(SpiCycles(), expected);
    EXPECT_EQ(SpiWords(c.offset, c.words), data);
    ExpectReleased();
  }
}

TEST_F(Lan10gEepromBitBang, ALongWriteFindsThePageFirstThenGoesInBurstsOf256) {
  Fit(lan10g_nvm_spi, 512, 16);
  UseSpi(Words(512, 0xFFFF), 16, 64);  // 32-word pages
  Start({});
  Words data = WordPattern(300, 0x0300);
  ASSERT_EQ(lan10g_write_eeprom_buffer_bit_bang_generic(&hw_, 0, 300, data.data()), LAN10G_SUCCESS);
  EXPECT_EQ(hw_.eeprom.page_words, 32u);
  EXPECT_EQ(SpiWords(0, 300), data);
  // The probe (one command of 128 words and a read-back), then the data by
  // pages, two bursts each with its own grant.
  std::vector<std::uint32_t> starts;
  for (const SerialEepromCycle& cycle : SpiCycles()) {
    if (cycle.opcode == 0x02) starts.push_back(cycle.address / 2);
  }
  std::vector<std::uint32_t> expected{0};
  for (std::uint32_t word = 0; word < 300; word += 32) expected.push_back(word);
  EXPECT_EQ(starts, expected);
  std::vector<std::uint32_t> requests;
  for (const std::uint32_t eec : Written(LAN10G_EEC)) {
    if ((eec & LAN10G_EEC_REQ) != 0 && (eec & LAN10G_EEC_CS) != 0 && (eec & LAN10G_EEC_GNT) == 0) {
      requests.push_back(eec);
    }
  }
  EXPECT_EQ(requests.size(), 4u);  // probe write, probe read, 256 words, 44 words
  EXPECT_EQ(Trace(), Lines{"00000040 lan10g_detect_eeprom_page_size_generic: Detected EEPROM page size = 32 words."});
  ExpectReleased();
}

TEST_F(Lan10gEepromBitBang, PageDetectionTakesOnlyAPowerOfTwoUpTo128) {
  struct Case {
    const char* name;
    std::uint32_t page_bytes;
    std::optional<std::uint16_t> stuck_first;  // word 0 refuses writes and holds this
    std::uint16_t page_words;
  };
  const Case cases[] = {
      {"8-word pages", 16, std::nullopt, 8},
      {"no wrap within 128 words", 256, std::nullopt, 128},
      {"read-back giving 28", 16, 100, 0},
      {"read-back above 128", 16, 200, 0},
      {"read-back of 128: page 0", 16, 128, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fit(lan10g_nvm_spi, 256, 16);
    Words words(256, 0xFFFF);
    if (c.stuck_first) words[0] = *c.stuck_first;
    sim::SpiEeprom& part = UseSpi(words, 16, c.page_bytes);
    if (c.stuck_first) part.locked = [](std::uint32_t word) { return word == 0; };
    Start({});
    ASSERT_EQ(lan10g_detect_eeprom_page_size_generic(&hw_, 0), LAN10G_SUCCESS);
    EXPECT_EQ(hw_.eeprom.page_words, c.page_words);
    EXPECT_EQ(Trace(), Lines{"00000040 lan10g_detect_eeprom_page_size_generic: Detected EEPROM page size = " + std::to_string(c.page_words) + " words."});
  }
}

TEST_F(Lan10gEepromBitBang, PinsNotGrantedAreAskedBackAndTheResourceGiven) {
  test::ScopedRestore polls(lan10g_polls);
  lan10g_polls.eeprom_grant = 3;
  Fit(lan10g_nvm_spi, 64, 8);
  UseSpi(WordPattern(64), 8, 16);
  Start({.grant = false});
  std::uint16_t word = 0;
  EXPECT_EQ(lan10g_read_eeprom_bit_bang_generic(&hw_, 1, &word), LAN10G_ERR_EEPROM);
  const std::vector<std::uint32_t> eec = Written(LAN10G_EEC);
  ASSERT_EQ(eec.size(), 2u);
  EXPECT_NE(eec[0] & LAN10G_EEC_REQ, 0u);
  EXPECT_EQ(eec[1] & LAN10G_EEC_REQ, 0u);
  EXPECT_EQ(Count(LAN10G_EEC, false), 1u + 3u);
  EXPECT_TRUE(spi_->log.empty());
  EXPECT_EQ(Trace(), Lines{"00000040 lan10g_acquire_eeprom: Could not acquire EEPROM grant\n"});
  ExpectReleased();
}

TEST_F(Lan10gEepromBitBang, AResourceHeldByFirmwareStopsEveryBitBangPath) {
  test::ScopedRestore polls(lan10g_polls);
  lan10g_polls.swfw_sync = 1;
  Fit(lan10g_nvm_spi, 256, 8);
  UseSpi(WordPattern(256), 8, 16);
  using Access = std::int32_t (*)(lan10g_hw*);
  const Access paths[] = {
      [](lan10g_hw* hw) {
        std::uint16_t word = 0;
        return lan10g_read_eeprom_bit_bang_generic(hw, 0, &word);
      },
      [](lan10g_hw* hw) { return lan10g_write_eeprom_generic(hw, 0, 0); },
      [](lan10g_hw* hw) {
        Words data(130, 0);  // the page probe first
        return lan10g_write_eeprom_buffer_bit_bang_generic(hw, 0, 130, data.data());
      },
  };
  for (const Access path : paths) {
    file_.Set(LAN10G_SW_FW_SYNC, std::uint32_t{LAN10G_SWFW_EEPROM} << LAN10G_SWFW_FW_SHIFT);
    Start({});
    EXPECT_EQ(path(&hw_), LAN10G_ERR_SWFW_SYNC);
    EXPECT_EQ(Count(LAN10G_EEC, false) + Count(LAN10G_EEC, true), 0u);
  }
}

TEST_F(Lan10gEepromBitBang, APartThatStaysBusyFailsTheStatusCheck) {
  test::ScopedRestore polls(lan10g_polls);
  lan10g_polls.eeprom_ready = 3;
  struct Case {
    const char* name;
    std::uint32_t busy_polls;
    bool stuck;
    std::int32_t status;
  };
  const Case cases[] = {
      {"busy for two status reads", 2, false, LAN10G_SUCCESS},
      {"never ready", 0, true, LAN10G_ERR_EEPROM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fit(lan10g_nvm_spi, 64, 8);
    sim::SpiEeprom& part = UseSpi(WordPattern(64), 8, 16, c.busy_polls);
    part.faults.busy_forever = c.stuck;
    Start({});
    // A write leaves the part busy; the next access waits for it.
    ASSERT_EQ(lan10g_write_eeprom_generic(&hw_, 3, 0x4321), LAN10G_SUCCESS);
    ClearTrace();
    std::uint16_t word = 0;
    EXPECT_EQ(lan10g_read_eeprom_bit_bang_generic(&hw_, 3, &word), c.status);
    if (c.status == LAN10G_SUCCESS) {
      EXPECT_EQ(word, 0x4321);
      EXPECT_TRUE(Trace().empty());
    } else {
      EXPECT_EQ(Trace(), Lines{"00000040 lan10g_ready_eeprom: SPI EEPROM Status error\n"});
    }
    ExpectReleased();
  }
}

TEST_F(Lan10gEepromBitBang, WrappersRefuseRangesOutsideTheNvm) {
  using Access = std::int32_t (*)(lan10g_hw*, std::uint16_t, std::uint16_t, std::uint16_t*);
  struct Case {
    const char* name;
    Access access;
    std::uint16_t offset;
    std::uint16_t words;
    std::int32_t status;
    std::uint16_t size = 64;
  };
  const Case cases[] = {
      {"read of no words", lan10g_read_eeprom_buffer_bit_bang_generic, 0, 0, LAN10G_ERR_INVALID_ARGUMENT},
      {"read past the end", lan10g_read_eeprom_buffer_bit_bang_generic, 60, 5, LAN10G_ERR_EEPROM},
      {"write of no words", lan10g_write_eeprom_buffer_bit_bang_generic, 0, 0, LAN10G_ERR_INVALID_ARGUMENT},
      {"write past the end", lan10g_write_eeprom_buffer_bit_bang_generic, 60, 5, LAN10G_ERR_EEPROM},
      {"write past the 16-bit space", lan10g_write_eeprom_buffer_bit_bang_generic, 2, 0xFFFF, LAN10G_ERR_EEPROM},
      // A size code larger than 8 address bits reach: word 256 would land on word 128.
      {"8-bit part: read beyond word 255", lan10g_read_eeprom_buffer_bit_bang_generic, 250, 7, LAN10G_ERR_EEPROM,
       512},
      {"8-bit part: write beyond word 255", lan10g_write_eeprom_buffer_bit_bang_generic, 256, 1, LAN10G_ERR_EEPROM,
       512},
      {"single read at the end",
       [](lan10g_hw* hw, std::uint16_t offset, std::uint16_t, std::uint16_t* data) {
         return lan10g_read_eeprom_bit_bang_generic(hw, offset, data);
       },
       64, 1, LAN10G_ERR_EEPROM},
      {"single read at word 256 of an 8-bit part",
       [](lan10g_hw* hw, std::uint16_t offset, std::uint16_t, std::uint16_t* data) {
         return lan10g_read_eeprom_bit_bang_generic(hw, offset, data);
       },
       256, 1, LAN10G_ERR_EEPROM, 512},
      {"single write at the end",
       [](lan10g_hw* hw, std::uint16_t offset, std::uint16_t, std::uint16_t* data) {
         return lan10g_write_eeprom_generic(hw, offset, *data);
       },
       64, 1, LAN10G_ERR_EEPROM},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fit(lan10g_nvm_spi, c.size, 8);
    UseSpi(WordPattern(64), 8, 16);
    Start({});
    Words data(std::max<std::size_t>(c.words, 1), 0);
    EXPECT_EQ(c.access(&hw_, c.offset, c.words, data.data()), c.status);
    EXPECT_TRUE(file_.log.empty());
    EXPECT_TRUE(spi_->log.empty());
  }
}

// The figure of the access costs: register accesses for one more word.
TEST_F(Lan10gEepromBitBang, RegisterAccessesPerWord) {
  Fit(lan10g_nvm_spi, 64, 8);
  UseSpi(WordPattern(64), 8, 16);
  UseWords(WordPattern(64));
  const auto accesses = [&](auto read, std::uint16_t words) {
    Start({});
    Words data(words, 0);
    EXPECT_EQ(read(&hw_, 0, words, data.data()), LAN10G_SUCCESS);
    return file_.log.size();
  };
  const std::size_t eerd = accesses(lan10g_read_eerd_buffer_generic, 2) - accesses(lan10g_read_eerd_buffer_generic, 1);
  const std::size_t bit_bang = accesses(lan10g_read_eeprom_buffer_bit_bang_generic, 2) -
                               accesses(lan10g_read_eeprom_buffer_bit_bang_generic, 1);
  EXPECT_EQ(eerd, 3u);
  RecordProperty("eerd_accesses_per_word", static_cast<int>(eerd));
  RecordProperty("bit_bang_accesses_per_word", static_cast<int>(bit_bang));
  std::printf("register accesses per word: EERD %zu, bit-bang %zu\n", eerd, bit_bang);
}

// ---- FLSW ------------------------------------------------------------------------------

TEST_F(Lan10gEepromAccess, FlswWritesEachWordAsATwoByteCommand) {
  Fit(lan10g_nvm_flash, 64);
  UseWords(WordPattern(64));
  Start({});
  Words data{0xBEEF, 0xCAFE};
  ASSERT_EQ(lan10g_write_eeprom_buffer_flsw_generic(&hw_, 5, 2, data.data()), LAN10G_SUCCESS);
  EXPECT_EQ(nvm_[5], 0xBEEF);
  EXPECT_EQ(nvm_[6], 0xCAFE);
  EXPECT_EQ(Written(LAN10G_FLSWCNT), (std::vector<std::uint32_t>{2, 2}));
  EXPECT_EQ(Written(LAN10G_FLSWCTL), (std::vector<std::uint32_t>{0x0100000A, 0x0100000C}));
  EXPECT_EQ(Written(LAN10G_FLSWDATA), (std::vector<std::uint32_t>{0xBEEF, 0xCAFE}));
  Start({});
  ASSERT_EQ(lan10g_write_eeprom_flsw_generic(&hw_, 63, 0x0102), LAN10G_SUCCESS);
  EXPECT_EQ(nvm_[63], 0x0102);
}

TEST_F(Lan10gEepromAccess, FlswFailuresStopAtTheFirstAndSayWhich) {
  test::ScopedRestore polls(lan10g_polls);
  lan10g_polls.flsw_done = 3;
  struct Case {
    const char* name;
    NvmDevice device;
    std::uint16_t offset;
    std::uint16_t words;
    std::int32_t status;
  };
  const Case cases[] = {
      {"command not accepted", {.flsw_accepts = false}, 0, 2, LAN10G_ERR_FLASH_WRITE},
      {"error bit", {.flsw_error = true}, 0, 2, LAN10G_ERR_FLASH_WRITE},
      {"never done", {.flsw_done = false}, 0, 2, LAN10G_ERR_EEPROM},
      {"no words", {}, 0, 0, LAN10G_ERR_INVALID_ARGUMENT},
      {"past the end", {}, 63, 2, LAN10G_ERR_EEPROM},
  };
  Fit(lan10g_nvm_flash, 64);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UseWords(WordPattern(64));
    Start(c.device);
    Words data(2, 0xBEEF);
    EXPECT_EQ(lan10g_write_eeprom_buffer_flsw_generic(&hw_, c.offset, c.words, data.data()), c.status);
    EXPECT_LE(Written(LAN10G_FLSWCTL).size(), 1u);
    EXPECT_TRUE(Written(LAN10G_FLSWDATA).empty());
    EXPECT_EQ(nvm_, WordPattern(64));
  }
}

TEST_F(Lan10gEepromAccess, FlswHelpersCheckCountAddressAndCommand) {
  test::ScopedRestore polls(lan10g_polls);
  lan10g_polls.flsw_done = 2;
  Start({});
  EXPECT_EQ(lan10g_set_flsw_count(&hw_, 4096), LAN10G_ERR_PARAM);
  EXPECT_EQ(lan10g_set_flsw_count(&hw_, 4095), LAN10G_SUCCESS);
  EXPECT_EQ(lan10g_write_flsw_command(&hw_, 1, 0x1000000), LAN10G_ERR_PARAM);
  EXPECT_EQ(lan10g_write_flsw_command(&hw_, 0x10, 0), LAN10G_ERR_PARAM);
  EXPECT_EQ(Written(LAN10G_FLSWCNT), std::vector<std::uint32_t>{4095});
  EXPECT_TRUE(Written(LAN10G_FLSWCTL).empty());
  // The busy bit of the last value read, done or not.
  for (const bool done : {true, false}) {
    file_.Set(LAN10G_FLSWCTL, LAN10G_FLSWCTL_BUSY | (done ? LAN10G_FLSWCTL_DONE : 0));
    std::uint8_t busy = 0;
    EXPECT_EQ(lan10g_poll_flsw_done(&hw_, &busy, 0), done ? LAN10G_SUCCESS : LAN10G_ERR_EEPROM);
    EXPECT_EQ(busy, 1);
  }
}

}  // namespace
}  // namespace lan10g_test
