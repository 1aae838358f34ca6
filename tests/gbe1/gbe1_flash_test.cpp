// Finding, identifying and reporting a gigabit adapter's flash, and the
// module's flash operations per family: erases, the image write that keeps
// the NVM copy, the chipset controller's accessors, and images written and
// read back through the generic API.
#include <algorithm>
#include <cstring>
#include <functional>
#include <set>
#include <utility>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "adapters/module0/gbe1_flash.h"
#include "adapters/module0/gbe1_flash_access.h"
#include "adapters/module0/gbe1_flash_setup.h"
#include "adapters/module0/gbe1_polls.h"
#include "hwl_flash_i.h"
#include "sim/devices/lan1g/lan1g_chipset_flash.h"
#include "support/gbe1_fixture.h"
#include "support/operations_guard.h"
#include "support/statuses.h"

namespace gbe1_test {
namespace {

constexpr std::uint32_t kOpenFlash = GBE1_INIT_CLAIMED | GBE1_INIT_NVM | GBE1_INIT_FLASH;
constexpr std::uint32_t kFla = 0x001C;
constexpr std::uint16_t kSpiId = 0xEF30;       // a family row: the size comes from the capacity byte
constexpr std::uint16_t kParallelId = 0xBFB4;  // 64 KB, byte program with A0h

// Codes whose flash is the third memory resource; the model puts it in BAR 4.
bool FlashInBar4(std::uint32_t code) { return code == 31 || (code >= 60 && code <= 63); }

std::vector<std::uint8_t> Pattern(std::uint32_t length, std::uint8_t seed) {
  std::vector<std::uint8_t> bytes(length);
  for (std::uint32_t i = 0; i < length; ++i) bytes[i] = static_cast<std::uint8_t>(i * 7 + seed + (i >> 8));
  return bytes;
}

class Gbe1Flash : public Gbe1Test {
 protected:
  // The controller of `code` with an SPI part of `size` bytes fitted.
  sim::SpiPart& FitSpi(std::uint32_t code, std::uint32_t size, std::vector<std::uint16_t> image = NvmImage(),
                       const std::function<void(sim::Lan1g&)>& more = {}) {
    Fit(DeviceIdOfCode(code), std::move(image), 6, [&](sim::Lan1g& nic) {
      nic.UseSpiFlash(sim::Lan1gSpiFlashRow(kSpiId, size));
      if (more) more(nic);
    });
    PlaceBar4(code);
    return *nic_->spi_flash();
  }
  sim::ParallelPart& FitParallel(std::uint32_t code, std::uint16_t id, std::uint32_t size) {
    Fit(DeviceIdOfCode(code), [&](sim::Lan1g& nic) { nic.UseParallelFlash(sim::Lan1gParallelFlashRow(id, size)); });
    PlaceBar4(code);
    return *nic_->parallel_flash();
  }
  void PlaceBar4(std::uint32_t code) {
    if (!FlashInBar4(code)) return;
    const auto n = static_cast<std::uint32_t>(nics_.size() - 1);
    machine_.pci().ConfigWrite(Key(), 0x20, kWindow + n * 0x100000 + 0x80000, 4);
  }
  std::size_t Mappings() const { return machine_.memory.mappings.size(); }
  std::size_t Accesses(std::uint32_t offset) const {
    return static_cast<std::size_t>(std::count_if(nic_->registers.log.begin(), nic_->registers.log.end(),
                                                   [&](const sim::RegisterAccess& a) { return a.offset == offset; }));
  }
  // A 128 KB part, holding old_, beside a ralvo whose NVM lives in flash.
  void OpenCode31() {
    FitSpi(31, 0x20000);
    nic_->UseFlash(LongNvmImage(2048));
    old_ = Pattern(0x20000, 3);
    nic_->spi_flash()->memory() = old_;
    Open(kOpenFlash);
  }
  // A baltree whose chipset flash holds the NVM image.
  void OpenChipset() {
    Fit(DeviceIdOfCode(50), [](sim::Lan1g& nic) {
      sim::Lan1gFlashRegion region;
      region.words = NvmImage();
      nic.UseChipsetFlash(sim::Lan1gChipsetFlashSetup(region));
    });
    Open(kOpenFlash);
  }
  std::vector<std::uint8_t> old_;

