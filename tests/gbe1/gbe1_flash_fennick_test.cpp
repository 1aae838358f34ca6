// The fennick controller's flash on the simulated FLSW flash: which
// operations the slots get, the module map in the flash and in combined
// images, module reads and updates, the firmware update through the free
// area with its authentication, whole-image writes on open and protected
// flash, the erase with its bit-banged fallback, the protected verification,
// ownership and the image checksum.
#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "adapters/module0/gbe1_context.h"
#include "adapters/module0/gbe1_flash_fennick.h"
#include "adapters/module0/gbe1_flash_fennick_image.h"
#include "hwl_flash_i.h"
#include "hwl_polls_i.h"
#include "hwl_status.h"
#include "sim/devices/lan1g/lan1g_fennick_flash.h"
#include "support/gbe1_fixture.h"
#include "support/operations_guard.h"

namespace gbe1_test {
namespace {

using sim::Lan1g;
using sim::Lan1gFennickFlash;
using sim::Lan1gFennickFlashSetup;

constexpr std::uint32_t kMiB = 0x100000;
constexpr std::uint32_t kFlags = GBE1_INIT_CLAIMED | GBE1_INIT_NVM | GBE1_INIT_FLASH;
constexpr std::uint16_t kFirmwareWord = 0x10;
constexpr std::uint16_t kFreeAreaWord = 0x40;
constexpr std::uint16_t kFreeSizeWord = 0x41;

// A combined image of `length` bytes: bank 0 with the valid signature and
// the three pointer words, an option ROM from 0x2000 up to the firmware,
// the firmware, then erased bytes. Pointers count in 4 KB units.
struct Layout {
  std::uint32_t length = 0x40000;
  std::uint16_t firmware = 0x8010;   // 0x10000
  std::uint16_t free_area = 0x8020;  // 0x20000
  std::uint16_t firmware_pages = 0x10;
  std::uint8_t seed = 0;  // tells one image's contents from another's
};

std::uint32_t Decode(std::uint16_t word) { return (word & 0x8000) ? (word & 0x7FFFu) * 4096 : word; }

void PutWord(std::vector<std::uint8_t>& image, std::uint32_t index, std::uint16_t value) {
  image[2 * index] = static_cast<std::uint8_t>(value);
  image[2 * index + 1] = static_cast<std::uint8_t>(value >> 8);
}

std::uint16_t WordAt(const std::vector<std::uint8_t>& bytes, std::uint32_t index) {
  return static_cast<std::uint16_t>(bytes[2 * index] | bytes[2 * index + 1] << 8);
}

std::vector<std::uint8_t> ComboImage(const Layout& l) {
  std::vector<std::uint8_t> image(l.length, 0xFF);
  const std::vector<std::uint16_t> words = NvmImage(0x3000, {{0x12, 0x4A00}});
  for (std::uint32_t i = 0; i < words.size(); ++i) PutWord(image, i, words[i]);
  for (std::uint32_t i = 64; i < 2048; ++i) PutWord(image, i, static_cast<std::uint16_t>(0x6000 + i));
  PutWord(image, kFirmwareWord, l.firmware);
  PutWord(image, kFreeAreaWord, l.free_area);
  PutWord(image, kFreeSizeWord, l.firmware_pages);
  PutWord(image, 0x2F, 0xFFFF);
  PutWord(image, 0x37, 0xFFFF);
  const std::uint32_t firmware = Decode(l.firmware);
  for (std::uint32_t i = 0x2000; i < std::min(firmware, l.length); ++i) image[i] = static_cast<std::uint8_t>(i * 7 + l.seed);
  const std::uint32_t end = std::min<std::uint32_t>(firmware + l.firmware_pages * 4096u, l.length);
  for (std::uint32_t i = firmware; i < end; ++i) image[i] = static_cast<std::uint8_t>(i * 13 + 1 + l.seed);
  return image;
}

std::vector<std::uint8_t> g_progress;
void RecordProgress(std::uint8_t percent) { g_progress.push_back(percent); }

class Gbe1FlashFennick : public Gbe1Test {
 protected:
  void SetUp() override {
    gHwlPolls.FlswReady = 64;  // the ready wait gives up after 64 polls, not ten million
    g_progress.clear();
  }
  void TearDown() override {
    HwlSetDebugMask(0);
    Gbe1Test::TearDown();
  }

  // A fennick whose shadow RAM holds `image`'s bank 0 and whose flash holds
  // `image` (none: an erased flash), opened with flash access and its flash
  // record as identification leaves it.
  void FitFennick(const Lan1gFennickFlashSetup& setup, const std::vector<std::uint8_t>& image,
                  std::uint16_t device_id = DeviceIdOfCode(68)) {
    Fit(device_id, [](Lan1g& nic) { nic.firmware.firmware_semaphore = 0x8000; });
    std::vector<std::uint16_t> shadow(2048, 0xFFFF);
    for (std::uint32_t i = 0; i < shadow.size() && 2 * i + 1 < image.size(); ++i) shadow[i] = WordAt(image, i);
    if (image.empty()) shadow = LongNvmImage(2048);
    nic_->UseFlash(shadow);
    flash_ = &nic_->UseFennickFlash(setup);
    std::copy(image.begin(), image.end(), flash_->engine.memory().begin());
    // No test here reads the register log, and whole images make it long.
    nic_->SetLogging(false);
    Open(kFlags);
    HwlFlashInfo& record = adapter_->FlashInfo;
    record.FlashId = 0xEF40;
    record.FlashSize = setup.size;
    record.SerialFlashSize = setup.size;
    record.FlswControlRegister = 0x12048;
    record.FlswDataRegister = 0x1204C;
    record.FlswCountRegister = 0x12050;
    record.SpiControlRegister = 0x1201C;
    record.SpiClockMask = 0x1;
    record.SpiSelectMask = 0x2;
    record.SpiDataRegister = 0x1201C;
    record.SpiDataOutMask = 0x4;
    record.SpiDataInMask = 0x8;
    record.SpiDataInShift = 3;
    record.Part.Id = 0xEF40;
    record.Part.Size = setup.size;
    record.Part.ChipEraseOpcode = 0xC7;
    record.Part.WriteEnableOpcodes = 0x06;
    record.SerialIdentified = 1;
    _HwlFennickSetupFlashOperations(adapter_);
  }
  void FitProtected(const std::vector<std::uint8_t>& image, std::uint32_t size = 2 * kMiB) {
    FitFennick({.size = size, .protect = true}, image);
  }

