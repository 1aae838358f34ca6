// The shadow RAM as the library's EEPROM on an opened 40-gigabit function:
// size, word and buffer reads, writes in normal mode (ownership, the
// firmware's update and its completion event) and in blank mode (straight
// through SRCTL), checksums, whole images that keep the device's pointers
// and MAC address sections, and the pointer-word test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "adapters/module5/lan40g_i_polls.h"
#include "adapters/module5/lan40g_shadow_ram.h"
#include "shared/lan40g/lan40g_adminq.h"
#include "shared/lan40g/lan40g_nvm.h"
#include "shared/lan40g/lan40g_polls.h"
#include "support/lan40g_controller.h"
#include "support/lan40g_names.h"
#include "support/operations_guard.h"
#include "support/statuses.h"

namespace lan40g_test {
namespace {

constexpr std::uint32_t kWords = 2048;  // size code 2

// The update's completion event as the firmware sends it: bytes 16-31 carry
// the last-command flag, module pointer, length and byte offset.
std::vector<std::uint8_t> EventParams(std::uint8_t module, std::uint16_t length, std::uint32_t offset) {
  return {0,
          module,
          static_cast<std::uint8_t>(length),
          static_cast<std::uint8_t>(length >> 8),
          static_cast<std::uint8_t>(offset),
          static_cast<std::uint8_t>(offset >> 8),
          static_cast<std::uint8_t>(offset >> 16),
          static_cast<std::uint8_t>(offset >> 24)};
}

class Lan40gShadowRam : public Lan40gControllerTest {
 protected:
  void SetUp() override {
    gLan40gModulePolls.NvmUpdateEvent = 5;
    gLan40gModulePolls.ShadowRamWrite = 8;
  }

  // A controller with a 2048-word shadow RAM (word i holds 0x1000 + i),
  // valid or blank, opened for the tools.
  void OpenWith(bool blank = false) {
    Fit([blank](sim::Lan40g& nic) {
      nic.shadow_size_code = 2;
      nic.shadow_ram.assign(kWords, 0);
      for (std::uint32_t i = 0; i < kWords; ++i) nic.shadow_ram[i] = static_cast<std::uint16_t>(0x1000 + i);
      nic.nvm_valid = !blank;
      nic.Apply();
    });
    Open(kToolsFlags);
    (void)TakeOpcodes(AlternateQueue());
  }

  std::vector<std::uint16_t> Device(std::uint32_t from, std::uint32_t count) const {
    return {nic_->shadow_ram.begin() + from, nic_->shadow_ram.begin() + from + count};
  }
  std::uint64_t Milliseconds() const { return machine_.clock.Now() / sim::kMillisecond; }

