// The Microwire EEPROM of the 100-megabit module: measuring, word reads and
// writes, the checksum, image writes, the version text and the MAC address;
// and the parallel flash found and identified at open.
#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "adapters/module1/fe100_context.h"
#include "adapters/module1/fe100_eeprom.h"
#include "adapters/module1/fe100_polls.h"
#include "support/fe100_controller.h"
#include "support/operations_guard.h"
#include "support/statuses.h"

namespace fe100_test {
namespace {

using Fe100Eeprom = test::Fe100ControllerTest;
constexpr std::uint32_t kMeasure = FE100_INIT_EEPROM_SIZE;

std::vector<std::uint32_t> WrittenWords(const sim::SerialEeprom& part) {
  std::vector<std::uint32_t> words;
  for (const sim::SerialEepromCycle& cycle : part.log) {
    if (cycle.outcome == sim::SerialEepromOutcome::kWritten) words.push_back(cycle.address);
  }
  return words;
}

// The part is measured at open (64 or 256 words; a part that answers more
// address bits counts as 256) and its address width follows: the last word
// reads, the next index is refused without a clock.
TEST_F(Fe100Eeprom, MeasuredSizeSetsTheAddressWidth) {
  const struct {
    std::uint32_t words;
    int address_bits;
    std::uint32_t measured;
  } kCases[] = {{256, 8, 256}, {1024, 10, 256}};
  for (const auto& c : kCases) {
    std::vector<std::uint16_t> image = test::Fe100Eeprom({{254, 0xBEEF}}, c.words);
    Fit({.address_bits = c.address_bits}, image);
    Open(kMeasure);
    EXPECT_EQ(context_->eeprom_words, c.measured);
    std::uint32_t size = 0;
    ASSERT_EQ(HwlGetEepromSize(adapter_, &size), HWL_SUCCESS);
    EXPECT_EQ(size, c.measured);
    if (c.address_bits != 8) continue;
    std::uint16_t word = 0;
    ASSERT_EQ(HwlReadEeprom16(adapter_, 254, &word), HWL_SUCCESS);
    EXPECT_EQ(word, 0xBEEF);
    const std::size_t cycles = eeprom_->log.size();
    EXPECT_EQ(HwlReadEeprom16(adapter_, 256, &word), status::kEepromIndexIsBadOrOutOfRange);
    EXPECT_EQ(HwlWriteEeprom16(adapter_, 256, 1), status::kEepromIndexIsBadOrOutOfRange);
    EXPECT_EQ(eeprom_->log.size(), cycles);
  }
}

// Opened without measuring, the part is measured at its first access; on 64
// words index 63 reads with 6 address bits and 64 is refused. One word read
// costs a fixed number of CSR accesses and of virtual time.
TEST_F(Fe100Eeprom, UnmeasuredPartIsMeasuredAtFirstAccess) {
  Fit({}, test::Fe100Eeprom({{62, 0x1357}}));
  Open();
  EXPECT_EQ(context_->eeprom_words, 0u);
  std::uint16_t word = 0;
  ASSERT_EQ(HwlReadEeprom16(adapter_, 62, &word), HWL_SUCCESS);
  EXPECT_EQ(word, 0x1357);
  EXPECT_EQ(context_->eeprom_words, 64u);
  EXPECT_EQ(HwlReadEeprom16(adapter_, 64, &word), status::kEepromIndexIsBadOrOutOfRange);

  csr_log_.clear();
  const std::uint64_t start = machine_.clock.NowMicroseconds();
  ASSERT_EQ(HwlReadEeprom16(adapter_, 63, &word), HWL_SUCCESS);
  EXPECT_EQ(word, eeprom_->Word(63));
  EXPECT_EQ(csr_log_.size(), 104u);
  EXPECT_LT(machine_.clock.NowMicroseconds() - start, 450u);
}

// Words 0-62 summing to 0x1234 give the checksum 0xA886; the update writes
// it to the last word.
TEST_F(Fe100Eeprom, ChecksumMakesThePartAddUpToBaba) {
  std::vector<std::uint16_t> image(64, 0);
  image[0] = 0x1000;
  image[40] = 0x0234;
  Fit({}, image);
  Open(kMeasure);
  std::uint16_t checksum = 0;
  ASSERT_EQ(HwlCalculateEepromChecksum(adapter_, &checksum), HWL_SUCCESS);
  EXPECT_EQ(checksum, 0xA886);
  ASSERT_EQ(HwlUpdateEepromChecksum(adapter_), HWL_SUCCESS);
  EXPECT_EQ(eeprom_->Word(63), 0xA886);
  EXPECT_EQ(WrittenWords(*eeprom_), std::vector<std::uint32_t>{63});
}

// An image with the address flag 0 keeps words 0-2 and writes only the
// words that differ from the previous image, then the checksum.
TEST_F(Fe100Eeprom, ImageWriteKeepsTheAddressAndSkipsUnchangedWords) {
  const std::vector<std::uint16_t> before = test::Fe100Eeprom();
  Fit({.device_id = 0x0D10}, before);  // generation 2: no manageability CRC
  Open(kMeasure);
  std::vector<std::uint16_t> previous = before;
  std::vector<std::uint16_t> image = before;
  image[0] = 0xFFFF;
  image[1] = 0xEEEE;
  image[7] = 0x0707;
  image[30] = 0x3030;
  ASSERT_EQ(HwlWriteEepromImage(adapter_, image.data(), 64, 0, previous.data()), HWL_SUCCESS);
  EXPECT_EQ(WrittenWords(*eeprom_), (std::vector<std::uint32_t>{7, 30, 63}));
  EXPECT_EQ(eeprom_->Word(0), before[0]);
  EXPECT_EQ(eeprom_->Word(1), before[1]);
  EXPECT_EQ(eeprom_->Word(7), 0x0707);
  std::uint16_t sum = 0;
  for (std::uint32_t i = 0; i < 64; ++i) sum = static_cast<std::uint16_t>(sum + eeprom_->Word(i));
  EXPECT_EQ(sum, 0xBABA);
  EXPECT_EQ(adapter_->Operations.WriteEepromImage(adapter_, nullptr, 64, 0, nullptr), status::kEepromImageIsBad);
}

// A write the part never finishes is reported, after the full wait of the
// hardware's figure (this test alone waits it out), and the disable command
// still goes out (the busy part refuses it).
TEST_F(Fe100Eeprom, WriteThatNeverBecomesReadyFails) {
  Fit();
  Open(kMeasure);
  eeprom_->faults.busy_forever = true;
  const std::uint64_t start = machine_.clock.NowMicroseconds();
  EXPECT_EQ(HwlWriteEeprom16(adapter_, 5, 0x5555), status::kEepromWriteFailure);
  EXPECT_GE(machine_.clock.NowMicroseconds() - start, 200000u * 10u);
  ASSERT_FALSE(eeprom_->log.empty());
  EXPECT_EQ(eeprom_->log.back().opcode, 0x4u);  // write disable: start bit and opcode 00
  EXPECT_EQ(WrittenWords(*eeprom_), std::vector<std::uint32_t>{5});
}

// Word 8 gives the version text from generation 6 on; below, or with words
// 8 and 9 blank, "Not Implemented".
TEST_F(Fe100Eeprom, VersionTextFromWordEight) {
  const struct {
    std::uint16_t device_id;
    std::uint16_t word8;
    std::uint16_t word9;
    HWL_STATUS status;
    const char* text;
  } kCases[] = {
      {0x0D50, 0x1234, 0x0000, HWL_SUCCESS, "1.35.4"},
      {0x0D62, 0xFFF0, 0xFFFF, HWL_SUCCESS, "15.255.0"},
      {0x0D44, 0x1234, 0x0000, status::kNotImplemented, ""},
      {0x0D50, 0xFFFF, 0xFFFF, status::kNotImplemented, ""},
  };
  for (const auto& c : kCases) {
    Fit({.device_id = c.device_id}, test::Fe100Eeprom({{8, c.word8}, {9, c.word9}}));
    Open(kMeasure);
    char text[32] = {};
    EXPECT_EQ(HwlGetEepromVersionString(adapter_, text), c.status) << std::hex << c.device_id << " " << c.word8;
    EXPECT_STREQ(text, c.text);
  }
}

// The MAC address is words 0-2, each low byte first.
TEST_F(Fe100Eeprom, MacAddressFromTheFirstThreeWords) {
  Fit();
  Open(kMeasure);
  std::uint8_t address[6] = {};
  ASSERT_EQ(HwlReadAdapterMacAddress(adapter_, address), HWL_SUCCESS);
  EXPECT_EQ(std::vector<std::uint8_t>(address, address + 6),
            (std::vector<std::uint8_t>{0x00, 0x1B, 0x21, 0x3A, 0x4C, 0x5D}));
}

// The flash BAR's part is identified through a window that reaches its
// command address 0x5555, then mapped 64 KB wide; the part keeps its size.
// A LOM board (word 3 bit 11) with no expansion-ROM BAR has no flash.
TEST_F(Fe100Eeprom, FlashIsIdentifiedAndMappedSixtyFourKilobytesWide) {
  Fit({.flash = test::kFe100FlashPart});
  Open(FE100_INIT_FLASH);
  EXPECT_EQ(adapter_->FlashInfo.FlashId, 0x1F05);
  EXPECT_EQ(adapter_->FlashInfo.FlashSize, 0x10000u);
  EXPECT_EQ(context_->flash_part_size, 0x20000u);
  EXPECT_EQ(context_->eeprom_words, 64u);  // finding the flash measures the EEPROM
  EXPECT_NE(adapter_->FlashInfo.WindowVirtual, 0u);
  flash_->memory()[0xFFFF] = 0x42;
  std::uint8_t byte = 0;
  ASSERT_EQ(HwlReadFlash8(adapter_, 0xFFFF, &byte), HWL_SUCCESS);
  EXPECT_EQ(byte, 0x42);

  Fit({.flash = test::kFe100FlashPart}, test::Fe100Eeprom({{3, 0x0800}}));
  Open(FE100_INIT_FLASH);
  EXPECT_EQ(adapter_->FlashInfo.WindowPhysical, 0u);
  EXPECT_EQ(adapter_->FlashInfo.WindowVirtual, 0u);
  EXPECT_NE(HwlReadFlash8(adapter_, 0, &byte), HWL_SUCCESS);

  // With an expansion-ROM BAR the LOM board keeps its flash BAR's part.
  Fit({.flash = test::kFe100FlashPart}, test::Fe100Eeprom({{3, 0x0800}}),
      [](sim::PciFunction& function) { function.SetDword(0x30, 0xFFFE0000); });
  Open(FE100_INIT_FLASH);
  EXPECT_EQ(adapter_->FlashInfo.FlashId, 0x1F05);
}

// A mini-PCI board's flash answers through the expansion-ROM BAR, which the
// open enables at the flash BAR's address and the release turns off again.
TEST_F(Fe100Eeprom, MiniPciBoardEnablesItsExpansionRom) {
  sim::Fe100Setup setup;
  setup.eeprom.words = test::Fe100Eeprom();
  setup.flash = sim::Fe100Flash{.id = 0x1F05, .size = 0x20000, .expansion_rom = true};
  FitModel(0x0D04, 8, setup);
  EXPECT_EQ(function_->Dword(0x30), 0u);
  Open(FE100_INIT_FLASH | FE100_INIT_PCI_COMMAND);
  EXPECT_EQ(adapter_->FlashInfo.FlashId, 0x1F05);
  EXPECT_EQ(adapter_->FlashInfo.FlashSize, 0x10000u);
  const std::uint32_t rom = function_->Dword(0x30);
  EXPECT_EQ(rom & 1, 1u);
  EXPECT_NE(rom & ~1u, 0u);
  Close();
  EXPECT_EQ(function_->Dword(0x30), rom & ~1u);
}

// The manageability CRC applies from generation 5 on, except to the early
// device below revision 15; word 13 is flagged with bit 15 set and 14 clear.
TEST_F(Fe100Eeprom, ManageabilityCrcTypeAndWordThirteen) {
  const struct {
    std::uint16_t device_id;
    std::uint8_t revision;
    std::uint32_t type;
  } kCases[] = {{0x0D40, 14, 0}, {0x0D40, 15, 1}, {0x0D41, 1, 1}, {0x0D34, 20, 0}, {0x0D62, 0, 1}};
  auto adapter = std::make_unique<HwlAdapter>();
  for (const auto& c : kCases) {
    *adapter = HwlAdapter{};
    adapter->DeviceId = c.device_id;
    adapter->RevisionId = c.revision;
    EXPECT_EQ(_HwlFe100GetManageabilityCrcType(adapter.get(), 0, 0), c.type) << std::hex << c.device_id;
  }
  EXPECT_EQ(_HwlFe100GetManageabilityCrcType(nullptr, 0, 0), 0u);

  for (const auto& [word, flagged] : {std::pair{0x8000, true}, std::pair{0xC000, false}, std::pair{0x4000, false}}) {
    Fit({}, test::Fe100Eeprom({{13, static_cast<std::uint16_t>(word)}}));
    Open(kMeasure);
    EXPECT_EQ(_HwlFe100IsEepromWord13Flagged(adapter_), flagged) << std::hex << word;
  }
}

}  // namespace
}  // namespace fe100_test
