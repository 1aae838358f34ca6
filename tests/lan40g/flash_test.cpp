// The 40-gigabit module's flash below its modules: where the open finds the
// window and what it maps, the queries, single reads and writes, the whole
// flash through the NVM flash registers, the whole erase, flash ownership,
// and a blank NVM's flash on the serial lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "adapters/module5/lan40g_flash.h"
#include "adapters/module5/lan40g_i_polls.h"
#include "hwl.h"
#include "sim/devices/lan40g/lan40g.h"
#include "support/lan40g_controller.h"
#include "support/lan40g_names.h"
#include "support/operations_guard.h"
#include "support/statuses.h"

namespace lan40g_test {
namespace {

constexpr std::uint32_t kFlashFlags = 0x40000000;  // asks for the NVM's EEPROM side too

constexpr std::uint16_t kListedPart = 0x9D7B;  // 64 KB in the part table
constexpr std::uint16_t kSerialPart = 0xEF40;  // a family row: the size from the part's capacity byte
constexpr std::uint32_t kFlashControl = 0xB6108;
constexpr std::uint32_t kAccessRequest = 0x10;

std::vector<std::uint8_t> Pattern(std::size_t bytes) {
  std::vector<std::uint8_t> image(bytes);
  for (std::size_t i = 0; i < bytes; ++i) image[i] = static_cast<std::uint8_t>(i * 7 + 3);
  return image;
}

std::vector<std::uint8_t> gPercents;
void RecordPercent(std::uint8_t percent) { gPercents.push_back(percent); }

class Lan40gFlash : public Lan40gControllerTest {
 protected:
  // A controller with a serial part of `id` and `size` bytes holding
  // `image` first; `blank` leaves its NVM blank (the flash only on the
  // serial lines), `adjust` sees the model before it is attached.
  void FitFlash(std::uint16_t id, std::uint32_t size, const std::vector<std::uint8_t>& image, bool blank = false,
                const std::function<void(sim::Lan40g&)>& adjust = {}, const sim::Lan40gTimings& timings = {}) {
    Fit(
        kPhysicalFunction,
        [&](sim::Lan40g& nic) {
          nic.nvm_valid = !blank;
          if (adjust) adjust(nic);
          nic.UseFlash(id, size, image);
          nic.Apply();
        },
        timings);
  }
  void FitBlank() {
    Fit([](sim::Lan40g& nic) {
      nic.nvm_valid = false;
      nic.Apply();
    });
  }
  std::vector<std::uint8_t>& Part() { return nic_->flash()->memory(); }
  std::uint64_t NowMs() const { return machine_.clock.Now() / sim::kMillisecond; }
  // The window given back as a refused mapping leaves it: single accesses
  // in serial mode then take the serial lines.
  void DropWindow() {
    HwlFlashInfo& flash = adapter_->FlashInfo;
    ASSERT_EQ(HwlUnmapPhysicalMemory(flash.WindowVirtual, flash.WindowPhysical, flash.FlashSize), HWL_SUCCESS);
    flash.WindowVirtual = 0;
  }
  // Counts the byte engine's starts (reads and writes) from here on.
  void CountEngineStarts() {
    nic_->registers.AlsoOnWrite(sim::lan40g::kFlashEngine, [this](sim::RegisterFile&, std::uint32_t,
                                                                  std::uint64_t written) {
      if ((written & sim::lan40g::kEngineStart) == 0) return;
      ++((written & sim::lan40g::kEngineWrite) != 0 ? engine_writes_ : engine_reads_);
    });
  }

