// The library's manageability area walks over any EEPROM image.
//
// Input: one byte of settings (bit 0: the image is the device's EEPROM, else
// a caller's image; bit 1: the EEPROM is write-protected; bit 2: its module
// checks no ranges, so the part answers every word by aliasing; bits 3-4:
// the image is padded with zeros to at least 0, 512, 2048 or 5120 words),
// five 16-bit arguments (ASF1 check word, ASF1 start byte, pointer word,
// manageability pointer word, firmware start), then the image's words.
//
// Images sit in vectors of their exact size. A validation changes nothing,
// an update at most its one check word, a walk reads at most the EEPROM's
// words, and the size detection leaves a writable part as it found it.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "hwl_internal.h"
#include "hwl_adapter.h"
#include "hwl_eeprom.h"
#include "sim/devices/eeprom/eeprom.h"
#include "sim/machine.h"
#include "support/eeprom_operations.h"

namespace {

using Words = std::vector<std::uint16_t>;

constexpr std::size_t kHeader = 11;
constexpr std::size_t kPadding[] = {0, 512, 2048, 5120};
// A walk reads each word of its area once, plus its pointer, length and check words.
constexpr std::size_t kSpareReads = 8;

std::size_t Changed(const Words& before, const Words& after) {
  std::size_t count = 0;
  for (std::size_t i = 0; i < before.size(); ++i) count += before[i] != after[i] ? 1 : 0;
  return count;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < kHeader) return 0;
  // A machine of its own for each input: every input starts from the same
  // state, and nothing one leaves behind (logs, console text, time) piles up
  // over a long run.
  sim::Machine machine(fuzz::Folder());
  const sim::ScopedMachine use(machine);
  const std::uint8_t settings = data[0];
  const auto argument = [&](int n) { return static_cast<std::uint32_t>(data[1 + 2 * n] | data[2 + 2 * n] << 8); };
  const std::uint32_t asf1_check = argument(0), asf1_start = argument(1), pointer_index = argument(2),
                      manageability_index = argument(3), firmware_start = argument(4);
  const bool on_device = (settings & 0x01) != 0;

  Words words((size - kHeader) / 2);
  for (std::size_t i = 0; i < words.size(); ++i) {
    words[i] = static_cast<std::uint16_t>(data[kHeader + 2 * i] | data[kHeader + 2 * i + 1] << 8);
  }
  words.resize(std::max(words.size(), kPadding[(settings >> 3) & 0x03]), 0);
  const auto image_words = static_cast<std::uint32_t>(words.size());

  HWL_DEVICE_LOCATION location{};
  HwlAdapter* handle = nullptr;
  fuzz::Check(_HwlAllocateAdapterHandle(&location, &handle) == HWL_SUCCESS, "no adapter record");
  sim::Eeprom eeprom(on_device ? words : Words(512, 0));
  eeprom.read_only = (settings & 0x02) != 0;
  {
    test::EepromOperations served(eeprom, handle->Operations);
    served.range_checked = (settings & 0x04) == 0;
    Words image = words;
    std::uint16_t* const given = on_device ? nullptr : image.data();
    Words& stored = on_device ? eeprom.words : image;
    const std::size_t walk_bound = stored.size() + kSpareReads + 400;  // ASF2 reads its fixed words too

    const auto evaluate = [&](int area, std::uint8_t update) -> HWL_STATUS {
      switch (area) {
        case 0: return _HwlEvaluateAsf1Crc(handle, given, image_words, asf1_check, asf1_start, update);
        case 1: return _HwlEvaluateAsf2Checksum(handle, given, image_words, 0, 0, update);
        case 2: return _HwlEvaluatePointerCrc8(handle, given, image_words, pointer_index, update);
        case 3: return _HwlEvaluateManageabilityCrc(handle, given, image_words, manageability_index, update);
        default: return _HwlEvaluateFirmwareCrc(handle, given, image_words, firmware_start, update);
      }
    };
    for (int area = 0; area < 5; ++area) {
      Words before = stored;
      eeprom.log.clear();
      const HWL_STATUS validated = evaluate(area, 0);
      fuzz::Check(stored == before, "a validation changed the EEPROM");
      fuzz::Check(eeprom.Reads() <= walk_bound, "a validation walked past the EEPROM");
      eeprom.log.clear();
      const HWL_STATUS updated = evaluate(area, 1);
      fuzz::Check(eeprom.Reads() <= walk_bound, "an update walked past the EEPROM");
      fuzz::Check(Changed(before, stored) <= 1, "an update changed more than its check word");
      fuzz::Check(updated == HWL_SUCCESS || stored == before, "a failed update changed the EEPROM");
      fuzz::Check(validated != HWL_SUCCESS || updated != HWL_SUCCESS || stored == before,
                  "an update changed a check word that validated");
    }

    if (on_device) {
      const Words before = eeprom.words;
      std::uint32_t detected = 0;
      (void)_HwlGenericDetectEepromSize(handle, &detected);  // the size found is what is judged
      fuzz::Check(detected >= 64 && detected <= 0x10000 && (detected & (detected - 1)) == 0,
                  "a detected size that is no power of two in range");
      fuzz::Check(handle->EepromInfo.Words == detected, "the detected size was not kept");
      fuzz::Check(eeprom.read_only || eeprom.words == before, "the size detection left a word changed");
    }
  }
  _HwlFreeAdapterHandle(handle);
  fuzz::Check(machine.allocations.live.empty(), "a heap block is left");
  return 0;
}
