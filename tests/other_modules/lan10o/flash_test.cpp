// The lan10o module's serial flash on the simulated board's command
// controller, through the generic API: the part description, byte and word
// reads, the image write with its block erase, chunks and progress, the image
// read and the library's verification on a 4 KB image, the chip erase, and
// what a controller or part that never answers, or an opcode it does not
// take, gives back.
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "adapters/module4/lan10o_context.h"
#include "adapters/module4/lan10o_flash_spi.h"
#include "adapters/module4/lan10o_polls.h"
#include "support/lan10o_controller.h"
#include "support/operations_guard.h"
#include "support/statuses.h"

namespace lan10o_flash_test {
namespace {

using sim::lan10o::kFlashBlockErase;
using sim::lan10o::kFlashChipErase;
using sim::lan10o::kFlashProgram;
using sim::lan10o::kFlashReadStatus;
using sim::lan10o::kFlashWriteEnable;
using sim::lan10o::kFlashWriteStatus;

constexpr std::uint32_t kOpenFlash = test::kLan10oOpen | LAN10O_INIT_FLASH;

std::vector<std::uint8_t> gProgress;
void Record(std::uint8_t percent) { gProgress.push_back(percent); }

// An image unlike the board's own: byte i is i * 13 + 5.
std::vector<std::uint8_t> Image(std::uint32_t bytes) {
  std::vector<std::uint8_t> image(bytes);
  for (std::uint32_t i = 0; i < bytes; ++i) image[i] = static_cast<std::uint8_t>(i * 13 + 5);
  return image;
}

class Lan10oFlash : public test::Lan10oControllerTest {
 protected:
  void SetUp() override { gProgress.clear(); }

