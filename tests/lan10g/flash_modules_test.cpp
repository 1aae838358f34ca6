// Tessal's and orvik's flash modules through the module header and the
// generic calls: where each module lies in a combined image and in the
// flash, its size, one module's read, the NVM type and the flash size the
// NVM configuration allows. The device's shadow-RAM words and the flash's
// bytes are answered by tables, so each case shows what was asked.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "adapters/module3/lan10g_flash_modules.h"
#include "support/lan10g_controller.h"
#include "support/lan10g_names.h"
#include "support/statuses.h"

namespace lan10g_test {
namespace {

// The device the calls see: shadow-RAM words (missing: 0xFFFF) and the
// flash's bytes (missing: the low byte of the offset).
struct StoredNvm {
  std::map<std::uint32_t, std::uint16_t> words;
  std::uint32_t owned = 0;  // ownership taken and not given back
};
StoredNvm* nvm = nullptr;

HWL_STATUS ReadStoredWord(HwlAdapter*, std::uint32_t offset, std::uint16_t* value) {
  const auto it = nvm->words.find(offset);
  *value = it != nvm->words.end() ? it->second : 0xFFFF;
  return HWL_SUCCESS;
}
HWL_STATUS ReadByte(HwlAdapter*, std::uint32_t offset, std::uint8_t* value) {
  *value = static_cast<std::uint8_t>(offset);
  return HWL_SUCCESS;
}
HWL_STATUS ReadDword(HwlAdapter*, std::uint32_t offset, std::uint32_t* value) {
  *value = 0;
  for (std::uint32_t i = 0; i < 4; ++i) *value |= std::uint32_t{static_cast<std::uint8_t>(offset + i)} << (8 * i);
  return HWL_SUCCESS;
}
HWL_STATUS Acquire(HwlAdapter*, std::uint8_t) {
  ++nvm->owned;
  return HWL_SUCCESS;
}
HWL_STATUS Release(HwlAdapter*) {
  --nvm->owned;
  return HWL_SUCCESS;
}

struct ComboCase {
  const char* name;
  std::uint32_t module;
  std::vector<std::uint8_t> image;
  HWL_STATUS status;
  std::int64_t offset;  // -1: no pointer given back
  std::uint32_t size;   // what the size output holds after
  const char* trace;    // null: none looked for
};

using Locate = HWL_STATUS (*)(HwlAdapter*, std::uint32_t, const void*, std::uint32_t, void*, std::uint32_t*);

class Lan10gFlashModules : public Lan10gControllerTest {
 protected:
  void SetUp() override {
    nvm = &nvm_;
    HwlSetDebugMask(0x80000);
  }
  void TearDown() override {
    HwlSetDebugMask(0);
    nvm = nullptr;
    Lan10gControllerTest::TearDown();
  }
  // Opens `device_id` with its shadow RAM and flash answered by the tables.
  void OpenWithTables(std::uint16_t device_id, std::uint32_t flash_size) {
    Fit(device_id);
    Open();
    adapter_->Operations.ReadEeprom16 = ReadStoredWord;
    adapter_->Operations.ReadFlash8 = ReadByte;
    adapter_->Operations.ReadFlash32 = ReadDword;
    adapter_->Operations.AcquireFlashOwnership = Acquire;
    adapter_->Operations.ReleaseFlashOwnership = Release;
    adapter_->FlashInfo.FlashSize = flash_size;
  }
  bool Traced(const std::string& text) {
    const std::vector<std::string> trace = TakeTrace();
    return std::any_of(trace.begin(), trace.end(),
                       [&](const std::string& line) { return line.find(text) != std::string::npos; });
  }

  void ExpectLocated(const std::vector<ComboCase>& cases, Locate locate);

