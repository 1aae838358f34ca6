// The 40-gigabit module's flash by module on a valid NVM: which modules it
// knows, how big they are and where they lie (in the flash and in a
// combined image), and how the firmware's NVM commands read, erase, write
// and update them: the pieces, the scratch area an update goes through,
// ownership around and renewed during a write, the completion waits and
// what each refuses.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <functional>
#include <initializer_list>
#include <utility>
#include <optional>
#include <vector>

#include "adapters/module5/lan40g_flash_modules.h"
#include "adapters/module5/lan40g_i_polls.h"
#include "hwl.h"
#include "sim/devices/lan40g/lan40g.h"
#include "support/lan40g_controller.h"
#include "support/lan40g_names.h"
#include "support/operations_guard.h"
#include "support/statuses.h"

namespace lan40g_test {
namespace {

using status::kFlashReadFailed;
using status::kFlashWriteFailed;

constexpr std::uint16_t kRequest = 0x0008;
constexpr std::uint16_t kRelease = 0x0009;
constexpr std::uint16_t kRead = 0x0701;
constexpr std::uint16_t kErase = 0x0702;

// The flash beside the controller: 128 KB, modules 1, 2, 3 and 7 at 4, 8,
// 12 and 16 KB, the scratch area 14 (8 KB) at 32 KB, area 13 (4 KB) at 64 KB.
constexpr std::uint32_t kFlashBytes = 0x20000;
constexpr std::uint32_t kArea14 = 0x8000;
constexpr std::uint32_t kArea13 = 0x10000;
constexpr std::pair<std::uint32_t, std::uint16_t> kPointerWords[] = {
    {0x03, 0x8001}, {0x04, 0x8002}, {0x09, 0x8003}, {0x05, 0x8004},
    {0x46, 0x8008}, {0x47, 2},      {0x40, 0x8010}, {0x41, 1},
};

std::uint8_t FlashByte(std::uint32_t address) { return static_cast<std::uint8_t>(address * 7 + (address >> 8)); }

// One NVM command as the firmware took it.
struct NvmCommand {
  std::uint16_t opcode;
  std::uint8_t pointer;
  std::uint32_t offset;
  std::uint16_t length;
  bool last;
  bool operator==(const NvmCommand&) const = default;
};

class Lan40gFlashModules : public Lan40gControllerTest {
 protected:
  void OpenValid(const std::function<void(sim::Lan40g&)>& prepare = {}) {
    Fit([&](sim::Lan40g& nic) {
      for (const auto& [word, value] : kPointerWords) nic.shadow_ram[word] = value;
      std::vector<std::uint8_t> image(kFlashBytes);
      for (std::uint32_t i = 0; i < kFlashBytes; ++i) image[i] = FlashByte(i);
      nic.UseFlash(0xC220, kFlashBytes, image);
      if (prepare) prepare(nic);
    });
    Open(kNvmAndFlash);
    (void)TakeOpcodes(AlternateQueue());
  }
  std::vector<std::uint8_t>& Flash() { return nic_->flash()->memory(); }
  // The NVM commands (0x0701-0x0703) the tools' queue took since the last
  // call; the log emptied.
  std::vector<NvmCommand> TakeNvmCommands() {
    std::vector<NvmCommand> commands;
    for (const sim::AdminQueueEntry& entry : AlternateQueue().log) {
      if (entry.opcode < kRead || entry.opcode > kUpdateNvm) continue;
      const auto& p = entry.params;
      commands.push_back({.opcode = entry.opcode,
                          .pointer = p[1],
                          .offset = static_cast<std::uint32_t>(p[4] | p[5] << 8 | p[6] << 16 | p[7] << 24),
                          .length = static_cast<std::uint16_t>(p[2] | p[3] << 8),
                          .last = (p[0] & 1) != 0});
    }
    AlternateQueue().log.clear();
    return commands;
  }
  std::uint64_t Milliseconds() const { return machine_.clock.Now() / 1000000; }