  test::ScopedRestore<Lan40gModulePollCounts> module_polls_{gLan40gModulePolls};
  test::ScopedRestore<lan40g_poll_counts> shared_polls_{lan40g_polls};
};

constexpr const char* kNoAccess = "Access to the Shadow RAM (aka EEPROM) was not initialized. Use the proper init level.\n";

// ---- without InitFlags bit 29 ----

TEST_F(Lan40gShadowRam, WithoutShadowRamAccessOnlyTheSizeAnswersAndItIsZero) {
  OpenWith();
  adapter_->InitFlags &= ~LAN40G_INIT_NVM;
  WatchTrace();
  std::uint32_t words = 7;
  EXPECT_EQ(_HwlLan40gGetShadowRamSize(adapter_, &words), HWL_SUCCESS);
  EXPECT_EQ(words, 0u);
  EXPECT_TRUE(Traced(TakeTrace(), std::string("_HwlLan40gGetShadowRamSize: ") + kNoAccess));

  std::uint16_t word = 0;
  std::uint16_t image[4] = {};
  const std::vector<std::pair<const char*, std::function<HWL_STATUS()>>> refused = {
      {"_HwlLan40gReadShadowRam16", [&] { return _HwlLan40gReadShadowRam16(adapter_, 0, &word); }},
      {"_HwlLan40gReadShadowRamBuffer", [&] { return _HwlLan40gReadShadowRamBuffer(adapter_, 0, 4, image); }},
      {"_HwlLan40gWriteShadowRam16", [&] { return _HwlLan40gWriteShadowRam16(adapter_, 0, 1); }},
      {"_HwlLan40gCalculateShadowRamSwChecksum",
       [&] { return _HwlLan40gCalculateShadowRamSwChecksum(adapter_, &word); }},
      {"_HwlLan40gUpdateShadowRamSwChecksum", [&] { return _HwlLan40gUpdateShadowRamSwChecksum(adapter_); }},
      {"_HwlLan40gWriteSharedShadowRamImage",
       [&] { return _HwlLan40gWriteSharedShadowRamImage(adapter_, image, 4, 0, 1, nullptr); }},
  };
  for (const auto& [name, call] : refused) {
    SCOPED_TRACE(name);
    EXPECT_EQ(call(), status::kResourceIsUnavailable);
    EXPECT_TRUE(Traced(TakeTrace(), std::string(name) + ": " + kNoAccess));
  }
  EXPECT_FALSE(_HwlLan40gVerifyShadowRamSwChecksum(adapter_));
  EXPECT_TRUE(TakeOpcodes(AlternateQueue()).empty());
}

// ---- size and reads ----

TEST_F(Lan40gShadowRam, TheSizeAndEveryWordComeThroughTheGenericCalls) {
  OpenWith();
  std::uint32_t words = 0;
  ASSERT_EQ(HwlGetEepromSize(adapter_, &words), HWL_SUCCESS);
  EXPECT_EQ(words, kWords);
  EXPECT_EQ(adapter_->EepromInfo.Words, kWords);
  EXPECT_EQ(adapter_->EepromInfo.Kind, 2u);
  EXPECT_EQ(adapter_->EepromInfo.Present, 1);
  EXPECT_EQ(adapter_->EepromInfo.Detected, 1);

  // A long read costs virtual time: ownership for the whole of it.
  Firmware().nvm_grant_ms = 18000;
  std::vector<std::uint16_t> all(kWords, 0);
  ASSERT_EQ(HwlReadEepromBuffer(adapter_, 0, kWords, all.data()), HWL_SUCCESS);
  EXPECT_EQ(all, Device(0, kWords));
  // One ownership around the whole buffer.
  EXPECT_EQ(TakeOpcodes(AlternateQueue()),
            (std::vector<std::uint16_t>{LAN40G_AQC_REQUEST_RESOURCE, LAN40G_AQC_RELEASE_RESOURCE}));

  std::uint16_t word = 0;
  EXPECT_EQ(HwlReadEeprom16(adapter_, kWords - 1, &word), HWL_SUCCESS);
  EXPECT_EQ(word, 0x1000 + kWords - 1);
  (void)TakeOpcodes(AlternateQueue());
  WatchTrace();
  EXPECT_EQ(HwlReadEeprom16(adapter_, kWords, &word), HWL_INVALID_PARAMETER);
  EXPECT_TRUE(Traced(TakeTrace(), "_HwlLan40gReadShadowRam16: Offset is beyond Shadow RAM limit.\n"));

  struct Range {
    std::uint32_t offset;
    std::uint32_t count;
  };
  // Ranges out of the shadow RAM ask nothing of the device.
  for (const Range range : {Range{kWords - 4, 5}, Range{1, kWords}, Range{0xFFFFFFFF, 2}}) {
    SCOPED_TRACE(range.offset);
    EXPECT_EQ(_HwlLan40gReadShadowRamBuffer(adapter_, range.offset, range.count, all.data()), HWL_INVALID_PARAMETER);
  }
  EXPECT_EQ(_HwlLan40gReadShadowRamBuffer(adapter_, 0, 0, all.data()), HWL_INVALID_PARAMETER);
  EXPECT_EQ(_HwlLan40gReadShadowRamBuffer(adapter_, 0, 1, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_TRUE(TakeOpcodes(AlternateQueue()).empty());

  // Ownership that expires on the way fails the buffer.
  Firmware().nvm_grant_ms = 0;
  EXPECT_EQ(HwlReadEepromBuffer(adapter_, 0, 16, all.data()), status::kFailedToReadEepromOrEepromImage);
}

// ---- normal-mode writes ----

TEST_F(Lan40gShadowRam, AWordIsWrittenUnderOwnershipAndCompletedByItsEvent) {
  OpenWith();
  ASSERT_EQ(context_->NvmType, 0u);
  ASSERT_EQ(HwlWriteEeprom16(adapter_, 0x123, 0xBEEF), HWL_SUCCESS);
  EXPECT_EQ(nic_->shadow_ram[0x123], 0xBEEF);
  const std::vector<sim::AdminQueueEntry>& log = AlternateQueue().log;
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].opcode, LAN40G_AQC_REQUEST_RESOURCE);
  EXPECT_EQ(log[0].params[2], LAN40G_RESOURCE_WRITE);
  EXPECT_EQ(log[1].opcode, kUpdateNvm);
  EXPECT_EQ(log[1].params[1], 0);                                 // module 0
  EXPECT_EQ(log[1].params[2], 2);                                 // two bytes
  EXPECT_EQ(log[1].params[4] | log[1].params[5] << 8, 2 * 0x123);  // at the word's byte offset
  EXPECT_EQ(log[2].opcode, LAN40G_AQC_RELEASE_RESOURCE);
  EXPECT_EQ(AlternateQueue().pending(), 0u);
}

// How the completion wait ends: a matching event decides by its return
// value; other events are dropped; an error-flagged one is consumed and the
// wait goes on; no event at all gives up after the counted empty polls.
TEST_F(Lan40gShadowRam, TheCompletionWaitReadsTheMatchingEvent) {
  using sim::Lan40gNvmCompletion;
  struct Row {
    const char* name;
    Lan40gNvmCompletion completion;
    std::uint16_t retval;
    std::uint32_t event_ms;
    bool others_first;
    HWL_STATUS status;
    bool error_traced;
  };
  const Row rows[] = {
      {"completed", Lan40gNvmCompletion::kEvent, 0, 0, false, HWL_SUCCESS, false},
      {"after other events", Lan40gNvmCompletion::kEvent, 0, 0, true, HWL_SUCCESS, false},
      {"late, within the polls", Lan40gNvmCompletion::kEvent, 0, 250, false, HWL_SUCCESS, false},
      {"failed by the firmware", Lan40gNvmCompletion::kEvent, 5, 0, false, status::kAdminQueueCommandFailed, false},
      {"error-flagged", Lan40gNvmCompletion::kErrorEvent, 0, 0, false, status::kAdminQueueCommandFailed, true},
      {"never", Lan40gNvmCompletion::kNone, 0, 0, false, status::kAdminQueueCommandFailed, false},
  };
  OpenWith();
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    Firmware().nvm_completion = row.completion;
    Firmware().nvm_event_return = row.retval;
    Firmware().nvm_event_ms = row.event_ms;
    if (row.others_first) {
      AlternateQueue().PostEvent(0x0607, 0, {}, EventParams(0, 2, 0x88));
      AlternateQueue().PostEvent(kUpdateNvm, 0, {}, EventParams(0, 2, 0x8A));  // another word's
    }
    WatchTrace();
    const std::uint64_t start = Milliseconds();
    EXPECT_EQ(_HwlLan40gWriteShadowRam16(adapter_, 0x44, 0x4444), row.status);
    EXPECT_EQ(Traced(TakeTrace(), "_HwlLan40gWaitForNvmUpdateCompletion - error on AQ"), row.error_traced);
    if (row.status != HWL_SUCCESS && row.retval == 0) EXPECT_GE(Milliseconds() - start, 5u * 100) << "the polls ran out";
    EXPECT_EQ(TakeOpcodes(AlternateQueue()).back(), LAN40G_AQC_RELEASE_RESOURCE);
    if (row.retval != 0) continue;
    EXPECT_EQ(nic_->shadow_ram[0x44], 0x4444);
    nic_->shadow_ram[0x44] = 0;
  }
  // The ring is still usable.
  Firmware().nvm_completion = Lan40gNvmCompletion::kEvent;
  EXPECT_EQ(_HwlLan40gWriteShadowRam16(adapter_, 0x45, 0x4545), HWL_SUCCESS);
  EXPECT_EQ(nic_->shadow_ram[0x45], 0x4545);
}

// A receive queue that cannot be read never brings the event: the wait ends
// at once instead of polling for ever.
TEST_F(Lan40gShadowRam, TheCompletionWaitEndsWhenTheQueueIsDown) {
  OpenWith();
  ASSERT_EQ(lan40g_shutdown_receive_queue(hw_), LAN40G_SUCCESS);
  const std::uint64_t start = Milliseconds();
  EXPECT_EQ(_HwlLan40gWaitForNvmUpdateCompletion(adapter_, 0, 0, 2), status::kAdminQueueCommandFailed);
  EXPECT_LT(Milliseconds() - start, 100u);
}

TEST_F(Lan40gShadowRam, AReadOnlyWordIsReportedOnlyOnTheFirmwaresRefusal) {
  OpenWith();
  Firmware().nvm_read_only = {0x30};
  WatchTrace();
  EXPECT_EQ(HwlWriteEeprom16(adapter_, 0x30, 0x1), status::kAttemptToWriteRoWordFailed);
  EXPECT_TRUE(Traced(TakeTrace(), "_HwlLan40gWriteShadowRam16: Failed to write the Shadow RAM RO word 0x30"));
  EXPECT_EQ(nic_->shadow_ram[0x30], 0x1030);
  EXPECT_EQ(TakeOpcodes(AlternateQueue()).back(), LAN40G_AQC_RELEASE_RESOURCE);

  // An update that is never written back fails as a write failure, whatever
  // status an earlier exchange left behind.
  lan40g_polls.asq_timeout_us = 2000;
  sim::AdminQueue& queue = AlternateQueue();
  queue.Handle(LAN40G_AQC_REQUEST_RESOURCE, [&queue](sim::AdminCommand& command) -> std::uint16_t {
    command.set_u32(20, 3000);
    queue.faults.writeback_never = true;
    return 0;
  });
  nic_->registers.AlsoOnWrite(sim::lan40g::kAlternateQueue.send_tail,
                              [this](sim::RegisterFile&, std::uint32_t, std::uint64_t) {
                                if (AlternateQueue().faults.writeback_never) hw_->asq_last_status = 1;
                              });
  EXPECT_EQ(HwlWriteEeprom16(adapter_, 0x31, 0x1), status::kEepromWriteFailure);
  EXPECT_TRUE(Traced(TakeTrace(), "_HwlLan40gWriteShadowRam16: Failed to write the Shadow RAM word 0x31"));
  queue.faults.writeback_never = false;
}

TEST_F(Lan40gShadowRam, RefusedOwnershipWritesNothing) {
  OpenWith();
  Firmware().return_codes[LAN40G_AQC_REQUEST_RESOURCE] = 5;
  WatchTrace();
  EXPECT_EQ(HwlWriteEeprom16(adapter_, 0x10, 0x1), status::kEepromWriteFailure);
  EXPECT_TRUE(Traced(TakeTrace(), "_HwlLan40gWriteShadowRam16: Failed to aquire NVM ownership"));
  EXPECT_EQ(TakeOpcodes(AlternateQueue()), std::vector<std::uint16_t>{LAN40G_AQC_REQUEST_RESOURCE});
  EXPECT_EQ(HwlUpdateEepromChecksum(adapter_), status::kEepromWriteFailure);
  std::uint16_t checksum = 0;
  EXPECT_EQ(HwlCalculateEepromChecksum(adapter_, &checksum), status::kResourceIsUnavailable);
  WatchTrace();
  EXPECT_EQ(HwlWriteEeprom16(adapter_, kWords, 0x1), HWL_INVALID_PARAMETER);
  EXPECT_TRUE(Traced(TakeTrace(), "_HwlLan40gWriteShadowRam16: word offset "));
}

// ---- checksums ----

TEST_F(Lan40gShadowRam, TheChecksumIsCalculatedUpdatedAndVerified) {
  OpenWith();
  nic_->shadow_ram[0x2F] = 0xFFFF;  // nothing skipped
  std::uint16_t expected = 0xBABA;
  for (std::uint32_t i = 0; i < kWords; ++i) {
    if (i != 0x3F) expected = static_cast<std::uint16_t>(expected - nic_->shadow_ram[i]);
  }
  std::uint16_t checksum = 0;
  ASSERT_EQ(HwlCalculateEepromChecksum(adapter_, &checksum), HWL_SUCCESS);
  EXPECT_EQ(checksum, expected);
  EXPECT_TRUE(_HwlLan40gVerifyShadowRamSwChecksum(adapter_));

  (void)TakeOpcodes(AlternateQueue());
  ASSERT_EQ(HwlUpdateEepromChecksums(adapter_), HWL_SUCCESS);
  EXPECT_EQ(nic_->shadow_ram[0x3F], expected);
  EXPECT_EQ(TakeOpcodes(AlternateQueue()),
            (std::vector<std::uint16_t>{LAN40G_AQC_REQUEST_RESOURCE, kUpdateNvm, LAN40G_AQC_RELEASE_RESOURCE}));
  EXPECT_FALSE(_HwlLan40gVerifyShadowRamSwChecksum(adapter_));

  Firmware().nvm_event_return = 3;
  EXPECT_EQ(HwlUpdateEepromChecksum(adapter_), status::kAdminQueueCommandFailed);
}

// ---- images ----

TEST_F(Lan40gShadowRam, AnImageIsWrittenWordByWordAroundReadOnlyWords) {
  OpenWith();
  std::vector<std::uint16_t> image = Device(0, kWords);
  std::vector<std::uint16_t> current = image;
  const std::vector<std::uint16_t> saved = current;
  image[0x2F] = 0xFFFF;  // pointer words: the device's are kept
  image[40] = 0x1234;
  image[0x100] = 0x0100;
  image[0x101] = 0x0101;
  image[0x3F0] = 0x03F0;
  Firmware().nvm_read_only = {0x101};
  ASSERT_EQ(HwlWriteEepromImage(adapter_, image.data(), kWords, 0, current.data()), HWL_SUCCESS);
  EXPECT_EQ(nic_->shadow_ram[0x100], 0x0100);
  EXPECT_EQ(nic_->shadow_ram[0x101], 0x1101);  // refused, and the image went on
  EXPECT_EQ(nic_->shadow_ram[0x3F0], 0x03F0);
  EXPECT_EQ(nic_->shadow_ram[40], 0x1000 + 40);
  EXPECT_EQ(nic_->shadow_ram[0x2F], 0x102F);
  EXPECT_EQ(image[40], 0x1000 + 40);  // written into the caller's image
  EXPECT_EQ(current, saved);  // the current image is only read
  EXPECT_FALSE(_HwlLan40gVerifyShadowRamSwChecksum(adapter_)) << "the checksums were updated";
  std::uint32_t updates = 0;
  for (const sim::AdminQueueEntry& entry : AlternateQueue().log) updates += entry.opcode == kUpdateNvm ? 1 : 0;
  EXPECT_EQ(updates, 4u);  // 0x100, the refused 0x101, 0x3F0 and the checksum

  // With the flag the image's own pointers go; a failure other than a
  // refusal ends the image without the checksum.
  (void)TakeOpcodes(AlternateQueue());
  std::vector<std::uint16_t> next = Device(0, kWords);
  next[40] = 0x1234;
  next[41] = 0x4141;
  next[42] = 0x4242;
  Firmware().nvm_event_return = 2;
  EXPECT_EQ(_HwlLan40gWriteSharedShadowRamImage(adapter_, next.data(), kWords, 0, 1, nic_->shadow_ram.data()),
            status::kAdminQueueCommandFailed);
  EXPECT_EQ(nic_->shadow_ram[40], 0x1234);
  EXPECT_EQ(TakeOpcodes(AlternateQueue()),
            (std::vector<std::uint16_t>{LAN40G_AQC_REQUEST_RESOURCE, kUpdateNvm, LAN40G_AQC_RELEASE_RESOURCE}));
  EXPECT_EQ(_HwlLan40gWriteSharedShadowRamImage(adapter_, nullptr, kWords, 0, 1, nullptr), status::kEepromImageIsBad);
}

TEST_F(Lan40gShadowRam, AnIdenticalImageWritesNothingButTheChecksum) {
  OpenWith();
  // Longer than the shadow RAM: cut to it.
  std::vector<std::uint16_t> image = Device(0, kWords);
  image.resize(kWords + 100, 0x9999);
  std::vector<std::uint16_t> current = image;
  const std::vector<std::uint16_t> saved = current;
  ASSERT_EQ(_HwlLan40gWriteSharedShadowRamImage(adapter_, image.data(), kWords + 100, 0, 0, current.data()),
            HWL_SUCCESS);
  std::uint32_t updates = 0;
  for (const sim::AdminQueueEntry& entry : AlternateQueue().log) {
    if (entry.opcode != kUpdateNvm) continue;
    ++updates;
    EXPECT_EQ(entry.params[4], 0x7E);  // word 0x3F only
  }
  EXPECT_EQ(updates, 1u);
  EXPECT_EQ(image, saved);
  EXPECT_EQ(current, saved);
}

// The device's MAC address sections go into the image where both pointers
// are set and the sections lie inside the image and the device.
TEST_F(Lan40gShadowRam, MacSectionsAreMergedOnlyInsideTheImage) {
  OpenWith();
  constexpr std::uint32_t kImageWords = 0x200;
  struct Row {
    const char* name;
    std::uint16_t device_pointer;
    std::uint16_t image_pointer;
    bool merged;
  };
  const Row rows[] = {
      {"both set", 0x300, 0x100, true},
      {"image pointer 0xFFFF", 0x300, 0xFFFF, false},
      {"image pointer 0", 0x300, 0, false},
      {"device pointer 0xFFFF", 0xFFFF, 0x100, false},
      {"section at the image's end", 0x300, kImageWords - 3, true},
      {"section past the image's end", 0x300, kImageWords - 2, false},
      {"device section past the shadow RAM", kWords - 2, 0x100, false},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    nic_->shadow_ram[55] = row.device_pointer;
    nic_->shadow_ram[39] = 0;
    nic_->shadow_ram[40] = 0;
    std::vector<std::uint16_t> image(kImageWords, 0xAAAA);
    image[55] = row.image_pointer;
    std::vector<std::uint16_t> buffer(kImageWords + 8, 0x5555);
    ASSERT_EQ(HwlWriteEepromImageToBuffer(adapter_, image.data(), kImageWords, 0, buffer.data(), kImageWords + 8),
              HWL_SUCCESS);
    std::vector<std::uint16_t> expected(kImageWords, 0xAAAA);
    expected[55] = row.image_pointer;
    if (row.merged) std::copy_n(nic_->shadow_ram.begin() + row.device_pointer, 3, expected.begin() + row.image_pointer);
    EXPECT_EQ(image, expected);
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), buffer.begin()));
    EXPECT_EQ(buffer[kImageWords], 0x5555);  // no more than the image
  }
  // A short image: no MAC pointer word inside it, nothing read past it.
  std::vector<std::uint16_t> tiny(40, 0x7777);
  std::vector<std::uint16_t> buffer(20, 0);
  nic_->shadow_ram[39] = 0x300;
  EXPECT_EQ(_HwlLan40gWriteShadowRamImageToBuffer(adapter_, tiny.data(), 40, 0, buffer.data(), 20), HWL_SUCCESS);
  EXPECT_EQ(tiny, std::vector<std::uint16_t>(40, 0x7777));
  EXPECT_EQ(buffer, std::vector<std::uint16_t>(20, 0x7777));
}

