// The EEPROM checksum: words 0x00-0x3F add up to 0xBABA; and whether the
// EEPROM is valid, by its checksum or, on the sorrel flash, by its valid bit.
#include <cstdint>

#include "gbe1_eeprom_checksum.h"
#include "gbe1_context.h"
#include "gbe1_register_access.h"
#include "hwl_status.h"
#include "lan1g_api.h"

namespace {

using namespace gbe1_access;

constexpr HWL_DEBUG_MASK kEepromTrace = 0x40000;
constexpr HWL_DEBUG_MASK kFlashTrace = 0x80000;
constexpr HWL_DEBUG_MASK kFlashEntryTrace = GBE1_TRACE_ENTRY | kFlashTrace;
constexpr std::uint32_t kEepromControl = 0x0010;
constexpr std::uint32_t kEecdSorrelValid = 1u << 8;
constexpr std::uint16_t kChecksumWord = 0x3F;
constexpr std::uint16_t kChecksumTotal = 0xBABA;

// Word and bit that the chipset parts set whenever the checksum is updated.
struct ValidMarker {
  std::uint16_t word;
  std::uint16_t bit;
};
ValidMarker MarkerOf(std::uint32_t code) {
  return code == GBE1_CODE_STRELL_YORVEL ? ValidMarker{0x03, 0x1} : ValidMarker{0x19, 0x40};
}

std::uint32_t ReadRegister(HwlAdapter* adapter, std::uint32_t offset) {
  std::uint32_t value = 0;
  if (HwlReadMacRegister32(adapter, offset, &value) != HWL_SUCCESS) return 0;  // reads as nothing set
  return value;
}

// Code 31 keeps the flash's erase opcode and sector size in its words; they
// must match the part before the checksum is written. Without a flash record
// (none identified yet) the words stay as they are.
void FixFlashOpcodeWords(HwlAdapter* adapter) {
  HwlDebugPrint(kEepromTrace, "Checking and updating Ralvo flash OpCodes\n");
  HwlFlashInfo flash{};
  if (HwlGetFlashInfo(adapter, &flash) != HWL_SUCCESS) return;
  const HwlEepromInfo* eeprom = HwlGetEepromInfo(adapter);
  if (eeprom == nullptr || eeprom->Kind != 2) return;

  std::uint16_t word = 0;
  if (HwlReadEeprom16(adapter, 0x11, &word) == HWL_SUCCESS && (word >> 8) != flash.Part.SectorEraseOpcode) {
    word = static_cast<std::uint16_t>((word & 0x00FF) | (flash.Part.SectorEraseOpcode << 8));
    WriteEepromWord(adapter, 0x11, word);
    HwlDebugPrint(kEepromTrace, "  Fixing word 11h, was incorrect sector erase opcode.\n");
  }
  if (HwlReadEeprom16(adapter, 0x12, &word) == HWL_SUCCESS) {
    const std::uint16_t erase_size = word & 0x000C;
    std::uint16_t wanted = erase_size;
    if (flash.Part.SmallSectorSize == 256) wanted = 0x0000;
    if (flash.Part.SmallSectorSize == 4096) wanted = 0x0004;
    if (wanted != erase_size) {
      word = static_cast<std::uint16_t>((word & ~0x000C) | wanted);
      WriteEepromWord(adapter, 0x12, word);
      HwlDebugPrint(kEepromTrace, "  Fixing word 12h, was incorrect sector erase size.\n");
    }
    if ((word & 0x0080) == 0) {
      word = static_cast<std::uint16_t>(word | 0x0080);
      WriteEepromWord(adapter, 0x12, word);
      HwlDebugPrint(kEepromTrace, "  Fixing word 12h, setting FLOP loaded from NVM.\n");
    }
  }
  if (HwlReadEeprom16(adapter, 0x15, &word) == HWL_SUCCESS && (word & 0x0080) != 0) {
    WriteEepromWord(adapter, 0x15, static_cast<std::uint16_t>(word & ~0x0080));
    HwlDebugPrint(kEepromTrace, "  Fixing word 15h, disabling HW NVM ID.\n");
  }
}

}  // namespace

HWL_STATUS HwlGbe1UpdateEepromChecksum(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const std::uint32_t code = Gbe1MacCode(adapter);
  if (Gbe1IsChipset(code)) {
    const ValidMarker marker = MarkerOf(code);
    std::uint16_t word = 0;
    if (HwlReadEeprom16(adapter, marker.word, &word) == HWL_SUCCESS) {
      WriteEepromWord(adapter, marker.word, static_cast<std::uint16_t>(word | marker.bit));
    }
  }
  if (code == GBE1_CODE_RALVO) FixFlashOpcodeWords(adapter);
  lan1g_hw* hw = Gbe1Hw(adapter);
  // A checksum that could not be written must not pass for a good one.
  if (lan1g_update_nvm_checksum(hw) != 0) return HwlStatus(kHwlEepromWriteFailure);
  std::uint16_t first = 0;
  (void)lan1g_read_nvm(hw, 0, 1, &first);  // lets the part settle after the write
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1ValidateEepromChecksum(HwlAdapter* adapter) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (lan1g_validate_nvm_checksum(Gbe1Hw(adapter)) != 0) return HwlStatus(kHwlFailedToReadEepromOrEepromImage);
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1CalculateEepromChecksum(HwlAdapter* adapter, std::uint16_t* checksum) {
  if (!HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (checksum == nullptr) return 1;
  std::uint16_t sum = 0;
  for (std::uint16_t index = 0; index < kChecksumWord; ++index) {
    std::uint16_t word = 0;
    // A word that could not be read would make any checksum a wrong one.
    if (HwlReadEeprom16(adapter, index, &word) != HWL_SUCCESS) return HwlStatus(kHwlFailedToReadEepromOrEepromImage);
    sum = static_cast<std::uint16_t>(sum + word);
  }
  *checksum = static_cast<std::uint16_t>(kChecksumTotal - sum);
  return HWL_SUCCESS;
}

bool _HwlGbe1IsEepromValid(HwlAdapter* adapter) {
  HwlDebugPrint(kFlashEntryTrace, "Entering _HwlGbe1IsEepromValid\n");
  if (_HwlGbe1IsSorrelFlashNvm(adapter)) return (ReadRegister(adapter, kEepromControl) & kEecdSorrelValid) != 0;
  HwlDebugPrint(kFlashTrace, "Validating EEPROM checksum\n");
  std::uint16_t checksum = 0;
  if (HwlGbe1CalculateEepromChecksum(adapter, &checksum) != HWL_SUCCESS) return false;
  return checksum == ReadEepromWord(adapter, kChecksumWord);
}
