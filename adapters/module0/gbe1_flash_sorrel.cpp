// The protected flash of the sorrel adapters answers no identification: its
// part is learnt from the erase opcodes a valid NVM configured into FLOP,
// from FLOP's sector-erase opcode when the flash is shared with the EEPROM,
// or by committing a test image with each candidate's opcodes and seeing
// whether the commit erased what was written before.
#include "gbe1_flash_sorrel.h"
#include "gbe1_context.h"
#include "gbe1_eeprom.h"
#include "gbe1_eeprom_checksum.h"
#include "hwl_flash_i.h"
#include "hwl_status.h"
#include "lan1g_api.h"
#include "lan1g_device_ids.h"

namespace {

constexpr HWL_DEBUG_MASK kFlashTrace = 0x80000;
constexpr HWL_DEBUG_MASK kFlashEntryTrace = GBE1_TRACE_ENTRY | kFlashTrace;

constexpr std::uint32_t kEepromControl = 0x00010;
constexpr std::uint32_t kFlashOpcodes = 0x0103C;  // FLOP

constexpr std::uint32_t kEecdFlashWriteBits = 0x30;  // bits 5:4
constexpr std::uint32_t kEecdFlashWritesOn = 0x20;
constexpr std::uint32_t kEecdFlashWritesOff = 0x10;
constexpr std::uint32_t kEecdCommit = 1u << 19;
constexpr std::uint32_t kEecdClearedForTrial = 1u << 20;
constexpr int kEecdSizeShift = 11;  // bits 14:11

constexpr std::uint32_t kWorkingWords = 2048;
constexpr std::uint32_t kTrialFlashBytes = 0x100000;
constexpr std::uint32_t kSharedFlashBytes = 0x80000;
constexpr std::uint16_t kSharedFlashId = 0x7A1C;  // until FLOP names the part
constexpr std::uint32_t kEecdOwnFlash = 1u << 25;  // clear: the flash is shared with the EEPROM
constexpr std::uint32_t kSmallSectorBytes = 4096;
// Bytes in the first two 4 KB sectors: written 0 before the trial, erased
// by a commit whose opcodes fit the part.
constexpr std::uint32_t kProbeBytes[] = {0x46, 0x1046};

constexpr std::uint32_t kSectorOpcodeWord = 0x11;
constexpr std::uint32_t kSectorSizeWord = 0x12;
constexpr std::uint32_t kChipOpcodeWord = 0x4A;

struct OpcodePart {
  std::uint8_t erase;  // the erase opcode FLOP holds
  std::uint16_t id;
};

// FLOP's chip-erase opcode as a valid NVM configures it.
constexpr OpcodePart kConfiguredParts[] = {
    {.erase = 0x62, .id = 0x1F86},
    {.erase = 0x60, .id = 0xBF86},
    {.erase = 0xC7, .id = 0x9D86},
    {.erase = 0x00, .id = 0x2086},
};

// FLOP's sector-erase opcode of a flash shared with the EEPROM.
constexpr OpcodePart kSharedParts[] = {
    {.erase = 0x20, .id = 0xBF00},
    {.erase = 0xD7, .id = 0x9D00},
    {.erase = 0xDB, .id = 0x2000},
};

struct Trial {
  std::uint16_t id;
  std::uint8_t chip_erase;
  std::uint8_t sector_erase;
  std::uint32_t sector_size;
  std::uint8_t not_first_maker;  // FLOP bit 18: every part but the first
};

constexpr Trial kTrials[] = {
    {.id = 0xBF86, .chip_erase = 0x60, .sector_erase = 0x20, .sector_size = 4096, .not_first_maker = 0},
    {.id = 0x9D86, .chip_erase = 0xC7, .sector_erase = 0xD7, .sector_size = 4096, .not_first_maker = 1},
    {.id = 0x2086, .chip_erase = 0x00, .sector_erase = 0xDB, .sector_size = 256, .not_first_maker = 1},
};

bool HandleValid(HwlAdapter* adapter) { return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__); }

HWL_STATUS SetFlashWrites(HwlAdapter* adapter, std::uint32_t bits) {
  std::uint32_t eecd = 0;
  const HWL_STATUS status = HwlReadMacRegister32(adapter, kEepromControl, &eecd);
  if (status != HWL_SUCCESS) return status;
  return HwlWriteMacRegister32(adapter, kEepromControl, (eecd & ~kEecdFlashWriteBits) | bits);
}

HWL_STATUS ApplyPart(HwlAdapter* adapter, std::uint16_t id, std::uint32_t size) {
  const HwlSpiFlashPart* part = nullptr;
  (void)_HwlFindSpiFlashPart(&id, &part);  // an unlisted ID takes the generic row
  return _HwlApplySpiFlashPart(adapter, part, size);
}

