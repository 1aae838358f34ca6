// The integrated-NVM family's NVM on the simulated controller: the choice
// between flash and iNVM, the shadow RAM read and written in chunks under
// their own acquires, the checksum and the flash update that commits it,
// the hardware semaphore and SW_FW_SYNC against stuck bits and firmware,
// the LED default, and the firmware-version record after set-up.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "shared/lan1g/lan1g_api.h"
#include "shared/lan1g/lan1g_fennick.h"
#include "shared/lan1g/lan1g_nvm_generic.h"
#include "shared/lan1g/lan1g_polls.h"
#include "sim/devices/lan1g/lan1g.h"
#include "support/fennick_fixture.h"
#include "support/operations_guard.h"

namespace lan1g_test {
namespace {

using Words = std::vector<std::uint16_t>;
using Lines = std::vector<std::string>;
namespace reg = sim::lan1g;

// 2048 words, word i holding i ^ 0x5A00.
Words FlashWords() {
  Words words(2048);
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<std::uint16_t>(i ^ 0x5A00);
  return words;
}

// The diagnostics traced since the last clear.
Lines Diagnostics(const Lines& trace) {
  Lines lines;
  for (const std::string& line : trace) {
    if (line.starts_with("00000040 ")) lines.push_back(line);
  }
  return lines;
}

// ---- set-up --------------------------------------------------------------------------------------
TEST_F(Fennick, NvmOperationsFollowTheFlashPresentBit) {
  lan1g_hw filler{};
  lan1g_init_function_pointers_fennick(&filler);
  EXPECT_EQ(filler.nvm.ops.init_params, lan1g_init_nvm_params_fennick);

  SetUpNvm(lan1g_wrenby);
  EXPECT_EQ(hw_.nvm.type, lan1g_nvm_invm);
  EXPECT_EQ(hw_.nvm.ops.read, lan1g_read_invm_fennick);
  EXPECT_EQ(hw_.nvm.ops.write, lan1g_null_write_nvm);
  EXPECT_EQ(hw_.nvm.ops.validate_checksum, lan1g_null_ops_generic);
  EXPECT_EQ(hw_.nvm.ops.update_checksum, lan1g_null_update_nvm_checksum);
  EXPECT_EQ(hw_.nvm.ops.acquire, lan1g_acquire_nvm_fennick);
  EXPECT_EQ(hw_.nvm.ops.release, lan1g_release_nvm_fennick);
  EXPECT_EQ(hw_.nvm.ops.valid_led_default, lan1g_valid_led_default_fennick);
  EXPECT_FALSE(lan1g_get_flash_presence_fennick(&hw_));

  FitFlash(FlashWords());
  EXPECT_TRUE(lan1g_get_flash_presence_fennick(&hw_));
  EXPECT_EQ(hw_.nvm.word_size, 2048) << "the shadow RAM's size from EEPROM control";
  EXPECT_EQ(hw_.nvm.type, lan1g_nvm_flash_hw);
  EXPECT_EQ(hw_.nvm.ops.read, lan1g_read_nvm_srrd_fennick);
  EXPECT_EQ(hw_.nvm.ops.write, lan1g_write_nvm_srwr_fennick);
  EXPECT_EQ(hw_.nvm.ops.validate_checksum, lan1g_validate_nvm_checksum_fennick);
  EXPECT_EQ(hw_.nvm.ops.update_checksum, lan1g_update_nvm_checksum_fennick);
  EXPECT_EQ(hw_.nvm.ops.acquire, lan1g_acquire_nvm_fennick);
}

// Without flash the NVM is the iNVM: writes and checksum updates fail and
// touch no register, the validation succeeds; reads give the iNVM's words
// and defaults.
TEST_F(Fennick, WithoutFlashWritesFailUntouched) {
  Program({WordRecord(0x00, 0x1B00), WordRecord(0x01, 0x3A21), WordRecord(0x02, 0x5D4C)});
  for (const lan1g_mac_type type : {lan1g_fennick, lan1g_wrenby}) {
    SCOPED_TRACE(type);
    SetUpNvm(type);
    ASSERT_EQ(hw_.nvm.type, lan1g_nvm_invm);
    Words data = {0x1111, 0x2222};
    EXPECT_EQ(lan1g_write_nvm(&hw_, 0x00, 2, data.data()), LAN1G_NOT_IMPLEMENTED);
    EXPECT_EQ(lan1g_update_nvm_checksum(&hw_), LAN1G_NOT_IMPLEMENTED);
    EXPECT_EQ(lan1g_validate_nvm_checksum(&hw_), LAN1G_SUCCESS);
    EXPECT_TRUE(model_.registers.log.empty()) << "no register touched";
    EXPECT_EQ(data, (Words{0x1111, 0x2222}));
    Words read(3);
    EXPECT_EQ(lan1g_read_nvm(&hw_, 0x00, 3, read.data()), LAN1G_SUCCESS);
    EXPECT_EQ(read, (Words{0x1B00, 0x3A21, 0x5D4C})) << "the iNVM's words, unchanged";
    std::uint16_t word = 0;
    EXPECT_EQ(lan1g_read_nvm(&hw_, 0x1F, 1, &word), LAN1G_SUCCESS);
    EXPECT_EQ(word, 0x200C);
  }
}

// ---- shadow RAM --------------------------------------------------------------------------------------
// One step of an NVM access as the register log shows it: SW_FW_SYNC
// written (the NVM bit taken or given back), or a run of word accesses
// through a shadow-RAM register from a first word.
struct Step {
  char what;  // 'T' taken, 'G' given back, 'R' reads, 'W' writes
  std::uint32_t first = 0;
  std::uint32_t count = 0;
  bool operator==(const Step&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Step& s) {
  return out << s.what << "(" << s.first << ", " << s.count << ")";
}

std::vector<Step> Steps(const sim::RegisterLog& log) {
  std::vector<Step> steps;
  for (const sim::RegisterAccess& access : log) {
    if (!access.write) continue;
    const auto value = static_cast<std::uint32_t>(access.value);
    char what = 0;
    if (access.offset == LAN1G_SW_FW_SYNC) {
      steps.push_back({.what = (value & 0x1) != 0 ? 'T' : 'G'});
      continue;
    }
    if (access.offset == LAN1G_EERD) what = 'R';
    if (access.offset == LAN1G_SRWR) what = 'W';
    if (what == 0) continue;
    const std::uint32_t word = (value >> 2) & 0x3FFF;
    if (!steps.empty() && steps.back().what == what && steps.back().first + steps.back().count == word) {
      ++steps.back().count;
    } else {
      steps.push_back({.what = what, .first = word, .count = 1});
    }
  }
  return steps;
}

TEST_F(Fennick, ThousandWordsGoAs512And488UnderSeparateAcquires) {
  const Words flash = FlashWords();
  FitFlash(flash);
  Words data(1000, 0);
  ASSERT_EQ(lan1g_read_nvm(&hw_, 100, 1000, data.data()), LAN1G_SUCCESS);
  EXPECT_EQ(data, Words(flash.begin() + 100, flash.begin() + 1100));
  EXPECT_EQ(Steps(model_.registers.log),
            (std::vector<Step>{{'T'}, {'R', 100, 512}, {'G'}, {'T'}, {'R', 612, 488}, {'G'}}));

  model_.registers.log.clear();
  Words words(1000);
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<std::uint16_t>(0xC000 + i);
  ASSERT_EQ(lan1g_write_nvm(&hw_, 1000, 1000, words.data()), LAN1G_SUCCESS);
  EXPECT_EQ(Steps(model_.registers.log),
            (std::vector<Step>{{'T'}, {'W', 1000, 512}, {'G'}, {'T'}, {'W', 1512, 488}, {'G'}}));
  for (std::uint32_t i = 0; i < 1000; ++i) ASSERT_EQ(model_.NvmWord(1000 + i), words[i]) << i;
  EXPECT_EQ(model_.flash()[1000], flash[1000]) << "the flash takes them at the next update only";
  EXPECT_EQ(model_.swfw_sync()->counters().unguarded_writes, 0u);
  EXPECT_EQ(model_.registers.Value(LAN1G_SW_FW_SYNC), 0u) << "every acquire released";
}

TEST_F(Fennick, RequestsOutOfBoundsTakeAndChangeNothing) {
  FitFlash(FlashWords());
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  struct Case {
    const char* name;
    std::uint16_t offset;
    std::uint16_t words;
  };
  const Case cases[] = {
      {"no words", 0, 0},
      {"at the end", 2048, 1},
      {"past the end", 2047, 2},
      {"past the end in the second chunk", 1000, 1049},
  };
  for (const bool write : {false, true}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (write ? ", write" : ", read"));
      ClearTrace();
      model_.registers.log.clear();
      Words data(2048, 0x1234);
      const std::int32_t status = write ? lan1g_write_nvm(&hw_, c.offset, c.words, data.data())
                                        : lan1g_read_nvm(&hw_, c.offset, c.words, data.data());
      EXPECT_EQ(status, LAN1G_ERR_NVM);
      EXPECT_TRUE(model_.registers.log.empty()) << "nothing taken, read or written";
      EXPECT_EQ(Diagnostics(Trace()),
                (Lines{Diag(write ? "lan1g_write_nvm_srwr_fennick" : "lan1g_read_nvm_srrd_fennick",
                            "nvm parameter(s) out of bounds\n")}));
    }
  }
  std::uint16_t word = 0;
  EXPECT_EQ(lan1g_write_nvm_srwr(&hw_, 0, 0, &word), LAN1G_ERR_NVM) << "the unlocked write too";
  EXPECT_EQ(model_.nvm_writes, 0u);
}

// ---- checksum and flash update ---------------------------------------------------------------------
TEST_F(Fennick, ChecksumUpdateCommitsTheShadowRamToTheFlash) {
  FitFlash(FlashWords());
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  EXPECT_EQ(lan1g_validate_nvm_checksum(&hw_), LAN1G_ERR_NVM) << "the image's sum is not 0xBABA yet";
  Words words = {0x0102, 0x0304};
  ASSERT_EQ(lan1g_write_nvm(&hw_, 0x10, 2, words.data()), LAN1G_SUCCESS);
  ClearTrace();
  const std::uint32_t updates = model_.flash_updates;
  ASSERT_EQ(lan1g_update_nvm_checksum(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(model_.flash_updates, updates + 1);
  EXPECT_EQ(model_.flash()[0x10], 0x0102);
  EXPECT_EQ(model_.flash()[0x11], 0x0304);
  std::uint16_t sum = 0;
  for (std::uint32_t i = 0; i <= 0x3F; ++i) sum = static_cast<std::uint16_t>(sum + model_.flash()[i]);
  EXPECT_EQ(sum, 0xBABA);
  EXPECT_EQ(Diagnostics(Trace()), (Lines{Diag("lan1g_update_flash_fennick", "Flash update complete\n")}));
  EXPECT_EQ(lan1g_validate_nvm_checksum(&hw_), LAN1G_SUCCESS);
  EXPECT_EQ(hw_.nvm.ops.read, lan1g_read_nvm_srrd_fennick) << "the read operation restored";
  EXPECT_EQ(model_.registers.Value(LAN1G_SW_FW_SYNC), 0u);

  // A device reset reloads the shadow RAM from the flash: the commit stayed.
  model_.Reset();
  machine_.clock.AdvanceTo(machine_.clock.Now() + 10 * sim::kMillisecond);
  std::uint16_t word = 0;
  ASSERT_EQ(lan1g_read_nvm(&hw_, 0x11, 1, &word), LAN1G_SUCCESS);
  EXPECT_EQ(word, 0x0304);
}

// The waits are shortened to a hundredth of their figures (20,000 and
// 100,000 polls): the one that runs out reads its register that often (and
// once or twice besides), 5 us apart.
TEST_F(Fennick, FlashUpdateAndWordWritesTimeOut) {
  const test::ScopedRestore<lan1g_poll_counts> polls(lan1g_polls);
  lan1g_polls.fennick_flash_update = 200;
  lan1g_polls.srwr_done = 1000;
  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  struct Case {
    const char* name;
    bool busy_before;      // an update already in progress that never ends
    bool never_done;       // the flash never reports the update done
    bool write_never_done;  // the shadow-RAM write register never completes
    Lines diagnostics;
    std::uint32_t polled;                         // the register of the wait that runs out
    std::uint32_t lan1g_poll_counts::*gives_up;  // and its count
  };
  const Case cases[] = {
      {"busy before", true, true, false, {Diag("lan1g_update_flash_fennick", "Flash update time out\n")},
       LAN1G_EECD, &lan1g_poll_counts::fennick_flash_update},
      {"never done after", false, true, false, {Diag("lan1g_update_flash_fennick", "Flash update time out\n")},
       LAN1G_EECD, &lan1g_poll_counts::fennick_flash_update},
      {"the checksum word never written",
       false,
       false,
       true,
       {Diag("lan1g_write_nvm_srwr", "Shadow RAM write EEWR timed out\n"),
        Diag("lan1g_update_nvm_checksum_fennick", "NVM Write Error while updating checksum.\n")},
       LAN1G_SRWR, &lan1g_poll_counts::srwr_done},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FitFlash(FlashWords());
    model_.flash_update_never = c.never_done;
    model_.eeprom_write_never_done = c.write_never_done;
    if (c.busy_before) {
      model_.registers.Write(LAN1G_EECD, reg::kEeFlashCommit, 4);
      ASSERT_EQ(model_.registers.Read(LAN1G_EECD, 4) & reg::kEeFlashCommitDone, 0u);
    }
    const std::uint32_t updates = model_.flash_updates;
    const std::uint16_t before = model_.flash()[0x3F];
    ClearTrace();
    model_.registers.log.clear();
    const std::uint64_t start = machine_.clock.Now();
    EXPECT_EQ(lan1g_update_nvm_checksum(&hw_), LAN1G_ERR_NVM);
    const std::uint32_t polls = lan1g_polls.*c.gives_up;
    EXPECT_GE(machine_.clock.Now() - start, std::uint64_t{polls} * 5 * sim::kMicrosecond);
    const auto reads = static_cast<std::uint32_t>(
        std::count_if(model_.registers.log.begin(), model_.registers.log.end(),
                      [&](const sim::RegisterAccess& a) { return !a.write && a.offset == c.polled; }));
    EXPECT_GE(reads, polls);
    EXPECT_LE(reads, polls + 2);
    EXPECT_EQ(Diagnostics(Trace()), c.diagnostics);
    EXPECT_EQ(model_.flash_updates, updates);
    EXPECT_EQ(model_.flash()[0x3F], before);
    EXPECT_EQ(model_.registers.Value(LAN1G_SW_FW_SYNC), 0u) << "the NVM given back";
    model_.Reset();  // drops the update in progress
  }
}

// ---- semaphores --------------------------------------------------------------------------------------
TEST_F(Fennick, AcquireAgainstStuckBitsAndFirmware) {
  struct Case {
    const char* name;
    bool smbi_left_set;    // an earlier driver left SMBI set (writing 0 clears it)
    bool smbi_stuck;       // SMBI stays set whatever is written
    bool clear_pending;    // the adapter has not cleared it yet
    bool swesmbi_refused;  // firmware holds the firmware bit
    std::uint16_t firmware_holds;
    std::optional<std::uint64_t> hold_us;
    std::int32_t status;
    Lines diagnostics;
    std::uint64_t min_ms, max_ms;
  };
  const std::string smbi = "Driver can't access device - SMBI bit is set.\n";
  const Case cases[] = {
      {"free", false, false, true, false, 0, {}, 0, {}, 0, 1},
      {"SMBI left set, cleared once", true, false, true, false, 0, {}, 0, {}, 3, 5},
      {"SMBI left set, already cleared once", true, false, false, false, 0, {}, LAN1G_ERR_SWFW_SYNC,
       {Diag("lan1g_get_hw_semaphore_fennick", smbi)}, 3, 5},
      {"SMBI stuck", false, true, true, false, 0, {}, LAN1G_ERR_SWFW_SYNC,
       {Diag("lan1g_get_hw_semaphore_fennick", smbi)}, 6, 8},
      {"SWESMBI refused", false, false, true, true, 0, {}, LAN1G_ERR_SWFW_SYNC,
       {Diag("lan1g_get_hw_semaphore_fennick", "Driver can't access the NVM\n")}, 3, 5},
      {"firmware holds the NVM", false, false, true, false, 0x1, {}, LAN1G_ERR_SWFW_SYNC,
       {Diag("lan1g_acquire_swfw_sync_fennick", "Driver can't access resource, SW_FW_SYNC timeout.\n")}, 1000,
       1010},
      {"firmware holds the NVM for 12 ms", false, false, true, false, 0x1, 12000, 0, {}, 12, 17},
      {"firmware holds another resource", false, false, true, false, 0x2, {}, 0, {}, 0, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FitFlash(FlashWords());
    hw_.nvm.word_size = 64;  // 65 polls of each semaphore bit, 50 us apart
    hw_.chip_spec.pellam.semaphore_clear_pending = c.clear_pending;
    model_.inter_port_stuck = c.smbi_stuck;
    model_.firmware.holds_firmware_semaphore = c.swesmbi_refused;
    model_.firmware.swfw_hold = c.firmware_holds;
    model_.firmware.swfw_hold_us = c.hold_us;
    model_.Apply();
    if (c.smbi_left_set) model_.registers.SetBits(LAN1G_SWSM, 0x1);
    machine_.clock.AdvanceTo(machine_.clock.Now() + sim::kMillisecond);  // firmware takes what it holds
    HwlSetDebugMask(LAN1G_TRACE_DIAG);
    ClearTrace();
    const std::uint64_t start = Milliseconds();
    EXPECT_EQ(lan1g_acquire_nvm_fennick(&hw_), c.status);
    const std::uint64_t took = Milliseconds() - start;
    EXPECT_GE(took, c.min_ms);
    EXPECT_LE(took, c.max_ms);
    EXPECT_EQ(Diagnostics(Trace()), c.diagnostics);
    const auto swfw = static_cast<std::uint32_t>(model_.registers.Value(LAN1G_SW_FW_SYNC));
    EXPECT_EQ(swfw & 0x1, c.status == 0 ? 0x1u : 0u);
    EXPECT_EQ(model_.swfw_sync()->counters().unguarded_writes, 0u);
    // Software gives back what it took; a SMBI it may not clear stays.
    const bool smbi_stays = c.smbi_stuck || (c.smbi_left_set && !c.clear_pending);
    EXPECT_EQ(model_.registers.Value(LAN1G_SWSM), smbi_stays ? 0x1u : 0u);
    EXPECT_FALSE(hw_.chip_spec.pellam.semaphore_clear_pending && (c.smbi_left_set || c.smbi_stuck))
        << "the one clear is used up";
    if (c.status == 0) lan1g_release_nvm_fennick(&hw_);
    EXPECT_EQ(model_.registers.Value(LAN1G_SW_FW_SYNC) & 0x1, 0u);
    model_.inter_port_stuck = false;
    model_.firmware = {};
    model_.Reset();
  }
}

TEST_F(Fennick, ReleaseClearsOnlyItsBitsAndGivesUpOnAStuckSemaphore) {
  FitFlash(FlashWords());
  hw_.nvm.word_size = 64;
  model_.registers.Set(LAN1G_SW_FW_SYNC, 0x00000005);
  lan1g_release_swfw_sync_fennick(&hw_, 0x1);
  lan1g_release_swfw_sync_fennick(&hw_, 0x2);  // a bit already clear: written back as read
  EXPECT_EQ(Writes(LAN1G_SW_FW_SYNC), (std::vector<std::uint32_t>{0x4, 0x4}));

  HwlSetDebugMask(LAN1G_TRACE_DIAG);
  ClearTrace();
  model_.registers.log.clear();
  model_.inter_port_stuck = true;
  model_.Apply();
  lan1g_release_swfw_sync_fennick(&hw_, 0x4);
  EXPECT_TRUE(Writes(LAN1G_SW_FW_SYNC).empty());
  Lines expected(10, Diag("lan1g_get_hw_semaphore_fennick", "Driver can't access device - SMBI bit is set.\n"));
  expected.push_back(Diag("lan1g_release_swfw_sync_fennick", "Hardware semaphore not granted, SW_FW_SYNC bits 0x0004 left set.\n"));
  EXPECT_EQ(Diagnostics(Trace()), expected);
  EXPECT_EQ(model_.registers.Value(LAN1G_SW_FW_SYNC), 0x4u);
}

// ---- LED default -----------------------------------------------------------------------------------------
TEST_F(Fennick, LedDefaultReplacesBlankWordsByMedia) {
  struct Case {
    const char* name;
    std::uint16_t word;
    lan1g_media_type media;
    bool read_fails;
    std::uint16_t led;
  };
  const Case cases[] = {
      {"erased, copper", 0xFFFF, lan1g_media_type_copper, false, 0x0819},
      {"blank, internal serdes", 0x0000, lan1g_media_type_internal_serdes, false, 0x0118},
      {"erased, fiber", 0xFFFF, lan1g_media_type_fiber, false, 0x0819},
      {"a setting of its own", 0x1234, lan1g_media_type_internal_serdes, false, 0x1234},
      {"the read fails", 0x1234, lan1g_media_type_copper, true, 0x0819},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Words flash = FlashWords();
    flash[4] = c.word;
    FitFlash(flash);
    hw_.phy.media_type = c.media;
    if (c.read_fails) hw_.nvm.word_size = 4;  // word 4 out of bounds
    std::uint16_t led = 0;
    EXPECT_EQ(lan1g_valid_led_default_fennick(&hw_, &led), LAN1G_SUCCESS);
    EXPECT_EQ(led, c.led);
  }
}

// ---- set-up end to end ------------------------------------------------------------------------------------
// The firmware-version record after the shared code's set-up: the iNVM's
// bytes on a wrenby and on a fennick without flash, none with a flash.
TEST_F(Fennick, FirmwareVersionAfterSetUpTakesTheInvmBytes) {
  struct Case {
    const char* name;
    std::uint16_t device_id;
    bool flash;
    std::uint8_t major, minor, image;
  };
  const Case cases[] = {
      {"wrenby", 0x11F0, false, 0x12, 3, 8},
      {"fennick without flash", 0x11E0, false, 0x12, 3, 8},
      {"fennick with flash", 0x11E0, true, 0, 0, 0},
  };
  ProgramVersion({VersionDword(0, 5, 0x123, 8), 0});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.flash) model_.UseFlash(FlashWords());
    hw_ = lan1g_hw{};
    hw_.back = adapter_;
    hw_.hw_addr = 0x1000;
    hw_.device_id = c.device_id;
    ASSERT_EQ(lan1g_setup_init_funcs(&hw_, false), LAN1G_SUCCESS);
    ASSERT_EQ(hw_.nvm.ops.init_params, lan1g_init_nvm_params_fennick);
    ASSERT_EQ(lan1g_init_nvm_params(&hw_), LAN1G_SUCCESS);
    EXPECT_EQ(hw_.nvm.type, c.flash ? lan1g_nvm_flash_hw : lan1g_nvm_invm);
    lan1g_fw_version version;
    std::memset(&version, 0xEE, sizeof version);
    lan1g_get_fw_version(&hw_, &version);
    EXPECT_EQ(version.invm_major, c.major);
    EXPECT_EQ(version.invm_minor, c.minor);
    EXPECT_EQ(version.invm_image_type, c.image);
  }
}

}  // namespace
}  // namespace lan1g_test
