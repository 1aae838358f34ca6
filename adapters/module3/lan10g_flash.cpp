// The 10-gigabit controller's flash: the serial lines on FLA through which
// the core identifies it, orvik's FLSW registers, the mapping (a small
// window for identification, then the part's size as far as the NVM
// configuration allows), FLOP's erase opcodes, and the queries that report
// what was found.
#include "lan10g_flash.h"

#include "hwl_defaults.h"
#include "hwl_flash_i.h"
#include "hwl_operation_rows_i.h"
#include "hwl_status.h"
#include "lan10g_flash_modules.h"
#include "lan10g_flash_update.h"
#include "lan10g_i_polls.h"

namespace {

constexpr HWL_DEBUG_MASK kFlashTrace = 0x80000;
constexpr HWL_DEBUG_MASK kMappingTrace = kFlashTrace | LAN10G_TRACE_INIT;

constexpr std::uint32_t kFlashAccess = 0x1001C;  // FLA: the serial lines
constexpr HwlSerialFlashLines kFlaLines = {.Control = kFlashAccess, .ClockMask = 0x1, .SelectMask = 0x2,
                                           .Data = kFlashAccess, .DataOutMask = 0x4, .DataInMask = 0x8,
                                           .DataInShift = 3};
constexpr std::uint32_t kRequest = 0x10;
constexpr std::uint32_t kGrant = 0x20;
constexpr std::uint32_t kGrantPollUs = 100;
constexpr std::uint32_t kFlswSizeShift = 17;      // FLA bits 17-19
constexpr std::uint32_t kFlswOtherSizeShift = 12;  // bits 12-14, when 17-19 read 0

constexpr std::uint32_t kFlswControl = 0x15F48;  // data and count follow

constexpr std::uint32_t kFlashOpcodes = 0x1013C;  // FLOP

// Identification reaches no further into the flash than the parallel
// parts' command address.
constexpr std::uint32_t kIdentificationBytes = 0x5555;
constexpr std::uint32_t kSmallestFlash = 0x10000;
constexpr std::uint16_t kFlswPartId = 0xFAFA;
constexpr std::uint16_t kNoFlash = 0xFFFF;
constexpr std::uint32_t kNvmTypeFlsw = 0;
constexpr std::uint32_t kNvmTypeNone = 2;

// Orvik's flash behind FLSW: what is there and how big, from the part
// table's row and FLA's size fields.
[[nodiscard]] HWL_STATUS IdentifyFlswFlash(HwlAdapter* adapter) {
  std::uint16_t id = kFlswPartId;
  const HwlSpiFlashPart* part = nullptr;
  if (!_HwlFindSpiFlashPart(&id, &part)) return HwlStatus(kHwlFlashIdIsUnknown);
  std::uint32_t size = part->Size;
  if (size == 0) {
    const std::uint32_t fla = HwlReadRegister32(adapter, kFlashAccess);
    std::uint32_t code = (fla >> kFlswSizeShift) & 0x7;
    if (code == 0) code = (fla >> kFlswOtherSizeShift) & 0x7;
    size = kSmallestFlash << code;
  }
  return _HwlApplySpiFlashPart(adapter, part, size);
}

// FLOP holds the part's chip-erase opcode and the erase the controller
// uses for smaller pieces: sectors from tessal on, blocks before.
void SetFlashOpcodes(HwlAdapter* adapter) {
  const HwlSpiFlashPart& part = adapter->FlashInfo.Part;
  const std::uint8_t piece = Lan10gIsTessalOrLater(adapter->MacType) ? part.SectorEraseOpcode : part.BlockEraseOpcode;
  const std::uint32_t value = std::uint32_t{part.ChipEraseOpcode} << 8 | piece;
  if (HwlReadRegister32(adapter, kFlashOpcodes) == value) return;
  (void)HwlWriteMacRegister32(adapter, kFlashOpcodes, value);  // the erase that follows shows whether it took
  HwlDebugPrint(kFlashTrace, "Wrote %X to FLOP register\n", value);
}

void ForgetFlash(HwlFlashInfo& flash) {
  flash.FlashSize = 0;
  flash.SerialFlashSize = 0;
  flash.Part.Size = 0;
  flash.FlashId = kNoFlash;
}

bool IsOrvik(HwlAdapter* adapter) { return Lan10gIsOrvikOrLater(adapter->MacType); }

struct FlswInputs {
  HwlAdapter* adapter;
  std::uint32_t code;
};

// Orvik's flash behind FLSW: the core's FLSW set in place of the window's
// operations, and the flash-module operations.
const HwlOperationRow<FlswInputs> kOrvikFlswRows[] = {
    {.slots = {.IsFlashModuleSupported = _HwlLan10gIsFlashModuleSupported,
               .GetFlashModuleSize = _HwlLan10gGetFlashModuleSize,
               .ReadFlash32 = _HwlFlswReadFlash32,
               .ReadFlash16 = _HwlFlswReadFlash16,
               .ReadFlash8 = _HwlFlswReadFlash8,
               .ReadFlashImage = _HwlFlswReadFlashImage,
               .ReadFlashModule = _HwlLan10gReadFlashModule,
               .EnableFlashWrites = _HwlFlswEnableFlashWrites,
               .DisableFlashWrites = _HwlFlswDisableFlashWrites,
               .WriteFlash32 = _HwlFlswWriteFlash32,
               .WriteFlash16 = _HwlFlswWriteFlash16,
               .WriteFlash8 = _HwlFlswWriteFlash8,
               .EraseFlashRegion = HwlFlswEraseFlashRegion,
               .WriteFlashImage = _HwlOrvikWriteFlashImage,
               .WriteFlashRegion = _HwlFlswWriteFlashRegion,
               .WriteSharedFlashImage = _HwlOrvikWriteSharedFlashImage,
               .VerifyFlash = _HwlGenericVerifyFlash}},
};

}  // namespace

