// SPI flash parts on bit-banged lines, driven through an open adapter whose
// register entries reach a simulated part: identification against the part
// table and the record it leaves, the line-level commands, the erases and
// the three ways of programming.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "hwl_internal.h"
#include "hwl_adapter_i.h"
#include "hwl_flash_i.h"
#include "hwl_polls_i.h"
#include "sim/devices/flash_parts/spi_part.h"
#include "sim/devices/hwl_driver/hwl_driver.h"
#include "sim/devices/chipset_spi_controller/chipset_spi_controller.h"
#include "support/flash_adapter.h"
#include "support/open_adapter.h"
#include "support/operations_guard.h"
#include "support/pci_machines.h"
#include "support/statuses.h"

namespace {

using Bytes = std::vector<std::uint8_t>;
using Lines = std::vector<std::string>;
using sim::SpiPartRow;
// An erase or program command: its opcode and 24-bit address.
using Command = std::pair<std::uint8_t, std::uint32_t>;
using Commands = std::vector<Command>;

constexpr std::uint8_t kBlockProtect = 0x1C;

// Parts as they answer on the wire. The arrays are small: only what a test
// touches has to exist.
SpiPartRow PagePart(std::array<std::uint8_t, 3> jedec, std::uint32_t size = 0x40000) {
  return {jedec, std::nullopt, std::nullopt, std::nullopt, size, 0x1000, 0x10000, 256,
          0xC7,  0x20,         0xD8,         true,         false, false};
}
// An auto-address-increment part: 25VF020-like.
const SpiPartRow kBytePart = {{0xBF, 0x43, 0x8C}, std::nullopt, std::nullopt, std::nullopt, 0x40000, 0x1000,
                              0x8000,             0,            0x60,         0x20,         0x52,    false,
                              true,               true};
// Knows no JEDEC read: the line stays high.
SpiPartRow LegacyPart(std::optional<std::array<std::uint8_t, 2>> id_90,
                      std::optional<std::array<std::uint8_t, 2>> id_ab,
                      std::optional<std::array<std::uint8_t, 2>> id_15) {
  return {{0xFF, 0xFF, 0xFF}, id_90, id_ab, id_15, 0x10000, 0x1000, 0x10000, 256, 0xC7, 0x20, 0xD8,
          true,               false, true};
}

void ExpectSamePart(const HwlSpiFlashPart& got, const HwlSpiFlashPart& want) {
  EXPECT_EQ(got.Id, want.Id);
  EXPECT_EQ(got.Size, want.Size);
  EXPECT_EQ(got.SmallSectorSize, want.SmallSectorSize);
  EXPECT_EQ(got.BlockSize, want.BlockSize);
  EXPECT_EQ(got.Name, want.Name);
  EXPECT_EQ(got.ProgramMethod, want.ProgramMethod);
  EXPECT_EQ(got.ChipEraseOpcode, want.ChipEraseOpcode);
  EXPECT_EQ(got.SectorEraseOpcode, want.SectorEraseOpcode);
  EXPECT_EQ(got.BlockEraseOpcode, want.BlockEraseOpcode);
  EXPECT_EQ(got.ReadOpcode, want.ReadOpcode);
  EXPECT_EQ(got.ProgramOpcode, want.ProgramOpcode);
  EXPECT_EQ(got.WriteEnableOpcodes, want.WriteEnableOpcodes);
  EXPECT_EQ(got.UnprotectAtIdentification, want.UnprotectAtIdentification);
}

class ChipsetSpiController : public test::OpenAdapterTest {
 protected:
  ChipsetSpiController() : OpenAdapterTest(test::kAdapterAt4_0_1) {}

  void TearDown() override {
    flash_.reset();
    OpenAdapterTest::TearDown();
  }

  // Puts a part built from `row` on the lines, with counted line callbacks.
  sim::SpiPart& Attach(const SpiPartRow& row, std::uint32_t busy_polls = 0) {
    flash_.reset();
    part_ = std::make_unique<sim::SpiPart>(row, busy_polls);
    flash_.emplace(machine_, adapter_);
    flash_->ConnectLines(*part_);
    flash_->CountLineCallbacks();
    return *part_;
  }

  // Identifies the attached part and forgets the cycles that took.
  void Identify() {
    ASSERT_EQ(_HwlIdentifySerialFlash(adapter_), HWL_SUCCESS);
    part_->log.clear();
    flash_->line_acquires = flash_->line_releases = 0;
  }

  // Applies table row `row` as a module that knows its part would.
  void Apply(std::uint16_t id, std::uint32_t size) {
    const HwlSpiFlashPart* row = nullptr;
    ASSERT_TRUE(_HwlFindSpiFlashPart(&id, &row));
    ASSERT_EQ(_HwlApplySpiFlashPart(adapter_, row, size), HWL_SUCCESS);
    part_->log.clear();
  }

  Bytes Opcodes() const {
    Bytes opcodes;
    for (const auto& cycle : part_->log) opcodes.push_back(cycle.opcode);
    return opcodes;
  }