  HwlFlashInfo Info(HWL_STATUS expected = HWL_SUCCESS) {
    HwlFlashInfo info{};
    EXPECT_EQ(HwlGetFlashInfo(adapter_, &info), expected);
    return info;
  }
};

// ---- discovery and identification ----------------------------------------------------------
TEST_F(Gbe1Flash, EachPlaceAndInterfaceIsFoundAndIdentified) {
  struct Case {
    const char* name;
    std::uint32_t code;
    bool parallel;
    std::uint32_t part_bytes;
    std::uint16_t word_0f;  // the EEPROM's size field
    std::uint16_t id;
    std::uint32_t flash_size;
    std::uint64_t window;  // from the controller's memory window
  };
  const Case cases[] = {
      {"SPI behind BAR 1, the EEPROM allows 128 KB", 20, false, 0x20000, 0x3100, kSpiId, 0x20000, 0x80000},
      {"a larger part keeps its size, the limit is reported", 20, false, 0x20000, 0x3000, kSpiId, 0x10000, 0x80000},
      {"parallel part behind BAR 1", 8, true, 0x10000, 0x3000, kParallelId, 0x10000, 0x80000},
      {"the third memory resource", 60, false, 0x10000, 0x3000, kSpiId, 0x10000, 0x80000},
      {"inside the register window", 64, false, 0x10000, 0x3000, kSpiId, 0x10000, 0x20000},
      {"lomrey's lines in the control registers", 7, false, 0x10000, 0x3000, kSpiId, 0x10000, 0x80000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.parallel) {
      FitParallel(c.code, c.id, c.part_bytes);
    } else {
      FitSpi(c.code, c.part_bytes, NvmImage(c.word_0f));
    }
    HwlSetDebugMask(0x80000);
    Open(kOpenFlash);
    if (HasFatalFailure()) return;
    const HwlFlashInfo info = Info();
    EXPECT_EQ(info.FlashId, c.id);
    EXPECT_EQ(info.FlashSize, c.flash_size);
    EXPECT_EQ(info.SerialFlashSize, c.part_bytes);
    EXPECT_EQ(info.Part.Size, c.part_bytes);
    EXPECT_EQ(info.ModuleWord, 0u);
    EXPECT_EQ(info.SerialIdentified, c.parallel ? 0 : 1);
    HWL_DEVICE_ADDRESS mapping = 0;
    std::uint64_t physical = 0;
    EXPECT_EQ(HwlGetFlashAddress(adapter_, &mapping, &physical), HWL_SUCCESS);
    EXPECT_NE(mapping, 0u);
    EXPECT_EQ(physical, adapter_->RegisterWindowPhysical + c.window);
    std::uint32_t size = 0;
    std::uint16_t id = 0;
    EXPECT_EQ(HwlGetFlashSize(adapter_, &size), HWL_SUCCESS);
    EXPECT_EQ(HwlGetFlashId(adapter_, &id), HWL_SUCCESS);
    EXPECT_EQ(size, c.flash_size);
    EXPECT_EQ(id, c.id);
    const std::vector<std::string> trace = TakeTrace();
    const bool limited = c.flash_size < c.part_bytes;
    EXPECT_EQ(std::count_if(trace.begin(), trace.end(),
                            [](const std::string& line) {
                              return line.find("Physical flash size is larger than EEPROM setting") !=
                                     std::string::npos;
                            }),
              limited ? 1 : 0);
    HwlSetDebugMask(0);
    Close();
  }
}

// Once identified, the record stands: nothing is mapped or asked again.
TEST_F(Gbe1Flash, ASecondCallMapsNothing) {
  FitSpi(20, 0x10000);
  Open(kOpenFlash);
  ASSERT_EQ(HwlGbe1MapAndIdFlash(adapter_), HWL_SUCCESS);
  const std::size_t mappings = Mappings();
  const std::size_t lines = Accesses(kFla);
  EXPECT_EQ(HwlGbe1MapAndIdFlash(adapter_), HWL_SUCCESS);
  EXPECT_EQ(Mappings(), mappings);
  EXPECT_EQ(Accesses(kFla), lines);
}

// The parallel commands at 0x5555 lie inside the window identification maps.
TEST_F(Gbe1Flash, ParallelIdentificationReachesTheCommandAddress) {
  sim::ParallelPart& part = FitParallel(8, kParallelId, 0x10000);
  Open(kOpenFlash);
  std::uint16_t id = 0;
  ASSERT_EQ(HwlGetFlashId(adapter_, &id), HWL_SUCCESS);
  EXPECT_EQ(id, kParallelId);
  EXPECT_NE(std::find(part.operations.begin(), part.operations.end(), "id mode"), part.operations.end());
}

TEST_F(Gbe1Flash, WithoutAFlashTheQueriesSaySo) {
  struct Case {
    const char* name;
    std::uint32_t code;
    std::uint32_t flags;
    std::uint16_t id;
  };
  const Case cases[] = {
      {"wexley, whatever it holds", 67, kOpenFlash, 0xFFFF},
      {"flash use not asked for", 20, GBE1_INIT_CLAIMED, 0xFFFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FitSpi(c.code, 0x10000);
    Open(c.flags);
    if (HasFatalFailure()) return;
    std::uint16_t id = 0x1234;
    std::uint32_t size = 0x1234;
    HWL_DEVICE_ADDRESS mapping = 0;
    EXPECT_EQ(HwlGetFlashId(adapter_, &id), status::kFlashDoesNotExist);
    EXPECT_EQ(HwlGetFlashSize(adapter_, &size), status::kFlashDoesNotExist);
    EXPECT_EQ(HwlGetFlashAddress(adapter_, &mapping, nullptr), status::kFlashDoesNotExist);
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(mapping, 0u);
    EXPECT_EQ(Accesses(kFla), 0u);
    Close();
  }
}

// The IDs that mean no flash answer "Flash does not exist" with the ID.
TEST_F(Gbe1Flash, NoFlashIdsAreReportedAsNoFlash) {
  for (const std::uint16_t no_flash : {0x0000, 0x9090, 0x9292, 0xE700, 0xFFFF}) {
    SCOPED_TRACE(testing::Message() << std::hex << no_flash);
    FitParallel(8, no_flash, 0x10000);
    Open(kOpenFlash);
    if (HasFatalFailure()) return;
    std::uint16_t id = 0x1234;
    EXPECT_EQ(HwlGetFlashId(adapter_, &id), status::kFlashDoesNotExist);
    EXPECT_EQ(id, no_flash);
    Info(status::kFlashDoesNotExist);
    Close();
  }
}

TEST_F(Gbe1Flash, ArgumentsAreChecked) {
  FitSpi(20, 0x10000);
  Open(kOpenFlash);
  EXPECT_EQ(HwlGbe1GetFlashAddress(adapter_, nullptr, nullptr), 1u);
  EXPECT_EQ(HwlGbe1GetFlashInfo(adapter_, nullptr), 1u);
  EXPECT_EQ(HwlGbe1GetFlashSize(adapter_, nullptr), 1u);
  EXPECT_EQ(HwlGbe1GetFlashId(adapter_, nullptr), 1u);
  HwlAdapter stranger{};
  std::uint16_t id = 0;
  EXPECT_EQ(HwlGbe1GetFlashId(&stranger, &id), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(_HwlGbe1ReadFlash8Io(&stranger, 0, nullptr), status::kAdapterHandleIsInvalid);
}

// Code 31 verifies from 0x8000 further on; the others where they were asked.
TEST_F(Gbe1Flash, VerifyStartOffsetMovesOnlyOnCode31) {
  for (const std::uint32_t code : {31u, 20u}) {
    SCOPED_TRACE(code);
    FitSpi(code, 0x10000);
    Open(kOpenFlash);
    if (HasFatalFailure()) return;
    std::uint32_t offset = 0x100;
    EXPECT_EQ(adapter_->Operations.GetFlashVerifyStartOffset(adapter_, &offset), HWL_SUCCESS);
    EXPECT_EQ(offset, code == 31 ? 0x8100u : 0x100u);
    Close();
  }
}

// The chipset controller's size from its region register; on a validation
// board the chipset MAC reaches a flash behind its BAR instead.
TEST_F(Gbe1Flash, ChipsetControllerAndValidationBoard) {
  Fit(DeviceIdOfCode(50), [](sim::Lan1g& nic) {
    sim::Lan1gFlashRegion region;
    region.base_sector = 0x10;
    region.limit_sector = 0xFF;
    nic.UseChipsetFlash(sim::Lan1gChipsetFlashSetup(region));
  });
  Open(kOpenFlash | GBE1_INIT_NVM);
  HwlFlashInfo info = Info();
  EXPECT_EQ(info.FlashId, 0xA086);
  EXPECT_EQ(info.FlashSize, 0xF0000u);
  Close();

  FitSpi(50, 0x10000);
  Open(GBE1_INIT_CLAIMED | GBE1_INIT_FLASH);
  ASSERT_FALSE(HasFatalFailure());
  hw_->mac.fpga_platform = 1;
  info = Info();
  EXPECT_EQ(info.FlashId, kSpiId);
  EXPECT_EQ(info.FlashSize, 0x10000u);
  EXPECT_NE(info.WindowVirtual, 0u);
  // Release unmaps the flash window with the length it was mapped with,
  // not the controller's page.
  Close();
  std::multiset<std::pair<std::uint64_t, std::uint64_t>> mapped;
  std::multiset<std::pair<std::uint64_t, std::uint64_t>> unmapped;
  for (const std::uint32_t function : {25u, 57u}) {
    for (const sim::HwlDriverRequest* r : machine_.hwl_driver().Requests(sim::kHwlGeneralCode, function)) {
      mapped.insert({r->fields.at("physical"), r->fields.at("length")});
    }
    for (const sim::HwlDriverRequest* r : machine_.hwl_driver().Requests(sim::kHwlGeneralCode, function + 1)) {
      unmapped.insert({r->fields.at("physical"), r->fields.at("length")});
    }
  }
  EXPECT_FALSE(unmapped.empty());
  EXPECT_TRUE(std::includes(mapped.begin(), mapped.end(), unmapped.begin(), unmapped.end()));
}

// The usable size the EEPROM allows, per field and code.
TEST_F(Gbe1Flash, EepromLimitFollowsTheFields) {
  struct Case {
    const char* name;
    std::uint32_t code;
    std::vector<std::pair<std::uint16_t, std::uint16_t>> words;
    std::uint32_t limit;
  };
  const std::vector<Case> cases = {
      {"bits 10:8 from code 20", 20, {{0x0F, 0x3300}}, 0x80000},
      {"bits 10:9 below code 20", 11, {{0x0F, 0x3500}}, 0x40000},
      {"code 64 without the full-size bit", 64, {{0x0F, 0x3200}}, 0x20000},
      {"code 64 with it", 64, {{0x0F, 0x3220}}, 0x40000},
      {"code 65: word 0x28 bits 3:1, bit 0 clear", 65, {{0x28, 0x0004}}, 0x20000},
      {"code 65 with bit 0", 65, {{0x28, 0x0005}}, 0x40000},
      {"code 68: word 0x11 bits 2:0 below 3", 68, {{0x11, 0x0001}, {0x28, 0x0001}}, 0x10000},
      {"code 68: 4 gives 1 MB", 68, {{0x11, 0x0004}, {0x28, 0x0001}}, 0x100000},
      {"code 68: less 128 KB without word 0x28 bit 0", 68, {{0x11, 0x0004}, {0x28, 0x0000}}, 0xE0000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fit(DeviceIdOfCode(c.code), LongNvmImage(64, c.words));
    if (c.code == 68) nic_->UseFlash(LongNvmImage(2048, c.words));  // the shadow RAM over a flash
    Open(kOpenFlash);
    if (HasFatalFailure()) return;
    EXPECT_EQ(_HwlGbe1GetFlashSizeFromEeprom(adapter_), c.limit);
    Close();
  }
  // An EEPROM that cannot be read (NVM use not asked for) allows 64 KB.
  Fit(DeviceIdOfCode(20), LongNvmImage(64, {{0x0F, 0x3300}}));
  Open(GBE1_INIT_CLAIMED | GBE1_INIT_FLASH);
  EXPECT_EQ(_HwlGbe1GetFlashSizeFromEeprom(adapter_), 0x10000u);
}

// Identification programs FLOP with the part's erase opcodes from code 60 on.
TEST_F(Gbe1Flash, IdentificationProgramsTheEraseOpcodes) {
  FitSpi(60, 0x10000);
  Open(kOpenFlash);
  ASSERT_EQ(HwlGbe1MapAndIdFlash(adapter_), HWL_SUCCESS);
  const auto flop = std::find_if(nic_->registers.log.begin(), nic_->registers.log.end(),
                                 [](const sim::RegisterAccess& a) { return a.offset == kFlop && a.write; });
  ASSERT_NE(flop, nic_->registers.log.end());
  EXPECT_EQ(flop->value, 0x20C7u);
}

// A grant that never comes is traced, and the lines are not reached.
TEST_F(Gbe1Flash, NoGrantLeavesThePartUnknown) {
  const test::ScopedRestore<Gbe1PollCounts> polls(gGbe1Polls);
  gGbe1Polls.FlashGrant = 100;  // of 10,000
  FitSpi(20, 0x10000, NvmImage(), [](sim::Lan1g& nic) { nic.flash_switches.grant_after_reads.reset(); });
  Open(kOpenFlash);
  HwlSetDebugMask(0x80000);
  std::uint16_t id = 0;
  EXPECT_EQ(HwlGetFlashId(adapter_, &id), HWL_SUCCESS);  // an ID no row holds: the generic part
  EXPECT_EQ(id, 0xFDFD);
  const std::vector<std::string> trace = TakeTrace();
  EXPECT_NE(std::find_if(trace.begin(), trace.end(),
                         [](const std::string& line) { return line.find("not granted") != std::string::npos; }),
            trace.end());
}

// ---- code 31: the NVM copy in the first 8 KB survives --------------------------------------------

TEST_F(Gbe1Flash, Code31AnImageGoesBehindTheFormerFirst8k) {
  OpenCode31();
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<std::uint8_t> image = Pattern(0x10000, 99);
  const std::size_t blocks = machine_.allocations.live.size();
  ASSERT_EQ(HwlWriteFlashImage(adapter_, image.data(), static_cast<std::uint32_t>(image.size()), nullptr),
            HWL_SUCCESS);
  const std::vector<std::uint8_t>& flash = nic_->spi_flash()->memory();
  EXPECT_TRUE(std::equal(old_.begin(), old_.begin() + 0x2000, flash.begin()));
  EXPECT_TRUE(std::equal(image.begin(), image.end(), flash.begin() + 0x2000));
  EXPECT_TRUE(std::all_of(flash.begin() + 0x12000, flash.end(), [](std::uint8_t b) { return b == 0xFF; }));
  EXPECT_EQ(machine_.allocations.live.size(), blocks);  // the working copy is freed
}

TEST_F(Gbe1Flash, Code31ImagesThatDoNotFitAreRefusedUntouched) {
  OpenCode31();
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<std::uint8_t> image = Pattern(121 * 1024, 5);
  // The last: a length whose sum with the kept 8 KB would wrap to a small one.
  for (const std::uint32_t length : {121u * 1024, 0x1E001u, 0xFFFFF000u}) {
    SCOPED_TRACE(length);
    EXPECT_EQ(HwlWriteFlashImage(adapter_, image.data(), length, nullptr), status::kFlashImageIsBad);
  }
  EXPECT_EQ(_HwlGbe1WriteFlashImageKeep8k(adapter_, nullptr, 16, nullptr), status::kFlashImageIsBad);
  EXPECT_EQ(nic_->spi_flash()->memory(), old_);
}

TEST_F(Gbe1Flash, Code31EraseSparesTheFirst8k) {
  OpenCode31();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(HwlEraseFlashImage(adapter_), HWL_SUCCESS);
  const std::vector<std::uint8_t>& flash = nic_->spi_flash()->memory();
  EXPECT_TRUE(std::equal(old_.begin(), old_.begin() + 0x2000, flash.begin()));
  EXPECT_TRUE(std::all_of(flash.begin() + 0x2000, flash.end(), [](std::uint8_t b) { return b == 0xFF; }));
}

// The checksum update fixes word 0x12 for a 4 KB-sector part: the erase
// size bits, then the FLOP-from-NVM bit, each in a write of its own.
TEST_F(Gbe1Flash, Code31ChecksumUpdateFixesTheSectorWordInTwoWrites) {
  OpenCode31();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(HwlUpdateEepromChecksum(adapter_), HWL_SUCCESS);
  std::vector<std::uint16_t> word_12;
  for (const sim::RegisterAccess& access : nic_->registers.log) {
    const auto value = static_cast<std::uint32_t>(access.value);
    if (access.offset == 0x102C && access.write && (value & 1) != 0 && ((value >> 2) & 0x3FFF) == 0x12) {
      word_12.push_back(static_cast<std::uint16_t>(value >> 16));
    }
  }
  const std::uint16_t before = LongNvmImage(2048)[0x12];
  const auto sized = static_cast<std::uint16_t>((before & ~0x000C) | 0x0004);
  EXPECT_EQ(word_12, (std::vector<std::uint16_t>{sized, static_cast<std::uint16_t>(sized | 0x0080)}));
}

// ---- erases by family ---------------------------------------------------------------------------
// The busy wait polls FLA once a millisecond, shortened here from 100,000
// polls to 100.
TEST_F(Gbe1Flash, FlaEraseWaitsForTheBusyBitAndRestoresEecd) {
  const test::ScopedRestore<Gbe1PollCounts> polls(gGbe1Polls);
  gGbe1Polls.FlaErase = 100;
  struct Case {
    const char* name;
    bool never;
    HWL_STATUS expected;
    std::size_t polls;  // FLA reads after the erase command
  };
  const Case cases[] = {
      {"the erase ends", false, HWL_SUCCESS, 0},
      {"busy for ever", true, status::kFlashWriteFailed, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    sim::SpiPart& part = FitSpi(60, 0x10000, NvmImage(), [&](sim::Lan1g& nic) {
      nic.flash_switches.erase_never = c.never;
      nic.flash_switches.erase_ms = 5;
    });
    std::fill(part.memory().begin(), part.memory().end(), 0x00);
    Open(kOpenFlash);
    if (HasFatalFailure()) return;
    ASSERT_EQ(HwlWriteMacRegister32(adapter_, kEecd, Register(kEecd) | 0x20), HWL_SUCCESS);
    const std::uint32_t eecd = Register(kEecd);
    nic_->registers.log.clear();
    HwlSetDebugMask(0x80000);
    EXPECT_EQ(HwlEraseFlashImage(adapter_), c.expected);
    EXPECT_EQ(nic_->fla_erases(), 1u);
    EXPECT_EQ(Register(kEecd), eecd);
    if (c.never) {
      EXPECT_EQ(Accesses(kFla), c.polls + 1);
    }
    EXPECT_TRUE(std::all_of(part.memory().begin(), part.memory().end(), [](std::uint8_t b) { return b == 0xFF; }));
    const std::vector<std::string> trace = TakeTrace();
    EXPECT_EQ(std::find_if(trace.begin(), trace.end(),
                           [](const std::string& line) { return line.find("is not clearing") != std::string::npos; }) !=
                  trace.end(),
              c.never);
    Close();
  }
}

// The old parallel parts erase only whole.
TEST_F(Gbe1Flash, ParallelPartsRefuseARegionErase) {
  for (const std::uint32_t code : {3u, 8u}) {
    SCOPED_TRACE(code);
    FitParallel(code, kParallelId, 0x10000);
    Open(kOpenFlash);
    if (HasFatalFailure()) return;
    EXPECT_EQ(HwlEraseFlashRegion(adapter_, 0, 0x1000), status::kTimeoutError);
    Close();
  }
}

// ---- the chipset controller -----------------------------------------------------------------------
TEST_F(Gbe1Flash, ChipsetDwordReadTakesTwoWords) {
  OpenChipset();
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<std::uint16_t> words = NvmImage();
  std::uint32_t value = 0;
  ASSERT_EQ(HwlReadFlash32(adapter_, 4, &value), HWL_SUCCESS);
  EXPECT_EQ(value, std::uint32_t{words[3]} << 16 | words[2]);
  std::uint16_t word = 0;
  ASSERT_EQ(HwlReadFlash16(adapter_, 2, &word), HWL_SUCCESS);
  EXPECT_EQ(word, words[1]);
  EXPECT_EQ(HwlReadFlash32(adapter_, 4, nullptr), 1u);
}

// A region that fits erases both banks (the controller erases banks only);
// one that does not fit erases nothing.
TEST_F(Gbe1Flash, ChipsetRegionEraseErasesBothBanksOrNothing) {
  OpenChipset();
  ASSERT_FALSE(HasFatalFailure());
  const std::vector<std::uint8_t> before = nic_->chipset_flash()->image();
  EXPECT_EQ(HwlEraseFlashRegion(adapter_, 0x1800, 0x1001), 1u);
  EXPECT_EQ(nic_->chipset_flash()->image(), before);
  EXPECT_EQ(HwlEraseFlashRegion(adapter_, 0x1800, 0x1000), HWL_SUCCESS);
  const std::vector<std::uint8_t>& after = nic_->chipset_flash()->image();
  EXPECT_TRUE(std::all_of(after.begin() + 0x1000, after.begin() + 0x3000, [](std::uint8_t b) { return b == 0xFF; }));
}

// ---- images through the generic API -----------------------------------------------------------------
TEST_F(Gbe1Flash, ImagesAreWrittenAndVerified) {
  struct Case {
    const char* name;
    bool parallel;
    std::uint32_t code;
    std::uint32_t length;
  };
  // Images of a few sectors: an SPI part's bytes are clocked bit by bit.
  const Case cases[] = {
      {"SPI part", false, 20, 0x3000},
      {"parallel part", true, 8, 0x2000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.parallel) {
      sim::ParallelPart& part = FitParallel(c.code, kParallelId, 0x10000);
      std::fill(part.memory().begin(), part.memory().end(), 0x00);
    } else {
      sim::SpiPart& part = FitSpi(c.code, 0x10000);
      std::fill(part.memory().begin(), part.memory().end(), 0x00);
    }
    Open(kOpenFlash);
    if (HasFatalFailure()) return;
    const std::vector<std::uint8_t> image = Pattern(c.length, 11);
    ASSERT_EQ(HwlWriteFlashImage(adapter_, image.data(), c.length, nullptr), HWL_SUCCESS);
    std::uint32_t mismatch = 0xFFFFFFFF;
    EXPECT_EQ(HwlVerifyFlash(adapter_, 0, image.data(), c.length, &mismatch, nullptr), HWL_SUCCESS);
    const std::vector<std::uint8_t> held =
        c.parallel ? nic_->parallel_flash()->memory() : nic_->spi_flash()->memory();
    EXPECT_TRUE(std::equal(image.begin(), image.end(), held.begin()));
    EXPECT_TRUE(std::all_of(held.begin() + c.length, held.end(), [](std::uint8_t b) { return b == 0xFF; }));
    std::uint32_t dword = 0;
    ASSERT_EQ(HwlReadFlash32(adapter_, 8, &dword), HWL_SUCCESS);
    EXPECT_EQ(dword, std::uint32_t{image[11]} << 24 | image[10] << 16 | image[9] << 8 | image[8]);
    Close();
  }
}

// The I/O window reaches the same bytes as the memory window.
TEST_F(Gbe1Flash, IoWindowReadsAndWritesTheFlash) {
  sim::SpiPart& part = FitSpi(20, 0x10000);
  part.memory() = Pattern(0x10000, 1);
  Open(kOpenFlash);
  ASSERT_EQ(HwlSetRegisterAccessMethod(adapter_, 0, 1), HWL_SUCCESS);  // flash through the window accessors
  std::uint8_t byte = 0;
  std::uint32_t dword = 0;
  ASSERT_EQ(HwlReadFlash8(adapter_, 0x123, &byte), HWL_SUCCESS);
  EXPECT_EQ(byte, part.memory()[0x123]);
  ASSERT_EQ(HwlReadFlash32(adapter_, 0x120, &dword), HWL_SUCCESS);
  EXPECT_EQ(dword, std::uint32_t{part.memory()[0x123]} << 24 | part.memory()[0x122] << 16 |
                       part.memory()[0x121] << 8 | part.memory()[0x120]);
  // A half word in the upper half of its dword.
  std::uint16_t half = 0;
  ASSERT_EQ(HwlReadFlash16(adapter_, 0x122, &half), HWL_SUCCESS);
  EXPECT_EQ(half, part.memory()[0x123] << 8 | part.memory()[0x122]);
  ASSERT_EQ(HwlEnableFlashWrites(adapter_), HWL_SUCCESS);
  ASSERT_EQ(HwlWriteFlash8(adapter_, 0x201, 0x00), HWL_SUCCESS);
  EXPECT_EQ(part.memory()[0x201], 0x00);
  ASSERT_EQ(HwlWriteFlash16(adapter_, 0x302, 0x0000), HWL_SUCCESS);
  EXPECT_EQ(part.memory()[0x302], 0x00);
  EXPECT_EQ(part.memory()[0x303], 0x00);
}

// Code 40's single writes on an erased part land, byte, word and dword; a
// part that ignores the write enable, holds a bit a program cannot set or
// stays busy answers the failure rather than success.
TEST_F(Gbe1Flash, Code40SerialWritesLandOrReportTheirFailure) {
  const struct {
    const char* name;
    std::uint32_t bytes;
    std::uint32_t offset;
    std::uint32_t value;
    std::function<void(sim::SpiPart&)> fault;
    HWL_STATUS status;
  } kCases[] = {
      {"a byte", 1, 0x201, 0x5A, {}, HWL_SUCCESS},
      {"a word", 2, 0x302, 0xA55A, {}, HWL_SUCCESS},
      {"a dword", 4, 0x404, 0x12345678, {}, HWL_SUCCESS},
      {"write enable ignored", 4, 0x404, 0x12345678,
       [](sim::SpiPart& part) { part.faults.ignores_write_enable = true; }, HWL_FLASH_WRITE_FAILED},
      {"a byte not erased", 2, 0x302, 0xA55A, [](sim::SpiPart& part) { part.memory()[0x303] = 0x00; },
       HWL_FLASH_WRITE_FAILED},
      // Last: the part stays busy from here on.
      {"busy for good", 1, 0x201, 0x5A, [](sim::SpiPart& part) { part.faults.busy_forever = true; },
       HWL_FLASH_WRITE_FAILED},
  };
  sim::SpiPart& part = FitSpi(40, 0x10000);
  Open(kOpenFlash);
  ASSERT_EQ(HwlEnableFlashWrites(adapter_), HWL_SUCCESS);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::ranges::fill(part.memory(), 0xFF);
    part.faults = {};
    if (c.fault) c.fault(part);
    HWL_STATUS status = 0;
    if (c.bytes == 1) {
      status = HwlWriteFlash8(adapter_, c.offset, static_cast<std::uint8_t>(c.value));
    } else if (c.bytes == 2) {
      status = HwlWriteFlash16(adapter_, c.offset, static_cast<std::uint16_t>(c.value));
    } else {
      status = HwlWriteFlash32(adapter_, c.offset, c.value);
    }
    EXPECT_EQ(status, c.status);
    if (c.status != HWL_SUCCESS) continue;
    for (std::uint32_t i = 0; i < c.bytes; ++i) {
      EXPECT_EQ(part.memory()[c.offset + i], static_cast<std::uint8_t>(c.value >> (8 * i))) << i;
    }
  }
}

}  // namespace
}  // namespace gbe1_test