  sim::Lan10oFlash& flash() { return *board().flash; }
  std::vector<std::uint8_t>& part() { return flash().part().memory(); }
  // The opcodes the controller ran since `from`.
  std::vector<std::uint8_t> Opcodes(std::size_t from = 0) {
    std::vector<std::uint8_t> opcodes;
    for (std::size_t i = from; i < flash().commands.size(); ++i) opcodes.push_back(flash().commands[i] >> 24);
    return opcodes;
  }
  // The commands of `opcode` since `from`, with their addresses.
  std::vector<std::uint32_t> Commands(std::uint8_t opcode, std::size_t from = 0) {
    std::vector<std::uint32_t> commands;
    for (std::size_t i = from; i < flash().commands.size(); ++i) {
      if (flash().commands[i] >> 24 == opcode) commands.push_back(flash().commands[i]);
    }
    return commands;
  }
};

TEST_F(Lan10oFlash, OpenWithTheFlashBitDescribesThePartAndWithoutItTheSlotsAnswerAnEmptyRecord) {
  Fit();
  Open(0, kOpenFlash);
  std::uint32_t size = 0;
  std::uint16_t id = 0;
  EXPECT_EQ(HwlGetFlashSize(adapter_, &size), HWL_SUCCESS);
  EXPECT_EQ(size, 0x100000u);
  EXPECT_EQ(HwlGetFlashId(adapter_, &id), HWL_SUCCESS);
  EXPECT_EQ(id, 0x2020);
  EXPECT_EQ(adapter_->FlashInfo.Part.BlockSize, 0x10000u);
  char name[32] = {};
  std::uint32_t length = sizeof(name);
  EXPECT_EQ(HwlGetFlashName(adapter_, name, &length), HWL_SUCCESS);
  EXPECT_STREQ(name, "Numonyx M25P080");
  length = 15;
  EXPECT_EQ(HwlGetFlashName(adapter_, name, &length), HWL_NOT_ENOUGH_SPACE);
  EXPECT_EQ(length, 16u) << "the name and its terminating zero";
  Close();

  // Without the bit: an empty record, and the part name falls back to the ID's ("no flash").
  Open(0, test::kLan10oOpen);
  EXPECT_EQ(HwlGetFlashSize(adapter_, &size), HWL_SUCCESS);
  EXPECT_EQ(size, 0u);
  length = sizeof(name);
  EXPECT_EQ(HwlGetFlashName(adapter_, name, &length), HWL_FLASH_DOES_NOT_EXIST);
  EXPECT_STREQ(name, "No FLASH");
  const std::size_t ran = flash().commands.size();
  const std::vector<std::uint8_t> image = Image(16);
  EXPECT_EQ(HwlWriteFlashImage(adapter_, image.data(), 16, nullptr), HWL_FLASH_ID_IS_UNKNOWN);
  EXPECT_EQ(flash().commands.size(), ran) << "nothing sent to the flash";
  // The chip erase has no opcode without the description: refused, nothing erased.
  HwlSetDebugMask(LAN10O_TRACE);
  (void)TakeTrace();
  EXPECT_EQ(HwlEraseFlashImage(adapter_), LAN10O_FLASH_OPCODE_REFUSED);
  EXPECT_EQ(Opcodes(ran), std::vector<std::uint8_t>{kFlashWriteEnable});
  EXPECT_EQ(TakeTrace().back(), "00000800 Failed to erase entire flash\n");
}

TEST_F(Lan10oFlash, ByteAndWordReadsTakeTheirHalfAndByteByAddressBits) {
  Fit();
  Open(0, kOpenFlash);
  // The board's image: byte i is i * 7 + 3.
  const std::vector<std::uint8_t> bytes = test::Lan10oFlashImage(16);
  for (std::uint32_t address = 0; address < 8; ++address) {
    SCOPED_TRACE(address);
    std::uint8_t byte = 0;
    EXPECT_EQ(HwlReadFlash8(adapter_, address, &byte), HWL_SUCCESS);
    EXPECT_EQ(byte, bytes[address]);
    std::uint16_t word = 0;
    const std::uint32_t low = address & ~1u;  // the half bit 1 picks
    EXPECT_EQ(HwlReadFlash16(adapter_, address, &word), HWL_SUCCESS);
    EXPECT_EQ(word, bytes[low] | bytes[low + 1] << 8);
  }
  std::uint32_t dword = 0;
  EXPECT_EQ(HwlReadFlash32(adapter_, 4, &dword), HWL_SUCCESS);
  EXPECT_EQ(dword, 0x342D261Fu);
}

// The part's addresses wrap at its end: its last bytes read, and a read at
// or past the end is refused before a command goes out, the caller's value
// untouched, rather than answer the part's first bytes.
TEST_F(Lan10oFlash, ReadsPastThePartAreRefused) {
  Fit();
  part()[0xFFFFC] = 0x5A;
  part()[0xFFFFF] = 0xA5;
  Open(0, kOpenFlash);
  std::uint32_t dword = 0;
  EXPECT_EQ(HwlReadFlash32(adapter_, 0xFFFFC, &dword), HWL_SUCCESS);
  EXPECT_EQ(dword, 0xA5FFFF5Au);
  std::uint8_t byte = 0;
  EXPECT_EQ(HwlReadFlash8(adapter_, 0xFFFFF, &byte), HWL_SUCCESS);
  EXPECT_EQ(byte, 0xA5);
  const std::size_t ran = flash().commands.size();
  for (const std::uint32_t address : {0x100000u, 0x100003u, 0x10000Au, 0x1FFFFCu, 0xFFFFFFFFu}) {
    SCOPED_TRACE(address);
    dword = 0x11111111;
    std::uint16_t word = 0x2222;
    byte = 0x33;
    EXPECT_EQ(HwlReadFlash32(adapter_, address, &dword), HWL_INVALID_PARAMETER);
    EXPECT_EQ(HwlReadFlash16(adapter_, address, &word), HWL_INVALID_PARAMETER);
    EXPECT_EQ(HwlReadFlash8(adapter_, address, &byte), HWL_INVALID_PARAMETER);
    EXPECT_EQ(dword, 0x11111111u);
    EXPECT_EQ(word, 0x2222);
    EXPECT_EQ(byte, 0x33);
  }
  EXPECT_EQ(flash().commands.size(), ran);
}

// The open's blank check reads flash word 5, bytes 10 and 11.
TEST_F(Lan10oFlash, OpenFindsTheFlashBlankByItsFifthWord) {
  struct Case {
    std::uint32_t erased;  // the byte offset of the word left 0xFFFF
    bool hardware;         // InitFlags bit 31 kept
  } const kCases[] = {{10, false}, {8, true}, {4, true}};
  Fit();
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.erased);
    std::vector<std::uint8_t> image = test::Lan10oFlashImage(16);
    image[c.erased] = image[c.erased + 1] = 0xFF;
    std::copy(image.begin(), image.end(), part().begin());
    Open(0, test::kLan10oOpen);
    EXPECT_EQ((adapter_->InitFlags & LAN10O_INIT_HARDWARE) != 0, c.hardware);
    Close();
  }
}