  std::uint32_t engine_reads_ = 0;
  std::uint32_t engine_writes_ = 0;
};

// Without the window bit on a valid NVM there is no flash: nothing mapped,
// the queries answer so, and the accesses that need the window or the
// serial lines fail without touching either.
TEST_F(Lan40gFlash, NoWindowBitLeavesTheFlashUnmapped) {
  FitFlash(kListedPart, 0x10000, Pattern(16), false, [](sim::Lan40g& nic) { nic.flash_window = false; });
  WatchTrace();
  Open(kFlashFlags);
  const std::vector<std::string> open_trace = TakeTrace();
  EXPECT_TRUE(Traced(open_trace, "Flash Physical Address: 00000000'00000000\n"));
  EXPECT_FALSE(Traced(open_trace, "Mapping the flash\n"));
  EXPECT_EQ(adapter_->FlashInfo.WindowVirtual, 0u);
  EXPECT_EQ(HwlGetNvmType(adapter_), 0u);
  (void)TakeOpcodes(AlternateQueue());

  std::uint32_t size = 7;
  std::uint16_t id = 7;
  HwlFlashInfo info{};
  HWL_DEVICE_ADDRESS mapping = 0;
  EXPECT_EQ(HwlGetFlashSize(adapter_, &size), status::kFlashDoesNotExist);
  EXPECT_EQ(HwlGetFlashId(adapter_, &id), status::kFlashIsNotMappedInTheMemoryBar);
  EXPECT_EQ(_HwlLan40gGetFlashInfo(adapter_, &info), status::kFlashIsNotMappedInTheMemoryBar);
  EXPECT_EQ(_HwlLan40gGetFlashMapping(adapter_, &mapping, nullptr), status::kFlashDoesNotExist);
  EXPECT_EQ(_HwlLan40gGetFlashMapping(adapter_, nullptr, nullptr), 1u);
  EXPECT_EQ(size, 7u);
  EXPECT_EQ(id, 7u);

  std::vector<std::uint8_t> image(16);
  auto length = static_cast<std::uint32_t>(image.size());
  EXPECT_EQ(HwlReadFlashImage(adapter_, image.data(), &length, nullptr), status::kFlashReadFailed);
  EXPECT_TRUE(Traced(TakeTrace(), "FLASH mem-mapped read failed - it seems the FLASH in not MM.\n"));
  EXPECT_EQ(_HwlLan40gIsFlashBusy(adapter_), false);
  EXPECT_EQ(_HwlLan40gRequestSerialFlashAccess(adapter_), status::kResourceIsUnavailable);
  EXPECT_EQ(_HwlLan40gReleaseSerialFlashAccess(adapter_), status::kResourceIsUnavailable);
}

// Outside serial mode a single access has no path of its own: it answers
// "Not Implemented" inside one ownership of its kind, released after.
TEST_F(Lan40gFlash, SingleAccessesWithoutTheWindowAnswerNotImplementedUnderOwnership) {
  Fit([](sim::Lan40g& nic) {
    nic.flash_window = false;
    nic.Apply();
  });
  Open(kFlashFlags);
  (void)TakeOpcodes(AlternateQueue());
  struct Row {
    const char* name;
    std::function<HWL_STATUS()> access;
    std::uint16_t access_type;
  };
  std::uint8_t byte = 0;
  std::uint32_t dword = 0;
  const Row rows[] = {
      {"read8", [&] { return HwlReadFlash8(adapter_, 0, &byte); }, LAN40G_RESOURCE_READ},
      {"read32", [&] { return HwlReadFlash32(adapter_, 4, &dword); }, LAN40G_RESOURCE_READ},
      {"write8", [&] { return _HwlLan40gWriteFlash8(adapter_, 0, 0x5A); }, LAN40G_RESOURCE_WRITE},
      {"write16", [&] { return _HwlLan40gWriteFlash16(adapter_, 0, 0x5A5A); }, LAN40G_RESOURCE_WRITE},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(row.access(), status::kNotImplemented);
    ASSERT_EQ(AlternateQueue().log.size(), 2u);
    EXPECT_EQ(AlternateQueue().log[0].opcode, kRequestResource);
    EXPECT_EQ(AlternateQueue().log[0].params[2], row.access_type);
    EXPECT_EQ(AlternateQueue().log[1].opcode, kReleaseResource);
    AlternateQueue().log.clear();
  }
  EXPECT_EQ(_HwlLan40gReadFlash(adapter_, 0, &dword, 3), 1u);
  EXPECT_TRUE(AlternateQueue().log.empty());
}

// The ownership slots take the NVM for reading or writing and give it
// back; a firmware that refuses answers "Admin Queue command failed".
TEST_F(Lan40gFlash, OwnershipSlotsTakeAndGiveBackTheNvm) {
  Fit();
  Open(kFlashFlags);
  (void)TakeOpcodes(AlternateQueue());
  for (const auto& [kind, access] : {std::pair{std::uint8_t{1}, LAN40G_RESOURCE_WRITE},
                                     std::pair{std::uint8_t{0}, LAN40G_RESOURCE_READ}}) {
    SCOPED_TRACE(static_cast<int>(kind));
    EXPECT_EQ(HwlAcquireFlashOwnership(adapter_, kind), HWL_SUCCESS);
    ASSERT_EQ(AlternateQueue().log.size(), 1u);
    EXPECT_EQ(AlternateQueue().log[0].params[2], access);
    EXPECT_EQ(HwlReleaseFlashOwnership(adapter_), HWL_SUCCESS);
    EXPECT_EQ(TakeOpcodes(AlternateQueue()), (std::vector<std::uint16_t>{kRequestResource, kReleaseResource}));
  }
  AlternateQueue().Handle(kRequestResource, [](sim::AdminCommand&) -> std::uint16_t { return 1; });
  EXPECT_EQ(_HwlLan40gAcquireFlashOwnership(adapter_, 1), status::kAdminQueueCommandFailed);
}

// On a blank NVM the flash is the serial lines': the NVM type says so, and
// the ownership slots neither ask the firmware nor fail.
TEST_F(Lan40gFlash, SerialModeOwnershipSlotsDoNothing) {
  FitBlank();
  Open(kFlashFlags);
  (void)TakeOpcodes(AlternateQueue());
  EXPECT_EQ(HwlGetNvmType(adapter_), 1u);
  EXPECT_EQ(HwlAcquireFlashOwnership(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(HwlReleaseFlashOwnership(adapter_), HWL_SUCCESS);
  EXPECT_EQ(_HwlLan40gAcquireFlashOwnership(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(_HwlLan40gReleaseFlashOwnership(adapter_), HWL_SUCCESS);
  EXPECT_TRUE(AlternateQueue().log.empty());
}


// 0xBE484 bit 3 says whether the window is there (a blank NVM's always is)
// and bits 4-5 where: mode 1 at BAR 0 + 0x800000, any other (here 2) at
// + 0x400000.
// The window mapped reads the part's bytes; the release gives it back.
TEST_F(Lan40gFlash, TheStrapsPlaceTheWindow) {
  struct Row {
    const char* name;
    bool blank;
    bool window;
    std::uint8_t place;
    std::uint64_t offset;  // 0: no flash
  };
  const Row rows[] = {
      {"mode 1", false, true, 1, 0x800000},
      {"mode 2", false, true, 2, 0x400000},
      {"no window", false, false, 1, 0},
      {"no window, blank NVM", true, false, 1, 0x800000},
  };
  const std::vector<std::uint8_t> image = Pattern(64);
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FitFlash(kSerialPart, 0x1000, image, row.blank, [&](sim::Lan40g& nic) {
      nic.flash_window = row.window;
      nic.flash_window_place = row.place;
    });
    WatchTrace();
    Open(kFlashFlags);
    ASSERT_NE(adapter_, nullptr);
    const std::uint64_t expected = row.offset == 0 ? 0 : adapter_->RegisterWindowPhysical + row.offset;
    EXPECT_EQ(adapter_->FlashInfo.WindowPhysical, expected);
    char line[64];
    std::snprintf(line, sizeof line, "Flash Physical Address: %08X'%08X\n", static_cast<unsigned>(expected >> 32),
                  static_cast<unsigned>(expected));
    EXPECT_TRUE(Traced(TakeTrace(), line));
    std::uint32_t size = 0;
    if (row.offset == 0) {
      EXPECT_EQ(HwlGetFlashSize(adapter_, &size), status::kFlashDoesNotExist);
    } else {
      EXPECT_EQ(HwlGetFlashSize(adapter_, &size), HWL_SUCCESS);
      EXPECT_NE(adapter_->FlashInfo.WindowVirtual, 0u);
    }
    if (row.window) {
      std::uint32_t dword = 0;
      EXPECT_EQ(HwlReadFlash32(adapter_, 8, &dword), HWL_SUCCESS);
      EXPECT_EQ(dword, static_cast<std::uint32_t>(image[8] | image[9] << 8 | image[10] << 16 | image[11] << 24));
    }
    Close();
    ExpectNothingHeld();
  }
}

// Outside serial mode the part is what 0xB6104 names (bytes swapped), its
// size the part table's, capped by the window (64 KB << bits 6-8) with a
// trace; the flash ID is 0xFEFE. The queries answer from the record.
TEST_F(Lan40gFlash, TheIdRegisterNamesThePartAndTheWindowCapsTheSize) {
  struct Row {
    const char* name;
    std::uint16_t id;
    std::uint32_t part_bytes;
    std::uint8_t code;
    std::uint32_t size;
    bool capped;
  };
  const Row rows[] = {
      {"listed, fits", kListedPart, 0x10000, 0, 0x10000, false},
      {"listed, larger than the window", 0x9D7C, 0x20000, 0, 0x10000, true},
      {"not listed: the window's", 0x4242, 0x20000, 1, 0x20000, true},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.name);
    FitFlash(row.id, row.part_bytes, Pattern(16), false, [&](sim::Lan40g& nic) { nic.flash_window_code = row.code; });
    WatchTrace();
    Open(kFlashFlags);
    const std::vector<std::string> trace = TakeTrace();
    char line[96];
    std::snprintf(line, sizeof line, "Flash ID: %04X Size: %08X; read using the GLNVM_FLASHID register.\n", row.id,
                  row.id == 0x4242 ? 0u : row.part_bytes);
    EXPECT_TRUE(Traced(trace, line));
    std::snprintf(line, sizeof line, "setting flash size to %u (Flash BAR size).\n", row.size);
    EXPECT_EQ(Traced(trace, line), row.capped);
    EXPECT_TRUE(Traced(trace, "Flash was mapped.\n"));

    std::uint32_t size = 0;
    std::uint16_t id = 0;
    EXPECT_EQ(HwlGetFlashSize(adapter_, &size), HWL_SUCCESS);
    EXPECT_EQ(size, row.size);
    EXPECT_EQ(HwlGetFlashId(adapter_, &id), HWL_SUCCESS);
    EXPECT_EQ(id, 0xFEFE);
    HwlFlashInfo info{};
    EXPECT_EQ(_HwlLan40gGetFlashInfo(adapter_, &info), HWL_SUCCESS);
    EXPECT_EQ(info.Part.Id, row.id);
    EXPECT_EQ(info.FlashSize, row.size);
    EXPECT_EQ(info.WindowVirtual, adapter_->FlashInfo.WindowVirtual);
    HWL_DEVICE_ADDRESS mapping = 0;
    std::uint64_t physical = 0;
    EXPECT_EQ(_HwlLan40gGetFlashMapping(adapter_, &mapping, &physical), HWL_SUCCESS);
    EXPECT_EQ(mapping, adapter_->FlashInfo.WindowVirtual);
    EXPECT_EQ(physical, adapter_->RegisterWindowPhysical + 0x800000);
    Close();
  }
}

// The whole flash through the byte engine, with the progress every 10000
// bytes; a short buffer learns the size.
TEST_F(Lan40gFlash, ReadFlashImageReadsEveryDwordThroughTheEngine) {
  const std::vector<std::uint8_t> image = Pattern(0x10000);
  FitFlash(kListedPart, 0x10000, image);
  Open(kFlashFlags);
  std::vector<std::uint8_t> buffer(0x10000, 0);
  std::uint32_t length = 0x8000;
  EXPECT_EQ(HwlReadFlashImage(adapter_, buffer.data(), &length, nullptr), status::kNotEnoughSpace);
  EXPECT_EQ(length, 0x10000u);
  gPercents.clear();
  EXPECT_EQ(HwlReadFlashImage(adapter_, buffer.data(), &length, RecordPercent), HWL_SUCCESS);
  EXPECT_EQ(buffer, image);
  EXPECT_EQ(gPercents, (std::vector<std::uint8_t>{0, 15, 30, 45, 61, 76, 91}));
}

// A dword the engine never delivers ends the image read there with its
// failure, not with whatever the last dword answered.
TEST_F(Lan40gFlash, ReadFlashImageStopsAtTheFirstFailedDword) {
  FitFlash(kListedPart, 0x10000, Pattern(16));
  Open(kFlashFlags);
  CountEngineStarts();
  // The read of dword 2 outlasts its 100 polls; it and the ones after it
  // would end in time for the next dword's ready wait.
  nic_->registers.AlsoOnWrite(sim::lan40g::kFlashEngine, [this](sim::RegisterFile&, std::uint32_t,
                                                                std::uint64_t written) {
    if ((written & sim::lan40g::kEngineStart) == 0) return;
    nic_->timings.flash_engine_reads = (written & sim::lan40g::kEngineAddressMask) == 4 ? 150 : 0;
  });
  std::vector<std::uint8_t> buffer(0x10000, 0);
  std::uint32_t length = 0x10000;
  EXPECT_EQ(HwlReadFlashImage(adapter_, buffer.data(), &length, nullptr), status::kFlashReadFailed);
  EXPECT_EQ(engine_reads_, 3u);
}

// The whole-flash write: erase, then the byte engine for every byte that
// is not 0xFF, the progress every 10000 bytes.
TEST_F(Lan40gFlash, WriteFlashImageProgramsOnlyBytesThatAreNotErased) {
  FitFlash(kListedPart, 0x10000, Pattern(0x10000));
  Open(kFlashFlags);
  CountEngineStarts();
  std::vector<std::uint8_t> image(30001, 0xFF);
  for (const std::uint32_t at : {0u, 1u, 9999u, 20000u, 30000u}) image[at] = static_cast<std::uint8_t>(at | 0x10);
  gPercents.clear();
  EXPECT_EQ(HwlWriteFlashImage(adapter_, image.data(), static_cast<std::uint32_t>(image.size()), RecordPercent),
            HWL_SUCCESS);
  EXPECT_EQ(nic_->flash_erases(), 1u);
  EXPECT_EQ(engine_writes_, 5u);
  EXPECT_TRUE(std::equal(image.begin(), image.end(), Part().begin()));
  EXPECT_TRUE(std::all_of(Part().begin() + 30001, Part().end(), [](std::uint8_t b) { return b == 0xFF; }));
  EXPECT_EQ(gPercents, (std::vector<std::uint8_t>{0, 33, 66, 99}));
}

// Refusals before anything is erased: an image the flash cannot hold, and
// an erase that never ends (ten tries, then its status).
TEST_F(Lan40gFlash, WriteFlashImageKeepsTheFlashWhenItCannotWrite) {
  test::ScopedRestore polls(gLan40gModulePolls);
  gLan40gModulePolls.FlashEraseBusy = 3;
  const std::vector<std::uint8_t> before = Pattern(0x10000);
  std::vector<std::uint8_t> image(0x10001, 0x00);

  FitFlash(kListedPart, 0x10000, before);
  Open(kFlashFlags);
  EXPECT_EQ(HwlWriteFlashImage(adapter_, image.data(), static_cast<std::uint32_t>(image.size()), nullptr),
            status::kFlashImageIsBad);
  EXPECT_EQ(nic_->flash_erases(), 0u);
  EXPECT_EQ(Part(), before);

  sim::Lan40gTimings never;
  never.flash_erase_never = true;
  FitFlash(kListedPart, 0x10000, before, false, {}, never);
  Open(kFlashFlags);
  CountEngineStarts();
  WatchTrace();
  image.resize(16);
  const std::uint64_t start = NowMs();
  EXPECT_EQ(HwlWriteFlashImage(adapter_, image.data(), static_cast<std::uint32_t>(image.size()), nullptr),
            status::kFlashWriteFailed);
  EXPECT_GE(NowMs() - start, 10u * 3 * 10) << "ten erases of three 10-ms polls";
  EXPECT_LT(NowMs() - start, 11u * 3 * 10);
  EXPECT_EQ(engine_writes_, 0u);
  EXPECT_TRUE(Traced(TakeTrace(), "Flash erase error\n"));
}

// The whole erase waits 10 ms at a time for busy to clear and gives up
// after 400,000 ms.
TEST_F(Lan40gFlash, EraseGivesUpAfter400000Ms) {
  sim::Lan40gTimings never;
  never.flash_erase_never = true;
  FitFlash(kListedPart, 0x10000, Pattern(16), false, {}, never);
  Open(kFlashFlags);
  WatchTrace();
  const std::uint64_t start = NowMs();
  EXPECT_EQ(HwlEraseFlashImage(adapter_), status::kFlashWriteFailed);
  EXPECT_GE(NowMs() - start, 400000u);
  EXPECT_LT(NowMs() - start, 400100u);  // the register reads' own time
  EXPECT_TRUE(Traced(TakeTrace(), "FL_BUSY bit indicates Flash is busy and is not clearing. Erase did not succeed.\n"));
}

// On a blank NVM the part is identified on the serial lines; with the
// window given back, single accesses take the lines, granted, and give
// them back.
TEST_F(Lan40gFlash, SerialModeReachesThePartThroughThePins) {
  const std::vector<std::uint8_t> image = Pattern(16);
  FitFlash(kSerialPart, 0x1000, image, true);
  WatchTrace();
  Open(kFlashFlags);
  EXPECT_TRUE(Traced(TakeTrace(), "Flash ID: EF40 Size: 00001000; read using the serial interface.\n"));
  EXPECT_EQ(HwlGetNvmType(adapter_), 1u);
  DropWindow();

  std::uint8_t byte = 0;
  std::uint16_t word = 0;
  EXPECT_EQ(HwlReadFlash8(adapter_, 1, &byte), HWL_SUCCESS);
  EXPECT_EQ(byte, image[1]);
  EXPECT_EQ(HwlReadFlash16(adapter_, 2, &word), HWL_SUCCESS);
  EXPECT_EQ(word, image[2] | image[3] << 8);
  EXPECT_EQ(Register(kFlashControl) & kAccessRequest, 0u);
  EXPECT_EQ(HwlWriteFlash8(adapter_, 0x20, 0x5A), HWL_SUCCESS);
  EXPECT_EQ(Register(kFlashControl) & kAccessRequest, 0u);
}

// On a blank NVM a single write of each width lands on an erased part and
// reads back through the window; a part that ignores the write enable,
// holds bits a program cannot set or stays busy answers 0xC86A2011. Each
// gives the lines back.
TEST_F(Lan40gFlash, SerialModeWritesLandOrReportTheirFailure) {
  const std::vector<std::uint8_t> image = Pattern(16);
  const struct {
    const char* name;
    std::uint32_t bytes;
    std::uint32_t offset;
    std::uint32_t value;
    std::function<void(sim::SpiPart&)> fault;
    HWL_STATUS status;
  } kCases[] = {
      {"a byte", 1, 0x20, 0x5A, {}, HWL_SUCCESS},
      {"a word", 2, 0x22, 0xA55A, {}, HWL_SUCCESS},
      {"a dword", 4, 0x24, 0x12345678, {}, HWL_SUCCESS},
      {"write enable ignored", 1, 0x20, 0x5A, [](sim::SpiPart& part) { part.faults.ignores_write_enable = true; },
       status::kFlashWriteFailed},
      {"a byte not erased", 1, 1, static_cast<std::uint8_t>(~image[1]), {}, status::kFlashWriteFailed},
      // Last: the part stays busy from here on.
      {"busy for good", 2, 0x22, 0xA55A, [](sim::SpiPart& part) { part.faults.busy_forever = true; },
       status::kFlashWriteFailed},
  };
  FitFlash(kSerialPart, 0x1000, image, true);
  Open(kFlashFlags);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    std::ranges::fill(Part(), 0xFF);
    std::ranges::copy(image, Part().begin());
    nic_->flash()->faults = {};
    if (c.fault) c.fault(*nic_->flash());
    HWL_STATUS status = 0;
    std::uint32_t back = 0;
    if (c.bytes == 1) {
      status = HwlWriteFlash8(adapter_, c.offset, static_cast<std::uint8_t>(c.value));
      std::uint8_t byte = 0;
      ASSERT_EQ(HwlReadFlash8(adapter_, c.offset, &byte), HWL_SUCCESS);
      back = byte;
    } else if (c.bytes == 2) {
      status = HwlWriteFlash16(adapter_, c.offset, static_cast<std::uint16_t>(c.value));
      std::uint16_t word = 0;
      ASSERT_EQ(HwlReadFlash16(adapter_, c.offset, &word), HWL_SUCCESS);
      back = word;
    } else {
      status = HwlWriteFlash32(adapter_, c.offset, c.value);
      ASSERT_EQ(HwlReadFlash32(adapter_, c.offset, &back), HWL_SUCCESS);
    }
    EXPECT_EQ(status, c.status);
    if (c.status == HWL_SUCCESS) EXPECT_EQ(back, c.value);
    EXPECT_EQ(Register(kFlashControl) & kAccessRequest, 0u);
  }
}

// Lines never granted: single reads and writes fail with their traces, and
// the request is withdrawn rather than left for a later grant to no one.
TEST_F(Lan40gFlash, SerialModeWithoutAGrantFailsAndWithdrawsTheRequest) {
  sim::Lan40gTimings never;
  never.flash_grant_never = true;
  FitFlash(kSerialPart, 0x1000, Pattern(16), true, {}, never);
  Open(kFlashFlags);
  DropWindow();
  WatchTrace();
  std::uint8_t byte = 0;
  EXPECT_EQ(HwlReadFlash8(adapter_, 0, &byte), status::kFlashReadFailed);
  EXPECT_TRUE(Traced(TakeTrace(), "FLASH bit banging read failed - FLASH access was not granted.\n"));
  EXPECT_EQ(Register(kFlashControl) & kAccessRequest, 0u);
  EXPECT_EQ(HwlWriteFlash8(adapter_, 0, 0), status::kFlashWriteFailed);
  EXPECT_TRUE(Traced(TakeTrace(), "FLASH bit banging write failed - FLASH access was not granted.\n"));
  EXPECT_EQ(Register(kFlashControl) & kAccessRequest, 0u);
  EXPECT_EQ(Part()[0], Pattern(1)[0]);
}


// In serial mode a flash busy on lines held and granted (here a whole
// erase that never ends) refuses window reads after 300 ms and a second
// erase at once, each with its trace.
TEST_F(Lan40gFlash, SerialModeBusyFlashRefusesReadsAndErases) {
  sim::Lan40gTimings never;
  never.flash_erase_never = true;
  FitFlash(kSerialPart, 0x1000, Pattern(16), true, {}, never);
  Open(kFlashFlags);
  nic_->registers.Write(kFlashControl, 0x80000000 | kAccessRequest, 4);  // erase on lines requested
  (void)nic_->registers.Read(kFlashControl, 4);                         // granted
  WatchTrace();
  std::uint8_t byte = 0;
  const std::uint64_t start = NowMs();
  EXPECT_EQ(HwlReadFlash8(adapter_, 0, &byte), status::kFlashReadFailed);
  EXPECT_GE(NowMs() - start, 300u);
  EXPECT_LT(NowMs() - start, 310u);
  EXPECT_TRUE(Traced(TakeTrace(), "FLASH mem-mapped read failed - it seems the FLASH is busy.\n"));
  EXPECT_EQ(HwlEraseFlashImage(adapter_), status::kFlashWriteFailed);
  EXPECT_TRUE(Traced(TakeTrace(),
                     "Flash is busy (or you are in the normal programming mode)and is not clearing. Erase did not "
                     "succeed.\n"));
  nic_->registers.Write(kFlashControl, 0, 4);  // the lines given back
}

}  // namespace
}  // namespace lan40g_test