  StoredNvm nvm_;
};

// A combined image of `length` bytes, all 0xFF, with words put in.
std::vector<std::uint8_t> FlashImage(std::uint32_t length, const std::map<std::uint32_t, std::uint16_t>& words = {}) {
  std::vector<std::uint8_t> image(length, 0xFF);
  for (const auto& [index, word] : words) {
    image[2 * index] = static_cast<std::uint8_t>(word);
    image[2 * index + 1] = static_cast<std::uint8_t>(word >> 8);
  }
  return image;
}

// Each case's module located in its image by `locate`: what the pointer and
// size outputs hold after, and the trace.
void Lan10gFlashModules::ExpectLocated(const std::vector<ComboCase>& cases, Locate locate) {
  for (const ComboCase& c : cases) {
    SCOPED_TRACE(c.name);
    const std::uint8_t* found = nullptr;
    std::uint32_t size = 0xABCD;
    (void)TakeTrace();
    EXPECT_EQ(locate(adapter_, c.module, c.image.data(), static_cast<std::uint32_t>(c.image.size()), &found, &size),
              c.status);
    EXPECT_EQ(found, c.offset >= 0 ? c.image.data() + c.offset : nullptr);
    EXPECT_EQ(size, c.size);
    if (c.trace != nullptr) {
      EXPECT_TRUE(Traced(c.trace)) << c.trace;
    }
  }
}

// Tessal: banks of 4096 bytes, the first whose first byte is 0x40-0x7F;
// other modules through the image's pointer words, never past its end.
TEST_F(Lan10gFlashModules, TessalFindsModulesInACombinedImage) {
  OpenWithTables(kTessal, 0x100000);
  std::vector<std::uint8_t> banks = FlashImage(8192);
  banks[0] = 0x80;
  banks[4096] = 0x45;
  std::vector<std::uint8_t> first_valid = FlashImage(8192);
  first_valid[0] = 0x7F;
  first_valid[4096] = 0x40;
  const std::vector<ComboCase> kCases = {
      {"second bank valid", 0, banks, HWL_SUCCESS, 4096, 4096, nullptr},
      {"first bank valid", 0, first_valid, HWL_SUCCESS, 0, 4096, nullptr},
      {"no valid bank", 0, FlashImage(8192), status::kFlashImageIsBad, -1, 4096, "No valid Shadow RAM bank found"},
      {"too small for two banks", 0, FlashImage(8191), status::kFlashImageIsBad, -1, 4096, "Given image is too small!"},
      {"firmware in 4 KB units", 9, FlashImage(0x42000, {{0x0F, 0x8002}}), HWL_SUCCESS, 0x2000, 0x40000, nullptr},
      {"firmware in bytes", 10, FlashImage(0x40100, {{0x04, 0x0100}}), HWL_SUCCESS, 0x100, 0x40000, nullptr},
      {"empty pointer 0", 9, FlashImage(0x100, {{0x0F, 0}}), status::kFlashRegionEmpty, -1, 0,
       "Pointer for module 9 is empty"},
      {"empty pointer 0xFFFF", 13, FlashImage(0x100), status::kFlashRegionEmpty, -1, 0,
       "Pointer for module 13 is empty"},
      {"pointer word outside the image", 9, FlashImage(0x1F), status::kFlashImageIsBad, -1, 0x40000, nullptr},
      {"module past the end", 9, FlashImage(0x41FFF, {{0x0F, 0x8002}}), status::kFlashImageIsBad, -1, 0,
       "ModuleOffset + ModuleSize exceeds buffer size"},
      {"pointer far past the end", 9, FlashImage(0x100, {{0x0F, 0xFFFE}}), status::kFlashImageIsBad, -1, 0, nullptr},
      {"unknown module", 8, FlashImage(0x100), 1, -1, 0xABCD, "_HwlTessalGetModuleFromComboImage returned 1"},
  };
  ExpectLocated(kCases, HwlGetModuleFromComboImage);
}

// Orvik: banks of 0x4000 bytes; the option ROM lies where the device's
// pointer says unless image byte 33 bit 3 marks it absent; the free area's
// size is the device's word 0x41.
TEST_F(Lan10gFlashModules, OrvikFindsModulesInACombinedImage) {
  OpenWithTables(kOrvik, 0x200000);
  nvm_.words = {{0x05, 0x8001}, {0x41, 2}};
  std::vector<std::uint8_t> banks = FlashImage(0x8000);
  banks[0x4000] = 0x50;
  std::vector<std::uint8_t> rom = FlashImage(0x7E000);
  rom[33] = 0xF7;
  std::vector<std::uint8_t> no_rom = rom;
  no_rom[33] = 0x08;
  const std::vector<ComboCase> kCases = {
      {"second bank valid", 0, banks, HWL_SUCCESS, 0x4000, 0x4000, nullptr},
      {"too small for two banks", 0, FlashImage(0x7FFF), status::kFlashImageIsBad, -1, 0x4000,
       "Given image is too small!"},
      {"option ROM by the device's pointer", 7, rom, HWL_SUCCESS, 0x1000, 0x7D000, nullptr},
      {"option ROM marked absent", 7, no_rom, status::kFlashRegionEmpty, -1, 0, "Pointer for module 7 is empty"},
      {"free area sized by word 0x41", 13, FlashImage(0x4000, {{0x40, 0x8002}}), HWL_SUCCESS, 0x2000, 0x2000, nullptr},
      {"firmware pointer word 0x3A", 9, FlashImage(0x80000, {{0x3A, 0x0080}}), HWL_SUCCESS, 0x80, 0x7D000, nullptr},
  };
  ExpectLocated(kCases, _HwlOrvikGetModuleFromComboImage);
  nvm_.words[0x41] = 0;
  const std::vector<std::uint8_t> image = FlashImage(0x4000, {{0x40, 0x8002}});
  const std::uint8_t* found = nullptr;
  std::uint32_t size = 0;
  (void)TakeTrace();
  EXPECT_EQ(_HwlOrvikGetModuleFromComboImage(adapter_, 13, image.data(), 0x4000, &found, &size),
            status::kPointersInShadowRamAreCorrupted);
  EXPECT_TRUE(Traced("Shadow RAM FPA size corrupted!"));
}

// Offsets from the device's pointer words (tessal refuses 0 and 0xFFFF,
// orvik only 0xFFFF) and sizes: orvik's large modules shrink on a flash of
// at most 2 MB, tessal's option ROM ends at the flash's end.
TEST_F(Lan10gFlashModules, OffsetsAndSizesFollowThePointerWordsAndTheFlash) {
  const struct {
    std::uint16_t device_id;
    std::uint32_t flash_size;
    std::uint32_t module;
    std::uint16_t pointer;  // at the module's word
    std::uint32_t word;
    HWL_STATUS offset_status;
    std::uint32_t offset;
    std::uint32_t size;
  } kCases[] = {
      {kTessal, 0x100000, 9, 0x8010, 0x0F, HWL_SUCCESS, 0x10000, 0x40000},
      {kTessal, 0x100000, 9, 0, 0x0F, status::kPointersInShadowRamAreCorrupted, 0, 0x40000},
      {kTessal, 0x100000, 13, 0xFFFF, 0x3E, status::kPointersInShadowRamAreCorrupted, 0, 0x40000},
      {kTessal, 0x100000, 7, 0x80C0, 0x05, HWL_SUCCESS, 0xC0000, 0x40000},
      {kTessal, 0x200000, 7, 0x80C0, 0x05, HWL_SUCCESS, 0xC0000, 0x80000},
      {kTessal, 0x100000, 0, 0, 0, HWL_SUCCESS, 0, 4096},
      {kOrvik, 0x200000, 9, 0, 0x3A, HWL_SUCCESS, 0, 0x7D000},
      {kOrvik, 0x400000, 10, 0x8100, 0x04, HWL_SUCCESS, 0x100000, 0x80000},
      {kOrvik, 0x400000, 7, 0xFFFF, 0x05, status::kPointersInShadowRamAreCorrupted, 0, 0x80000},
      {kOrvik, 0x400000, 0, 0, 0, HWL_SUCCESS, 0, 0x4000},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.device_id << " module " << std::dec << c.module << " flash "
                                      << std::hex << c.flash_size);
    if (adapter_ == nullptr || adapter_->DeviceId != c.device_id) {
      Close();
      OpenWithTables(c.device_id, c.flash_size);
    }
    adapter_->FlashInfo.FlashSize = c.flash_size;
    nvm_.words = {{c.word, c.pointer}, {0x41, 4}};
    std::uint32_t offset = 0xABCD;
    (void)TakeTrace();
    EXPECT_EQ(_HwlLan10gGetFlashModuleOffset(adapter_, c.module, &offset), c.offset_status);
    if (c.offset_status == HWL_SUCCESS) {
      EXPECT_EQ(offset, c.offset);
    } else {
      EXPECT_TRUE(Traced("Shadow RAM pointer corrupted!"));
    }
    std::uint32_t size = 0;
    if (c.module != 7 || c.offset_status == HWL_SUCCESS) {
      EXPECT_EQ(_HwlLan10gGetFlashModuleSize(adapter_, c.module, &size), HWL_SUCCESS);
      EXPECT_EQ(size, c.size);
    }
  }
  std::uint32_t size = 0;
  EXPECT_EQ(_HwlLan10gGetFlashModuleSize(adapter_, 8, &size), 1u);
  EXPECT_FALSE(_HwlLan10gIsFlashModuleSupported(adapter_, 8));
  EXPECT_TRUE(_HwlLan10gIsFlashModuleSupported(adapter_, 13));
}

// A read fills the buffer with 0xFF, cuts what passes the module's end with
// a warning, and may end exactly at the flash's last byte, not past it;
// ownership is always given back.
TEST_F(Lan10gFlashModules, ModuleReadsStayInsideTheModuleAndTheFlash) {
  const struct {
    const char* name;
    std::uint32_t flash_size;
    std::uint32_t offset;
    std::uint32_t length;
    HWL_STATUS status;
    std::uint32_t read;  // bytes read from the flash
    const char* trace;
  } kCases[] = {
      {"ends at the flash's last byte", 0x42000, 0x3FFF9, 7, HWL_SUCCESS, 7, nullptr},
      {"cut at the module's end", 0x100000, 0x3FFFE, 6, HWL_SUCCESS, 2, "Read size reduced to 2"},
      {"past the flash", 0x41FFF, 0x3FFF9, 7, 1, 0, "Requested read region overlaps flash size!"},
      {"offset at the module's end", 0x100000, 0x40000, 4, 1, 0, nullptr},
  };
  OpenWithTables(kTessal, 0);
  nvm_.words = {{0x0F, 0x8002}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.name);
    adapter_->FlashInfo.FlashSize = c.flash_size;
    std::vector<std::uint8_t> buffer(c.length + 1, 0x5A);
    (void)TakeTrace();
    EXPECT_EQ(HwlReadFlashModule(adapter_, 9, c.offset, buffer.data(), c.length), c.status);
    EXPECT_EQ(nvm_.owned, 0u);
    if (c.trace != nullptr) {
      EXPECT_TRUE(Traced(c.trace)) << c.trace;
    }
    if (c.status != HWL_SUCCESS) continue;
    for (std::uint32_t i = 0; i < c.length; ++i) {
      const std::uint8_t expected = i < c.read ? static_cast<std::uint8_t>(0x2000 + c.offset + i) : 0xFF;
      EXPECT_EQ(buffer[i], expected) << i;
    }
    EXPECT_EQ(buffer[c.length], 0x5A) << "past the caller's length";
  }
}