TEST_F(Lan10oFlash, FourKilobytesAreWrittenInAHundredChunksReadBackAndVerified) {
  Fit();
  part()[0x5000] = 0x00;   // in the block the image's erase covers
  part()[0x10000] = 0x00;  // in the next block
  Open(0, kOpenFlash);
  const std::vector<std::uint8_t> image = Image(4096);
  const std::size_t ran = flash().commands.size();
  EXPECT_EQ(HwlWriteFlashImage(adapter_, image.data(), 4096, Record), HWL_SUCCESS);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), part().begin()));
  EXPECT_EQ(part()[0x5000], 0xFF) << "the block was erased";
  EXPECT_EQ(part()[0x10000], 0x00) << "the next one was not";
  EXPECT_EQ(Commands(kFlashBlockErase, ran), std::vector<std::uint32_t>{0xD8000000u});
  const std::vector<std::uint32_t> programs = Commands(kFlashProgram, ran);
  ASSERT_EQ(programs.size(), 1024u);
  EXPECT_EQ(programs.back(), 0x02000FFCu);
  std::vector<std::uint8_t> percents(100);
  for (std::uint32_t i = 0; i < 100; ++i) percents[i] = static_cast<std::uint8_t>(i);
  EXPECT_EQ(gProgress, percents) << "ten dwords a chunk, the last 34";
  // Controller commands per 4 KB: write enable, the command and three status
  // reads (the part busy for two) for the one erase and each of 1024 dwords.
  EXPECT_EQ(flash().commands.size() - ran, 5u + 5u * 1024);

  std::uint32_t mismatch = 0;
  EXPECT_EQ(HwlVerifyFlash(adapter_, 0, image.data(), 4096, &mismatch, nullptr), HWL_SUCCESS);
  part()[1234] ^= 1;
  EXPECT_EQ(HwlVerifyFlash(adapter_, 0, image.data(), 4096, &mismatch, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(mismatch, 1234u);

  // A buffer smaller than the part takes nothing and learns the part's size.
  std::vector<std::uint8_t> buffer(4096, 0xEE);
  std::uint32_t length = 4096;
  EXPECT_EQ(HwlReadFlashImage(adapter_, buffer.data(), &length, nullptr), HWL_NOT_ENOUGH_SPACE);
  EXPECT_EQ(length, 0x100000u);
  EXPECT_EQ(std::count(buffer.begin(), buffer.end(), 0xEE), 4096);
  length = 0x200000;
  EXPECT_EQ(HwlReadFlashImage(adapter_, nullptr, &length, nullptr), HWL_NOT_ENOUGH_SPACE) << "no buffer, no room";
  EXPECT_EQ(length, 0x100000u);
}

TEST_F(Lan10oFlash, SmallImagesMoveWholeDwordsOneAChunk) {
  Fit();
  Open(0, kOpenFlash);
  struct Case {
    std::uint32_t length;
    std::uint32_t programs;
  } const kCases[] = {{8, 2}, {7, 2}, {1, 1}};
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.length);
    gProgress.clear();
    const std::vector<std::uint8_t> image = Image(c.length);
    const std::size_t ran = flash().commands.size();
    EXPECT_EQ(HwlWriteFlashImage(adapter_, image.data(), c.length, Record), HWL_SUCCESS);
    EXPECT_EQ(Commands(kFlashProgram, ran).size(), c.programs);
    EXPECT_TRUE(std::equal(image.begin(), image.end(), part().begin()));
    EXPECT_EQ(part()[c.length], 0xFF) << "a partial dword is padded with the erased value";
    std::vector<std::uint8_t> expected;
    for (std::uint32_t i = c.programs; i > 0; --i) expected.push_back(static_cast<std::uint8_t>(100 - i));
    EXPECT_EQ(gProgress, expected);
  }

  // Reading a part of 6 bytes into a larger buffer: the part only, its last
  // dword read whole and two of its bytes copied.
  adapter_->FlashInfo.FlashSize = 6;
  std::vector<std::uint8_t> buffer(16, 0xEE);
  std::uint32_t length = 16;
  gProgress.clear();
  EXPECT_EQ(HwlReadFlashImage(adapter_, buffer.data(), &length, Record), HWL_SUCCESS);
  EXPECT_EQ(length, 6u);
  EXPECT_TRUE(std::equal(buffer.begin(), buffer.begin() + 6, part().begin()));
  EXPECT_EQ(std::count(buffer.begin() + 6, buffer.end(), 0xEE), 10);
  EXPECT_EQ(gProgress, (std::vector<std::uint8_t>{98, 99}));
}