  // The commands of the cycles with `opcode` among them.
  Commands CommandsOf(std::initializer_list<std::uint8_t> opcodes) const {
    Commands commands;
    for (const auto& cycle : part_->log) {
      for (const std::uint8_t opcode : opcodes) {
        if (cycle.opcode != opcode) continue;
        const Bytes& sent = cycle.sent;
        std::uint32_t address = 0;
        if (sent.size() >= 3) address = sent[0] << 16 | sent[1] << 8 | sent[2];
        commands.emplace_back(opcode, address);
      }
    }
    return commands;
  }

  // The last command released the part: the chip-select line is high. (That
  // every earlier one did shows in the log: one cycle per command.)
  void ExpectReleased() const {
    EXPECT_FALSE(part_->selected());
    EXPECT_NE(flash_->registers.Value(test::kSpiControlRegister) & test::kSpiSelect, 0u);
  }

  std::uint64_t Accesses() const { return flash_->window.reads + flash_->window.writes; }

  std::unique_ptr<sim::SpiPart> part_;
  std::optional<test::FlashAdapter> flash_;
};

// ---- identification ------------------------------------------------------------------------
TEST_F(ChipsetSpiController, IdentificationFindsRowAndSize) {
  using Id = std::optional<std::array<std::uint8_t, 2>>;
  const struct {
    const char* why;
    SpiPartRow part;
    HWL_STATUS status;
    std::uint16_t id;
    const char* name;
    std::uint32_t size;
    Bytes opcodes;  // every cycle of the identification
  } kCases[] = {
      {"a JEDEC ID with its row's size", PagePart({0x1F, 0x45, 0x01}), 0, 0x1F45, "Atmel 26DF081", 0x100000,
       {0x9F, 0x06, 0x01}},
      {"capacity 10h names the M25P05", PagePart({0x20, 0x20, 0x10}), 0, 0x20FC, "Numonyx M25P05", 0x10000, {0x9F}},
      {"capacity 11h names the M25P10", PagePart({0x20, 0x20, 0x11}), 0, 0x20FD, "Numonyx M25P10", 0x20000, {0x9F}},
      {"capacity 17h: the M25P row by capacity", PagePart({0x20, 0x20, 0x17}), 0, 0x20FE, "Numonyx M25P", 0x800000,
       {0x9F}},
      {"capacity 18h stays on the family", PagePart({0x20, 0x20, 0x18}), 0, 0x2020, "Numonyx M25P Family",
       0x1000000, {0x9F}},
      {"M25PE capacity 15h", PagePart({0x20, 0x80, 0x15}), 0, 0x20FB, "Numonyx M25PE16", 0x200000, {0x9F}},
      {"M25PE capacity 14h stays", PagePart({0x20, 0x80, 0x14}), 0, 0x2080, "Numonyx M25PE Family", 0x100000,
       {0x9F}},
      {"manufacturer 1Fh: 128 KB units", PagePart({0x1F, 0x66, 0x04}), 0, 0x1F66, "Atmel 25FS Family", 0x80000,
       {0x9F}},
      {"others: a power of two", PagePart({0xC2, 0x20, 0x15}), 0, 0xC220, "MX 25L Family", 0x200000,
       {0x9F, 0x06, 0x01}},
      {"the largest power that fits", PagePart({0xEF, 0x40, 0x1F}), 0, 0xEF40, "Winbond W25Q Family", 0x80000000,
       {0x9F}},
      {"a capacity beyond 32 bits: no size", PagePart({0xEF, 0x40, 0x20}), 0, 0xEF40, "Winbond W25Q Family", 0,
       {0x9F}},
      {"capacity FFh: no size", PagePart({0xEF, 0x30, 0xFF}), 0, 0xEF30, "Winbond W25X Family", 0, {0x9F}},
      {"legacy 90h", LegacyPart(Id{{0xBF, 0x44}}, Id{{0x1F, 0x65}}, std::nullopt), 0, 0xBF44, "SST 25VF040",
       0x80000, {0x9F, 0x90, 0x50, 0x01}},
      {"legacy ABh after an unknown 90h", LegacyPart(std::nullopt, Id{{0x1F, 0x65}}, std::nullopt), 0, 0x1F65,
       "Atmel 25F512", 0x10000, {0x9F, 0x90, 0xAB}},
      {"legacy 15h last", LegacyPart(Id{{0x12, 0x34}}, std::nullopt, Id{{0x9D, 0x7C}}), 0, 0x9D7C, "PMC 25LV010",
       0x20000, {0x9F, 0x90, 0xAB, 0x15}},
      {"a legacy row without a size", LegacyPart(Id{{0xEF, 0x40}}, std::nullopt, std::nullopt), 0, 0xEF40,
       "Winbond W25Q Family", 0, {0x9F, 0x90}},
      {"nothing known", LegacyPart(Id{{0x12, 0x34}}, Id{{0x56, 0x78}}, Id{{0x9A, 0xBC}}), status::kFlashDoesNotExist,
       0xFDFD, nullptr, 0, {0x9F, 0x90, 0xAB, 0x15}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    adapter_->FlashInfo = {};
    Attach(c.part);
    EXPECT_EQ(_HwlIdentifySerialFlash(adapter_), c.status);
    const HwlFlashInfo& info = adapter_->FlashInfo;
    EXPECT_EQ(info.FlashId, c.id);
    EXPECT_EQ(info.Part.Id, c.id);
    EXPECT_EQ(Opcodes(), c.opcodes);
    EXPECT_EQ(flash_->line_acquires, flash_->line_releases);
    ExpectReleased();
    if (c.name == nullptr) {
      EXPECT_EQ(info.SerialIdentified, 0);
      continue;
    }
    EXPECT_EQ(info.SerialIdentified, 1);
    EXPECT_STREQ(info.Part.Name, c.name);
    EXPECT_EQ(info.SerialFlashSize, c.size);
    EXPECT_EQ(info.Part.Size, c.size);
  }
}

// The row applied at identification is the table's with the detected size,
// and the parts whose row asks for it lose their block protection at once.
TEST_F(ChipsetSpiController, IdentificationAppliesRowAndUnprotects) {
  const struct {
    const char* why;
    SpiPartRow part;
    std::size_t row;
    Bytes opcodes;
    std::uint8_t status_after;
  } kCases[] = {
      {"write enable, then the status write", PagePart({0x1F, 0x45, 0x01}), 8, {0x9F, 0x06, 0x01}, 0},
      {"status-register enable on a byte-program part", kBytePart, 39, {0x9F, 0x50, 0x01}, 0},
      {"a row without the flag keeps the protection", PagePart({0x1F, 0x65, 0x00}), 1, {0x9F}, kBlockProtect},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    adapter_->FlashInfo = {};
    sim::SpiPart& part = Attach(c.part);
    part.set_status(kBlockProtect);
    const std::uint64_t before = Milliseconds();
    ASSERT_EQ(_HwlIdentifySerialFlash(adapter_), HWL_SUCCESS);
    EXPECT_EQ(Opcodes(), c.opcodes);
    EXPECT_EQ(part.status(), c.status_after);
    const HwlSpiFlashPart& row = kHwlSpiFlashParts[c.row];
    ExpectSamePart(adapter_->FlashInfo.Part, row);
    if (row.UnprotectAtIdentification == 1) {
      EXPECT_EQ(part.log.back().sent, Bytes{0x02});
      EXPECT_EQ(part.log.back().outcome, sim::SpiPartOutcome::kDone);
      EXPECT_EQ(flash_->line_acquires, 2);  // the JEDEC read and the unprotect
      EXPECT_GE(Milliseconds() - before, 10u);
    } else {
      EXPECT_EQ(flash_->line_acquires, 1);
    }
    EXPECT_EQ(flash_->line_releases, flash_->line_acquires);
  }
}

TEST_F(ChipsetSpiController, RowsAreFoundById) {
  std::uint16_t id = 0xBF86;
  const HwlSpiFlashPart* row = nullptr;
  EXPECT_TRUE(_HwlFindSpiFlashPart(&id, &row));
  EXPECT_EQ(row, &kHwlSpiFlashParts[42]);
  id = 0xFEFE;
  EXPECT_TRUE(_HwlFindSpiFlashPart(&id, &row));
  EXPECT_STREQ(row->Name, "40G Protected Flash");
  id = 0x1234;
  EXPECT_FALSE(_HwlFindSpiFlashPart(&id, &row));
  EXPECT_EQ(id, 0xFDFD);
  EXPECT_EQ(row, &kHwlSpiFlashParts[0]);
  EXPECT_EQ(_HwlApplySpiFlashPart(adapter_, nullptr, 0), HWL_INVALID_PARAMETER);
  EXPECT_EQ(_HwlApplySpiFlashPart(nullptr, row, 0), HWL_INVALID_PARAMETER);
}

// ---- line level -------------------------------------------------------------------------------
TEST_F(ChipsetSpiController, StatusWriteByMethodAndFlag) {
  HwlSetDebugMask(0x10200);
  const struct {
    SpiPartRow part;
    std::uint8_t unprotect;
    std::uint8_t enable;
    std::uint8_t written;
  } kCases[] = {
      {PagePart({0x1F, 0x65, 0x00}), 1, 0x06, 0x02},
      {PagePart({0x1F, 0x65, 0x00}), 0, 0x06, 0xBE},
      {kBytePart, 1, 0x50, 0x02},
      {kBytePart, 0, 0x50, 0xBE},
  };
  for (const auto& c : kCases) {
    adapter_->FlashInfo = {};
    sim::SpiPart& part = Attach(c.part);
    Identify();
    ClearTrace();
    EXPECT_EQ(_HwlSerialFlashWriteStatusRegister(adapter_, c.unprotect), HWL_SUCCESS);
    ASSERT_EQ(part.log.size(), 2u);
    EXPECT_EQ(part.log[0].opcode, c.enable);
    EXPECT_EQ(part.log[1].opcode, 0x01);
    EXPECT_EQ(part.log[1].sent, Bytes{c.written});
    EXPECT_EQ(part.status() & 0xBC, c.written & 0xBC);
    EXPECT_EQ(Trace(), Lines{"00010200 Entering _HwlSerialFlashWriteStatusRegister - writing status register\n"});
    ExpectReleased();
  }
  EXPECT_EQ(_HwlSerialFlashWriteStatusRegister(nullptr, 1), status::kAdapterHandleIsInvalid);
}

TEST_F(ChipsetSpiController, ReadsAreLittleEndianAndReleaseTheLines) {
  sim::SpiPart& part = Attach(PagePart({0x1F, 0x65, 0x00}, 0x1000));
  for (std::uint32_t at = 0; at < 16; ++at) part.memory()[at] = static_cast<std::uint8_t>(0xA0 + at);

  std::uint8_t byte = 0x55;
  EXPECT_EQ(_HwlSerialFlashReadByte(adapter_, 5, &byte), HWL_SUCCESS);
  EXPECT_EQ(byte, 0xA5);
  ExpectReleased();
  std::uint16_t word = 0;
  EXPECT_EQ(_HwlSerialFlashReadWord(adapter_, 2, &word), HWL_SUCCESS);
  EXPECT_EQ(word, 0xA3A2);
  std::uint32_t dword = 0;
  EXPECT_EQ(_HwlSerialFlashReadDword(adapter_, 8, &dword), HWL_SUCCESS);
  EXPECT_EQ(dword, 0xABAAA9A8u);
  Bytes buffer(12, 0x55);
  EXPECT_EQ(_HwlSerialFlashReadBuffer(adapter_, 12, buffer.data()), HWL_SUCCESS);
  EXPECT_EQ(buffer, (Bytes{0xA0, 0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8, 0xA9, 0xAA, 0xAB}));
  ExpectReleased();
  // A byte, a word of two and a dword of four byte reads, and one buffer read.
  ASSERT_EQ(part.log.size(), 8u);
  EXPECT_EQ(part.log[0].sent, (Bytes{0, 0, 5}));
  EXPECT_EQ(part.log[7].answered, 12u);
  EXPECT_EQ(flash_->line_acquires, 8);
  EXPECT_EQ(flash_->line_releases, 8);

  EXPECT_EQ(_HwlSerialFlashReadByte(adapter_, 0, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(_HwlSerialFlashReadByte(nullptr, 0, &byte), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(_HwlSerialFlashReadBuffer(adapter_, 4, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(_HwlSerialFlashReadWord(adapter_, 0, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(_HwlSerialFlashReadDword(adapter_, 0, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(part.log.size(), 8u);
}

// Every line change is one read-modify-write; nothing else touches the
// registers. A status read: select, eight bits out, the leading answer bit
// read as it stands, seven clocked in, release.
TEST_F(ChipsetSpiController, RegisterAccessesPerCommand) {
  sim::SpiPart& part = Attach(PagePart({0x1F, 0x65, 0x00}, 0x1000));
  part.set_status(0xA2);
  EXPECT_EQ(_HwlSerialFlashReadStatus(adapter_), 0xA2);
  EXPECT_EQ(Accesses(), 2u + 8 * 6 + 1 + 7 * 5 + 2);
  EXPECT_EQ(flash_->window.writes, 1u + 8 * 3 + 7 * 2 + 1);
  ExpectReleased();
  part.set_status(0);
  part.log.clear();

  flash_->window.reads = flash_->window.writes = 0;
  _HwlSerialFlashWriteEnable(adapter_);
  EXPECT_EQ(Accesses(), 2 * (2u + 8 * 6 + 2));
  _HwlSerialFlashWriteDword(adapter_, 0x10, 0x44332211);
  EXPECT_EQ(Accesses(), 2 * (2u + 8 * 6 + 2) + 4 * (2u + 5 * 8 * 6 + 2));
  ExpectReleased();
  // The caller enables each byte program; here only the first one was.
  ASSERT_EQ(part.log.size(), 6u);
  EXPECT_EQ(part.log[2].opcode, 0x02);
  EXPECT_EQ(part.log[2].sent, (Bytes{0, 0, 0x10, 0x11}));
  EXPECT_EQ(part.log[5].sent, (Bytes{0, 0, 0x13, 0x44}));
  EXPECT_EQ(part.memory()[0x10], 0x11);
  // The write primitives leave the line callbacks to their caller.
  EXPECT_EQ(flash_->line_acquires, 0);
}

// ---- erases -------------------------------------------------------------------------------------
TEST_F(ChipsetSpiController, ImageEraseChoosesSectorOrBlock) {
  const struct {
    std::uint32_t length;
    Commands erases;
  } kCases[] = {
      {0x1000, {{0x20, 0}}},
      {0x1001, {{0xD8, 0}}},
      {0x3000, {{0xD8, 0}}},
      {0x20000, {{0xD8, 0}, {0xD8, 0x10000}}},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.length);
    adapter_->FlashInfo = {};
    sim::SpiPart& part = Attach(PagePart({0x1F, 0x43, 0x00}));
    Identify();  // row 6
    std::fill(part.memory().begin(), part.memory().end(), 0);
    EXPECT_EQ(_HwlSerialFlashEraseForImage(adapter_, c.length), HWL_SUCCESS);
    EXPECT_EQ(CommandsOf({0x20, 0xD8, 0xC7}), c.erases);
    const std::uint32_t erased = c.erases[0].first == 0x20 ? 0x1000 : 0x10000 * c.erases.size();
    EXPECT_EQ(part.memory()[erased - 1], 0xFF);
    EXPECT_EQ(part.memory()[erased], 0x00);
    EXPECT_EQ(flash_->line_acquires, 1);
    EXPECT_EQ(flash_->line_releases, 1);
    ExpectReleased();
  }
}

TEST_F(ChipsetSpiController, BlockEraseStepsByTheRowsBlockSize) {
  HwlSetDebugMask(0x80000);
  Attach(kBytePart);
  Apply(0xBF41, 0x40000);  // row 33, block size 0x1000A
  ClearTrace();
  EXPECT_EQ(_HwlSerialFlashEraseForImage(adapter_, 0x30000), HWL_SUCCESS);
  // The part takes 52h for its blocks; only the addresses matter here.
  EXPECT_EQ(CommandsOf({0xD8}), (Commands{{0xD8, 0}, {0xD8, 0x1000A}, {0xD8, 0x20014}}));
  const Lines trace = Trace();
  ASSERT_EQ(trace.size(), 7u);
  EXPECT_EQ(trace[0], "00080000 Running large sector erase\n");
  EXPECT_EQ(trace[1], "00080000 Erasing Sector cmd(d8) range 0-65546\n");
  EXPECT_EQ(trace[5], "00080000 Erasing Sector cmd(d8) range 131092-196638\n");
}

TEST_F(ChipsetSpiController, RangeErase) {
  sim::SpiPart& part = Attach(PagePart({0x1F, 0x43, 0x00}));
  Identify();
  EXPECT_EQ(_HwlSerialFlashEraseSectors(adapter_, 0x2000, 0x1800), HWL_SUCCESS);
  EXPECT_EQ(CommandsOf({0x20, 0xD8}), (Commands{{0x20, 0x2000}, {0x20, 0x3000}}));
  EXPECT_EQ(flash_->line_acquires, 1);
  EXPECT_EQ(flash_->line_releases, 1);

  part.log.clear();
  EXPECT_EQ(_HwlSerialFlashEraseSectors(adapter_, 0x2000, 0), status::kTimeoutError);  // nothing erased
  EXPECT_EQ(_HwlSerialFlashEraseSectors(nullptr, 0, 0x1000), status::kTimeoutError);
  // A range past the 32-bit addresses is refused rather than wrapped to 0.
  EXPECT_EQ(_HwlSerialFlashEraseSectors(adapter_, 0xFFFFF000, 0x2000), status::kFlashIndexIsBadOrOurOfRange);
  EXPECT_TRUE(part.log.empty());
  EXPECT_EQ(_HwlSerialFlashEraseSectors(adapter_, 0xFFFFF000, 0x1000), HWL_SUCCESS);
  EXPECT_EQ(CommandsOf({0x20}), (Commands{{0x20, 0xFFF000}}));

  // Without small sectors the blocks are the granule.
  adapter_->FlashInfo = {};
  Attach(PagePart({0x20, 0x20, 0x14}));
  Identify();  // "Numonyx M25P"
  EXPECT_EQ(_HwlSerialFlashEraseSectors(adapter_, 0x10000, 0x10000), HWL_SUCCESS);
  EXPECT_EQ(CommandsOf({0x20, 0xD8}), (Commands{{0xD8, 0x10000}}));
}

// A family row without any erase granule must not step by 0 bytes.
TEST_F(ChipsetSpiController, PartWithoutEraseGranuleIsRefused) {
  Attach(PagePart({0x20, 0x20, 0x18}));
  Identify();
  ASSERT_STREQ(adapter_->FlashInfo.Part.Name, "Numonyx M25P Family");
  EXPECT_EQ(_HwlSerialFlashEraseForImage(adapter_, 0x1000), status::kFlashCouldNotBeErased);
  EXPECT_EQ(_HwlSerialFlashEraseSectors(adapter_, 0, 0x1000), status::kFlashCouldNotBeErased);
  EXPECT_EQ(_HwlSerialFlashEraseRange(adapter_, 0x1000, 0x20, 0), status::kFlashCouldNotBeErased);
  EXPECT_TRUE(part_->log.empty());
  EXPECT_EQ(flash_->line_acquires, flash_->line_releases);
}

TEST_F(ChipsetSpiController, ChipErase) {
  // With its own opcode.
  sim::SpiPart& part = Attach(PagePart({0x1F, 0x43, 0x00}), 2);
  Identify();
  std::fill(part.memory().begin(), part.memory().end(), 0);
  EXPECT_EQ(_HwlSerialFlashEraseImage(adapter_), HWL_SUCCESS);
  EXPECT_EQ(Opcodes(), (Bytes{0x06, 0x06, 0xC7, 0x05, 0x05, 0x05}));  // busy, busy, idle
  EXPECT_EQ(part.memory().back(), 0xFF);
  EXPECT_EQ(flash_->line_acquires, 1);
  EXPECT_EQ(flash_->line_releases, 1);
  ExpectReleased();

  // Without one: the image erase over the whole detected size.
  adapter_->FlashInfo = {};
  SpiPartRow row = PagePart({0x9D, 0x7B, 0x00}, 0x10000);
  row.chip_erase = 0;
  row.sector_erase = 0xD7;
  row.block_size = 0x8000;
  sim::SpiPart& pmc = Attach(row);
  Identify();  // "PMC 25LV512"
  std::fill(pmc.memory().begin(), pmc.memory().end(), 0);
  EXPECT_EQ(_HwlSerialFlashEraseImage(adapter_), HWL_SUCCESS);
  EXPECT_EQ(CommandsOf({0xD8, 0xD7}), (Commands{{0xD8, 0}, {0xD8, 0x8000}}));
  EXPECT_EQ(pmc.memory().front(), 0xFF);
  EXPECT_EQ(pmc.memory().back(), 0xFF);
  ExpectReleased();

  EXPECT_EQ(_HwlSerialFlashEraseImage(nullptr), status::kAdapterHandleIsInvalid);
}

// Without an identified part the chip erase has nothing to erase by, and
// must not go round through operation 119 back into itself.
TEST_F(ChipsetSpiController, ChipEraseOfUnknownPart) {
  Attach(PagePart({0x12, 0x34, 0x00}));
  Ops().EraseFlashImage = _HwlSerialFlashEraseImage;
  EXPECT_EQ(_HwlSerialFlashEraseImage(adapter_), status::kFlashIdIsUnknown);
  EXPECT_EQ(_HwlSerialFlashEraseForImage(adapter_, 0x1000), status::kFlashIdIsUnknown);
  EXPECT_EQ(CommandsOf({0x20, 0xD8, 0xC7}), Commands{});
}

TEST_F(ChipsetSpiController, EraseTimeouts) {
  HwlSetDebugMask(0x80000);
  sim::SpiPart& part = Attach(PagePart({0x1F, 0x43, 0x00}));
  Identify();
  part.faults.busy_forever = true;
  ClearTrace();
  std::uint64_t before = Milliseconds();
  EXPECT_EQ(_HwlSerialFlashEraseSectors(adapter_, 0, 0x2000), status::kTimeoutError);
  EXPECT_EQ(CommandsOf({0x20}).size(), 1u);  // stops at the first sector
  EXPECT_GE(Milliseconds() - before, 100u * 100);
  EXPECT_LT(Milliseconds() - before, 100u * 101);
  EXPECT_EQ(Trace().back(), "00080000 Timeout error on erase\n");
  EXPECT_EQ(Trace()[Trace().size() - 2], "00080000 Status Register = 00000003\n");
  EXPECT_EQ(flash_->line_acquires, flash_->line_releases);

  // The chip erase: still busy after its 100 polls is a timeout too.
  adapter_->FlashInfo = {};
  sim::SpiPart& other = Attach(PagePart({0x1F, 0x43, 0x00}));
  Identify();
  other.faults.busy_forever = true;
  before = Milliseconds();
  EXPECT_EQ(_HwlSerialFlashEraseImage(adapter_), status::kTimeoutError);
  EXPECT_GE(Milliseconds() - before, 100u * 100);
  EXPECT_LT(Milliseconds() - before, 100u * 101);
  EXPECT_EQ(flash_->line_acquires, 1);
  EXPECT_EQ(flash_->line_releases, 1);
}

// A protected part refuses the erase; the status read after it still shows
// the protection, and the erase reports it.
TEST_F(ChipsetSpiController, ProtectedPartRefusesErase) {
  SpiPartRow row = PagePart({0x1F, 0x65, 0x00}, 0x10000);  // "Atmel 25F512": no unprotect
  row.chip_erase = 0x62;
  row.sector_erase = 0;
  row.sector_size = 0;
  row.block_erase = 0x52;
  row.block_size = 0x8000;
  sim::SpiPart& part = Attach(row);
  part.set_status(kBlockProtect);
  Identify();
  std::fill(part.memory().begin(), part.memory().end(), 0);
  EXPECT_EQ(_HwlSerialFlashEraseImage(adapter_), status::kFlashRegionProtected);
  EXPECT_EQ(_HwlSerialFlashEraseSectors(adapter_, 0, 0x8000), status::kFlashRegionProtected);
  EXPECT_EQ(_HwlSerialFlashEraseForImage(adapter_, 0x10000), status::kFlashRegionProtected);
  for (const auto& cycle : part.log) {
    if (cycle.opcode == 0x62 || cycle.opcode == 0x52) {
      EXPECT_EQ(cycle.outcome, sim::SpiPartOutcome::kProtected);
    }
  }
  EXPECT_EQ(part.memory()[0], 0x00);
  EXPECT_EQ(flash_->line_acquires, flash_->line_releases);
}

// ---- programming ------------------------------------------------------------------------------
Bytes Pattern(std::size_t length, std::uint8_t seed = 0) {
  Bytes data(length);
  for (std::size_t i = 0; i < length; ++i) data[i] = static_cast<std::uint8_t>(seed + i * 7 + (i >> 8));
  return data;
}

std::vector<int> gPercents;
void RecordPercent(std::uint8_t percent) { gPercents.push_back(percent); }

TEST_F(ChipsetSpiController, PageProgramAfterTheWindowFails) {
  HwlSetDebugMask(0x80000);
  sim::SpiPart& part = Attach(PagePart({0x1F, 0x43, 0x00}, 0x20000));
  Identify();
  ClearTrace();
  gPercents.clear();
  const Bytes data = Pattern(300);
  EXPECT_EQ(_HwlSerialFlashProgram(adapter_, data.data(), 300, 0x10000, RecordPercent), HWL_SUCCESS);
  // No flash window entries: every try of the first byte failed.
  EXPECT_EQ(Trace(), Lines{"00080000 _HwlSerialFlashUsingBarsWriteImage: Flash write failed for offset 0x10000\n"});
  EXPECT_EQ(flash_->write_enables, 25);
  const Commands programs = CommandsOf({0x02});
  EXPECT_EQ(programs, (Commands{{0x02, 0x10000}, {0x02, 0x10100}}));
  std::vector<std::size_t> data_bytes;
  for (const auto& cycle : part.log) {
    if (cycle.opcode == 0x02) data_bytes.push_back(cycle.sent.size() - 3);
  }
  EXPECT_EQ(data_bytes, (std::vector<std::size_t>{256, 44}));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), part.memory().begin() + 0x10000));
  EXPECT_EQ(part.memory()[0x10000 + 300], 0xFF);
  EXPECT_EQ(gPercents, (std::vector<int>{0, 0}));  // the window's try, then the page program
  EXPECT_EQ(flash_->line_acquires, 1);
  EXPECT_EQ(flash_->line_releases, 1);
  ExpectReleased();
}

TEST_F(ChipsetSpiController, AutoAddressIncrementProgram) {
  sim::SpiPart& part = Attach(kBytePart);
  Identify();  // "SST 25VF020"
  const Bytes data = Pattern(260, 0x31);
  EXPECT_EQ(_HwlSerialFlashProgram(adapter_, data.data(), 260, 0x100, nullptr), HWL_SUCCESS);
  // Per chunk: write enable, the opening AFh with the address, the rest of
  // the chunk's bytes one AFh each, write disable, the busy poll.
  Bytes expected{0x06, 0x06};
  expected.insert(expected.end(), 256, 0xAF);
  expected.insert(expected.end(), {0x04, 0x05, 0x06, 0x06, 0xAF, 0xAF, 0xAF, 0xAF, 0x04, 0x05});
  EXPECT_EQ(Opcodes(), expected);
  EXPECT_EQ(part.log[2].sent, (Bytes{0x00, 0x01, 0x00, data[0]}));
  EXPECT_EQ(part.log[3].sent, (Bytes{data[1]}));
  EXPECT_EQ(part.log[262].sent, (Bytes{0x00, 0x02, 0x00, data[256]}));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), part.memory().begin() + 0x100));
  EXPECT_EQ(flash_->line_acquires, 1);
  ExpectReleased();
}

TEST_F(ChipsetSpiController, ProgramRefusals) {
  sim::SpiPart& part = Attach(PagePart({0x1F, 0x86, 0x00}, 0x10000));
  const Bytes data = Pattern(0x200);
  // No part identified.
  EXPECT_EQ(_HwlSerialFlashProgram(adapter_, data.data(), 16, 0, nullptr), status::kFlashIdIsUnknown);
  // A protected row is not programmed by this layer.
  Apply(0x1F86, 0x10000);
  EXPECT_EQ(_HwlSerialFlashProgram(adapter_, data.data(), 16, 0, nullptr), status::kFlashIdIsUnknown);
  EXPECT_TRUE(CommandsOf({0x02, 0xAF}).empty());
  EXPECT_EQ(part.memory()[0], 0xFF);

  // A range that would wrap in 32 bits is not within the part, and is not
  // programmed at wrapped addresses either.
  Apply(0x1F43, 0x10000);
  flash_->write_enables = 0;
  EXPECT_EQ(_HwlSerialFlashProgram(adapter_, data.data(), 0x200, 0xFFFFFF00, nullptr),
            status::kFlashIndexIsBadOrOurOfRange);
  EXPECT_EQ(flash_->write_enables, 0);
  EXPECT_TRUE(part.log.empty());
}

// The program wait polls the status 1000 times; the second part's wait is
// shortened to 100 polls.
TEST_F(ChipsetSpiController, ProgramBusyTimeouts) {
  const test::ScopedRestore<HwlPollCounts> counts(gHwlPolls);
  HwlSetDebugMask(0x80000);
  const struct {
    SpiPartRow part;
    std::uint8_t opcode;
    const char* trace;
    std::uint32_t polls;
  } kCases[] = {
      {PagePart({0x1F, 0x43, 0x00}), 0x02,
       "00080000 _HwlAtmelSerialFlashWriteImage: Flash write failed for offset 0x1000\n", 1000},
      {kBytePart, 0xAF, "00080000 _HwlSstSerialFlashWriteImage: Flash write failed for offset 0x1000\n", 100},
  };
  for (const auto& c : kCases) {
    gHwlPolls.SerialFlashProgram = c.polls;
    adapter_->FlashInfo = {};
    sim::SpiPart& part = Attach(c.part);
    Identify();
    part.faults.busy_forever = true;
    flash_->window.log = false;  // a thousand polls
    ClearTrace();
    const Bytes data = Pattern(300);
    EXPECT_EQ(_HwlSerialFlashProgram(adapter_, data.data(), 300, 0x1000, nullptr), status::kFlashWriteFailed);
    EXPECT_EQ(Trace().back(), c.trace);
    // Stops after the first chunk's polls.
    std::size_t polls = 0;
    for (const auto& cycle : part.log) polls += cycle.opcode == 0x05;
    EXPECT_EQ(polls, c.polls);
    EXPECT_EQ(CommandsOf({c.opcode}).front(), (Command{c.opcode, 0x1000}));
    EXPECT_EQ(flash_->line_acquires, flash_->line_releases);
  }
}

// ---- the flash window -------------------------------------------------------------------------
TEST_F(ChipsetSpiController, WindowProgramsWithoutLineTraffic) {
  sim::SpiPart& part = Attach(PagePart({0x1F, 0x43, 0x00}, 0x4000));
  Identify();
  flash_->MapWindow(part, true);
  Ops().ReadFlash8 = _HwlGenericReadFlash8;
  Ops().WriteFlash8 = _HwlGenericWriteFlash8;
  adapter_->FlashInfo.SerialFlashSize = 0x4000;
  flash_->window.reads = flash_->window.writes = 0;
  gPercents.clear();
  const Bytes data = Pattern(2500, 0x10);
  EXPECT_EQ(_HwlSerialFlashProgram(adapter_, data.data(), 2500, 0x800, RecordPercent), HWL_SUCCESS);
  EXPECT_EQ(Accesses(), 0u);
  EXPECT_TRUE(part.log.empty());
  EXPECT_EQ(flash_->write_enables, 2500);
  EXPECT_EQ(flash_->write_disables, 2500);
  EXPECT_TRUE(std::equal(data.begin(), data.end(), part.memory().begin() + 0x800));
  EXPECT_EQ(gPercents, (std::vector<int>{0, 40, 81}));

  // Beyond the detected size the window is not tried.
  flash_->write_enables = 0;
  EXPECT_EQ(_HwlSerialFlashProgram(adapter_, data.data(), 16, 0x3FF8, nullptr), HWL_SUCCESS);
  EXPECT_EQ(flash_->write_enables, 0);
  EXPECT_EQ(CommandsOf({0x02}), (Commands{{0x02, 0x3FF8}}));
}

TEST_F(ChipsetSpiController, WindowThatDropsWritesFallsBack) {
  HwlSetDebugMask(0x80000);
  sim::SpiPart& part = Attach(PagePart({0x1F, 0x43, 0x00}, 0x4000));
  Identify();
  flash_->MapWindow(part, false);
  Ops().ReadFlash8 = _HwlGenericReadFlash8;
  Ops().WriteFlash8 = _HwlGenericWriteFlash8;
  ClearTrace();
  const Bytes data = Pattern(40, 0x20);
  const std::uint64_t before = machine_.clock.Now();
  EXPECT_EQ(_HwlSerialFlashProgram(adapter_, data.data(), 40, 0x200, nullptr), HWL_SUCCESS);
  EXPECT_EQ(flash_->write_enables, 25);
  EXPECT_GE(machine_.clock.Now() - before, 25u * 125 * sim::kMicrosecond);
  EXPECT_EQ(Trace().front(), "00080000 _HwlSerialFlashUsingBarsWriteImage: Flash write failed for offset 0x200\n");
  EXPECT_EQ(CommandsOf({0x02}), (Commands{{0x02, 0x200}}));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), part.memory().begin() + 0x200));
}

// A read-back that fails proves nothing, whatever value it left behind.
HWL_STATUS FailingEchoRead(HwlAdapter*, std::uint32_t, std::uint8_t* value) {
  *value = 0xFF;
  return status::kFlashReadFailed;
}

TEST_F(ChipsetSpiController, FailedReadBackIsAMismatch) {
  sim::SpiPart& part = Attach(PagePart({0x1F, 0x43, 0x00}, 0x4000));
  Identify();
  flash_->MapWindow(part, true);
  Ops().WriteFlash8 = _HwlGenericWriteFlash8;
  const struct {
    const char* why;
    HWL_STATUS (*read)(HwlAdapter*, std::uint32_t, std::uint8_t*);
    std::uint8_t value;
  } kCases[] = {
      {"the read answers a failure", FailingEchoRead, 0xFF},
      {"no read entry, erased value", nullptr, 0xFF},
      {"no read entry, zero value", nullptr, 0x00},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.why);
    Ops().ReadFlash8 = c.read;
    part.log.clear();
    flash_->write_enables = 0;
    const Bytes data(4, c.value);
    EXPECT_EQ(_HwlSerialFlashUsingBarsWriteImage(adapter_, data.data(), 4, 0x100, nullptr), status::kFlashWriteFailed);
    EXPECT_EQ(flash_->write_enables, 25);
    EXPECT_EQ(_HwlSerialFlashProgram(adapter_, data.data(), 4, 0x100, nullptr), HWL_SUCCESS);
    EXPECT_EQ(CommandsOf({0x02}), (Commands{{0x02, 0x100}}));
  }
}

}  // namespace
