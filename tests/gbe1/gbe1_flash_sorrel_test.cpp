// The protected flash of code 30: its part from the opcodes FLOP holds, by
// the commit trial, and for a flash shared with the EEPROM.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "adapters/module0/gbe1_flash.h"
#include "adapters/module0/gbe1_flash_sorrel.h"
#include "hwl_flash_i.h"
#include "support/gbe1_fixture.h"
#include "support/statuses.h"

namespace gbe1_test {
namespace {

constexpr std::uint32_t kEewr = 0x102C;
constexpr std::uint32_t kCommit = 1u << 19;
constexpr std::uint32_t kIdentificationWindow = 0x5555;
constexpr std::uint32_t kBarSlotPartBytes = 0x20000;  // fits the fixture's flash BAR slot

class Gbe1FlashSorrel : public Gbe1Test {
 protected:
  // A code 30 controller on a flash NVM of 2048 words over the protected
  // part `part_id` (128 KB), opened, its flash window mapped as identification maps
  // it after a failed serial identification (the window accessors in the
  // byte slots where the filler left none).
  void FitSorrel(std::uint16_t part_id) {
    Fit(DeviceIdOfCode(30), [&](sim::Lan1g& nic) {
      nic.UseFlash(LongNvmImage(2048));
      flash_ = &nic.UseProtectedFlash(*sim::FindLan1gProtectedPart(part_id), kBarSlotPartBytes);
    });
    nic_->UseFlash(LongNvmImage(2048));  // in place of the fixture's serial part
    Open(GBE1_INIT_CLAIMED | GBE1_INIT_NVM | GBE1_INIT_FLASH);
    HwlFlashInfo& info = adapter_->FlashInfo;
    ASSERT_NE(info.WindowPhysical, 0u);
    std::uint32_t bytes = kIdentificationWindow;
    ASSERT_EQ(HwlMapPhysicalMemory(&info.WindowVirtual, info.WindowPhysical, &bytes), HWL_SUCCESS);
    info.FlashSize = bytes;
    info.FlashId = 0xFDFD;  // as the failed serial identification leaves it
    if (adapter_->Operations.ReadFlash8 == nullptr) adapter_->Operations.ReadFlash8 = _HwlGenericReadFlash8;
    if (adapter_->Operations.WriteFlash8 == nullptr) adapter_->Operations.WriteFlash8 = _HwlGenericWriteFlash8;
    // The NVM's detection, on first use, fixes and commits the image; done
    // before the test begins.
    std::uint32_t words = 0;
    ASSERT_EQ(HwlGetEepromSize(adapter_, &words), HWL_SUCCESS);
    ASSERT_EQ(words, 2048u);
    flash_->commits = 0;
    flash_->erasing_commits = 0;
  }

  std::uint8_t FlashByte(std::uint32_t offset) { return flash_->bytes[offset]; }

