// The shared EEPROM routines: size detection on a part that ignores its high
// address bits, word access on an image or the device, and the calculate and
// evaluate pair of every manageability area, on images and on a test
// module's EEPROM, with lengths and pointers that lie beyond the image.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "hwl_internal.h"
#include "hwl_adapter_i.h"
#include "hwl_eeprom.h"
#include "hwl_status.h"
#include "sim/devices/eeprom/eeprom.h"
#include "sim/machine.h"
#include "support/eeprom_operations.h"
#include "support/hwl_driver_connection.h"
#include "support/pci_machines.h"
#include "support/statuses.h"
#include "support/test_module.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

using Words = std::vector<std::uint16_t>;
// Either CRC check's failure: the manageability and firmware texts share the word.
constexpr HWL_STATUS kCrcInvalid = status::kFailedToCalculateFirmwareCrc;

// Bit by bit, as the polynomial says, so the library's table is checked.
std::uint8_t Crc8(const std::vector<std::uint8_t>& bytes) {
  std::uint8_t crc = 0;
  for (const std::uint8_t byte : bytes) {
    crc ^= byte;
    for (int bit = 0; bit < 8; ++bit) crc = static_cast<std::uint8_t>((crc & 0x80) != 0 ? crc << 1 ^ 0x07 : crc << 1);
  }
  return crc;
}
std::vector<std::uint8_t> BytesOf(const Words& image, std::uint32_t first, std::uint32_t count) {
  std::vector<std::uint8_t> bytes;
  for (std::uint32_t i = first; i < first + count; ++i) {
    bytes.push_back(static_cast<std::uint8_t>(image[i]));
    bytes.push_back(static_cast<std::uint8_t>(image[i] >> 8));
  }
  return bytes;
}

// Where the areas of the test image lie.
constexpr std::uint32_t kImageWords = 0x1300;
constexpr std::uint32_t kAsf1Check = 0x1E0;
constexpr std::uint32_t kAsf1Start = 0;
constexpr std::uint32_t kAsf2Pointer = 0x1234;  // stored as 0x3412 in word 0xF8
constexpr std::uint32_t kPointerIndex = 0x40;
constexpr std::uint32_t kPointerArea = 0x300;
constexpr std::uint32_t kManageabilityIndex = 0x41;
constexpr std::uint32_t kManageabilityArea = 0x320;
constexpr std::uint32_t kFirmwareStart = 0x100;

// An image in which every area is present, with its check words still wrong.
Words TestImage() {
  Words image(kImageWords);
  for (std::uint32_t i = 0; i < kImageWords; ++i) image[i] = static_cast<std::uint16_t>(i * 0x9E37 + 0x1234);
  image[kAsf1Check] = 0x00C3;
  image[0xF8] = 0x3412;
  image[kAsf2Pointer + 92] = 0;
  image[kPointerIndex] = kPointerArea;
  image[kPointerArea] = 0xAB04;  // 4 words; the high byte is the CRC's place
  image[kManageabilityIndex] = kManageabilityArea;
  image[kManageabilityArea] = 5;
  image[kManageabilityArea + 1] = 0;
  image[kFirmwareStart] = 0x0003;  // words 0x100 to 0x102
  image[kFirmwareStart + 3] = 0;
  return image;
}

// One area: how to evaluate it, where its check word is, what it must hold,
// a covered word to spoil and the status that spoiling gives.
struct Area {
  const char* name;
  std::function<HWL_STATUS(HwlAdapter*, std::uint16_t*, std::uint32_t, std::uint8_t)> evaluate;
  std::uint32_t check_index;
  std::function<std::uint16_t(const Words&)> expected;
  std::uint32_t spoiled;
  HWL_STATUS invalid;
};