  std::vector<std::uint8_t> Flash(std::uint32_t from, std::uint32_t count) const {
    const auto& memory = flash_->engine.memory();
    return {memory.begin() + from, memory.begin() + from + count};
  }
  std::uint16_t ShadowWord(std::uint32_t index) const { return nic_->NvmWord(index); }

  const test::ScopedRestore<HwlPollCounts> polls_{gHwlPolls};
  Lan1gFennickFlash* flash_ = nullptr;
};

// ---- slots -------------------------------------------------------------------------------------------
TEST_F(Gbe1FlashFennick, SlotsFollowTheNvmType) {
  struct Case {
    const char* name;
    bool flash;
    bool protect;
    std::uint16_t device_id;
    bool modules;
    bool erase;
    bool read;
    void* write_image;
    void* verify;
  };
  const Case cases[] = {
      {"open", true, false, DeviceIdOfCode(68), true, true, true, reinterpret_cast<void*>(_HwlFennickWriteFlashImage),
       reinterpret_cast<void*>(_HwlGenericVerifyFlash)},
      {"protected", true, true, DeviceIdOfCode(68), true, false, true,
       reinterpret_cast<void*>(_HwlFennickWriteSharedFlashImage), reinterpret_cast<void*>(_HwlFennickVerifyProtectedFlash)},
      {"no flash", false, false, DeviceIdOfCode(68), false, false, false, nullptr, nullptr},
      {"no modules", true, false, LAN1G_DEV_ID_FENNICK_NO_MODULES, false, true, true,
       reinterpret_cast<void*>(_HwlFennickWriteFlashImage), reinterpret_cast<void*>(_HwlGenericVerifyFlash)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Fit(c.device_id, [&](Lan1g& nic) {
      if (c.flash) nic.UseFlash(LongNvmImage(2048));
      if (c.flash) nic.UseFennickFlash({.size = kMiB, .protect = c.protect});
    });
    if (c.flash) nic_->UseFlash(LongNvmImage(2048));  // over the fixture's serial part
    Open(kFlags);
    _HwlFennickSetupFlashOperations(adapter_);
    const HwlAdapterOperations& ops = adapter_->Operations;
    EXPECT_EQ(ops.ReadFlashModule != nullptr, c.modules);
    EXPECT_EQ(ops.UpdateFlashModule != nullptr, c.modules);
    EXPECT_EQ(ops.IsFlashModuleSupported != nullptr, c.modules);
    EXPECT_EQ(ops.EraseFlashImage != nullptr, c.erase);
    EXPECT_EQ(ops.ReadFlash32 != nullptr, c.read);
    EXPECT_EQ(reinterpret_cast<void*>(ops.WriteFlashImage), c.write_image);
    EXPECT_EQ(reinterpret_cast<void*>(ops.VerifyFlash), c.verify);
    // Kept for every type: sizes from a buffer, image reads and ownership.
    EXPECT_NE(ops.GetFlashModuleSizeFromBuffer, nullptr);
    EXPECT_NE(ops.ReadFlashImage, nullptr);
    EXPECT_NE(ops.AcquireFlashOwnership, nullptr);
    EXPECT_NE(ops.GetModuleFromComboImage, nullptr);
    Close();
  }
}

TEST_F(Gbe1FlashFennick, OtherCodesKeepTheirSlots) {
  Fit(DeviceIdOfCode(65));
  Open();
  const HwlAdapterOperations before = adapter_->Operations;
  _HwlFennickSetupFlashOperations(adapter_);
  EXPECT_EQ(std::memcmp(&before, &adapter_->Operations, sizeof(before)), 0);
}

// ---- module map ----------------------------------------------------------------------------------------
TEST_F(Gbe1FlashFennick, ModulesOnTheDevice) {
  const std::vector<std::uint8_t> image = ComboImage({});
  FitProtected(image);
  struct Case {
    std::uint32_t module;
    bool supported;
    HWL_STATUS size_status;
    std::uint32_t size;
    std::uint32_t offset;
  };
  const Case cases[] = {
      {0, true, HWL_SUCCESS, 4096, 0},
      {7, true, HWL_SUCCESS, 0x10000 - 0x2000, 0x2000},
      {9, true, HWL_SUCCESS, 0x10000, 0x10000},
      {13, true, HWL_SUCCESS, 0x10000, 0x20000},
      {5, false, 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.module);
    EXPECT_EQ(HwlIsFlashModuleSupported(adapter_, c.module), c.supported);
    std::uint32_t size = 0;
    EXPECT_EQ(HwlGetFlashModuleSize(adapter_, c.module, &size), c.size_status);
    if (c.size_status != HWL_SUCCESS) continue;
    EXPECT_EQ(size, c.size);
    std::uint32_t offset = 0xDEAD;
    EXPECT_EQ(_HwlFennickGetFlashModuleOffset(adapter_, c.module, &offset), HWL_SUCCESS);
    EXPECT_EQ(offset, c.offset);
    std::uint32_t from_image = 0;
    EXPECT_EQ(HwlGetFlashModuleSizeFromBuffer(adapter_, c.module, image.data(), image.size(), &from_image),
              HWL_SUCCESS);
    EXPECT_EQ(from_image, c.size);
  }
  // The running bank follows EEPROM control bit 25.
  flash_->second_bank = true;
  std::uint32_t bank = 0;
  EXPECT_EQ(_HwlFennickGetFlashModuleOffset(adapter_, 0, &bank), HWL_SUCCESS);
  EXPECT_EQ(bank, 4096u);
}

TEST_F(Gbe1FlashFennick, OptionRomOnlyAboveOneMegabyte) {
  FitFennick({.size = kMiB, .protect = true}, ComboImage({}));
  HwlSetDebugMask(0x80000);
  (void)TakeTrace();
  EXPECT_FALSE(HwlIsFlashModuleSupported(adapter_, 7));
  EXPECT_TRUE(Traced(TakeTrace(), "Flash module not supported: 7"));
  std::uint32_t offset = 0;
  EXPECT_EQ(_HwlFennickGetFlashModuleOffset(adapter_, 7, &offset), HwlStatus(kHwlFlashRegionEmpty));
}

TEST_F(Gbe1FlashFennick, CorruptPointersAreReported) {
  struct Case {
    std::uint32_t word;
    std::uint16_t value;
    std::uint32_t module;
    const char* trace;
  };
  const Case cases[] = {
      {kFirmwareWord, 0xFFFF, 7, "Could not read correct FW pointer!"},
      {kFreeAreaWord, 0, 7, "Could not read correct Free Area pointer!"},
      {kFreeSizeWord, 0xFFFF, 9, "Shadow RAM FPA size corrupted!"},
      {kFreeSizeWord, 0, 13, "Shadow RAM FPA size corrupted!"},
      // A firmware inside the banks would give the option ROM a size that wrapped.
      {kFirmwareWord, 0x8001, 7, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    std::vector<std::uint8_t> image = ComboImage({});
    PutWord(image, c.word, c.value);
    FitProtected(image);
    HwlSetDebugMask(0x80000);
    (void)TakeTrace();
    std::uint32_t size = 0;
    EXPECT_EQ(HwlGetFlashModuleSize(adapter_, c.module, &size), HwlStatus(kHwlPointersInShadowRAMAreCorrupted));
    if (c.trace != nullptr) {
      EXPECT_TRUE(Traced(TakeTrace(), c.trace));
    }
    Close();
  }
}

// Each word of an image is read only when both of its bytes are there: an
// image one byte short of word 0x10's second byte is bad, not read past.
TEST_F(Gbe1FlashFennick, ImageWordsNeedBothBytes) {
  FitProtected(ComboImage({}));
  const std::vector<std::uint8_t> full = ComboImage({});
  struct Case {
    std::uint32_t module;
    std::uint32_t length;
    HWL_STATUS status;
  };
  const Case cases[] = {
      {9, 2 * kFirmwareWord + 1, HwlStatus(kHwlFlashImageIsBad)},
      {9, 2 * kFirmwareWord + 2, HWL_SUCCESS},
      {13, 2 * kFreeAreaWord + 1, HwlStatus(kHwlFlashImageIsBad)},
      {13, 2 * kFreeAreaWord + 2, HWL_SUCCESS},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.length);
    // The last byte given is the only copy, so a read past it would be caught.
    std::vector<std::uint8_t> image(full.begin(), full.begin() + c.length);
    std::uint32_t offset = 0;
    EXPECT_EQ(_HwlFennickGetFlashModuleOffsetFromBuffer(c.module, image.data(), c.length, &offset), c.status);
  }
  // Word 0x41 for the size, the same way.
  std::vector<std::uint8_t> short_image(full.begin(), full.begin() + 2 * kFreeSizeWord + 1);
  std::uint32_t size = 0;
  EXPECT_EQ(HwlGetFlashModuleSizeFromBuffer(adapter_, 9, short_image.data(), short_image.size(), &size),
            HwlStatus(kHwlFlashImageIsBad));
}

TEST_F(Gbe1FlashFennick, LocatingModulesInACombinedImage) {
  FitProtected(ComboImage({}));
  HwlSetDebugMask(0x80000);
  struct Case {
    const char* name;
    std::uint32_t module;
    Layout layout;
    std::uint32_t length;  // 0: the layout's
    HWL_STATUS status;
    std::uint32_t offset;
    std::uint32_t size;
    const char* trace;
  };
  const Case cases[] = {
      {"firmware", 9, {}, 0, HWL_SUCCESS, 0x10000, 0x10000, nullptr},
      {"bank 0", 0, {}, 0, HWL_SUCCESS, 0, 4096, nullptr},
      {"option ROM", 7, {}, 0, HWL_SUCCESS, 0x2000, 0xE000, nullptr},
      {"no option ROM", 7, {.firmware = 0x8002}, 0, HwlStatus(kHwlFlashRegionEmpty), 0, 0, nullptr},
      {"empty firmware pointer", 9, {.firmware = 0xFFFF}, 0, HwlStatus(kHwlFlashRegionEmpty), 0, 0,
       "Pointer for module 9 is empty"},
      {"too small for bank 0", 0, {}, 8191, HwlStatus(kHwlFlashImageIsBad), 0, 0, "Given image is too small!"},
      {"firmware past the end", 9, {}, 0x1FFFF, HwlStatus(kHwlFlashImageIsBad), 0, 0,
       "ModuleOffset + ModuleSize exceeds buffer size"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<std::uint8_t> image = ComboImage(c.layout);
    if (c.length != 0) image.resize(c.length);
    (void)TakeTrace();
    const std::uint8_t* module = nullptr;
    std::uint32_t size = 0xDEAD;
    EXPECT_EQ(HwlGetModuleFromComboImage(adapter_, c.module, image.data(), image.size(), &module, &size), c.status);
    if (c.status == HWL_SUCCESS) {
      EXPECT_EQ(module, image.data() + c.offset);
      EXPECT_EQ(size, c.size);
    }
    if (c.trace != nullptr) {
      EXPECT_TRUE(Traced(TakeTrace(), c.trace));
    }
  }
}

// ---- module reads ------------------------------------------------------------------------------------
TEST_F(Gbe1FlashFennick, ModuleReads) {
  // The free area ends exactly at the end of a 2 MB flash.
  const std::vector<std::uint8_t> image = ComboImage({.length = 2 * kMiB, .free_area = 0x81F0});
  FitProtected(image);
  std::vector<std::uint8_t> buffer(0x10000, 0);
  // The whole of the last module, up to the last byte of the flash.
  EXPECT_EQ(HwlReadFlashModule(adapter_, 13, 0, buffer.data(), 0x10000), HWL_SUCCESS);
  EXPECT_EQ(buffer, Flash(0x1F0000, 0x10000));
  // Part of the firmware, with a tail that is not a whole dword.
  std::vector<std::uint8_t> part(7, 0);
  EXPECT_EQ(HwlReadFlashModule(adapter_, 9, 0x101, part.data(), 7), HWL_SUCCESS);
  EXPECT_EQ(part, Flash(0x10101, 7));
  // A read past the module's end is cut to it; the rest reads erased.
  std::vector<std::uint8_t> cut(16, 0);
  EXPECT_EQ(HwlReadFlashModule(adapter_, 9, 0xFFFC, cut.data(), 16), HWL_SUCCESS);
  std::vector<std::uint8_t> expected = Flash(0x1FFFC, 4);
  expected.resize(16, 0xFF);
  EXPECT_EQ(cut, expected);
  // An offset at the module's end, and a module that runs past the flash.
  EXPECT_EQ(HwlReadFlashModule(adapter_, 9, 0x10000, cut.data(), 4), 1u);
  nic_->UseFlash([&] {
    std::vector<std::uint16_t> words(2048);
    for (std::uint32_t i = 0; i < 2048; ++i) words[i] = WordAt(image, i);
    words[kFreeAreaWord] = 0x81F1;
    return words;
  }());
  EXPECT_EQ(HwlReadFlashModule(adapter_, 13, 0, buffer.data(), 0x10000), 1u);
}

// ---- module update and the firmware update -----------------------------------------------------------
TEST_F(Gbe1FlashFennick, EmptyFirmwarePointerUpdatesNothing) {
  FitProtected(ComboImage({}));
  HwlSetDebugMask(0x80000);
  (void)TakeTrace();
  std::vector<std::uint8_t> image = ComboImage({.firmware = 0xFFFF});
  const std::uint64_t writes = flash_->engine.data_writes;
  EXPECT_EQ(HwlUpdateFlashModule(adapter_, 9, image.data(), image.size()), HWL_SUCCESS);
  EXPECT_TRUE(Traced(TakeTrace(), "Warning: Empty module pointer 9"));
  EXPECT_EQ(flash_->engine.data_writes, writes);
  EXPECT_EQ(flash_->triggers, 0u);
}

TEST_F(Gbe1FlashFennick, LargerFirmwareGoesBehindTheCurrentOne) {
  // Current firmware at 0x10000 (64 KB), free area at 0x20000.
  FitProtected(ComboImage({}));
  // The new firmware (128 KB) would overlap the current one from 0x10000.
  const Layout bigger{.length = 0x60000, .firmware = 0x8010, .free_area = 0x8030, .firmware_pages = 0x20, .seed = 9};
  std::vector<std::uint8_t> image = ComboImage(bigger);
  const std::uint64_t started = machine_.clock.Now();
  ASSERT_EQ(HwlUpdateFlashModule(adapter_, 9, image.data(), image.size()), HWL_SUCCESS);
  // Behind the larger of new end (0x10000 + 0x20000) and current end (0x20000): 0x30000.
  EXPECT_EQ(Flash(0x30000, 0x20000), std::vector<std::uint8_t>(image.begin() + 0x10000, image.begin() + 0x30000));
  EXPECT_EQ(flash_->triggers, 1u);
  // Free area behind the lowest image module, the new size in 4 KB pages.
  EXPECT_EQ(ShadowWord(kFreeAreaWord), 0x8010);
  EXPECT_EQ(ShadowWord(kFreeSizeWord), 0x20);
  // The authenticator's second, after which the new firmware runs.
  EXPECT_GE(machine_.clock.Now() - started, 1000 * sim::kMillisecond);
  EXPECT_EQ(ShadowWord(kFirmwareWord), 0x8030);
  // The old firmware is still where it was.
  const std::vector<std::uint8_t> old = ComboImage({});
  EXPECT_EQ(Flash(0x10000, 0x10000), std::vector<std::uint8_t>(old.begin() + 0x10000, old.begin() + 0x20000));
}

TEST_F(Gbe1FlashFennick, TooSmallFlashRefusesBeforeWriting) {
  FitProtected(ComboImage({.length = kMiB}), kMiB);
  // A 512 KB firmware cannot go behind the current one in 1 MB.
  std::vector<std::uint8_t> image = ComboImage({.length = 0x90000, .free_area = 0x8090, .firmware_pages = 0x80});
  EXPECT_EQ(HwlUpdateFlashModule(adapter_, 9, image.data(), image.size()),
            HwlStatus(kHwlFlashDeviceIsTooSmallForThisImage));
  EXPECT_EQ(flash_->engine.data_writes, 0u);
  EXPECT_TRUE(flash_->engine.erased.empty());
  EXPECT_EQ(ShadowWord(kFreeAreaWord), 0x8020);
  EXPECT_EQ(flash_->triggers, 0u);
}

TEST_F(Gbe1FlashFennick, FirmwareAuthenticationOutcomes) {
  struct Case {
    const char* name;
    bool previous_failed;
    bool dump_failed;
    bool reject;
    bool never;
    HWL_STATUS status;
    bool written;
    const char* trace;
  };
  const Case cases[] = {
      {"authenticated", false, false, false, false, HWL_SUCCESS, true, "FW image authenticated."},
      {"previous update failed", true, false, false, false,
       HwlStatus(kHwlCurrentFirmwareAuthenticationFailedTryPerformingFullPowerCycle), false,
       "Previous FW update not succeeded."},
      {"previous EEPROM dump failed", false, true, false, false, HWL_SUCCESS, false,
       "Previous EEPROM dump not succeeded."},
      {"bad image", false, false, true, false, HwlStatus(kHwlFlashImageAuthenticationFailed), true, "Bad FW image!"},
      {"no answer", false, false, false, true, HwlStatus(kHwlFirmwareAuthenticationTimeout), true,
       "FW authentication timeout."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FitProtected(ComboImage({}));
    flash_->previous_update_failed = c.previous_failed;
    flash_->eeprom_dump_failed = c.dump_failed;
    flash_->reject_image = c.reject;
    if (c.never) flash_->authenticate_ms.reset();
    // The new firmware sits in the free area behind the current one.
    std::vector<std::uint8_t> image = ComboImage({.length = 0x40000, .firmware = 0x8030, .free_area = 0x8030, .seed = 3});
    HwlSetDebugMask(0x80000);
    (void)TakeTrace();
    const std::uint64_t started = machine_.clock.Now();
    EXPECT_EQ(_HwlFennickWriteFlashModule(adapter_, 9, 0x30000, image.data() + 0x30000, 0x10000), c.status);
    EXPECT_TRUE(Traced(TakeTrace(), c.trace));
    EXPECT_EQ(Flash(0x30000, 0x10000) == std::vector<std::uint8_t>(image.begin() + 0x30000, image.begin() + 0x40000),
              c.written);
    if (c.never) {
      EXPECT_GE(machine_.clock.Now() - started, 5000 * sim::kMillisecond);
    }
    if (c.status == HWL_SUCCESS && c.written) {
      // The MAC address is put back and the checksum holds.
      std::uint8_t mac[6] = {};
      EXPECT_EQ(HwlReadEepromMacAddress(adapter_, 0, mac), HWL_SUCCESS);
      EXPECT_EQ(mac[0], 0x00);
      EXPECT_EQ(mac[1], 0x1B);
      EXPECT_EQ(HwlValidateEepromChecksum(adapter_), HWL_SUCCESS);
    }
    Close();
  }
}

// ---- whole images -------------------------------------------------------------------------------------
TEST_F(Gbe1FlashFennick, ProtectedRegionWrites) {
  FitProtected(ComboImage({}));
  const std::vector<std::uint8_t> data(0x100, 0x5A);
  struct Case {
    std::uint32_t offset;
    HWL_STATUS status;
  };
  const Case cases[] = {
      {0x1000, HwlStatus(kHwlFlashRegionProtected)},   // a shadow-RAM bank
      {0x1FFF, HwlStatus(kHwlFlashRegionProtected)},
      {0xFF80, HwlStatus(kHwlFlashRegionProtected)},   // runs into the firmware
      {0x1FF80, HwlStatus(kHwlFlashRegionProtected)},  // runs out of it
      {0x20000, HWL_SUCCESS},                          // the free area
      {0x2000, HWL_SUCCESS},                           // the option ROM
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offset);
    const std::vector<std::uint8_t> before = Flash(c.offset, data.size());
    EXPECT_EQ(HwlWriteFlashRegion(adapter_, data.data(), data.size(), c.offset, nullptr), c.status);
    EXPECT_EQ(Flash(c.offset, data.size()), c.status == HWL_SUCCESS ? data : before);
  }
}

TEST_F(Gbe1FlashFennick, OpenImageWriteKeepsAnAddressThatIsOne) {
  struct Case {
    std::vector<std::uint16_t> mac_words;
    bool kept;
  };
  const Case cases[] = {
      {{0x1B00, 0x3A21, 0x5D4C}, true},
      {{0, 0, 0}, false},
      {{0xFFFF, 0xFFFF, 0xFFFF}, false},
  };
  for (const Case& c : cases) {
    FitFennick({.size = 0x40000}, {});
    std::vector<std::uint16_t> shadow = LongNvmImage(2048);
    std::copy(c.mac_words.begin(), c.mac_words.end(), shadow.begin());
    nic_->UseFlash(shadow);
    std::vector<std::uint8_t> image(0x8000);
    for (std::uint32_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i * 3 + 1);
    const std::vector<std::uint8_t> original = image;
    ASSERT_EQ(HwlWriteFlashImage(adapter_, image.data(), image.size(), nullptr), HWL_SUCCESS);
    EXPECT_EQ(image, original);  // the caller's image is not changed
    std::vector<std::uint8_t> expected = original;
    if (c.kept) {
      for (int i = 0; i < 3; ++i) PutWord(expected, i, c.mac_words[i]);
    }
    EXPECT_EQ(Flash(0, image.size()), expected);
    EXPECT_EQ(flash_->engine.device_erases, 1u);
    Close();
  }
}

TEST_F(Gbe1FlashFennick, OpenImageLargerThanTheFlashIsBad) {
  FitFennick({.size = 0x10000}, {});
  std::vector<std::uint8_t> image(0x10001, 0);
  EXPECT_EQ(HwlWriteFlashImage(adapter_, image.data(), image.size(), nullptr), HwlStatus(kHwlFlashImageIsBad));
  EXPECT_EQ(flash_->engine.device_erases, 0u);
}

TEST_F(Gbe1FlashFennick, ProtectedImageOrderFollowsTheOptionRom) {
  struct Case {
    const char* name;
    std::uint16_t new_firmware;  // where the new image's firmware starts: its option ROM ends there
    std::vector<std::uint8_t> progress;
    bool rom_first;
  };
  const Case cases[] = {
      {"same size", 0x8010, {0, 30, 70}, true},
      {"grown", 0x8020, {0, 40, 70}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FitProtected(ComboImage({}));
    g_progress.clear();
    std::vector<std::uint8_t> image =
        ComboImage({.length = 0x50000, .firmware = c.new_firmware, .free_area = 0x8040, .seed = 5});
    ASSERT_EQ(HwlWriteFlashImage(adapter_, image.data(), image.size(), RecordProgress), HWL_SUCCESS);
    EXPECT_EQ(g_progress, c.progress);
    // Which module's sectors were erased first.
    ASSERT_FALSE(flash_->engine.erased.empty());
    EXPECT_EQ(flash_->engine.erased.front() < 0x10000, c.rom_first);
    const std::uint32_t rom_end = Decode(c.new_firmware);
    EXPECT_EQ(Flash(0x2000, rom_end - 0x2000), std::vector<std::uint8_t>(image.begin() + 0x2000, image.begin() + rom_end));
    Close();
  }
}

TEST_F(Gbe1FlashFennick, ImageAndEepromPortion) {
  // Open flash: the adapter's address goes into the image, whose checksum
  // is made again; the caller's image stays as it was.
  FitFennick({.size = 0x10000}, {});
  std::vector<std::uint8_t> open_image(0x10000, 0x11);
  for (std::uint32_t i = 0; i < 3; ++i) PutWord(open_image, i, 0x7777);
  const std::vector<std::uint8_t> given = open_image;
  ASSERT_EQ(HwlWriteSharedFlashImage(adapter_, open_image.data(), open_image.size(), nullptr), HWL_SUCCESS);
  EXPECT_EQ(open_image, given);
  const std::vector<std::uint8_t> written = Flash(0, 0x80);
  EXPECT_EQ(WordAt(written, 0), 0x1B00);
  EXPECT_EQ(WordAt(written, 2), 0x5D4C);
  std::uint16_t sum = 0;
  for (std::uint32_t i = 0; i < 0x40; ++i) sum = static_cast<std::uint16_t>(sum + WordAt(written, i));
  EXPECT_EQ(sum, 0xBABA);
  Close();

  // Protected flash: the modules, then the new bank's words into the shadow
  // RAM but for the free-area words the controller has now.
  const Layout current{.length = 0x10000, .firmware = 0x8004, .free_area = 0x8008, .firmware_pages = 4};
  FitProtected(ComboImage(current));
  std::vector<std::uint8_t> image =
      ComboImage({.length = 0x10000, .firmware = 0x8004, .free_area = 0x800C, .firmware_pages = 4, .seed = 2});
  PutWord(image, 0x200, 0x1234);
  ASSERT_EQ(HwlWriteSharedFlashImage(adapter_, image.data(), image.size(), nullptr), HWL_SUCCESS);
  EXPECT_EQ(ShadowWord(0x200), 0x1234);
  EXPECT_EQ(ShadowWord(kFreeAreaWord), 0x8004);  // the controller's, not the image's 0x800C
  EXPECT_EQ(Flash(0x8000, 0x4000), std::vector<std::uint8_t>(image.begin() + 0x4000, image.begin() + 0x8000));
  EXPECT_EQ(HwlValidateEepromChecksum(adapter_), HWL_SUCCESS);
}

// ---- verification ------------------------------------------------------------------------------------
TEST_F(Gbe1FlashFennick, VerificationLeavesOutWhatTheControllerOwns) {
  // A 4 KB option ROM and a 4 KB firmware keep the byte-by-byte reads few.
  std::vector<std::uint8_t> image =
      ComboImage({.length = 0x5000, .firmware = 0x8003, .free_area = 0x8004, .firmware_pages = 1});
  PutWord(image, 0x2F, 0x100);  // the 1024-byte block at word 0x100
  PutWord(image, 0x37, 0x380);  // the 6-byte block at word 0x380
  struct Case {
    const char* name;
    std::uint32_t byte;  // changed in the flash
    HWL_STATUS status;
    std::uint32_t failing;
  };
  const Case cases[] = {
      {"identical", 0xFFFFFFFF, HWL_SUCCESS, 0},
      {"address word", 2 * 0x01, HWL_SUCCESS, 0},
      {"checksum word", 2 * 0x3F + 1, HWL_SUCCESS, 0},
      {"free-area size word", 2 * 0x41 + 1, HWL_SUCCESS, 0},
      {"word after the free-area size", 2 * 0x42, HwlStatus(kHwlFlashReadFailed), 2 * 0x42},
      {"pointer block", 2 * 0x100 + 1000, HWL_SUCCESS, 0},
      {"address block", 2 * 0x380 + 5, HWL_SUCCESS, 0},
      {"first compared byte", 6, HwlStatus(kHwlFlashReadFailed), 6},
      {"after the address block", 2 * 0x380 + 6, HwlStatus(kHwlFlashReadFailed), 2 * 0x380 + 6},
      {"option ROM", 0x2800, 1, 0x2800},
      {"firmware", 0x3FFF, 1, 0x3FFF},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FitProtected(image);
    if (c.byte != 0xFFFFFFFF) flash_->engine.memory()[c.byte] ^= 0x5A;
    std::uint32_t failing = 0xDEAD;
    EXPECT_EQ(HwlVerifyFlash(adapter_, 0, image.data(), image.size(), &failing, nullptr), c.status);
    if (c.status != HWL_SUCCESS) {
      EXPECT_EQ(failing, c.failing);
    }
    Close();
  }
}

// The image is read only where it has bytes: one that ends inside the
// firmware is bad at the first byte it lacks.
TEST_F(Gbe1FlashFennick, VerificationStopsAtTheImageEnd) {
  const std::vector<std::uint8_t> full =
      ComboImage({.length = 0x5000, .firmware = 0x8003, .free_area = 0x8004, .firmware_pages = 1});
  FitProtected(full);
  std::vector<std::uint8_t> image(full.begin(), full.begin() + 0x3800);
  std::uint32_t failing = 0;
  EXPECT_EQ(HwlVerifyFlash(adapter_, 0, image.data(), image.size(), &failing, nullptr), HwlStatus(kHwlFlashImageIsBad));
  EXPECT_EQ(failing, 0x3800u);
}

// ---- erase, ownership, checksum -------------------------------------------------------------------------
TEST_F(Gbe1FlashFennick, EraseFallsBackToTheLines) {
  struct Case {
    const char* name;
    bool firmware_valid;
    bool engine_stuck;
    std::uint32_t device_erases;
    bool lines;
    const char* trace;
  };
  const Case cases[] = {
      {"FLSW erase", true, false, 1, false, "Flash erased successfully."},
      {"firmware corrupt: retried", false, false, 1, false, "Firmware is corrupted!."},
      {"twice timed out", true, true, 2, true, "Erase operation failed using FLSW! Trying to erase using Bit-banging"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FitFennick({.size = 0x20000}, ComboImage({.length = 0x20000}));
    nic_->firmware.firmware_semaphore = c.firmware_valid ? 0x8000 : 0;
    nic_->Apply();
    flash_->engine.faults.never_ready = c.engine_stuck;
    HwlSetDebugMask(0x80000);
    (void)TakeTrace();
    EXPECT_EQ(HwlEraseFlashImage(adapter_), HWL_SUCCESS);
    EXPECT_TRUE(Traced(TakeTrace(), c.trace));
    EXPECT_EQ(flash_->engine.device_erases, c.device_erases);
    const bool chip_erase = std::any_of(flash_->part.log.begin(), flash_->part.log.end(), [](const sim::SpiPartCycle& cycle) {
      return cycle.opcode == 0xC7 && cycle.outcome == sim::SpiPartOutcome::kDone;
    });
    EXPECT_EQ(chip_erase, c.lines);
    EXPECT_EQ((Register(0x12044) & 0x80000) == 0, !c.firmware_valid || c.engine_stuck);
    const auto& memory = flash_->engine.memory();
    EXPECT_TRUE(std::all_of(memory.begin(), memory.end(), [](std::uint8_t b) { return b == 0xFF; }));
    Close();
  }
}

TEST_F(Gbe1FlashFennick, OwnershipWaitsOnlyWhenAsked) {
  FitProtected(ComboImage({}));
  // Firmware holds the NVM: a waiting acquire gives up.
  nic_->firmware.swfw_hold = 0x1;
  nic_->Apply();
  const std::uint64_t started = machine_.clock.Now();
  EXPECT_EQ(_HwlGbe1AcquireFlashOwnership(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(machine_.clock.Now(), started);
  EXPECT_EQ(_HwlGbe1AcquireFlashOwnership(adapter_, 1), HwlStatus(kHwlTimeoutError));
  EXPECT_GE(machine_.clock.Now() - started, 10 * 800 * sim::kMillisecond);
  nic_->firmware.swfw_hold = 0;
  nic_->Apply();
  EXPECT_EQ(_HwlGbe1AcquireFlashOwnership(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(_HwlGbe1ReleaseFlashOwnership(adapter_), HWL_SUCCESS);
}

TEST_F(Gbe1FlashFennick, ImageChecksum) {
  std::vector<std::uint8_t> image(128, 0);
  PutWord(image, 0, 0xBABA);
  PutWord(image, 0x3F, 0x1234);
  EXPECT_EQ(_HwlGbe1SetImageChecksum(image.data(), image.size()), HWL_SUCCESS);
  EXPECT_EQ(WordAt(image, 0x3F), 0);
  PutWord(image, 1, 0x0001);
  EXPECT_EQ(_HwlGbe1SetImageChecksum(image.data(), image.size()), HWL_SUCCESS);
  EXPECT_EQ(WordAt(image, 0x3F), 0xFFFF);
  // Words that wrap.
  for (std::uint32_t i = 0; i < 0x3F; ++i) PutWord(image, i, 0xFFFF);
  EXPECT_EQ(_HwlGbe1SetImageChecksum(image.data(), image.size()), HWL_SUCCESS);
  EXPECT_EQ(WordAt(image, 0x3F), static_cast<std::uint16_t>(0xBABA + 0x3F));
  std::vector<std::uint8_t> short_image(127, 0);
  EXPECT_EQ(_HwlGbe1SetImageChecksum(short_image.data(), short_image.size()), HwlStatus(kHwlFlashImageIsBad));
}

// ---- end to end through the generic API ---------------------------------------------------------------
TEST_F(Gbe1FlashFennick, OpenFlashWrittenVerifiedAndReadBack) {
  FitFennick({.size = 0x10000}, {});
  std::vector<std::uint8_t> image(0x10000);
  for (std::uint32_t i = 0; i < image.size(); ++i) image[i] = static_cast<std::uint8_t>(i ^ (i >> 8));
  std::vector<std::uint16_t> shadow = LongNvmImage(2048);
  for (int i = 0; i < 3; ++i) PutWord(image, i, shadow[i]);  // the address it keeps
  const std::uint64_t started = machine_.clock.Now();
  ASSERT_EQ(HwlWriteFlashImage(adapter_, image.data(), image.size(), RecordProgress), HWL_SUCCESS);
  EXPECT_EQ(g_progress.back(), 100);
  // The engine is waited for after each dword, never polled in a spin.
  EXPECT_LT(machine_.clock.Now() - started, 1 * sim::kSecond);
  std::uint32_t failing = 0;
  EXPECT_EQ(HwlVerifyFlash(adapter_, 0, image.data(), image.size(), &failing, nullptr), HWL_SUCCESS);
  std::vector<std::uint8_t> back(image.size(), 0);
  std::uint32_t length = back.size();
  ASSERT_EQ(HwlReadFlashImage(adapter_, back.data(), &length, nullptr), HWL_SUCCESS);
  EXPECT_EQ(back, image);
  // Writes that do not stick are caught by the verification.
  flash_->engine.faults.writes_lost = true;
  image[0x1234] ^= 0xFF;
  ASSERT_EQ(HwlWriteFlashImage(adapter_, image.data(), image.size(), nullptr), HWL_SUCCESS);
  EXPECT_EQ(HwlVerifyFlash(adapter_, 0, image.data(), image.size(), &failing, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(failing, 0u);
}

TEST_F(Gbe1FlashFennick, ProtectedFlashWrittenModuleByModule) {
  // Small modules keep the byte-by-byte verification short: an 8 KB option
  // ROM and a 16 KB firmware at 0x4000.
  const Layout current{.length = 0x10000, .firmware = 0x8004, .free_area = 0x8008, .firmware_pages = 4};
  FitProtected(ComboImage(current));
  std::vector<std::uint8_t> image =
      ComboImage({.length = 0x10000, .firmware = 0x8004, .free_area = 0x800C, .firmware_pages = 4, .seed = 7});
  ASSERT_EQ(HwlWriteFlashImage(adapter_, image.data(), image.size(), nullptr), HWL_SUCCESS);
  // Option ROM in place, firmware behind the current one, banks untouched.
  EXPECT_EQ(Flash(0x2000, 0x2000), std::vector<std::uint8_t>(image.begin() + 0x2000, image.begin() + 0x4000));
  EXPECT_EQ(Flash(0x8000, 0x4000), std::vector<std::uint8_t>(image.begin() + 0x4000, image.begin() + 0x8000));
  const std::vector<std::uint8_t> before = ComboImage(current);
  EXPECT_EQ(Flash(0, 0x2000), std::vector<std::uint8_t>(before.begin(), before.begin() + 0x2000));
  EXPECT_EQ(ShadowWord(kFirmwareWord), 0x8008);  // the new firmware runs
  EXPECT_EQ(ShadowWord(kFreeAreaWord), 0x8004);  // where the old one was
  // The verification finds each module where the controller has it.
  std::uint32_t failing = 0;
  EXPECT_EQ(HwlVerifyFlash(adapter_, 0, image.data(), image.size(), &failing, nullptr), HWL_SUCCESS)
      << std::hex << failing;
  // A byte of the new firmware that did not stick is found.
  flash_->engine.memory()[0x9000] ^= 1;
  EXPECT_EQ(HwlVerifyFlash(adapter_, 0, image.data(), image.size(), &failing, nullptr), 1u);
  EXPECT_EQ(failing, 0x9000u);
}

TEST_F(Gbe1FlashFennick, FirmwareUpdatedThroughTheFreeArea) {
  FitProtected(ComboImage({}));
  // The same size as the current firmware, placed by the image at the free area.
  std::vector<std::uint8_t> image = ComboImage({.length = 0x30000, .firmware = 0x8020, .free_area = 0x8020, .seed = 11});
  ASSERT_EQ(HwlUpdateFlashModule(adapter_, 9, image.data(), image.size()), HWL_SUCCESS);
  EXPECT_EQ(Flash(0x20000, 0x10000), std::vector<std::uint8_t>(image.begin() + 0x20000, image.begin() + 0x30000));
  EXPECT_EQ(ShadowWord(kFreeAreaWord), 0x8030);  // behind the new firmware
  EXPECT_EQ(ShadowWord(kFreeSizeWord), 0x10);
  EXPECT_EQ(ShadowWord(kFirmwareWord), 0x8020);
  std::vector<std::uint8_t> back(0x10000, 0);
  EXPECT_EQ(HwlReadFlashModule(adapter_, 9, 0, back.data(), back.size()), HWL_SUCCESS);
  EXPECT_EQ(back, std::vector<std::uint8_t>(image.begin() + 0x20000, image.begin() + 0x30000));
}

}  // namespace
}  // namespace gbe1_test