TEST_F(Lan10oFlash, ChipEraseAndTheFifoClearedBeforeAWrite) {
  Fit();
  Open(0, kOpenFlash);
  std::size_t ran = flash().commands.size();
  EXPECT_EQ(HwlEraseFlashImage(adapter_), HWL_SUCCESS);
  EXPECT_EQ(Opcodes(ran), (std::vector<std::uint8_t>{kFlashWriteEnable, kFlashChipErase, kFlashReadStatus,
                                                     kFlashReadStatus, kFlashReadStatus}));
  EXPECT_EQ(std::count(part().begin(), part().end(), 0xFF), 0x100000);

  // A FIFO that is not ready: the status register rewritten, then cleared to 0 once it is.
  test::ScopedRestore polls(gLan10oPolls);
  gLan10oPolls.FlashFifo = 5;
  flash().fifo_blocked = true;
  ran = flash().commands.size();
  const std::vector<std::uint8_t> image = Image(4);
  EXPECT_EQ(HwlWriteFlashImage(adapter_, image.data(), 4, nullptr), HWL_SUCCESS);
  const std::vector<std::uint8_t> opcodes = Opcodes(ran);
  const std::vector<std::uint8_t> preparation(opcodes.begin() + 5, opcodes.begin() + 11);
  EXPECT_EQ(preparation, (std::vector<std::uint8_t>{kFlashWriteEnable, kFlashWriteStatus, kFlashReadStatus,
                                                    kFlashWriteEnable, kFlashWriteStatus, kFlashWriteEnable}));
  EXPECT_EQ(flash().part().status(), 0) << "the status register cleared";
  EXPECT_TRUE(std::equal(image.begin(), image.end(), part().begin()));
}

TEST_F(Lan10oFlash, ControllerOrPartThatNeverAnswersEndsInAStatus) {
  Fit();
  Open(0, kOpenFlash);
  test::ScopedRestore polls(gLan10oPolls);
  gLan10oPolls.FlashCommand = 20;
  gLan10oPolls.FlashWrite = 20;
  gLan10oPolls.FlashFifo = 3;
  HwlSetDebugMask(LAN10O_TRACE);
  (void)TakeTrace();

  // An opcode the controller does not take is refused before it is written.
  const std::size_t log = LogSize();
  EXPECT_EQ(_HwlLan10oIssueFlashCommand(adapter_, 0x20, 0x1000), LAN10O_FLASH_OPCODE_REFUSED);
  for (const auto& [offset, value] : Writes(log)) EXPECT_NE(offset, LAN10O_FLASH_COMMAND);

  // The FIFO never ready: both blocks of 0x10001 bytes erased, then eight passes and -25, nothing programmed.
  flash().fifo_never_ready = true;
  std::size_t ran = flash().commands.size();
  const std::vector<std::uint8_t> image = Image(0x10001);
  EXPECT_EQ(HwlWriteFlashImage(adapter_, image.data(), 0x10001, nullptr), LAN10O_FLASH_FIFO_NOT_READY);
  EXPECT_EQ(Commands(kFlashBlockErase, ran), (std::vector<std::uint32_t>{0xD8000000u, 0xD8010000u}));
  EXPECT_EQ(Commands(kFlashWriteStatus, ran).size(), 8u);
  EXPECT_TRUE(Commands(kFlashProgram, ran).empty());
  EXPECT_EQ(TakeTrace().back(), "00000800 Flash FIFO is not empty. Fatal flash controller error\n");
  flash().fifo_never_ready = false;

  // A part whose erase never ends: the write wait runs out.
  flash().part().faults.busy_forever = true;
  EXPECT_EQ(HwlEraseFlashImage(adapter_), HWL_TIMEOUT_ERROR);
  EXPECT_EQ(TakeTrace().back(), "00000800 Flash command is in progress. Fatal flash controller error\n");

  // A controller that stays busy: every command times out.
  flash().part().faults.busy_forever = false;
  flash().stuck_busy = true;
  std::uint32_t dword = 0;
  EXPECT_EQ(HwlReadFlash32(adapter_, 0, &dword), HWL_TIMEOUT_ERROR);
  EXPECT_EQ(TakeTrace().back(), "00000800 Flash command register busy timeout. Fatal flash controller error\n");

  // A part without a block size has no sector to erase; nothing is sent.
  ran = flash().commands.size();
  EXPECT_EQ(_HwlLan10oEraseFlashSectors(adapter_, 16, kFlashBlockErase, 0), HWL_TIMEOUT_ERROR);
  EXPECT_EQ(flash().commands.size(), ran);

  // An image longer than the part is refused before anything is sent.
  flash().stuck_busy = false;
  ran = flash().commands.size();
  const std::vector<std::uint8_t> large(0x100001, 0);
  EXPECT_EQ(HwlWriteFlashImage(adapter_, large.data(), 0x100001, nullptr), HWL_FLASH_IMAGE_IS_BAD);
  EXPECT_EQ(flash().commands.size(), ran);
}

}  // namespace
}  // namespace lan10o_flash_test