// Marks the probe bytes with 0 through the flash window, writes enabled
// only around the writes.
HWL_STATUS MarkProbeBytes(HwlAdapter* adapter) {
  HWL_STATUS status = SetFlashWrites(adapter, kEecdFlashWritesOn);
  for (std::uint32_t i = 0; status == HWL_SUCCESS && i < std::size(kProbeBytes); ++i) {
    status = HwlWriteFlash8(adapter, kProbeBytes[i], 0x00);
    if (i == 0) HwlDelayMilliseconds(100);
  }
  const HWL_STATUS disabled = SetFlashWrites(adapter, kEecdFlashWritesOff);
  HwlDelayMilliseconds(100);
  return status != HWL_SUCCESS ? status : disabled;
}

}  // namespace

const std::uint16_t kGbe1SorrelTestTemplate[GBE1_SORREL_TEMPLATE_WORDS] = {
    // 0x00-0x0F
    0x8888, 0x8888, 0x8887, 0x0B30, 0xFFFF, 0x00AB, 0xFFFF, 0xFFFF,
    0xFFFF, 0xFFFF, 0x226B, 0x0000, 0x7A1C, LAN1G_DEV_ID_OMBREY, 0x7A1C, LAN1G_OMBREY_FAMILY_WORD,
    // 0x10-0x1F
    0x0001, 0x2000, 0x7E14, 0x0000, 0x0000, 0x0008, 0x0000, 0x0700,
    0x6CC9, 0x3150, 0x070E, 0x040B, 0x0984, 0x0000, 0xC100, 0x0706,
    // 0x20-0x2F
    0x1000, 0x0000, 0x0F04, 0xFFFF, 0x4D01, 0xFFFF, 0xFFFF, 0xFFFF,
    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
    // 0x30-0x3F
    0x0100, 0x4000, 0x0001, 0x4007, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
    0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF, 0xFFFF,
    // 0x40-0x4F
    0x8000, 0x8000, LAN1G_DEV_ID_OMBREY, LAN1G_DEV_ID_OMBREY_2, LAN1G_DEV_ID_OMBREY_SINGLE_QUEUE, 0x0000, 0x0000,
    0x0000, 0x00F0, 0x0EC0, 0x6000, 0x0000, 0xE000, 0x0000, 0x0701, 0x000C,
};