std::vector<Area> Areas() {
  return {
      {"ASF1",
       [](HwlAdapter* a, std::uint16_t* i, std::uint32_t w, std::uint8_t u) {
         return _HwlEvaluateAsf1Crc(a, i, w, kAsf1Check, kAsf1Start, u);
       },
       kAsf1Check,
       [](const Words& image) {
         std::vector<std::uint8_t> bytes = BytesOf(image, 0, 184);
         bytes.pop_back();  // of word 183 only the low byte counts
         return static_cast<std::uint16_t>(Crc8(bytes) << 8 | 0xC3);
       },
       183, status::kAsf1CRCValidationFailed},
      {"ASF2",
       [](HwlAdapter* a, std::uint16_t* i, std::uint32_t w, std::uint8_t u) {
         return _HwlEvaluateAsf2Checksum(a, i, w, 0, 0, u);
       },
       kAsf2Pointer + 92,
       [](const Words& image) {
         std::uint16_t sum = 0;
         const auto swapped = [&](std::uint32_t i) { return static_cast<std::uint16_t>(image[i] << 8 | image[i] >> 8); };
         for (std::uint32_t i = 256; i <= 400; ++i) sum = static_cast<std::uint16_t>(sum + swapped(i));
         for (std::uint32_t i = kAsf2Pointer; i < kAsf2Pointer + 92; ++i)
           sum = static_cast<std::uint16_t>(sum + swapped(i));
         const auto checksum = static_cast<std::uint16_t>(-sum);
         return static_cast<std::uint16_t>(checksum << 8 | checksum >> 8);
       },
       kAsf2Pointer + 91, status::kAsf2ChecksumValidationFailed},
      {"pointer",
       [](HwlAdapter* a, std::uint16_t* i, std::uint32_t w, std::uint8_t u) {
         return _HwlEvaluatePointerCrc8(a, i, w, kPointerIndex, u);
       },
       kPointerArea,
       [](const Words& image) {
         Words area(image.begin() + kPointerArea, image.begin() + kPointerArea + 4);
         area[0] = 0x0004;
         return static_cast<std::uint16_t>(Crc8(BytesOf(area, 0, 4)) << 8 | 0x04);
       },
       kPointerArea + 3, kCrcInvalid},
      {"manageability",
       [](HwlAdapter* a, std::uint16_t* i, std::uint32_t w, std::uint8_t u) {
         return _HwlEvaluateManageabilityCrc(a, i, w, kManageabilityIndex, u);
       },
       kManageabilityArea + 1,
       [](const Words& image) { return std::uint16_t{Crc8(BytesOf(image, kManageabilityArea + 2, 5))}; },
       kManageabilityArea + 6, kCrcInvalid},
      {"firmware",
       [](HwlAdapter* a, std::uint16_t* i, std::uint32_t w, std::uint8_t u) {
         return _HwlEvaluateFirmwareCrc(a, i, w, kFirmwareStart, u);
       },
       kFirmwareStart + 3,
       [](const Words& image) { return static_cast<std::uint16_t>(Crc8(BytesOf(image, kFirmwareStart, 3)) << 8); },
       kFirmwareStart + 2, kCrcInvalid},
  };
}

class EepromChecksums : public ::testing::Test {
 protected:
  EepromChecksums() {
    location_ = test::AddTestAdapter(machine_, test::kAdapterAt4_0_1);
    EXPECT_EQ(HwlInitializeAdapter(location_, nullptr, &adapter_, 0), HWL_SUCCESS);
  }
  void TearDown() override {
    EXPECT_EQ(HwlReleaseAdapter(adapter_), HWL_SUCCESS);
    HwlResetTraceState();
  }
  std::vector<std::string> Trace() const {
    std::vector<std::string> lines;
    for (const std::string& line : machine_.process.debugger_output) lines.push_back(line.substr(line.find(": ", 9) + 2));
    return lines;
  }

  sim::Machine machine_;
  sim::ScopedMachine use_{machine_};
  test::HwlDriverConnection driver_{machine_, true};
  test::TestModule module_{0};
  sim::Eeprom eeprom_{512, 0};
  test::EepromOperations served_{eeprom_, module_.operations};
  HWL_DEVICE_LOCATION location_{};
  HwlAdapter* adapter_ = nullptr;
};

TEST(EepromCrc8, AbcGives0x5F) {
  std::uint8_t crc = 0;
  for (const char c : std::string("abc")) crc = HwlCrc8Update(crc, static_cast<std::uint8_t>(c));
  EXPECT_EQ(crc, 0x5F);
  EXPECT_EQ(Crc8({'a', 'b', 'c'}), 0x5F);
}

// ---- size detection ----------------------------------------------------------------------
TEST_F(EepromChecksums, DetectsTheSizeOfAnAliasingPartAndLeavesItAsItWas) {
  for (const std::uint32_t real : {64u, 256u, 512u, 0x2000u, 0x8000u}) {
    SCOPED_TRACE(real);
    Words contents(real);
    for (std::uint32_t i = 0; i < real; ++i) contents[i] = static_cast<std::uint16_t>(i);
    eeprom_.words = contents;
    eeprom_.log.clear();
    adapter_->EepromInfo.Words = 0;
    std::uint32_t size = 0;
    _HwlGenericDetectEepromSize(adapter_, &size);
    EXPECT_EQ(size, real);
    EXPECT_EQ(adapter_->EepromInfo.Words, real);
    EXPECT_EQ(eeprom_.words, contents);
    // The first candidate already finds it: one test word, put back.
    ASSERT_EQ(eeprom_.Writes(), 2u);
    EXPECT_EQ(eeprom_.log.back().index, 0x7FFFu);
  }
}

