// The 40-gigabit firmware's NVM commands on a bare command queue: reads,
// erases and updates of the shadow RAM and of flash modules placed by their
// pointer words, the refusals that move nothing, read-only words, and the
// completion events in each of their forms.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <numeric>
#include <vector>

#include "sim/devices/lan40g/lan40g_firmware.h"
#include "support/admin_ring.h"

namespace {

using sim::Lan40gFirmware;
using sim::Lan40gNvmCompletion;

constexpr std::uint16_t kNvmReadCommand = 0x0701, kErase = 0x0702, kNvmUpdateCommand = 0x0703;
constexpr std::uint32_t kShadowWords = 128;
constexpr std::size_t kFlashBytes = 16 * 1024;
// Modules by their pointer words: one counted in 4-KB units, one in bytes.
constexpr std::uint8_t kSectorModule = 5;  // word 0x8001: the flash from 4096
constexpr std::uint8_t kByteModule = 6;    // word 0x0100: the flash from 256

std::uint16_t ReturnValue(const std::uint8_t* d) { return admin_ring::U16(d, 6); }

class SimLan40gNvmCommands : public ::testing::Test, protected admin_ring::Rig {
 protected:
  SimLan40gNvmCommands() {
    std::iota(shadow_.begin(), shadow_.end(), std::uint16_t{0x1000});
    shadow_[kSectorModule] = 0x8001;
    shadow_[kByteModule] = 0x0100;
    for (std::size_t i = 0; i < flash_.size(); ++i) flash_[i] = static_cast<std::uint8_t>(i * 7);
    firmware_.nvm.shadow_ram = &shadow_;
    firmware_.nvm.flash = [this] { return with_flash_ ? &flash_ : nullptr; };
    firmware_.Install(queue);
    queue.logging = false;
    Lend(64);
  }

  // One NVM command; `buffer` attached when not empty.
  const std::uint8_t* Nvm(std::uint16_t opcode, std::uint8_t module, std::uint32_t offset, std::uint16_t length,
                          const std::vector<std::uint8_t>& buffer = {}) {
    return Send(
        opcode,
        [&](std::uint8_t* d) {
          d[16] = 1;
          d[17] = module;
          admin_ring::Put16(d, 18, length);
          admin_ring::Put32(d, 20, offset);
        },
        buffer);
  }
  // A read's bytes.
  std::vector<std::uint8_t> ReadBack(std::uint8_t module, std::uint32_t offset, std::uint16_t length) {
    const std::uint8_t* d = Nvm(kNvmReadCommand, module, offset, length, std::vector<std::uint8_t>(length, 0xA5));
    EXPECT_EQ(ReturnValue(d), 0);
    return std::vector<std::uint8_t>(Reply(), Reply() + length);
  }
  // The receive slot of the n-th event posted.
  const std::uint8_t* Event(std::uint32_t n) { return Slot(receive, n); }

  std::vector<std::uint16_t> shadow_ = std::vector<std::uint16_t>(kShadowWords);
  std::vector<std::uint8_t> flash_ = std::vector<std::uint8_t>(kFlashBytes);
  bool with_flash_ = true;
  Lan40gFirmware firmware_{clock, {}};
};

// Each store through an update, a read and an erase: bytes in place, the
// shadow RAM's words little-endian at any byte offset, erases in 4-KB
// units from the module's offset, and each change followed by its event.
TEST_F(SimLan40gNvmCommands, UpdatesReadsAndErasesReachTheModulesPlace) {
  struct Case {
    const char* name;
    std::uint8_t module;
    std::uint32_t offset;
    std::size_t at;  // where the offset lands in the flash (the shadow RAM: its bytes)
  };
  const Case cases[] = {{"shadow RAM, odd offset", 0, 3, 3},
                        {"4-KB pointer", kSectorModule, 10, 4096 + 10},
                        {"byte pointer", kByteModule, 4, 256 + 4}};
  std::uint32_t events = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const std::vector<std::uint8_t> data = {0xDE, 0xAD, 0xBE, 0xEF, 0x55};
    const std::vector<std::uint16_t> shadow_before = shadow_;
    ASSERT_EQ(ReturnValue(Nvm(kNvmUpdateCommand, c.module, c.offset, 5, {0xDE, 0xAD, 0xBE, 0xEF, 0x55, 0x77, 0x77})), 0)
        << "the length, not the buffer, says how much";
    EXPECT_EQ(ReadBack(c.module, c.offset, 5), data);
    if (c.module == 0) {
      EXPECT_EQ(shadow_[1], 0xDE00 | (shadow_before[1] & 0xFF)) << "byte 3 is word 1's high byte";
      EXPECT_EQ(shadow_[2], 0xBEAD);
      EXPECT_EQ(shadow_[3], 0x55EF);
      EXPECT_EQ(shadow_[4], shadow_before[4]) << "the buffer's rest not written";
    } else {
      EXPECT_EQ(std::vector<std::uint8_t>(flash_.begin() + static_cast<std::ptrdiff_t>(c.at),
                                          flash_.begin() + static_cast<std::ptrdiff_t>(c.at + 5)),
                data);
      EXPECT_EQ(flash_[c.at - 1], static_cast<std::uint8_t>((c.at - 1) * 7));
      EXPECT_EQ(flash_[c.at + 5], static_cast<std::uint8_t>((c.at + 5) * 7)) << "the buffer's rest not written";
    }
    const std::uint8_t* e = Event(events++);
    EXPECT_EQ(admin_ring::U16(e, 2), kNvmUpdateCommand);
    EXPECT_EQ(ReturnValue(e), 0);
    EXPECT_EQ(admin_ring::U16(e, 0) & admin_ring::kError, 0);
    EXPECT_EQ(e[17], c.module);
    EXPECT_EQ(admin_ring::U16(e, 18), 5);
    EXPECT_EQ(admin_ring::U32(e, 20), c.offset);
  }