  sim::Lan1gProtectedFlash* flash_ = nullptr;
};

// The chip-erase opcode a valid NVM put into FLOP names the part; the size
// comes from the EEPROM control size field.
TEST_F(Gbe1FlashSorrel, ConfiguredPartFromFlop) {
  struct Case {
    std::uint8_t chip_erase;
    std::uint16_t id;         // answered
    std::uint16_t record_id;  // the row applied
  };
  const Case cases[] = {
      {0x62, 0x1F86, 0x1F86}, {0x60, 0xBF86, 0xBF86}, {0xC7, 0x9D86, 0x9D86}, {0x00, 0x2086, 0x2086},
      {0x55, 0x0000, 0xFDFD},  // no protected part: the generic row
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.record_id);
    FitSorrel(0x9D86);
    ASSERT_EQ(HwlWriteMacRegister32(adapter_, kFlop, 0x0001D700u | c.chip_erase), HWL_SUCCESS);
    std::uint32_t size = 0;
    std::uint16_t id = 0xAAAA;
    ASSERT_EQ(_HwlGbe1GetConfiguredSorrelFlashIdAndSize(adapter_, &size, &id), HWL_SUCCESS);
    EXPECT_EQ(size, 128u << ((Register(kEecd) >> 11) & 0xF));
    EXPECT_EQ(size, 0x1000u) << "2048 words";
    EXPECT_EQ(id, c.id);
    const HwlFlashInfo& info = adapter_->FlashInfo;
    EXPECT_EQ(info.FlashId, c.record_id);
    std::uint16_t row_id = c.record_id;
    const HwlSpiFlashPart* row = nullptr;
    ASSERT_TRUE(_HwlFindSpiFlashPart(&row_id, &row));
    EXPECT_STREQ(info.Part.Name, row->Name);
    EXPECT_EQ(info.Part.SectorEraseOpcode, row->SectorEraseOpcode);
    EXPECT_EQ(info.Part.Size, size);
    EXPECT_EQ(info.SerialFlashSize, size);
    EXPECT_EQ(info.SerialIdentified, 1);
    Close();
  }
}

// Each commit tries one part's erase opcodes: the first that erases the
// marked bytes names the part. The shadow RAM takes the whole test image
// before the first commit, and FLOP and the three opcode words change
// before each.
TEST_F(Gbe1FlashSorrel, TrialCommitsUntilTheErasesFit) {
  struct Case {
    std::uint16_t part;
    std::uint32_t status;
    std::uint16_t id;
    std::uint32_t size;
    std::uint32_t commits;
    std::uint32_t flop;  // the last trial's
  };
  const Case cases[] = {
      {0xBF86, HWL_SUCCESS, 0xBF86, 0x100000, 1, 0x00012060},
      {0x9D86, HWL_SUCCESS, 0x9D86, 0x100000, 2, 0x0005D7C7},
      {0x2086, HWL_SUCCESS, 0x2086, 0x100000, 3, 0x0004DB00},
      {0x1F86, HWL_FLASH_ID_IS_UNKNOWN, 0xFFFF, 0, 3, 0x0004DB00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.part);
    FitSorrel(c.part);
    nic_->registers.log.clear();
    std::uint32_t size = 0;
    std::uint16_t id = 0;
    EXPECT_EQ(_HwlGbe1GetSorrelFlashIdAndSize(adapter_, &size, &id), c.status);
    EXPECT_EQ(id, c.id);
    EXPECT_EQ(size, c.size);
    EXPECT_EQ(flash_->commits, c.commits);
    EXPECT_EQ(flash_->erasing_commits, c.status == HWL_SUCCESS ? 1u : 0u);
    EXPECT_EQ(flash_->refused_writes, 0u);
    EXPECT_EQ(Register(kFlop), c.flop);
    EXPECT_EQ(FlashByte(0x1046), 0x00) << "marked, outside the NVM's sectors";
    EXPECT_EQ(FlashByte(0x46), c.status == HWL_SUCCESS ? 0xFF : 0x00);
    EXPECT_EQ(Register(kEecd) & 0x30, 0x10u) << "flash writes disabled again";

    // Word writes and FLOP writes between the commits.
    std::vector<std::uint32_t> words_before_commit;
    std::vector<std::uint32_t> flop_writes_before_commit;
    std::uint32_t words = 0;
    std::uint32_t flops = 0;
    for (const sim::RegisterAccess& access : nic_->registers.log) {
      if (!access.write) continue;
      if (access.offset == kEewr && (access.value & 1) != 0) ++words;
      if (access.offset == kFlop) ++flops;
      if (access.offset == kEecd && (access.value & kCommit) != 0) {
        words_before_commit.push_back(words);
        flop_writes_before_commit.push_back(flops);
        words = flops = 0;
      }
    }
    std::vector<std::uint32_t> expected_words(c.commits, 3);
    expected_words[0] = 2048 + 3;
    EXPECT_EQ(words_before_commit, expected_words);
    EXPECT_EQ(flop_writes_before_commit, std::vector<std::uint32_t>(c.commits, 1));

    if (c.status == HWL_SUCCESS) {
      const HwlFlashInfo& info = adapter_->FlashInfo;
      EXPECT_EQ(info.FlashId, c.id);
      EXPECT_EQ(info.SerialFlashSize, 0x100000u);
      // The flash holds the committed test image: read back through the window.
      for (std::uint32_t word = 0; word < GBE1_SORREL_TEMPLATE_WORDS; ++word) {
        std::uint8_t low = 0;
        std::uint8_t high = 0;
        ASSERT_EQ(HwlReadFlash8(adapter_, 2 * word, &low), HWL_SUCCESS);
        ASSERT_EQ(HwlReadFlash8(adapter_, 2 * word + 1, &high), HWL_SUCCESS);
        std::uint16_t expected = kGbe1SorrelTestTemplate[word];
        if (word == 0x11) expected = static_cast<std::uint16_t>(c.flop & 0xFF00);
        if (word == 0x12) expected = static_cast<std::uint16_t>(0x7E10 | ((c.flop >> 16) & 1) << 2);
        if (word == 0x4A) {
          EXPECT_EQ(high, c.flop & 0xFF) << "the chip-erase opcode (the shared code keeps the low byte's bits)";
          continue;
        }
        EXPECT_EQ(low | high << 8, expected) << word;
      }
    }
    Close();
  }
}

TEST_F(Gbe1FlashSorrel, TrialWithoutItsWorkingImageChangesNothing) {
  FitSorrel(0xBF86);
  const std::uint32_t writes = nic_->nvm_writes;
  const std::uint32_t flop = Register(kFlop);
  machine_.allocations.fail_nth = 1;
  std::uint32_t size = 7;
  std::uint16_t id = 7;
  EXPECT_EQ(_HwlGbe1GetSorrelFlashIdAndSize(adapter_, &size, &id), HWL_RESOURCE_IS_UNAVAILABLE);
  machine_.allocations.fail_nth = 0;
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(id, 7);
  EXPECT_EQ(nic_->nvm_writes, writes);
  EXPECT_EQ(Register(kFlop), flop);
  EXPECT_EQ(flash_->commits, 0u);
  EXPECT_EQ(FlashByte(0x1046), 0xFF);
}

// A flash shared with the EEPROM: FLOP's sector-erase opcode names it.
TEST_F(Gbe1FlashSorrel, SharedFlashFromFlopSectorOpcode) {
  struct Case {
    std::uint32_t flop;
    std::uint32_t status;
    std::uint16_t id;
    std::uint32_t size;
  };
  const Case cases[] = {
      {0x00002060, HWL_SUCCESS, 0xBF00, 0x80000},
      {0x0001D7C7, HWL_SUCCESS, 0x9D00, 0x80000},
      {0x0000DB00, HWL_SUCCESS, 0x2000, 0x80000},
      {0x00001160, HWL_FLASH_ID_IS_UNKNOWN, 0x7A1C, 0x80000},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << std::hex << c.flop);
    FitSorrel(0x9D86);
    // As identification leaves a shared, protected flash before asking.
    HwlFlashInfo& info = adapter_->FlashInfo;
    info.FlashId = 0x7A1C;
    info.SerialFlashSize = 0x80000;
    ASSERT_EQ(HwlWriteMacRegister32(adapter_, kFlop, c.flop), HWL_SUCCESS);
    EXPECT_EQ(_HwlGbe1GetSharedSorrelFlashId(adapter_), c.status);
    EXPECT_EQ(info.FlashId, c.id);
    EXPECT_EQ(info.SerialFlashSize, c.size);
    EXPECT_EQ(info.SerialIdentified, c.status == HWL_SUCCESS ? 1 : 0);
    Close();
  }
}