TEST_F(EepromChecksums, DetectionOnAPartThatKeepsNoTestWordRestoresEachWordWhereItWasTaken) {
  eeprom_.words.assign(0x1000, 0x5A5A);
  eeprom_.read_only = true;
  served_.range_checked = false;  // every access reaches the part
  HwlSetDebugMask(0x40000);
  std::uint32_t size = 0;
  _HwlGenericDetectEepromSize(adapter_, &size);
  EXPECT_EQ(size, 256u);
  EXPECT_EQ(adapter_->EepromInfo.Words, 256u);

  // Candidates 0x8000 down to 128, each a test word and the saved word at
  // the candidate's last word, the saved word being the one read there.
  std::vector<std::uint32_t> written;
  for (const sim::Eeprom::Access& access : eeprom_.log) {
    if (!access.write) continue;
    written.push_back(access.index);
    if (access.value != 0xA5A5) {
      EXPECT_EQ(access.value, 0x5A5A) << access.index;
    }
  }
  std::vector<std::uint32_t> expected;
  for (std::uint32_t k = 0x8000; k >= 128; k /= 2) expected.insert(expected.end(), {k - 1, k - 1});
  EXPECT_EQ(written, expected);
  std::vector<std::string> steps;
  for (const std::string& line : Trace()) {
    if (line.rfind("Testing", 0) == 0 || line.rfind("Size", 0) == 0) steps.push_back(line);
  }
  ASSERT_EQ(steps.size(), 18u);
  EXPECT_EQ(steps.front(), "Testing for a 32768 word EEPROM\n");
  EXPECT_EQ(steps[16], "Testing for a 128 word EEPROM\n");
  EXPECT_EQ(steps.back(), "Size is 256 word\n");
}