// With the image's MAC kept no device is needed.
TEST_F(Lan40gShadowRam, AnImageGoesToABufferWithoutADevice) {
  std::vector<std::uint16_t> image = {1, 2, 3, 4};
  std::vector<std::uint16_t> buffer(3, 0);
  EXPECT_EQ(_HwlLan40gWriteShadowRamImageToBuffer(nullptr, image.data(), 4, 1, buffer.data(), 3), HWL_SUCCESS);
  EXPECT_EQ(buffer, (std::vector<std::uint16_t>{1, 2, 3}));
  EXPECT_EQ(_HwlLan40gWriteShadowRamImageToBuffer(nullptr, image.data(), 4, 0, buffer.data(), 3), HWL_SUCCESS);
  EXPECT_EQ(_HwlLan40gWriteShadowRamImageToBuffer(nullptr, nullptr, 4, 1, buffer.data(), 3), status::kEepromImageIsBad);
  EXPECT_EQ(_HwlLan40gWriteShadowRamImageToBuffer(nullptr, image.data(), 4, 1, nullptr, 3), status::kEepromImageIsBad);
}

TEST_F(Lan40gShadowRam, ThePointerWordsAreTheTwentyNine) {
  const std::set<std::uint32_t> pointers = {3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 22, 23,
                                            39, 40, 47, 48, 49, 55, 56, 58, 59, 60, 64, 66, 68, 70};
  for (std::uint32_t word = 0; word < 80; ++word) {
    EXPECT_EQ(_HwlLan40gIsShadowRamWordAPointer(nullptr, word), pointers.contains(word)) << word;
  }
}