  // An erase of one unit at a module's offset: 4096 bytes from there.
  ASSERT_EQ(ReturnValue(Nvm(kErase, kByteModule, 16, 1)), 0);
  EXPECT_EQ(flash_[256 + 15], static_cast<std::uint8_t>((256 + 15) * 7)) << "before the offset: kept";
  EXPECT_TRUE(std::all_of(flash_.begin() + 256 + 16, flash_.begin() + 256 + 16 + 4096,
                          [](std::uint8_t b) { return b == 0xFF; }));
  EXPECT_EQ(flash_[256 + 16 + 4096], static_cast<std::uint8_t>((256 + 16 + 4096) * 7)) << "past the unit: kept";
  const std::uint8_t* e = Event(events++);
  EXPECT_EQ(admin_ring::U16(e, 2), kErase);
  EXPECT_EQ(e[17], kByteModule);
  EXPECT_EQ(admin_ring::U16(e, 18), 1);
  EXPECT_EQ(admin_ring::U32(e, 20), 16u);

  ASSERT_EQ(ReturnValue(Nvm(kErase, 0, 0, 0)), 0) << "nothing to erase is no fault";
  ASSERT_EQ(ReturnValue(Nvm(kErase, 0, 0, 1)), Lan40gFirmware::kInvalid) << "a 256-byte shadow RAM holds no unit";
  EXPECT_EQ(queue.counters.events, events + 1) << "reads have no event; the refusal none";
}

// Whatever is wrong with a command, nothing moves and no event comes.
TEST_F(SimLan40gNvmCommands, RefusalsMoveNothingAndPostNoEvent) {
  struct Case {
    const char* name;
    std::uint16_t opcode;
    std::uint8_t module;
    std::uint32_t offset;
    std::uint16_t length;
    std::size_t buffer;
    bool flash = true;
  };
  const Case cases[] = {
      {"shadow RAM: one byte past", kNvmUpdateCommand, 0, 2 * kShadowWords - 1, 2, 2},
      {"shadow RAM: read past", kNvmReadCommand, 0, 2 * kShadowWords, 1, 1},
      {"flash: past the part", kNvmUpdateCommand, kSectorModule, kFlashBytes - 4096 - 1, 2, 2},
      {"flash: an erase past the part", kErase, kSectorModule, 0, 4, 0},
      {"pointer word past the shadow RAM", kNvmReadCommand, 255, 0, 1, 1},
      {"pointer word 0xFFFF", kNvmUpdateCommand, 9, 0, 1, 1},
      {"no flash", kNvmUpdateCommand, kSectorModule, 0, 1, 1, false},
      {"update longer than its buffer", kNvmUpdateCommand, 0, 0, 9, 8},
      {"read longer than its buffer", kNvmReadCommand, kByteModule, 0, 9, 8},
      {"update without a buffer", kNvmUpdateCommand, 0, 0, 2, 0},
  };
  shadow_[9] = 0xFFFF;
  const std::vector<std::uint16_t> shadow_before = shadow_;
  const std::vector<std::uint8_t> flash_before = flash_;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    with_flash_ = c.flash;
    const std::uint8_t* d = Nvm(c.opcode, c.module, c.offset, c.length, std::vector<std::uint8_t>(c.buffer, 0x3C));
    EXPECT_EQ(ReturnValue(d), Lan40gFirmware::kInvalid);
    if (c.opcode == kNvmReadCommand && c.buffer != 0) EXPECT_EQ(Reply()[0], 0x3C) << "the buffer as it was";
  }
  EXPECT_EQ(shadow_, shadow_before);
  EXPECT_EQ(flash_, flash_before);
  EXPECT_EQ(queue.counters.events, 0u);

  // A forced code answers before anything is done: no event either.
  firmware_.settings.return_codes[kNvmUpdateCommand] = 0x0007;
  EXPECT_EQ(ReturnValue(Nvm(kNvmUpdateCommand, 0, 0, 2, {1, 2})), 0x0007);
  EXPECT_EQ(shadow_, shadow_before);
  EXPECT_EQ(queue.counters.events, 0u);
}