// Through the flash discovery: a part that answers no identification on a
// valid NVM is the one FLOP names, with the size EEPROM control gives, and
// the flash reads back the NVM it holds through the generic API.
TEST_F(Gbe1FlashSorrel, DiscoveryTakesTheConfiguredPart) {
  std::vector<std::uint16_t> words = LongNvmImage(2048, {{0x11, 0xD700}, {0x12, 0x7E14}, {0x4A, 0xC720}});
  Fit(DeviceIdOfCode(30), [&](sim::Lan1g& nic) {
    nic.UseFlash(words);
    flash_ = &nic.UseProtectedFlash(*sim::FindLan1gProtectedPart(0x9D86), kBarSlotPartBytes);
  });
  nic_->UseFlash(words);
  Open(GBE1_INIT_CLAIMED | GBE1_INIT_NVM | GBE1_INIT_FLASH);
  ASSERT_NE(Register(kEecd) & (1u << 25), 0u) << "the flash is the NVM's own";
  ASSERT_EQ(flash_->flop, 0x0005D7C7u) << "loaded from words 0x11, 0x12 and 0x4A";
  ASSERT_EQ(HwlGbe1MapAndIdFlash(adapter_), HWL_SUCCESS);
  const HwlFlashInfo& info = adapter_->FlashInfo;
  EXPECT_EQ(info.FlashId, 0x9D86);
  EXPECT_EQ(info.FlashSize, 0x1000u);
  EXPECT_EQ(info.SerialFlashSize, 0x1000u);
  EXPECT_NE(info.WindowVirtual, 0u);
  std::uint16_t id = 0;
  ASSERT_EQ(HwlGetFlashId(adapter_, &id), HWL_SUCCESS);
  EXPECT_EQ(id, 0x9D86);
  for (std::uint32_t word = 0; word < 0x40; ++word) {
    std::uint8_t low = 0;
    std::uint8_t high = 0;
    ASSERT_EQ(HwlReadFlash8(adapter_, 2 * word, &low), HWL_SUCCESS);
    ASSERT_EQ(HwlReadFlash8(adapter_, 2 * word + 1, &high), HWL_SUCCESS);
    EXPECT_EQ(low | high << 8, nic_->flash()[word]) << word;
  }
}

TEST_F(Gbe1FlashSorrel, HandleAndArguments) {
  HwlAdapter* bad = reinterpret_cast<HwlAdapter*>(0x1234);
  std::uint32_t size = 0;
  std::uint16_t id = 0;
  EXPECT_EQ(_HwlGbe1GetConfiguredSorrelFlashIdAndSize(bad, &size, &id), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(_HwlGbe1GetSorrelFlashIdAndSize(bad, &size, &id), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(_HwlGbe1FillAndCommitShadowRam(bad, 0x60, 0x20, 4096, 0), status::kAdapterHandleIsInvalid);
  EXPECT_EQ(_HwlGbe1GetSharedSorrelFlashId(nullptr), status::kAdapterHandleIsInvalid);
  FitSorrel(0xBF86);
  EXPECT_EQ(_HwlGbe1GetConfiguredSorrelFlashIdAndSize(adapter_, nullptr, &id), HWL_INVALID_PARAMETER);
  EXPECT_EQ(_HwlGbe1GetSorrelFlashIdAndSize(adapter_, &size, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(flash_->commits, 0u);
}

}  // namespace
}  // namespace gbe1_test