// ---- blank mode ----

TEST_F(Lan40gShadowRam, ABlankNvmIsWrittenThroughTheControlRegister) {
  OpenWith(true);
  ASSERT_EQ(context_->NvmType, 1u);
  WatchTrace();
  // Word 5 was read last: the write names its own word.
  std::uint16_t word = 0;
  ASSERT_EQ(HwlReadEeprom16(adapter_, 5, &word), HWL_SUCCESS);
  ASSERT_EQ(HwlWriteEeprom16(adapter_, 0x202, 0xCAFE), HWL_SUCCESS);
  EXPECT_EQ(nic_->shadow_ram[0x202], 0xCAFE);
  EXPECT_EQ(nic_->shadow_ram[0x207], 0x1207);
  EXPECT_TRUE(Traced(TakeTrace(), "_HwlLan40gWriteShadowRam16: working in the blank NVM programming mode"));
  EXPECT_TRUE(TakeOpcodes(AlternateQueue()).empty());

  // The checksum goes the same way.
  ASSERT_EQ(HwlUpdateEepromChecksum(adapter_), HWL_SUCCESS);
  std::uint16_t checksum = 0;
  ASSERT_EQ(HwlCalculateEepromChecksum(adapter_, &checksum), HWL_SUCCESS);
  EXPECT_EQ(nic_->shadow_ram[0x3F], checksum);
  EXPECT_FALSE(_HwlLan40gVerifyShadowRamSwChecksum(adapter_));
  EXPECT_TRUE(TakeOpcodes(AlternateQueue()).empty());

  // A 65536-word shadow RAM: words past 32767 are out of the control
  // register's reach, refused before any access (their address would alias
  // a low word).
  hw_->sr_size = 65536;
  nic_->SetLogging(true);
  EXPECT_EQ(HwlWriteEeprom16(adapter_, 0x8000, 0x1), HWL_INVALID_PARAMETER);
  EXPECT_TRUE(Traced(TakeTrace(), "_HwlLan40gWriteShadowRam16: word offset "));
  EXPECT_TRUE(nic_->registers.log.empty());
  EXPECT_EQ(nic_->shadow_ram[0], 0x1000);
  nic_->SetLogging(false);
  hw_->sr_size = kWords;

  // A write longer than a budget (8 polls, 10 us apart, here) fails, and so
  // does one that never ends.
  struct Row {
    const char* name;
    std::uint64_t write_us;
    bool never;
    HWL_STATUS status;
  };
  const Row rows[] = {
      {"within the budget", 50, false, HWL_SUCCESS},
      {"past the budget", 200, false, status::kEepromWriteFailure},
      {"never", 0, true, status::kEepromWriteFailure},
  };
  std::uint32_t offset = 0x203;
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    HwlDelayMilliseconds(1);  // the last write is over
    nic_->timings.shadow_write_us = row.write_us;
    nic_->timings.shadow_write_never = row.never;
    const std::uint64_t start = machine_.clock.Now();
    EXPECT_EQ(HwlWriteEeprom16(adapter_, offset, 0x1), row.status);
    const std::uint64_t elapsed = machine_.clock.Now() - start;
    if (row.status == HWL_SUCCESS) {
      EXPECT_EQ(nic_->shadow_ram[offset], 0x1);
      EXPECT_GE(elapsed, row.write_us * sim::kMicrosecond);
    } else {
      EXPECT_GE(elapsed, 8 * 10 * sim::kMicrosecond);
      EXPECT_TRUE(Traced(TakeTrace(), "_HwlLan40gWriteShadowRam16: Failed to write the Shadow RAM word (timeout) 0x" +
                                          (std::ostringstream() << std::hex << offset).str()));
    }
    ++offset;
  }
}

}  // namespace
}  // namespace lan40g_test
