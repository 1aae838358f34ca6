// The chipset-integrated family's NVM over the simulated chipset flash
// controller: region geometry, bank detection, reads through the shadow
// RAM, the commit into the other bank and its failures, erase block sizes,
// the flash cycles' limits and retries, validation and the LED default.
#include "shared/lan1g/lan1g_baltreelan_nvm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "lan1g_fixture.h"
#include "shared/lan1g/lan1g_nvm_generic.h"
#include "sim/devices/chipset_spi_controller/chipset_spi_controller.h"
#include "sim/devices/lan1g/lan1g_chipset_flash.h"

namespace {

namespace spi = sim::spi;
using Words = std::vector<std::uint16_t>;

constexpr std::uint64_t kFlashAt = 0xFED10000;
constexpr std::uint32_t kEecdBankKnown = 0x300;
constexpr std::uint32_t kEecdBank1 = 0x400000;

const sim::Register kMacRegisters[] = {
    {.name = "status", .offset = LAN1G_STATUS, .width = 4},
    {.name = "EEPROM control", .offset = LAN1G_EECD, .width = 4},
    {.name = "extended control", .offset = LAN1G_CTRL_EXT, .width = 4},
};

// A 2048-word image: a counting pattern, word 0x13 with the valid signature
// bits, and a checksum that makes words 0x00-0x3F add up to 0xBABA.
Words Image(std::vector<std::pair<std::uint16_t, std::uint16_t>> words = {}) {
  Words image(2048);
  for (std::uint32_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint16_t>(0x2000 + i * 3);
  image[0x13] = 0x8013;
  image[0x19] = 0x0040;
  image[0x04] = 0x1234;
  for (const auto& [offset, value] : words) image[offset] = value;
  std::uint16_t sum = 0;
  for (std::uint32_t i = 0; i < 0x3F; ++i) sum = static_cast<std::uint16_t>(sum + image[i]);
  image[0x3F] = static_cast<std::uint16_t>(0xBABA - sum);
  return image;
}

int reloads = 0;
void CountReload(lan1g_hw*) { ++reloads; }

class BaltreelanNvm : public lan1g_test::Lan1gAdapterTest {
 protected:
  BaltreelanNvm() : mac_(machine_.clock, 0x20000, kMacRegisters) {
    UseRegisters(mac_);
    HwlSetDebugMask(LAN1G_TRACE_DIAG);
  }

  void TearDown() override {
    Unfit();
    Lan1gAdapterTest::TearDown();
  }

  // The controller over `region` (adjusted by `adjust`), mapped at
  // `flash_address` of a context of `type`; the NVM's set-up's answer.
  std::int32_t Fit(const sim::Lan1gFlashRegion& region, lan1g_mac_type type = lan1g_tollandlan,
                   const std::function<void(sim::ChipsetSpiSetup&)>& adjust = nullptr) {
    Unfit();
    sim::ChipsetSpiSetup setup = sim::Lan1gChipsetFlashSetup(region);
    if (adjust) adjust(setup);
    flash_ = std::make_unique<sim::ChipsetSpiController>(machine_.clock, std::move(setup));
    EXPECT_TRUE(flash_->Place(machine_.memory, kFlashAt));
    page_ = machine_.memory.Map(kFlashAt, sim::kLan1gFlashPageBytes);
    hw_.mac.type = type;
    hw_.flash_address = page_;
    hw_.nvm.ops = {};
    hw_.nvm.ops.reload = CountReload;
    reloads = 0;
    return lan1g_init_nvm_params_baltreelan(&hw_);
  }
  void Unfit() {
    if (!flash_) return;
    machine_.memory.Unmap(page_);
    flash_->Remove(machine_.memory);
    flash_.reset();
  }

  std::vector<std::uint8_t>& Flash() { return flash_->image(); }
  // Bytes of the flash, by address.
  std::uint16_t FlashWord(std::uint32_t address) { return static_cast<std::uint16_t>(Flash()[address] | Flash()[address + 1] << 8); }
  std::size_t CyclesOf(std::uint32_t type) const {
    return static_cast<std::size_t>(std::count_if(flash_->cycles.begin(), flash_->cycles.end(),
                                                  [type](const sim::SpiCycleRecord& c) { return c.type == type; }));
  }
  bool ShadowClear() const {
    return std::all_of(std::begin(hw_.chip_spec.baltreelan.shadow_ram), std::end(hw_.chip_spec.baltreelan.shadow_ram),
                       [](const lan1g_shadow_ram& e) { return !e.modified && e.value == 0xFFFF; });
  }
  bool TraceHas(const std::string& text) const {
    for (const std::string& line : Trace()) {
      if (line.find(text) != std::string::npos) return true;
    }
    return false;
  }

  sim::RegisterFile mac_;
  std::unique_ptr<sim::ChipsetSpiController> flash_;
  std::uintptr_t page_ = 0;
};

TEST_F(BaltreelanNvm, RegionGivesBaseAndBankSize) {
  const struct {
    std::uint32_t base, limit;
    std::int32_t status;
    std::uint32_t base_addr, bank_words;
  } kCases[] = {
      {1, 2, LAN1G_SUCCESS, 0x1000, 2048},
      {0x10, 0x13, LAN1G_SUCCESS, 0x10000, 4096},
      {3, 3, LAN1G_SUCCESS, 0x3000, 1024},
      {2, 1, LAN1G_ERR_CONFIG, 0, 0},  // a limit below the base: no wrapped bank size
  };
  for (const auto& c : kCases) {
    hw_.nvm = {};
    hw_.chip_spec.baltreelan.shadow_ram[7] = {0x1234, true};
    EXPECT_EQ(Fit({.base_sector = c.base, .limit_sector = c.limit, .words = {}}), c.status) << c.base << "-" << c.limit;
    EXPECT_EQ(hw_.nvm.flash_base_addr, c.base_addr);
    EXPECT_EQ(hw_.nvm.flash_bank_size, c.bank_words);
    if (c.status != LAN1G_SUCCESS) continue;
    EXPECT_EQ(hw_.nvm.type, lan1g_nvm_flash_sw);
    EXPECT_EQ(hw_.nvm.word_size, 2048);
    EXPECT_TRUE(ShadowClear());
    EXPECT_EQ(hw_.nvm.ops.update_checksum, lan1g_update_nvm_checksum_baltreelan);
    EXPECT_EQ(hw_.nvm.ops.read, lan1g_read_nvm_baltreelan);
    EXPECT_TRUE(flash_->cycles.empty());
  }
  Unfit();
  hw_.flash_address = 0;
  ClearTrace();
  EXPECT_EQ(lan1g_init_nvm_params_baltreelan(&hw_), LAN1G_ERR_CONFIG);
  EXPECT_TRUE(TraceHas("lan1g_init_nvm_params_baltreelan: ERROR: Flash registers not mapped\n"));
}

// An adapter opened without its NVM set up has no flash controller mapped:
// the bank detection its configuration-done wait runs, and every other
// cycle, fail as the set-up does instead of reaching address 0.
TEST_F(BaltreelanNvm, CyclesWithoutTheControllerMappedFail) {
  hw_.mac.type = lan1g_strelllan;
  hw_.flash_address = 0;
  hw_.nvm.flash_bank_size = 2048;
  ClearTrace();
  std::uint32_t bank = 7;
  EXPECT_EQ(lan1g_valid_nvm_bank_detect_baltreelan(&hw_, &bank), LAN1G_ERR_CONFIG);
  EXPECT_EQ(bank, 0u);
  std::uint16_t word = 0;
  EXPECT_EQ(lan1g_read_flash_word_baltreelan(&hw_, 0, &word), LAN1G_ERR_CONFIG);
  EXPECT_EQ(lan1g_write_flash_byte_baltreelan(&hw_, 0, 0x5A), LAN1G_ERR_CONFIG);
  EXPECT_EQ(lan1g_flash_cycle_baltreelan(&hw_, 10), LAN1G_ERR_CONFIG);
  EXPECT_EQ(lan1g_erase_flash_bank_baltreelan(&hw_, 1), LAN1G_ERR_CONFIG);
  EXPECT_TRUE(TraceHas("lan1g_flash_cycle_init_baltreelan: ERROR: Flash registers not mapped\n"));
  EXPECT_TRUE(TraceHas("lan1g_erase_flash_bank_baltreelan: ERROR: Flash registers not mapped\n"));
}

TEST_F(BaltreelanNvm, ValidBankFromControlOrSignature) {
  const struct {
    const char* name;
    lan1g_mac_type type;
    std::uint32_t eecd;
    std::uint32_t valid_bank;  // in the flash; 2: neither
    std::int32_t status;
    std::uint32_t bank;
    std::size_t reads;  // flash cycles
  } kCases[] = {
      {"type 19 takes bit 22", lan1g_baltreelan, kEecdBankKnown | kEecdBank1, 0, LAN1G_SUCCESS, 1, 0},
      {"type 20 takes bit 22 clear", lan1g_baltreelan_2, kEecdBankKnown, 1, LAN1G_SUCCESS, 0, 0},
      {"type 19 with bit 8 alone reads the flash", lan1g_baltreelan, 0x100 | kEecdBank1, 0, LAN1G_SUCCESS, 0, 1},
      {"type 21 ignores the control register", lan1g_tollandlan, kEecdBankKnown, 1, LAN1G_SUCCESS, 1, 2},
      {"type 24 with no valid bank", lan1g_strell_yorvel, 0, 2, LAN1G_ERR_NVM, 0, 2},
  };
  for (const auto& c : kCases) {
    ASSERT_EQ(Fit({.valid_bank = c.valid_bank, .words = Image()}, c.type), LAN1G_SUCCESS);
    mac_.Set(LAN1G_EECD, c.eecd);
    ClearTrace();
    std::uint32_t bank = 7;
    EXPECT_EQ(lan1g_valid_nvm_bank_detect_baltreelan(&hw_, &bank), c.status) << c.name;
    EXPECT_EQ(bank, c.bank) << c.name;
    EXPECT_EQ(flash_->cycles.size(), c.reads) << c.name;
    EXPECT_EQ(TraceHas("No valid NVM bank present"), c.status != LAN1G_SUCCESS) << c.name;
  }
}

TEST_F(BaltreelanNvm, ReadsMergeTheShadowAndWritesStayInIt) {
  ASSERT_EQ(Fit({.valid_bank = 1, .words = Image()}), LAN1G_SUCCESS);
  Words written = {0xABCD};
  ASSERT_EQ(lan1g_write_nvm_baltreelan(&hw_, 0x10, 1, written.data()), LAN1G_SUCCESS);
  EXPECT_TRUE(flash_->cycles.empty()) << "a write costs no flash cycle";
  Words words(0x40);
  ASSERT_EQ(lan1g_read_nvm_baltreelan(&hw_, 0, 0x40, words.data()), LAN1G_SUCCESS);
  const Words image = Image();
  Words expected(image.begin(), image.begin() + 0x40);
  expected[0x10] = 0xABCD;
  EXPECT_EQ(words, expected);
  EXPECT_EQ(words[0x13] & 0xC000, 0x8000) << "read from bank 1";

  // Out of bounds: nothing read, nothing written.
  const struct {
    std::uint16_t offset, count;
  } kBad[] = {{2048, 1}, {0, 0}, {2000, 49}, {0xFFFF, 2}};
  for (const auto& c : kBad) {
    flash_->cycles.clear();
    ClearTrace();
    Words out(64, 0x5555);
    EXPECT_EQ(lan1g_read_nvm_baltreelan(&hw_, c.offset, c.count, out.data()), LAN1G_ERR_NVM) << c.offset;
    EXPECT_EQ(lan1g_write_nvm_baltreelan(&hw_, c.offset, c.count, out.data()), LAN1G_ERR_NVM) << c.offset;
    EXPECT_TRUE(flash_->cycles.empty());
    EXPECT_EQ(out[0], 0x5555);
    EXPECT_TRUE(TraceHas("lan1g_read_nvm_baltreelan: nvm parameter(s) out of bounds\n"));
    EXPECT_TRUE(TraceHas("lan1g_write_nvm_baltreelan: nvm parameter(s) out of bounds\n"));
  }
}

// A signature that cannot be read is not taken for "no valid bank": bank 0
// would then be read in place of the valid bank 1.
TEST_F(BaltreelanNvm, AnUnreadableSignatureFailsTheRead) {
  ASSERT_EQ(Fit({.valid_bank = 1, .words = Image()}, lan1g_tollandlan,
                [](sim::ChipsetSpiSetup& s) { s.error_cycles = 11; }),
            LAN1G_SUCCESS);
  Words words(1, 0x5555);
  EXPECT_EQ(lan1g_read_nvm_baltreelan(&hw_, 0x13, 1, words.data()), LAN1G_ERR_NVM);
  EXPECT_EQ(flash_->cycles.size(), 11u) << "no word read";
  EXPECT_TRUE(TraceHas("lan1g_read_nvm_baltreelan: ERROR: Could not read the NVM bank signatures\n"));
  ASSERT_EQ(lan1g_read_nvm_baltreelan(&hw_, 0x13, 1, words.data()), LAN1G_SUCCESS);
  EXPECT_EQ(words[0], 0x8013) << "bank 1's word";
}

// A commit from bank 0 and from bank 1: the other bank erased and written
// with the merged image, word 0x13 first as 11b and then 10b, the old
// bank's signature byte zeroed, the shadow cleared, the NVM reloaded.
TEST_F(BaltreelanNvm, CommitMovesTheMergedImageToTheOtherBank) {
  for (const std::uint32_t old_bank : {0u, 1u}) {
    ASSERT_EQ(Fit({.valid_bank = old_bank, .words = Image()}), LAN1G_SUCCESS);
    const std::uint32_t old_start = 0x1000 + old_bank * 0x1000;
    const std::uint32_t new_start = 0x1000 + (1 - old_bank) * 0x1000;
    Words pending = {0x4321, 0x8765};
    ASSERT_EQ(lan1g_write_nvm_baltreelan(&hw_, 0x30, 2, pending.data()), LAN1G_SUCCESS);
    const std::uint64_t start = machine_.clock.Now();
    ASSERT_EQ(lan1g_update_nvm_checksum_baltreelan(&hw_), LAN1G_SUCCESS);
    const std::uint64_t elapsed = machine_.clock.Now() - start;

    const std::vector<sim::SpiCycleRecord> erases = [&] {
      std::vector<sim::SpiCycleRecord> out;
      for (const auto& c : flash_->cycles) {
        if (c.type == spi::kErase) out.push_back(c);
      }
      return out;
    }();
    EXPECT_EQ(erases, (std::vector<sim::SpiCycleRecord>{{spi::kErase, new_start, 1}}));
    EXPECT_EQ(CyclesOf(spi::kWrite), 4096u + 2) << "every byte, then the two signatures";
    // The image as committed, with the new checksum.
    Words merged = Image({{0x30, 0x4321}, {0x31, 0x8765}});
    for (std::uint32_t i = 0; i < 2048; ++i) {
      if (FlashWord(new_start + 2 * i) != merged[i]) {
        ADD_FAILURE() << "bank " << 1 - old_bank << " word " << std::hex << i << " " << FlashWord(new_start + 2 * i);
        break;
      }
    }
    EXPECT_EQ(Flash()[old_start + 0x27], 0x00);
    EXPECT_TRUE(ShadowClear());
    EXPECT_EQ(reloads, 1);

    // The signature byte's writes, in order.
    std::vector<std::uint64_t> signature_writes;
    std::uint64_t address = 0;
    for (const sim::RegisterAccess& a : flash_->registers().log) {
      if (a.write && a.offset == spi::kAddress) address = a.value;
      if (a.write && a.offset == spi::kData && address == new_start + 0x27) signature_writes.push_back(a.value);
    }
    EXPECT_EQ(signature_writes, (std::vector<std::uint64_t>{0xC0, 0x80}));

    // Reads now come from the new bank alone.
    std::uint32_t bank = 7;
    EXPECT_EQ(lan1g_valid_nvm_bank_detect_baltreelan(&hw_, &bank), LAN1G_SUCCESS);
    EXPECT_EQ(bank, 1 - old_bank);
    Words words(2);
    ASSERT_EQ(lan1g_read_nvm_baltreelan(&hw_, 0x30, 2, words.data()), LAN1G_SUCCESS);
    EXPECT_EQ(words, pending);
    RecordProperty("commit_cycles", static_cast<int>(flash_->cycles.size()));
    RecordProperty("commit_us", static_cast<int>(elapsed / 1000));
  }
}

// Until the new bank is complete the old one stays valid and the pending
// words stay in the shadow.
TEST_F(BaltreelanNvm, AFailedCommitKeepsShadowAndOldBank) {
  const struct {
    const char* name;
    std::function<void(sim::ChipsetSpiSetup&)> adjust;
    bool writes_started;
  } kCases[] = {
      {"a sector that never erases", [](sim::ChipsetSpiSetup& s) { s.failing_erase_address = 0x2000; }, false},
      // Words 0x000-0x3FF pending, so the old bank is first read (and refused) at word 0x400.
      {"the old bank unreadable half-way",
       [](sim::ChipsetSpiSetup& s) { s.protected_ranges[0] = 0x00010001 | spi::kProtectReads; }, true},
  };
  for (const auto& c : kCases) {
    ASSERT_EQ(Fit({.valid_bank = 0, .words = Image()}, lan1g_baltreelan, c.adjust), LAN1G_SUCCESS);
    mac_.Set(LAN1G_EECD, kEecdBankKnown);  // bank 0 without reading the flash
    if (c.writes_started) {
      const Words image = Image();
      Words first(image.begin(), image.begin() + 0x400);
      ASSERT_EQ(lan1g_write_nvm_baltreelan(&hw_, 0, 0x400, first.data()), LAN1G_SUCCESS);
    }
    Words pending = {0x4321};
    ASSERT_EQ(lan1g_write_nvm_baltreelan(&hw_, 0x30, 1, pending.data()), LAN1G_SUCCESS);
    ClearTrace();
    EXPECT_EQ(lan1g_update_nvm_checksum_baltreelan(&hw_), LAN1G_ERR_NVM) << c.name;
    EXPECT_EQ(CyclesOf(spi::kWrite), c.writes_started ? 0x800u : 0u) << c.name;
    EXPECT_EQ(Flash()[0x1027] & 0xC0, 0x80) << c.name;
    EXPECT_NE(Flash()[0x2027] & 0xC0, 0x80) << c.name;
    EXPECT_TRUE(hw_.chip_spec.baltreelan.shadow_ram[0x30].modified) << c.name;
    EXPECT_EQ(hw_.chip_spec.baltreelan.shadow_ram[0x30].value, 0x4321) << c.name;
    EXPECT_EQ(reloads, 0) << c.name;
    EXPECT_TRUE(TraceHas("NVM update error: -1")) << c.name;
    EXPECT_EQ(TraceHas("Flash commit failed."), c.writes_started) << c.name;
  }
}

// A bank smaller than the image: words past it are refused, and a commit
// is refused before anything is erased.
TEST_F(BaltreelanNvm, ASmallBankIsRefused) {
  ASSERT_EQ(Fit({.base_sector = 3, .limit_sector = 3, .words = Image()}), LAN1G_SUCCESS);
  ASSERT_EQ(hw_.nvm.flash_bank_size, 1024u);
  Words words(2);
  EXPECT_EQ(lan1g_read_nvm_baltreelan(&hw_, 1000, 2, words.data()), LAN1G_SUCCESS);
  EXPECT_EQ(words[0], Image()[1000]);
  EXPECT_EQ(lan1g_read_nvm_baltreelan(&hw_, 1023, 2, words.data()), LAN1G_ERR_NVM);
  flash_->cycles.clear();
  EXPECT_EQ(lan1g_update_nvm_checksum_baltreelan(&hw_), LAN1G_ERR_NVM);
  EXPECT_EQ(CyclesOf(spi::kErase) + CyclesOf(spi::kWrite), 0u);
}

TEST_F(BaltreelanNvm, EraseCyclesFollowTheBlockSize) {
  const struct {
    std::uint8_t block;
    std::uint32_t error_cycles;
    std::int32_t status;
    std::size_t cycles;
  } kCases[] = {
      {0, 0, LAN1G_SUCCESS, 16},
      {1, 0, LAN1G_SUCCESS, 1},
      {0, 9, LAN1G_SUCCESS, 25},  // nine failed tries over the whole erase are repeated
      {0, 10, LAN1G_ERR_NVM, 10},  // the tenth leaves a sector unerased: refused
  };
  for (const auto& c : kCases) {
    ASSERT_EQ(Fit({.erase_block = c.block, .words = {}}, lan1g_tollandlan,
                  [&c](sim::ChipsetSpiSetup& s) {
                    s.error_cycles = c.error_cycles;
                    std::fill(s.image.begin() + 0x2000, s.image.end(), 0x00);
                  }),
              LAN1G_SUCCESS);
    EXPECT_EQ(lan1g_erase_flash_bank_baltreelan(&hw_, 1), c.status);
    EXPECT_EQ(CyclesOf(spi::kErase), c.cycles);
    if (c.status != LAN1G_SUCCESS) continue;
    std::vector<std::uint32_t> addresses;
    for (const auto& cycle : flash_->cycles) {
      if (addresses.empty() || addresses.back() != cycle.address) addresses.push_back(cycle.address);
    }
    for (std::uint32_t j = 0; j < addresses.size(); ++j) {
      EXPECT_EQ(addresses[j], 0x2000 + j * (c.block == 0 ? 256u : 4096u));
    }
    EXPECT_TRUE(std::all_of(Flash().begin() + 0x2000, Flash().end(), [](std::uint8_t b) { return b == 0xFF; }));
  }
}

TEST_F(BaltreelanNvm, ByteAndWordAccessAndTheirLimits) {
  ASSERT_EQ(Fit({.words = {}}), LAN1G_SUCCESS);
  std::fill(Flash().begin() + 0x1000, Flash().end(), 0xFF);
  EXPECT_EQ(lan1g_write_flash_word_baltreelan(&hw_, 0x10, 0x1234), LAN1G_SUCCESS);
  EXPECT_EQ(FlashWord(0x1020), 0x1234);
  EXPECT_EQ(lan1g_write_flash_byte_baltreelan(&hw_, 0x23, 0x56), LAN1G_SUCCESS);
  std::uint16_t word = 0;
  EXPECT_EQ(lan1g_read_flash_word_baltreelan(&hw_, 0x11, &word), LAN1G_SUCCESS);
  EXPECT_EQ(word, 0x56FF);
  std::uint8_t byte = 0;
  EXPECT_EQ(lan1g_read_flash_byte_baltreelan(&hw_, 0x21, &byte), LAN1G_SUCCESS);
  EXPECT_EQ(byte, 0x12);
  flash_->cycles.clear();
  EXPECT_EQ(lan1g_write_flash_data_baltreelan(&hw_, 0x20, 1, 0x100), LAN1G_ERR_NVM);
  EXPECT_EQ(lan1g_write_flash_data_baltreelan(&hw_, 0x20, 3, 0x10), LAN1G_ERR_NVM);
  EXPECT_EQ(lan1g_write_flash_data_baltreelan(&hw_, 0x1000000, 1, 0x10), LAN1G_ERR_NVM);
  EXPECT_EQ(lan1g_read_flash_data_baltreelan(&hw_, 0x20, 0, &word), LAN1G_ERR_NVM);
  EXPECT_EQ(lan1g_read_flash_data_baltreelan(&hw_, 0x1000000, 2, &word), LAN1G_ERR_NVM);
  EXPECT_EQ(lan1g_read_flash_word_baltreelan(&hw_, 0, nullptr), LAN1G_ERR_NVM);
  EXPECT_EQ(lan1g_read_flash_byte_baltreelan(&hw_, 0, nullptr), LAN1G_ERR_NVM);
  EXPECT_TRUE(flash_->cycles.empty());
}

// Failed cycles with done or error set are repeated (11 attempts in all);
// the commit's byte writer retries 100 times more; an access error is a
// failure too.
TEST_F(BaltreelanNvm, FailedCyclesAreRepeatedAndRetried) {
  const struct {
    const char* name;
    std::uint32_t error_cycles;
    bool access_error;
    std::int32_t status;
    std::size_t cycles;
    int retries;  // "Retrying Byte" lines
  } kCases[] = {
      {"ten failures", 10, false, LAN1G_SUCCESS, 11, 0},
      {"eleven: one retry", 11, false, LAN1G_SUCCESS, 12, 1},
      {"an access error every time", 0, true, LAN1G_ERR_NVM, 11 * 101, 100},
  };
  for (const auto& c : kCases) {
    ASSERT_EQ(Fit({}, lan1g_tollandlan,
                  [&c](sim::ChipsetSpiSetup& s) {
                    s.error_cycles = c.error_cycles;
                    s.access_error = c.access_error;
                  }),
              LAN1G_SUCCESS);
    flash_->cycles.logging = true;
    ClearTrace();
    EXPECT_EQ(lan1g_retry_write_flash_byte_baltreelan(&hw_, 0x40, 0x5A), c.status) << c.name;
    EXPECT_EQ(flash_->cycles.size(), c.cycles) << c.name;
    int retries = 0;
    for (const std::string& line : Trace()) retries += line.find("Retrying Byte 5A at offset 64") != std::string::npos;
    EXPECT_EQ(retries, c.retries) << c.name;
    EXPECT_EQ(Flash()[0x1040], c.status == LAN1G_SUCCESS ? 0x5A : 0xFF) << c.name;
  }
}

// The poll limits: a cycle that never completes gives up after its limit
// (shown with a small one: the routines pass 10,000,000); an invalid
// descriptor at once; a cycle in progress is waited for.
TEST_F(BaltreelanNvm, CyclesGiveUp) {
  ASSERT_EQ(Fit({}, lan1g_tollandlan, [](sim::ChipsetSpiSetup& s) { s.never_finishes = true; }), LAN1G_SUCCESS);
  flash_->registers().log.clear();
  EXPECT_EQ(lan1g_flash_cycle_baltreelan(&hw_, 100), LAN1G_ERR_NVM);
  const auto status_reads = std::count_if(flash_->registers().log.begin(), flash_->registers().log.end(),
                                          [](const sim::RegisterAccess& a) { return !a.write && a.offset == spi::kStatus; });
  EXPECT_EQ(status_reads, 101);

  ASSERT_EQ(Fit({}, lan1g_tollandlan, [](sim::ChipsetSpiSetup& s) { s.descriptor_valid = false; }), LAN1G_SUCCESS);
  ClearTrace();
  std::uint16_t word = 0;
  EXPECT_EQ(lan1g_read_flash_word_baltreelan(&hw_, 0, &word), LAN1G_ERR_NVM);
  EXPECT_TRUE(TraceHas("Flash descriptor invalid.  SW Sequencing must be used.\n"));
  EXPECT_TRUE(flash_->cycles.empty());

  // A cycle still in progress (five more polls) is waited out before the next one.
  ASSERT_EQ(Fit({}, lan1g_tollandlan, [](sim::ChipsetSpiSetup& s) { s.busy_polls = 5; }), LAN1G_SUCCESS);
  EXPECT_EQ(lan1g_flash_cycle_baltreelan(&hw_, 0), LAN1G_ERR_NVM);
  EXPECT_EQ(lan1g_flash_cycle_init_baltreelan(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(flash_->registers().Value(spi::kStatus) & (spi::kInProgress | 7), 0u) << "flags cleared";
  EXPECT_EQ(lan1g_read_flash_word_baltreelan(&hw_, 0, &word), LAN1G_SUCCESS);
}

// Validation marks an image whose checksum was never made valid and
// commits it; an image already marked commits nothing.
TEST_F(BaltreelanNvm, ValidationMarksTheImageAndCommits) {
  const struct {
    lan1g_mac_type type;
    std::uint16_t word, bit;
    bool marked;
    std::size_t erases;
  } kCases[] = {
      {lan1g_strelllan, 0x19, 0x0040, false, 1},
      {lan1g_strell_yorvel, 0x03, 0x0001, false, 1},
      {lan1g_tollandlan, 0x19, 0x0040, true, 0},
  };
  for (const auto& c : kCases) {
    const Words image = Image({{0x19, 0}, {0x03, 0}, {c.word, c.marked ? c.bit : std::uint16_t{0}}});
    ASSERT_EQ(Fit({.words = image}, c.type), LAN1G_SUCCESS);
    EXPECT_EQ(lan1g_validate_nvm_checksum_baltreelan(&hw_), LAN1G_SUCCESS) << c.type;
    EXPECT_EQ(CyclesOf(spi::kErase), c.erases) << c.type;
    std::uint32_t bank = 7;
    ASSERT_EQ(lan1g_valid_nvm_bank_detect_baltreelan(&hw_, &bank), LAN1G_SUCCESS);
    EXPECT_EQ(bank, c.erases) << c.type;
    EXPECT_EQ(FlashWord(0x1000 + bank * 0x1000 + 2 * c.word) & c.bit, c.bit) << c.type;
  }
  // A bad checksum in an image already marked.
  Words bad = Image();
  bad[0x20] ^= 1;
  ASSERT_EQ(Fit({.words = bad}), LAN1G_SUCCESS);
  EXPECT_EQ(lan1g_validate_nvm_checksum_baltreelan(&hw_), LAN1G_ERR_NVM);
}

TEST_F(BaltreelanNvm, LedDefault) {
  const struct {
    std::optional<std::uint16_t> word;  // none: the flash cannot be read
    std::uint16_t led;
  } kCases[] = {{0x0000, 0x1981}, {0xFFFF, 0x1981}, {0x8421, 0x8421}, {std::nullopt, 0x1981}};
  for (const auto& c : kCases) {
    ASSERT_EQ(Fit({.words = Image({{0x04, c.word.value_or(0x8421)}})}, lan1g_tollandlan,
                  [&c](sim::ChipsetSpiSetup& s) { s.descriptor_valid = c.word.has_value(); }),
              LAN1G_SUCCESS);
    std::uint16_t led = 0;
    EXPECT_EQ(lan1g_valid_led_default_baltreelan(&hw_, &led), LAN1G_SUCCESS);
    EXPECT_EQ(led, c.led);
  }
}

}  // namespace