void _HwlLan10gSetupSerialFlashInterface(HwlAdapter* adapter) {
  _HwlSetSerialFlashLines(adapter, kFlaLines, _HwlLan10gAcquireSerialFlash, _HwlLan10gReleaseSerialFlash);
}

void _HwlLan10gSetupFlswRegisters(HwlAdapter* adapter) {
  _HwlSetFlswRegisters(adapter, IsOrvik(adapter) ? kFlswControl : 0);
}

HWL_STATUS _HwlLan10gAcquireSerialFlash(HwlAdapter* adapter) {
  (void)HwlWriteMacRegister32(adapter, kFlashAccess, HwlReadRegister32(adapter, kFlashAccess) | kRequest);
  bool granted = false;
  for (std::uint32_t poll = 0; poll < gLan10gModulePolls.FlashGrant && !granted; ++poll) {
    granted = (HwlReadRegister32(adapter, kFlashAccess) & kGrant) != 0;
    if (!granted) HwlDelayMicroseconds(kGrantPollUs);
  }
  // The core ignores the answer: a command on lines not granted reads no
  // part, and that is what the caller sees.
  _HwlIdleSerialFlashLines(adapter);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gReleaseSerialFlash(HwlAdapter* adapter) {
  return HwlWriteMacRegister32(adapter, kFlashAccess, HwlReadRegister32(adapter, kFlashAccess) & ~kRequest);
}

void _HwlLan10gSetupFlash(HwlAdapter* adapter) {
  _HwlLan10gSetupSerialFlashInterface(adapter);
  _HwlLan10gSetupFlswRegisters(adapter);
  (void)_HwlLan10gMapFlash(adapter);  // a flash not found is no failure of the open; the queries try again
}

void _HwlOrvikUseFlswFlash(HwlAdapter* adapter) {
  const FlswInputs inputs{adapter, adapter->MacType};
  _HwlApplyOperationRows<FlswInputs>(kOrvikFlswRows, inputs, kFlashTrace, adapter->Operations);
}

HWL_STATUS _HwlLan10gMapFlash(HwlAdapter* adapter) {
  HwlFlashInfo& flash = adapter->FlashInfo;
  if ((adapter->InitFlags & LAN10G_INIT_FLASH) == 0) {
    ForgetFlash(flash);  // never mapped without the flag
    return HwlStatus(kHwlFlashDoesNotExist);
  }
  const bool orvik = IsOrvik(adapter);
  const std::uint32_t nvm_type = orvik ? _HwlOrvikGetNvmType(adapter) : kNvmTypeNone;
  if (flash.WindowVirtual != 0 || (orvik && nvm_type != kNvmTypeNone && flash.FlashSize != 0)) return HWL_SUCCESS;

  const std::uint64_t physical = flash.WindowPhysical;
  HwlDebugPrint(kMappingTrace, "Flash Address: %08X'%08X\n", static_cast<std::uint32_t>(physical >> 32),
                static_cast<std::uint32_t>(physical));
  if (physical == 0) return HwlStatus(kHwlFlashDoesNotExist);

  const bool flsw = orvik && nvm_type == kNvmTypeFlsw;
  HWL_DEVICE_ADDRESS window = 0;
  HWL_STATUS status = HwlMapPhysicalMemory(&window, physical, &kIdentificationBytes);
  if (status != HWL_SUCCESS) return status;
  const HWL_STATUS identified = flsw ? IdentifyFlswFlash(adapter) : _HwlIdentifySerialFlash(adapter);
  // A part not identified has no size, and its opcodes stay the device's.
  const std::uint32_t found = identified == HWL_SUCCESS ? flash.SerialFlashSize : 0;
  HwlDebugPrint(kMappingTrace, "Flash ID: %04X Size: %08X\n", flash.FlashId, found);
  if (identified == HWL_SUCCESS) SetFlashOpcodes(adapter);
  (void)HwlUnmapPhysicalMemory(window, physical, kIdentificationBytes);  // mapped again below

  std::uint32_t size = found;
  const std::uint32_t limit = _HwlLan10gFlashSizeLimit(adapter);
  if (size > limit) {
    HwlDebugPrint(kMappingTrace, "Physical flash size is larger than EEPROM setting - setting flash size to %d\n",
                  limit);
    size = limit;
  }
  flash.SerialFlashSize = found;
  flash.Part.Size = found;
  if (flsw) {
    // FLSW reaches the whole part; there is no window to keep.
    flash.FlashSize = found;
    if (identified == HWL_SUCCESS) _HwlOrvikUseFlswFlash(adapter);
    return identified;
  }
  flash.FlashSize = 0;
  // An unknown part has no size to map; the next query tries again.
  if (size == 0) return identified != HWL_SUCCESS ? identified : HwlStatus(kHwlFlashDoesNotExist);
  status = HwlMapPhysicalMemory(&window, physical, &size);
  if (status != HWL_SUCCESS) return status;
  flash.WindowVirtual = window;
  flash.FlashSize = size;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10gGetFlashAddress(HwlAdapter* adapter, HWL_DEVICE_ADDRESS* mapping, std::uint64_t* physical) {
  if (mapping == nullptr) return 1;
  (void)_HwlLan10gMapFlash(adapter);  // the record says what was found
  return _HwlAnswerFlashAddress(adapter, mapping, physical);
}

HWL_STATUS _HwlLan10gGetFlashSize(HwlAdapter* adapter, std::uint32_t* size) {
  if (size == nullptr) return 1;
  (void)_HwlLan10gMapFlash(adapter);  // the ID says what was found
  *size = adapter->FlashInfo.FlashSize;
  return HwlGetFlashPartNameForId(adapter->FlashInfo.FlashId, nullptr);
}

HWL_STATUS _HwlLan10gGetFlashId(HwlAdapter* adapter, std::uint16_t* id) {
  if (id == nullptr) return 1;
  (void)_HwlLan10gMapFlash(adapter);  // the ID says what was found
  *id = adapter->FlashInfo.FlashId;
  return HwlGetFlashPartNameForId(adapter->FlashInfo.FlashId, nullptr);
}

HWL_STATUS _HwlLan10gGetFlashInfo(HwlAdapter* adapter, HwlFlashInfo* info) {
  if (info == nullptr) return 1;
  (void)_HwlLan10gMapFlash(adapter);  // the ID says what was found
  *info = adapter->FlashInfo;
  return HwlGetFlashPartNameForId(adapter->FlashInfo.FlashId, nullptr);
}