HWL_STATUS _HwlGbe1GetConfiguredSorrelFlashIdAndSize(HwlAdapter* adapter, std::uint32_t* size, std::uint16_t* id) {
  if (!HandleValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (size == nullptr || id == nullptr) return HWL_INVALID_PARAMETER;
  HwlDebugPrint(kFlashEntryTrace,
                "Entering _HwlGbe1GetConfiguredSorrelFlashIdAndSize - reading and setting flash ID and size from the "
                "NVM\n");
  std::uint32_t eecd = 0;
  std::uint32_t flop = 0;
  HWL_STATUS status = HwlReadMacRegister32(adapter, kEepromControl, &eecd);
  if (status == HWL_SUCCESS) status = HwlReadMacRegister32(adapter, kFlashOpcodes, &flop);
  if (status != HWL_SUCCESS) return status;
  *size = 128u << ((eecd >> kEecdSizeShift) & 0xF);
  *id = 0;
  for (const OpcodePart& part : kConfiguredParts) {
    if (part.erase == (flop & 0xFF)) *id = part.id;
  }
  return ApplyPart(adapter, *id, *size);
}

HWL_STATUS _HwlGbe1FillAndCommitShadowRam(HwlAdapter* adapter, std::uint8_t chip_erase, std::uint8_t sector_erase,
                                          std::uint32_t sector_size, std::uint8_t flag) {
  if (!HandleValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HwlDebugPrint(kFlashEntryTrace,
                "Entering _HwlGbe1FillAndCommitShadowRam - Filling and committing shadow RAM with test image\n");
  const std::uint32_t small_sectors = sector_size == kSmallSectorBytes ? 1 : 0;
  const std::uint32_t flop = std::uint32_t{flag} << 18 | small_sectors << 16 | std::uint32_t{sector_erase} << 8 |
                             chip_erase;
  HWL_STATUS status = HwlWriteMacRegister32(adapter, kFlashOpcodes, flop);
  if (status == HWL_SUCCESS) {
    status = HwlWriteEeprom16(adapter, kSectorOpcodeWord, static_cast<std::uint16_t>(sector_erase << 8));
  }
  if (status == HWL_SUCCESS) {
    status = HwlWriteEeprom16(adapter, kSectorSizeWord, static_cast<std::uint16_t>(0x7E10 | small_sectors << 2));
  }
  if (status == HWL_SUCCESS) {
    status = HwlWriteEeprom16(adapter, kChipOpcodeWord, static_cast<std::uint16_t>(chip_erase << 8 | (flag & 1) << 5));
  }
  std::uint32_t eecd = 0;
  if (status == HWL_SUCCESS) status = HwlReadMacRegister32(adapter, kEepromControl, &eecd);
  if (status == HWL_SUCCESS) status = HwlWriteMacRegister32(adapter, kEepromControl, eecd | kEecdCommit);
  if (status != HWL_SUCCESS) return status;
  HwlDelayMilliseconds(200);
  bool erased = false;
  for (const std::uint32_t offset : kProbeBytes) {
    std::uint8_t byte = 0;
    status = HwlReadFlash8(adapter, offset, &byte);
    if (status != HWL_SUCCESS) return status;
    if (byte == 0xFF) erased = true;
  }
  return erased ? HWL_SUCCESS : HwlStatus(kHwlFlashIdIsUnknown);
}

HWL_STATUS _HwlGbe1GetSorrelFlashIdAndSize(HwlAdapter* adapter, std::uint32_t* size, std::uint16_t* id) {
  if (!HandleValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (size == nullptr || id == nullptr) return HWL_INVALID_PARAMETER;
  auto* image = static_cast<std::uint16_t*>(HwlAllocateMemory(kWorkingWords * 2, __FILE__, __LINE__));
  if (image == nullptr) return HwlStatus(kHwlResourceIsUnavailable);
  HwlDebugPrint(kFlashEntryTrace,
                "Entering _HwlGbe1GetSorrelFlashIdAndSize - using protected flash trial and error mechanism to detect "
                "the flash\n");
  *size = kTrialFlashBytes;
  for (std::uint32_t i = 0; i < kWorkingWords; ++i) image[i] = 0xFFFF;
  for (std::uint32_t i = 0; i < GBE1_SORREL_TEMPLATE_WORDS; ++i) image[i] = kGbe1SorrelTestTemplate[i];

  std::uint32_t eecd = 0;
  HWL_STATUS status = HwlReadMacRegister32(adapter, kEepromControl, &eecd);
  if (status == HWL_SUCCESS) status = HwlWriteMacRegister32(adapter, kEepromControl, eecd & ~kEecdClearedForTrial);
  if (status == HWL_SUCCESS) status = MarkProbeBytes(adapter);
  for (std::uint32_t i = 0; status == HWL_SUCCESS && i < kWorkingWords; ++i) {
    status = HwlWriteEeprom16(adapter, i, image[i]);
  }
  HwlFreeMemory(image, __FILE__, __LINE__);
  if (status != HWL_SUCCESS) return status;

  const Trial* found = nullptr;
  for (const Trial& trial : kTrials) {
    status = _HwlGbe1FillAndCommitShadowRam(adapter, trial.chip_erase, trial.sector_erase, trial.sector_size,
                                            trial.not_first_maker);
    if (status == HWL_SUCCESS) {
      found = &trial;
      break;
    }
  }
  if (found == nullptr) {
    *id = 0xFFFF;
    *size = 0;
    return status;
  }
  *id = found->id;
  return ApplyPart(adapter, found->id, kTrialFlashBytes);
}

HWL_STATUS _HwlGbe1GetSharedSorrelFlashId(HwlAdapter* adapter) {
  if (!HandleValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  std::uint32_t flop = 0;
  const HWL_STATUS status = HwlReadMacRegister32(adapter, kFlashOpcodes, &flop);
  if (status != HWL_SUCCESS) return status;
  for (const OpcodePart& part : kSharedParts) {
    if (part.erase == ((flop >> 8) & 0xFF)) return ApplyPart(adapter, part.id, kSharedFlashBytes);
  }
  return HwlStatus(kHwlFlashIdIsUnknown);
}

void _HwlGbe1IdentifySilentSorrelFlash(HwlAdapter* adapter, std::uint32_t eecd, std::uint32_t* size,
                                       std::uint16_t* id) {
  HwlFlashInfo& flash = adapter->FlashInfo;
  if ((eecd & kEecdOwnFlash) != 0) {
    flash.Part.UnprotectAtIdentification = 1;
    (void)_HwlUnprotectSerialFlash(adapter);  // a part that stays protected fails its erase, which says so
    // Either routine leaves the part it settled on in the record.
    if (_HwlGbe1IsEepromValid(adapter)) {
      (void)_HwlGbe1GetConfiguredSorrelFlashIdAndSize(adapter, size, id);  // the record says what it found
    } else {
      (void)_HwlGbe1GetSorrelFlashIdAndSize(adapter, size, id);  // the record says what it found
    }
    return;
  }
  flash.FlashId = kSharedFlashId;
  flash.SerialFlashSize = kSharedFlashBytes;
  flash.FlashSize = 0;
  flash.SerialIdentified = 0;
  HwlDebugPrint(kFlashTrace | GBE1_TRACE_INIT, "Shared and protected flash. Reading configuration data from register set\n");
  (void)_HwlGbe1GetSharedSorrelFlashId(adapter);  // an unknown part keeps the shared ID
  std::uint32_t words = 0;
  (void)HwlGbe1GetEepromSize(adapter, &words);  // fills the EEPROM record the checksum reads
  HwlDebugPrint(kFlashTrace | GBE1_TRACE_INIT, "Validating and correcting EEPROM checksum\n");
  (void)lan1g_validate_nvm_checksum(Gbe1Hw(adapter));  // the checksum's state is the NVM's own business here
  *id = flash.FlashId;
  *size = flash.SerialFlashSize;
}