// ---- words ---------------------------------------------------------------------------------
TEST_F(EepromChecksums, WordsComeFromTheImageWithinItsLengthOrFromTheDevice) {
  Words image{0x1111, 0x2222, 0x3333};
  std::uint16_t value = 0;
  EXPECT_EQ(_HwlGenericReadEepromWord(adapter_, 2, image.data(), 3, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x3333);
  EXPECT_EQ(_HwlGenericReadEepromWord(adapter_, 3, image.data(), 3, &value), status::kEepromIndexIsBadOrOutOfRange);
  EXPECT_EQ(_HwlGenericReadEepromWord(adapter_, 1, image.data(), 3, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(_HwlGenericWriteEepromWord(adapter_, 3, image.data(), 3, 0xBEEF), status::kEepromIndexIsBadOrOutOfRange);
  EXPECT_EQ(_HwlGenericWriteEepromWord(adapter_, 0, image.data(), 3, 0xBEEF), HWL_SUCCESS);
  EXPECT_EQ(image, (Words{0xBEEF, 0x2222, 0x3333}));
  EXPECT_TRUE(eeprom_.log.empty());

  // Without an image the same index goes to the device.
  eeprom_.words[3] = 0x4444;
  EXPECT_EQ(_HwlGenericReadEepromWord(adapter_, 3, nullptr, 3, &value), HWL_SUCCESS);
  EXPECT_EQ(value, 0x4444);
  EXPECT_EQ(_HwlGenericWriteEepromWord(adapter_, 3, nullptr, 3, 0x5555), HWL_SUCCESS);
  EXPECT_EQ(eeprom_.words[3], 0x5555);
  eeprom_.read_only = true;
  EXPECT_EQ(_HwlGenericWriteEepromWord(adapter_, 3, nullptr, 3, 0x6666), status::kEepromWriteFailure);
}

// ---- the areas -----------------------------------------------------------------------------
// Every area on an image and on the device: an update writes the check word
// and nothing else, a validation then passes and changes nothing, and a
// spoiled covered word fails it.
TEST_F(EepromChecksums, EveryAreaIsUpdatedAndValidatedOnImagesAndTheDevice) {
  for (const bool device : {false, true}) {
    for (const Area& area : Areas()) {
      SCOPED_TRACE(std::string(area.name) + (device ? " on the device" : " on an image"));
      Words image = TestImage();
      eeprom_.words = image;
      std::uint16_t* const given = device ? nullptr : image.data();
      Words& stored = device ? eeprom_.words : image;
      const Words before = stored;

      ASSERT_EQ(area.evaluate(adapter_, given, kImageWords, 0), area.invalid);
      EXPECT_EQ(stored, before);
      ASSERT_EQ(area.evaluate(adapter_, given, kImageWords, 1), HWL_SUCCESS);
      Words expected = before;
      expected[area.check_index] = area.expected(before);
      EXPECT_EQ(stored, expected);
      EXPECT_EQ(area.evaluate(adapter_, given, kImageWords, 0), HWL_SUCCESS);
      EXPECT_EQ(stored, expected);

      stored[area.spoiled] ^= 0x0001;
      EXPECT_EQ(area.evaluate(adapter_, given, kImageWords, 0), area.invalid);
    }
  }
}

TEST_F(EepromChecksums, AWriteProtectedPartFailsTheUpdateAndStillValidates) {
  for (const Area& area : Areas()) {
    SCOPED_TRACE(area.name);
    eeprom_.words = TestImage();
    eeprom_.read_only = false;
    ASSERT_EQ(area.evaluate(adapter_, nullptr, 0, 1), HWL_SUCCESS);
    const Words updated = eeprom_.words;
    eeprom_.words[area.check_index] ^= 0x0100;
    eeprom_.read_only = true;
    EXPECT_EQ(area.evaluate(adapter_, nullptr, 0, 1), status::kEepromWriteFailure);
    eeprom_.words[area.check_index] ^= 0x0100;
    EXPECT_EQ(eeprom_.words, updated);
    EXPECT_EQ(area.evaluate(adapter_, nullptr, 0, 0), HWL_SUCCESS);
  }
}

TEST_F(EepromChecksums, AbsentAreasAreNotChecked) {
  Words image = TestImage();
  image[0xF8] = 0;
  image[kPointerIndex] = 0;
  image[kManageabilityIndex] = 0;
  const Words before = image;
  for (const std::uint8_t update : {0, 1}) {
    EXPECT_EQ(_HwlEvaluateAsf2Checksum(adapter_, image.data(), kImageWords, 0, 0, update), HWL_SUCCESS);
    EXPECT_EQ(_HwlEvaluatePointerCrc8(adapter_, image.data(), kImageWords, kPointerIndex, update), HWL_SUCCESS);
    EXPECT_EQ(_HwlEvaluateManageabilityCrc(adapter_, image.data(), kImageWords, kManageabilityIndex, update),
              HWL_SUCCESS);
  }
  EXPECT_EQ(image, before);
  // An erased pointer is a read failure.
  image[0xF8] = 0xFFFF;
  image[kPointerIndex] = 0xFFFF;
  image[kManageabilityIndex] = 0xFFFF;
  EXPECT_EQ(_HwlEvaluateAsf2Checksum(adapter_, image.data(), kImageWords, 0, 0, 1),
            status::kFailedToReadEepromOrEepromImage);
  EXPECT_EQ(_HwlEvaluatePointerCrc8(adapter_, image.data(), kImageWords, kPointerIndex, 1),
            status::kFailedToReadEepromOrEepromImage);
  EXPECT_EQ(_HwlEvaluateManageabilityCrc(adapter_, image.data(), kImageWords, kManageabilityIndex, 1),
            status::kFailedToReadEepromOrEepromImage);
}

TEST_F(EepromChecksums, CalculationsRefuseImagesTooSmallForTheirArea) {
  Words image(495, 0);
  std::uint8_t crc = 0;
  std::uint16_t word = 0;
  EXPECT_EQ(_HwlCalculateCrc8(adapter_, image.data(), 255, 0, &crc), HWL_INVALID_PARAMETER);
  EXPECT_EQ(_HwlCalculateCrc8(adapter_, image.data(), 256, 0, nullptr), HWL_INVALID_PARAMETER);
  EXPECT_EQ(_HwlCalculateAsf2Checksum(adapter_, image.data(), 495, 300, &word), HWL_INVALID_PARAMETER);
  EXPECT_EQ(_HwlCalculatePointerCrc8(adapter_, image.data(), 495, 0x40, &crc, &word), HWL_INVALID_PARAMETER);
  EXPECT_EQ(_HwlCalculateManageabilityCrc(adapter_, image.data(), 495, 0x40, &crc, &word), HWL_INVALID_PARAMETER);
  EXPECT_EQ(_HwlCalculateFirmwareCrc(adapter_, image.data(), 495, 496, &crc, &word), HWL_INVALID_PARAMETER);
}

// ---- lengths and pointers beyond the image --------------------------------------------------
// A part that aliases and a module that does not check ranges answer every
// word: only the routines' own bounds keep a walk inside the EEPROM.
TEST_F(EepromChecksums, LengthsAndPointersBeyondTheEepromAreRefusedWithoutWalking) {
  const struct Case {
    const char* name;
    std::uint32_t word;
    std::uint16_t value;
    std::function<HWL_STATUS(std::uint16_t*, std::uint32_t)> evaluate;
    HWL_STATUS status;
  } cases[] = {
      {"manageability length 0xFFFF", 500, 0xFFFF,
       [this](std::uint16_t* i, std::uint32_t w) { return _HwlEvaluateManageabilityCrc(adapter_, i, w, 0x41, 1); },
       status::kFailedToCalculateManageabilityCrc},
      {"pointer structure past the end", 500, 0x00FF,
       [this](std::uint16_t* i, std::uint32_t w) { return _HwlEvaluatePointerCrc8(adapter_, i, w, 0x40, 1); },
       status::kFailedToCalculateManageabilityCrc},
      {"firmware length 0xFFFF", 500, 0xFFFF,
       [this](std::uint16_t* i, std::uint32_t w) { return _HwlEvaluateFirmwareCrc(adapter_, i, w, 500, 1); },
       status::kFailedToCalculateManageabilityCrc},
      {"ASF2 pointer 0xFFF0 (no 16-bit wrap)", 0xF8, 0xF0FF,
       [this](std::uint16_t* i, std::uint32_t w) { return _HwlEvaluateAsf2Checksum(adapter_, i, w, 0, 0, 1); },
       status::kEepromIndexIsBadOrOutOfRange},
      {"ASF2 check word just past the end", 0xF8, static_cast<std::uint16_t>((512 - 92) << 8 | (512 - 92) >> 8),
       [this](std::uint16_t* i, std::uint32_t w) { return _HwlEvaluateAsf2Checksum(adapter_, i, w, 0, 0, 1); },
       status::kEepromIndexIsBadOrOutOfRange},
  };
  served_.range_checked = false;
  for (const Case& c : cases) {
    for (const bool device : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (device ? " on the device" : " on an image"));
      Words image(512, 0x0101);
      image[0x40] = 500;
      image[0x41] = 500;
      image[c.word] = c.value;
      eeprom_.words = image;
      eeprom_.log.clear();
      EXPECT_EQ(c.evaluate(device ? nullptr : image.data(), 512), c.status);
      EXPECT_LE(eeprom_.Reads(), 3u);
      EXPECT_EQ(eeprom_.Writes(), 0u);
      EXPECT_EQ(eeprom_.words, image);
    }
  }
}

// A pointer word beyond the EEPROM is read from the flash; a pointer read
// there that is not inside the image means no structure.
HWL_STATUS SmallFlashSize(HwlAdapter*, std::uint32_t* bytes) {
  *bytes = 0x2000;
  return HWL_SUCCESS;
}
std::uint16_t gFlashWord = 0;
HWL_STATUS ReadFlash(HwlAdapter*, std::uint32_t offset, std::uint16_t* value) {
  *value = offset == 2 * 0x0FFF ? gFlashWord : 0xEEEE;
  return HWL_SUCCESS;
}

TEST_F(EepromChecksums, PointerWordsBeyondTheEepromComeFromTheFlash) {
  adapter_->Operations.GetFlashSize = SmallFlashSize;
  adapter_->Operations.ReadFlash16 = ReadFlash;
  Words image = TestImage();
  std::uint8_t crc = 0xAA;
  std::uint16_t pointer = 0;
  gFlashWord = kPointerArea;
  EXPECT_EQ(_HwlCalculatePointerCrc8(adapter_, image.data(), kImageWords, 0x0FFF, &crc, &pointer), HWL_SUCCESS);
  EXPECT_EQ(pointer, kPointerArea);
  Words area(image.begin() + kPointerArea, image.begin() + kPointerArea + 4);
  area[0] = 4;
  EXPECT_EQ(crc, Crc8(BytesOf(area, 0, 4)));

  gFlashWord = kImageWords;
  crc = 0xAA;
  EXPECT_EQ(_HwlCalculatePointerCrc8(adapter_, image.data(), kImageWords, 0x0FFF, &crc, &pointer), HWL_SUCCESS);
  EXPECT_EQ(pointer, 0);
  EXPECT_EQ(crc, 0xAA);
  // The whole word must lie in the flash.
  EXPECT_EQ(_HwlCalculatePointerCrc8(adapter_, image.data(), kImageWords, 0x1000, &crc, &pointer),
            HWL_INVALID_PARAMETER);
}

}  // namespace