// Read-only shadow-RAM words refuse an update or erase touching any of
// their bytes, and the words beside them stay writable; the flash has none.
TEST_F(SimLan40gNvmCommands, ReadOnlyShadowRamWordsAnswerFailed) {
  firmware_.settings.nvm_read_only = {0x10};
  struct Case {
    std::uint16_t opcode;
    std::uint8_t module;
    std::uint32_t offset;
    std::uint16_t length;
    std::uint16_t retval;
  };
  const Case cases[] = {
      {kNvmUpdateCommand, 0, 0x1F, 2, Lan40gFirmware::kFailed},  // word 0x0F's high byte and 0x10's low one
      {kNvmUpdateCommand, 0, 0x21, 1, Lan40gFirmware::kFailed},  // 0x10's high byte
      {kNvmUpdateCommand, 0, 0x00, 64, Lan40gFirmware::kFailed},
      {kErase, 0, 0, 0, 0},                          // touches nothing
      {kNvmUpdateCommand, 0, 0x1E, 2, 0},            // word 0x0F
      {kNvmUpdateCommand, 0, 0x22, 2, 0},            // word 0x11
      {kNvmUpdateCommand, kByteModule, 0x20, 2, 0},  // the flash
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.opcode << " " << int{c.module} << " " << c.offset << "+" << c.length);
    const std::uint16_t kept = shadow_[0x10];
    const std::uint64_t events = queue.counters.events;
    const std::uint8_t* d = Nvm(c.opcode, c.module, c.offset, c.length, std::vector<std::uint8_t>(64, 0x00));
    EXPECT_EQ(ReturnValue(d), c.retval);
    EXPECT_EQ(shadow_[0x10], kept);
    EXPECT_EQ(queue.counters.events, events + (c.retval == 0 ? 1 : 0));
  }
  EXPECT_EQ(shadow_[0x0F], 0) << "the neighbours were written";
  EXPECT_EQ(shadow_[0x11], 0);
  EXPECT_EQ(ReadBack(0, 0x20, 2), (std::vector<std::uint8_t>{0x10, 0x10})) << "read-only words still read";
}

// The completion as the settings choose it: plain, error-flagged, none, a
// forced return value, or later in virtual time (dropped by a reset).
TEST_F(SimLan40gNvmCommands, CompletionsComeAsTheSettingsSay) {
  struct Case {
    const char* name;
    Lan40gNvmCompletion completion;
    std::uint16_t event_return;
    std::uint32_t event_ms;
  };
  const Case cases[] = {{"plain", Lan40gNvmCompletion::kEvent, 0, 0},
                        {"error flag", Lan40gNvmCompletion::kErrorEvent, 0, 0},
                        {"none", Lan40gNvmCompletion::kNone, 0, 0},
                        {"return value", Lan40gNvmCompletion::kEvent, 0x0005, 0},
                        {"later", Lan40gNvmCompletion::kErrorEvent, 0x0003, 300}};
  std::uint32_t events = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    firmware_.settings.nvm_completion = c.completion;
    firmware_.settings.nvm_event_return = c.event_return;
    firmware_.settings.nvm_event_ms = c.event_ms;
    ASSERT_EQ(ReturnValue(Nvm(kNvmUpdateCommand, kSectorModule, 0, 1, {0x42})), 0);
    if (c.event_ms != 0) {
      EXPECT_EQ(queue.counters.events, events);
      clock.AdvanceTo(clock.Now() + c.event_ms * sim::kMillisecond - 1);
      EXPECT_EQ(queue.counters.events, events) << "not yet";
      clock.AdvanceTo(clock.Now() + 1);
    }
    if (c.completion == Lan40gNvmCompletion::kNone) {
      EXPECT_EQ(queue.counters.events, events);
      continue;
    }
    ASSERT_EQ(queue.counters.events, events + 1);
    const std::uint8_t* e = Event(events++);
    EXPECT_EQ(admin_ring::U16(e, 2), kNvmUpdateCommand);
    EXPECT_EQ(ReturnValue(e), c.event_return);
    EXPECT_EQ(admin_ring::U16(e, 0) & admin_ring::kError,
              c.completion == Lan40gNvmCompletion::kErrorEvent ? admin_ring::kError : 0);
  }
  EXPECT_FALSE(queue.faults.event_error) << "the queue's own fault as it was";

  Nvm(kErase, kSectorModule, 0, 1);
  EXPECT_EQ(firmware_.pending_events(), 1u);
  firmware_.Reset();
  clock.AdvanceTo(clock.Now() + sim::kSecond);
  EXPECT_EQ(queue.counters.events, events) << "a reset drops it";
  EXPECT_EQ(clock.scheduled(), 0u);
}

// The event goes back on the queue the command came through.
TEST_F(SimLan40gNvmCommands, TheEventComesOnTheCommandsQueue) {
  Rig alternate;
  firmware_.Install(alternate.queue);
  alternate.Lend(64);
  alternate.Send(kNvmUpdateCommand, [](std::uint8_t* d) { admin_ring::Put16(d, 18, 1); }, {0x99});
  EXPECT_EQ(alternate.queue.counters.events, 1u);
  EXPECT_EQ(queue.counters.events, 0u);
  EXPECT_EQ(shadow_[0] & 0xFF, 0x99);
}

}  // namespace