// EEC bit 8 clear: no NVM; else FLA bit 6 chooses FLSW (0) or the flash (1).
TEST_F(Lan10gFlashModules, OrvikNvmTypeComesFromEepromControlAndFla) {
  Fit(kOrvik);
  Open();
  const struct {
    bool present;
    bool flsw;
    std::uint32_t type;
  } kCases[] = {{false, true, 2}, {true, false, 1}, {true, true, 0}};
  for (const auto& c : kCases) {
    nic_->eeprom_present = c.present;
    nic_->flsw_writes = c.flsw;
    nic_->Apply();
    EXPECT_EQ(HwlGetNvmType(adapter_), c.type) << c.present << c.flsw;
  }
}

// 64 KB shifted by the configured code, less the reserve only where the
// flash is larger than it: velnik and tessal 128 KB (0x110F4 bits 8-10,
// bit 13), orvik 256 KB (0x11048 bits 6-8, bit 2).
TEST_F(Lan10gFlashModules, TheFlashSizeLimitKeepsItsReserveOnlyAboveIt) {
  const struct {
    std::uint16_t device_id;
    std::uint32_t value;
    std::uint32_t limit;
  } kCases[] = {
      {kVelnik, 4 << 8, 0xE0000},       {kVelnik, 4 << 8 | 0x2000, 0x100000}, {kVelnik, 1 << 8, 0x20000},
      {kVelnik, 0, 0x10000},            {kOrvik, 0, 0x10000},                 {kOrvik, 1 << 6, 0x20000},
      {kOrvik, 2 << 6, 0x40000},        {kOrvik, 3 << 6, 0x40000},            {kOrvik, 3 << 6 | 0x4, 0x80000},
      {kOrvik, 7 << 6 | 0x4, 0x800000},
  };
  for (const auto& c : kCases) {
    SCOPED_TRACE(::testing::Message() << std::hex << c.device_id << " " << c.value);
    if (adapter_ == nullptr || adapter_->DeviceId != c.device_id) {
      Close();
      Fit(c.device_id);
      Open();
    }
    nic_->registers.Set(Lan10gIsOrvikOrLater(adapter_->MacType) ? 0x11048 : 0x110F4, c.value);
    EXPECT_EQ(_HwlLan10gFlashSizeLimit(adapter_), c.limit);
  }
}

}  // namespace
}  // namespace lan10g_test