  test::ScopedRestore<Lan40gModulePollCounts> polls_{gLan40gModulePolls};
};

// A combined image of `length` bytes, 0xA5 but for the pointer words given.
std::vector<std::uint8_t> ComboImage(std::uint32_t length,
                                     std::initializer_list<std::pair<std::uint32_t, std::uint16_t>> words) {
  std::vector<std::uint8_t> image(length, 0xA5);
  for (const auto& [index, word] : words) {
    image[2 * index] = static_cast<std::uint8_t>(word);
    image[2 * index + 1] = static_cast<std::uint8_t>(word >> 8);
  }
  return image;
}

// The slots accept modules 0-9, 11, 13 and 14; modules 0-6 and 11 are 4 KB,
// 7-9 512 KB; 10 and 12 have no size.
TEST_F(Lan40gFlashModules, SupportedSetAndFixedSizes) {
  OpenValid();
  for (std::uint32_t module = 0; module <= 17; ++module) {
    SCOPED_TRACE(module);
    const bool supported = module <= 9 || module == 11 || module == 13 || module == 14;
    EXPECT_EQ(HwlIsFlashModuleSupported(adapter_, module), supported);
    if (module >= 13) continue;  // sizes from the shadow RAM: below
    std::uint32_t size = 0xDEAD;
    const HWL_STATUS status = HwlGetFlashModuleSize(adapter_, module, &size);
    if (module == 10 || module == 12) {
      EXPECT_EQ(status, 1u);
    } else {
      ASSERT_EQ(status, HWL_SUCCESS);
      EXPECT_EQ(size, module >= 7 && module <= 9 ? 0x80000u : 4096u);
    }
  }
}

// Module 0 starts the image; the others where their pointer word says
// (bit 15: 4 KB units). A pointer word or a module that reaches past the
// image is refused with 1 and the outputs are left alone.
TEST_F(Lan40gFlashModules, ModulesOfACombinedImage) {
  OpenValid();
  const struct {
    const char* name;
    std::uint32_t module;
    std::vector<std::uint8_t> image;
    std::optional<std::uint32_t> offset;  // none: refused with 1
    std::uint32_t size;
  } cases[] = {
      {"module 0 at the start", 0, ComboImage(0x6000, {}), 0, 4096},
      {"4 KB units", 1, ComboImage(0x6000, {{0x03, 0x8001}}), 4096, 4096},
      {"bytes", 2, ComboImage(0x6000, {{0x04, 0x2000}}), 0x2000, 4096},
      {"ends with the image", 11, ComboImage(0x6000, {{0x3D, 0x8005}}), 0x5000, 4096},
      {"starts at the image's end", 11, ComboImage(0x6000, {{0x3D, 0x8006}}), std::nullopt, 0},
      {"runs one byte past", 3, ComboImage(0x6000, {{0x09, 0x5001}}), std::nullopt, 0},
      {"starts past the image", 4, ComboImage(0x6000, {{0x07, 0x8100}}), std::nullopt, 0},
      {"512 KB module in a small image", 7, ComboImage(0x6000, {{0x05, 0x8001}}), std::nullopt, 0},
      {"module 0 longer than the image", 0, ComboImage(4095, {}), std::nullopt, 0},
      {"pointer word past the image", 11, ComboImage(0x7A, {}), std::nullopt, 0},
      {"pointer word's last byte past", 11, ComboImage(0x7B, {}), std::nullopt, 0},
      {"unsupported module", 10, ComboImage(0x6000, {}), std::nullopt, 0},
      {"module 15 is not reached", 15, ComboImage(0x6000, {}), std::nullopt, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint8_t* place = nullptr;
    std::uint32_t size = 0xDEAD;
    const HWL_STATUS status =
        HwlGetModuleFromComboImage(adapter_, c.module, c.image.data(), static_cast<std::uint32_t>(c.image.size()),
                                   static_cast<void*>(&place), &size);
    if (c.offset) {
      ASSERT_EQ(status, HWL_SUCCESS);
      EXPECT_EQ(place, c.image.data() + *c.offset);
      EXPECT_EQ(size, c.size);
    } else {
      EXPECT_EQ(status, 1u);
      EXPECT_EQ(place, nullptr);
      EXPECT_EQ(size, 0xDEADu);
    }
  }
  std::uint32_t size = 0;
  const std::vector<std::uint8_t> image = ComboImage(0x6000, {});
  EXPECT_EQ(_HwlLan40gGetModuleFromComboImage(adapter_, 0, image.data(), 0x6000, nullptr, &size), 1u);
}


// Modules 13 and 14 are as large as shadow-RAM words 0x41 and 0x47 say (4 KB
// units); a module's place in the flash comes from its pointer word (bit 15:
// 4 KB units), module 0 at 0.
TEST_F(Lan40gFlashModules, SizesAndPlacesFromTheShadowRam) {
  OpenValid([](sim::Lan40g& nic) { nic.shadow_ram[0x0B] = 0x1234; });
  const struct {
    std::uint32_t module;
    std::uint32_t size;
    std::uint32_t offset;
  } cases[] = {
      {0, 4096, 0}, {1, 4096, 4096}, {9, 0x80000, 0x1234}, {13, 4096, kArea13}, {14, 8192, kArea14},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.module);
    std::uint32_t size = 0;
    ASSERT_EQ(HwlGetFlashModuleSize(adapter_, c.module, &size), HWL_SUCCESS);
    EXPECT_EQ(size, c.size);
    std::uint32_t offset = 0xDEAD;
    ASSERT_EQ(_HwlLan40gGetFlashModuleOffset(adapter_, c.module, &offset), HWL_SUCCESS);
    EXPECT_EQ(offset, c.offset);
  }
  // A combined image's own pointer word places module 13; its size is the device's.
  const std::vector<std::uint8_t> image = ComboImage(0x11000, {{0x40, 0x8010}});
  const std::uint8_t* place = nullptr;
  std::uint32_t size = 0;
  ASSERT_EQ(HwlGetModuleFromComboImage(adapter_, 13, image.data(), 0x11000, static_cast<void*>(&place), &size),
            HWL_SUCCESS);
  EXPECT_EQ(place, image.data() + 65536);
  EXPECT_EQ(size, 4096u);
  EXPECT_EQ(HwlGetModuleFromComboImage(adapter_, 13, image.data(), 0x10FFF, static_cast<void*>(&place), &size), 1u);
}

// A read goes out in 4 KB pieces of the requested range, the last one
// flagged, under read ownership; what lies past the module stays 0xFF. A
// read that starts at or past the module's end is refused with 1 before
// anything is sent or filled.
TEST_F(Lan40gFlashModules, ReadsInPieces) {
  OpenValid();
  WatchTrace();
  const struct {
    std::uint32_t module;
    std::uint32_t offset;
    std::uint32_t length;
    HWL_STATUS status;
    std::vector<NvmCommand> commands;
    std::uint32_t read;  // bytes from the flash; the rest of the buffer 0xFF
    std::uint32_t module_start;
    bool warned;
  } cases[] = {
      {1, 0, 100, HWL_SUCCESS, {{kRead, 0x03, 0, 100, true}}, 100, 0x1000, false},
      {1, 4000, 200, HWL_SUCCESS, {{kRead, 0x03, 4000, 96, true}}, 96, 0x1000, true},
      {7, 100, 9000, HWL_SUCCESS,
       {{kRead, 0x05, 100, 4096, false}, {kRead, 0x05, 4196, 4096, false}, {kRead, 0x05, 8292, 808, true}}, 9000,
       0x4000, false},
      {1, 4096, 10, 1, {}, 0, 0, false},
      {1, 5000, 10, 1, {}, 0, 0, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.module << " from " << c.offset);
    std::vector<std::uint8_t> buffer(c.length, 0x5A);
    ASSERT_EQ(HwlReadFlashModule(adapter_, c.module, c.offset, buffer.data(), c.length), c.status);
    EXPECT_EQ(TakeNvmCommands(), c.commands);
    const std::vector<std::string> trace = TakeTrace();
    EXPECT_EQ(Traced(trace, "Warning: Requested Offset+BufferSize overlaps module size.\nRead size reduced to 96"),
              c.warned);
    if (c.status != HWL_SUCCESS) {
      EXPECT_EQ(buffer, std::vector<std::uint8_t>(c.length, 0x5A)) << "left alone";
      EXPECT_TRUE(Traced(trace, "Error: _HwlLan40gReadFlashModule returned 1"));
      continue;
    }
    for (std::uint32_t i = 0; i < c.length; ++i) {
      ASSERT_EQ(buffer[i], i < c.read ? FlashByte(c.module_start + c.offset + i) : 0xFF) << i;
    }
  }
  EXPECT_FALSE(adapter_->FlashInfo.ReadOwnership);
}

// A piece the firmware refuses ends the read with "Flash read failed" and
// the ownership given back.
TEST_F(Lan40gFlashModules, RefusedPieceFailsTheRead) {
  OpenValid([](sim::Lan40g& nic) { nic.firmware().settings.return_codes[kRead] = sim::Lan40gFirmware::kFailed; });
  std::vector<std::uint8_t> buffer(5000);
  EXPECT_EQ(HwlReadFlashModule(adapter_, 1, 0, buffer.data(), 4096), kFlashReadFailed);
  EXPECT_EQ(TakeOpcodes(AlternateQueue()), (std::vector<std::uint16_t>{kRequest, kRead, kRelease}));
  EXPECT_FALSE(adapter_->FlashInfo.ReadOwnership);
}

// Modules 1-6 erase scratch area 14 whole, 7-9 area 13, in 4 KB units;
// module 0 and the modules above 9 have no area.
TEST_F(Lan40gFlashModules, ErasesTakeTheWholeArea) {
  OpenValid();
  ASSERT_EQ(_HwlLan40gEraseFlashModule(adapter_, 3), HWL_SUCCESS);
  EXPECT_EQ(TakeNvmCommands(), (std::vector<NvmCommand>{{kErase, 0x46, 0, 2, true}}));
  for (std::uint32_t i = 0; i < kFlashBytes; ++i) {
    const bool erased = i >= kArea14 && i < kArea14 + 8192;
    ASSERT_EQ(Flash()[i], erased ? 0xFF : FlashByte(i)) << i;
  }
  ASSERT_EQ(_HwlLan40gEraseFlashModule(adapter_, 8), HWL_SUCCESS);
  EXPECT_EQ(TakeNvmCommands(), (std::vector<NvmCommand>{{kErase, 0x40, 0, 1, true}}));
  for (const std::uint32_t module : {0u, 10u, 11u, 13u, 14u}) {
    SCOPED_TRACE(module);
    EXPECT_EQ(_HwlLan40gEraseFlashModule(adapter_, module), 1u);
  }
  EXPECT_TRUE(TakeOpcodes(AlternateQueue()).empty());
}

// The erase's answer is its 0x0702 event: a non-zero return value fails it;
// an event the firmware flagged as failed is dropped (traced) and the wait
// goes on; no event at all ends the wait in "Flash write failed". Each case
// reads the area's size, then erases under write ownership given back.
TEST_F(Lan40gFlashModules, EraseWaitsForItsEvent) {
  const struct {
    const char* name;
    sim::Lan40gNvmCompletion completion;
    std::uint16_t event_return;
    std::uint32_t event_ms;
    bool error_event_first;
    HWL_STATUS status;
    std::uint64_t waited_ms;  // polls of 100 ms
    const char* traced;
  } cases[] = {
      {"at once", sim::Lan40gNvmCompletion::kEvent, 0, 0, false, HWL_SUCCESS, 0, nullptr},
      {"late", sim::Lan40gNvmCompletion::kEvent, 0, 250, false, HWL_SUCCESS, 300, nullptr},
      {"failed", sim::Lan40gNvmCompletion::kEvent, 5, 0, false, kFlashWriteFailed, 0,
       "Error: _HwlLan40gEraseFlashModule returned"},
      {"after an error-flagged event", sim::Lan40gNvmCompletion::kEvent, 0, 0, true, HWL_SUCCESS, 100,
       "Error: NVM event came with error"},
      {"error-flagged", sim::Lan40gNvmCompletion::kErrorEvent, 0, 0, false, kFlashWriteFailed, 1000,
       "Error: NVM event came with error"},
      {"never", sim::Lan40gNvmCompletion::kNone, 0, 0, false, kFlashWriteFailed, 1000,
       "Error: no NVM erase completion came"},
  };
  gLan40gModulePolls.NvmEraseEvents = 10;
  OpenValid();
  WatchTrace();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Firmware().nvm_completion = c.completion;
    Firmware().nvm_event_return = c.event_return;
    Firmware().nvm_event_ms = c.event_ms;
    if (c.error_event_first) {
      AlternateQueue().faults.event_error = true;
      ASSERT_TRUE(AlternateQueue().PostEvent(kUpdateNvm, 1, {}));
      AlternateQueue().faults.event_error = false;
    }
    const std::uint64_t start = Milliseconds();
    EXPECT_EQ(_HwlLan40gEraseFlashModule(adapter_, 1), c.status);
    const std::uint64_t elapsed = Milliseconds() - start;
    EXPECT_GE(elapsed, c.waited_ms);
    EXPECT_LT(elapsed, c.waited_ms + 100);
    EXPECT_EQ(TakeOpcodes(AlternateQueue()), (std::vector<std::uint16_t>{kRequest, kRelease, kRequest, kErase, kRelease}));
    const std::vector<std::string> trace = TakeTrace();
    if (c.traced != nullptr) EXPECT_TRUE(Traced(trace, c.traced));
  }
  EXPECT_FALSE(adapter_->FlashInfo.WriteOwnership);
}

// The full wait: 200,000 ms of empty polls 100 ms apart.
TEST_F(Lan40gFlashModules, EraseGivesUpAfter200Seconds) {
  OpenValid([](sim::Lan40g& nic) { nic.firmware().settings.nvm_completion = sim::Lan40gNvmCompletion::kNone; });
  const std::uint64_t start = Milliseconds();
  EXPECT_EQ(_HwlLan40gEraseFlashModule(adapter_, 2), kFlashWriteFailed);
  const std::uint64_t elapsed = Milliseconds() - start;
  EXPECT_GE(elapsed, 200000u);
  EXPECT_LT(elapsed, 200100u);
}

// A write goes out in 4 KB pieces from the module's start, each waited for;
// more than the module holds is refused before anything is sent.
TEST_F(Lan40gFlashModules, WritesInPiecesAndRefusesMoreThanTheModule) {
  OpenValid();
  std::vector<std::uint8_t> data(9000);
  for (std::uint32_t i = 0; i < data.size(); ++i) data[i] = static_cast<std::uint8_t>(i ^ 0x3C);
  ASSERT_EQ(_HwlLan40gWriteFlashModule(adapter_, 7, data.data(), 9000), HWL_SUCCESS);
  EXPECT_EQ(TakeNvmCommands(), (std::vector<NvmCommand>{{kUpdateNvm, 0x05, 0, 4096, false},
                                                        {kUpdateNvm, 0x05, 4096, 4096, false},
                                                        {kUpdateNvm, 0x05, 8192, 808, true}}));
  EXPECT_TRUE(std::equal(data.begin(), data.end(), Flash().begin() + 0x4000));
  EXPECT_FALSE(adapter_->FlashInfo.WriteOwnership);

  EXPECT_EQ(_HwlLan40gWriteFlashModule(adapter_, 1, data.data(), 4097), 1u);
  EXPECT_EQ(_HwlLan40gWriteFlashModule(adapter_, 10, data.data(), 10), 1u);
  EXPECT_EQ(_HwlLan40gWriteFlashModule(adapter_, 1, nullptr, 10), 1u);
  EXPECT_TRUE(TakeOpcodes(AlternateQueue()).empty());
}

// Before each piece the ownership is renewed when it runs out within
// 200,000 ticks, or has run out already (the firmware's events come late
// enough for that); with time to spare it is kept.
TEST_F(Lan40gFlashModules, WriteRenewsOwnershipBeforeItRunsOut) {
  const struct {
    const char* name;
    std::uint32_t grant_ms;
    std::uint32_t event_ms;
    std::vector<std::uint16_t> opcodes;
  } cases[] = {
      {"time to spare", 3000, 0, {kRequest, kUpdateNvm, kUpdateNvm, kRelease}},
      {"running out", 300, 0, {kRequest, kRelease, kRequest, kUpdateNvm, kRelease, kRequest, kUpdateNvm, kRelease}},
      {"run out", 450, 500, {kRequest, kUpdateNvm, kRelease, kRequest, kUpdateNvm, kRelease}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    OpenValid([&](sim::Lan40g& nic) {
      nic.firmware().settings.nvm_grant_ms = c.grant_ms;
      nic.firmware().settings.nvm_event_ms = c.event_ms;
    });
    const std::vector<std::uint8_t> data(8192, 0x42);
    ASSERT_EQ(_HwlLan40gWriteFlashModule(adapter_, 7, data.data(), 8192), HWL_SUCCESS);
    EXPECT_EQ(TakeOpcodes(AlternateQueue()), c.opcodes);
  }
}

// An update at an offset reads the whole module, patches it, erases the
// module's scratch area and writes the whole module; at offset 0 the data
// is written as given; module 0 is never erased. A range past the module is
// refused with 1 before anything is sent.
TEST_F(Lan40gFlashModules, UpdatesPatchWholeModules) {
  OpenValid();
  WatchTrace();
  std::vector<std::uint8_t> patch(32);
  for (std::uint32_t i = 0; i < patch.size(); ++i) patch[i] = static_cast<std::uint8_t>(0xC0 + i);
  ASSERT_EQ(_HwlLan40gUpdateFlashModule(adapter_, 2, 16, patch.data(), 32), HWL_SUCCESS);
  EXPECT_EQ(TakeNvmCommands(),
            (std::vector<NvmCommand>{
                {kRead, 0x04, 0, 4096, true}, {kErase, 0x46, 0, 2, true}, {kUpdateNvm, 0x04, 0, 4096, true}}));
  for (std::uint32_t i = 0; i < 4096; ++i) {
    ASSERT_EQ(Flash()[0x2000 + i], i >= 16 && i < 48 ? patch[i - 16] : FlashByte(0x2000 + i)) << i;
  }
  EXPECT_EQ(Flash()[kArea14], 0xFF);

  ASSERT_EQ(HwlUpdateFlashModule(adapter_, 0, patch.data(), 32), HWL_SUCCESS);
  EXPECT_EQ(TakeNvmCommands(), (std::vector<NvmCommand>{{kUpdateNvm, 0x00, 0, 32, true}}));
  EXPECT_EQ(nic_->shadow_ram[0], 0xC1C0);

  for (const auto& [offset, length] : {std::pair{4090u, 32u}, std::pair{4096u, 1u}, std::pair{0u, 4097u}}) {
    SCOPED_TRACE(offset);
    std::vector<std::uint8_t> data(length);
    EXPECT_EQ(_HwlLan40gUpdateFlashModule(adapter_, 2, offset, data.data(), length), 1u);
    EXPECT_TRUE(Traced(TakeTrace(), "Error: Requested Offset+BufferSize overlaps module size.\n"));
  }
  EXPECT_TRUE(TakeOpcodes(AlternateQueue()).empty());
}

std::vector<std::uint8_t> gProgress;
void RecordProgress(std::uint8_t percent) { gProgress.push_back(percent); }

// A shared image updates modules 0 to 11 in order from their places in the
// image, reporting progress after each; the first module it cannot place
// stops it. The second form leaves module 0 as it is.
TEST_F(Lan40gFlashModules, SharedImagesUpdateModuleByModule) {
  // Modules 0-6 in a 28 KB image; module 7's 512 KB do not fit.
  std::vector<std::uint8_t> image(0x7000);
  for (std::uint32_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 13);
  const std::pair<std::uint32_t, std::uint16_t> places[] = {{0x03, 0x8001}, {0x04, 0x8002}, {0x09, 0x8003},
                                                            {0x07, 0x8004}, {0x0E, 0x8005}, {0x0F, 0x8006},
                                                            {0x05, 0x8000}, {0x46, 0x8008}, {0x47, 2},
                                                            {0x40, 0x8010}, {0x41, 1}};
  for (const auto& [word, value] : places) {
    image[2 * word] = static_cast<std::uint8_t>(value);
    image[2 * word + 1] = static_cast<std::uint8_t>(value >> 8);
  }
  const std::vector<std::uint8_t> before = image;
  const struct {
    bool without_module_0;
    std::vector<std::uint8_t> pointers;  // of the modules updated, in order
    std::vector<std::uint8_t> progress;
  } cases[] = {
      {false, {0x00, 0x03, 0x04, 0x09, 0x07, 0x0E, 0x0F}, {0, 8, 16, 25, 33, 41, 50}},
      {true, {0x03, 0x04, 0x09, 0x07, 0x0E, 0x0F}, {8, 16, 25, 33, 41, 50}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.without_module_0);
    OpenValid([](sim::Lan40g& nic) {
      // The device's modules 4-6 where the image has them too.
      nic.shadow_ram[0x07] = 0x8004;
      nic.shadow_ram[0x0E] = 0x8005;
      nic.shadow_ram[0x0F] = 0x8006;
    });
    WatchTrace();
    gProgress.clear();
    const HWL_STATUS status =
        c.without_module_0 ? _HwlLan40gWriteSharedFlashImageWithoutModule0(adapter_, image.data(), 0x7000, RecordProgress)
                           : _HwlLan40gWriteSharedFlashImage(adapter_, image.data(), 0x7000, RecordProgress);
    EXPECT_EQ(status, 1u);
    const std::vector<std::string> trace = TakeTrace();
    EXPECT_TRUE(Traced(trace, "Error: Problem updating module 7\n"));
    EXPECT_TRUE(Traced(trace, "Error: _HwlLan40gWriteSharedFlashImage returned 1\n"));
    EXPECT_EQ(gProgress, c.progress);
    std::vector<std::uint8_t> written;
    for (const NvmCommand& command : TakeNvmCommands()) {
      if (command.opcode == kUpdateNvm) written.push_back(command.pointer);
    }
    EXPECT_EQ(written, c.pointers);
    for (std::uint32_t module = 1; module <= 3; ++module) {
      EXPECT_TRUE(std::equal(image.begin() + 0x1000 * module, image.begin() + 0x1000 * (module + 1),
                             Flash().begin() + 0x1000 * module))
          << module;
    }
    EXPECT_EQ(nic_->shadow_ram[1] == static_cast<std::uint16_t>(image[2] | image[3] << 8), !c.without_module_0);
    EXPECT_EQ(image, before) << "the caller's image is never written";
  }
}

}  // namespace
}  // namespace lan40g_test
