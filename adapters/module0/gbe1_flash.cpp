// Where a gigabit adapter's flash lives, its mapping and its part: behind a
// memory BAR, inside the register window at 128 KB, or in the chipset's flash
// controller; identified on the serial lines, as a parallel part, as the
// protected flash of the integrated-NVM parts, or (sorrel) from the NVM.
#include "gbe1_flash.h"
#include "gbe1_context.h"
#include "gbe1_eeprom_checksum.h"
#include "gbe1_flash_fennick_image.h"
#include "gbe1_flash_sorrel.h"
#include "gbe1_i_registers.h"
#include "gbe1_register_access.h"
#include "hwl_bar_i.h"
#include "hwl_flash_i.h"
#include "hwl_status.h"
#include "lan1g_api.h"
#include "lan1g_osdep.h"

namespace {

using namespace gbe1_access;

constexpr HWL_DEBUG_MASK kFlashTrace = 0x80000;
constexpr HWL_DEBUG_MASK kFlashEntryTrace = GBE1_TRACE_ENTRY | kFlashTrace;

constexpr std::uint32_t kEepromControl = 0x0010;
constexpr std::uint32_t kFlashAccess = 0x001C;
constexpr std::uint32_t kTrevantFlashPresence = 0x05BBC;
constexpr std::uint32_t kFlashPresence = 0x05BFC;
constexpr std::uint32_t kFennickFlashId = 0x12068;
constexpr std::uint32_t kFlashOpcodes = 0x103C;  // FLOP


// The parallel parts' command address 0x5555 must lie inside the window
// that identification maps.
constexpr std::uint32_t kIdentificationWindowBytes = 0x5556;
constexpr std::uint32_t kEepromLimitUnit = 64 * 1024;
constexpr std::uint16_t kProtectedFlashId = 0xFAFA;

constexpr std::uint32_t kRegisterWindowBytes = 0x20000;
constexpr std::uint32_t kChipsetControllerBytes = 160;
constexpr std::uint16_t kChipsetFlashId = 0xA086;
constexpr std::uint16_t kNoFlash = 0xFFFF;

std::uint32_t Read(HwlAdapter* adapter, std::uint32_t offset) {
  std::uint32_t value = 0;
  if (HwlReadMacRegister32(adapter, offset, &value) != HWL_SUCCESS) return 0;  // reads as nothing present
  return value;
}

// Bits 8-10 or 13 of the flash-presence register: a flash behind the
// register window.
bool FlashPresent(std::uint32_t value) { return (value & 0x2700) != 0; }

// The integrated-NVM parts' NVM type: 2 no external flash, 1 open flash,
// 0 protected flash.
std::uint32_t IntegratedNvmType(HwlAdapter* adapter) {
  if ((Read(adapter, kEepromControl) & (1u << 19)) == 0) return 2;
  return (Read(adapter, kFlashAccess) & (1u << 6)) == 0 ? 1 : 0;
}

// The flash that follows the registers in BAR 0, or 0 when the open has no
// BAR 0 address: the registers' offset alone names no memory of the device.
std::uint64_t FlashInsideBarZero(const HwlAdapter* adapter) {
  const std::uint64_t base = adapter->RegisterWindowPhysical;
  return base != 0 ? base + kRegisterWindowBytes : 0;
}

void ClearFlashRecord(HwlFlashInfo& flash) {
  flash.FlashSize = 0;
  flash.SerialFlashSize = 0;
  flash.ModuleWord = 0;
  flash.FlashId = kNoFlash;
  flash.Part.Id = kNoFlash;
}

}  // namespace

HWL_STATUS _HwlGbe1GetFlashPhysicalAddress(HwlAdapter* adapter, const HWL_DEVICE* device) {
  const std::uint32_t code = Gbe1MacCode(adapter);
  HwlFlashInfo& flash = adapter->FlashInfo;
  std::uint64_t address = 0;
  if (Gbe1HasIntegratedNvm(code)) {
    const std::uint32_t id = Read(adapter, kFennickFlashId);
    const std::uint8_t byte1 = static_cast<std::uint8_t>(id >> 8);
    if ((id & 0xFF) == 0xFF || (id >> 8) == 0xFFFFFF) {
      flash.FlashId = kNoFlash;
    } else {
      const std::uint8_t low = byte1 == 0xBF ? static_cast<std::uint8_t>(id >> 24) : static_cast<std::uint8_t>(id >> 16);
      flash.FlashId = static_cast<std::uint16_t>(byte1 << 8 | low);
      if (FlashPresent(Read(adapter, kFlashPresence))) address = FlashInsideBarZero(adapter);
    }
  } else if (code == GBE1_CODE_RALVO || Gbe1Generation(code) == 3) {
    address = _HwlGbe1MemoryResource(device, 2);
  } else if (Gbe1IsLaterServer(code)) {
    const std::uint32_t presence = Read(adapter, code == GBE1_CODE_TREVANT ? kTrevantFlashPresence : kFlashPresence);
    if (FlashPresent(presence)) address = FlashInsideBarZero(adapter);
  } else {
    // The flash's BAR follows BAR 0. A record lists only the BARs a function
    // decodes, so without BAR 0 (an adapter on the configuration window) the
    // flash's is the first memory resource.
    const std::uint64_t first = _HwlGbe1MemoryResource(device, 0);
    const bool bar_zero = first == 0 || _HwlIsBarZeroAddress(adapter->Location, first);
    address = _HwlGbe1MemoryResource(device, bar_zero ? 1 : 0);
  }
  flash.WindowPhysical = address;
  return address != 0 ? HWL_SUCCESS : HwlStatus(kHwlFlashDoesNotExist);
}

namespace {

[[nodiscard]] HWL_STATUS MapAndIdFlash(HwlAdapter* adapter) {
  const std::uint32_t code = Gbe1MacCode(adapter);
  HwlDebugPrint(kFlashEntryTrace, "Entering HwlGbe1MapAndIdFlash, MacType: %x\n", adapter->MacType);
  HwlFlashInfo& flash = adapter->FlashInfo;
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  lan1g_hw* hw = Gbe1Hw(adapter);
  const bool chipset_controller = Gbe1IsChipset(code) && !hw->mac.fpga_platform;
  // The chipset's NVM lives behind its flash controller: NVM use maps the
  // controller even when flash use was not asked for.
  const bool nvm_needs_controller =
      chipset_controller && (adapter->InitFlags & GBE1_INIT_NVM) != 0 && hw->flash_address == 0;

  if (code == GBE1_CODE_WEXLEY || ((adapter->InitFlags & GBE1_INIT_FLASH) == 0 && !nvm_needs_controller)) {
    ClearFlashRecord(flash);
    return HwlStatus(kHwlFlashDoesNotExist);
  }
  const std::uint32_t nvm_type = code == GBE1_CODE_FENNICK ? IntegratedNvmType(adapter) : 0;
  if (code == GBE1_CODE_FENNICK && nvm_type != 2 && flash.FlashSize != 0) return HWL_SUCCESS;
  if (flash.WindowVirtual != 0) return HWL_SUCCESS;
  if (code == GBE1_CODE_FENNICK && nvm_type == 2) {
    ClearFlashRecord(flash);
    return HWL_SUCCESS;
  }
  const bool sorrel = _HwlGbe1IsSorrelFlashNvm(adapter);
  if (Gbe1IsOmbreyFamily(code) && !sorrel) {
    flash.SerialFlashSize = 0;
    flash.FlashId = 0;
    flash.FlashSize = 0;
    return HWL_SUCCESS;
  }

  const std::uint64_t physical = flash.WindowPhysical;
  HwlDebugPrint(kFlashTrace | GBE1_TRACE_INIT, "Flash Address: %08X'%08X\n", static_cast<std::uint32_t>(physical >> 32),
                static_cast<std::uint32_t>(physical));
  if (chipset_controller) {
    if (physical == 0) return HwlStatus(kHwlFlashDoesNotExist);
    HwlDebugPrint(kFlashTrace | GBE1_TRACE_INIT, "Mapping Baltree Flash Controller\n");
    std::uint32_t bytes = kChipsetControllerBytes;
    HWL_DEVICE_ADDRESS window = 0;
    const HWL_STATUS status = HwlMapPhysicalMemory(&window, physical, &bytes);
    if (status != HWL_SUCCESS) return status;
    flash.WindowVirtual = window;
    context->flash_mapped_bytes = bytes;
    hw->flash_address = window;
    HwlDebugPrint(kFlashTrace | GBE1_TRACE_INIT, "Baltree Flash Controller Registers Mapped to: %8.8x",
                  static_cast<std::uint32_t>(window));
    HwlDebugPrint(kFlashTrace | GBE1_TRACE_INIT, "Reading flash size from Baltree flash controller register 0\n");
    const std::uint32_t region = lan1g_read_flash_reg32(adapter, window, 0);
    const std::uint32_t base = region & 0x1FFF;
    const std::uint32_t limit = (region >> 16) & 0x1FFF;
    // A limit below the base describes no flash, not four gigabytes of it.
    const std::uint32_t size = limit >= base ? (limit - base + 1) * 4096 : 0;
    HwlDebugPrint(kFlashTrace | GBE1_TRACE_INIT, "Flash Size = 0x%08x\n", size);
    flash.FlashSize = size;
    flash.SerialFlashSize = size;
    flash.FlashId = kChipsetFlashId;
    flash.ModuleWord = 0;
    flash.Part.Id = kNoFlash;
    return HWL_SUCCESS;
  }

  if (physical == 0 && code != GBE1_CODE_FENNICK) return HwlStatus(kHwlFlashDoesNotExist);
  if (physical != 0) {
    std::uint32_t bytes = kIdentificationWindowBytes;
    HWL_DEVICE_ADDRESS window = 0;
    const HWL_STATUS status = HwlMapPhysicalMemory(&window, physical, &bytes);
    if (status != HWL_SUCCESS) return status;
    flash.WindowVirtual = window;
    context->flash_mapped_bytes = bytes;
    // The window's accessors check their offsets against the flash size.
    flash.FlashSize = bytes;
  }

  std::uint32_t found_size = 0;
  std::uint16_t found_id = kNoFlash;
  if (!Gbe1HasParallelFlash(code)) {
    HWL_STATUS identified = Gbe1HasIntegratedNvm(code) && nvm_type == 0 ? _HwlGbe1IdentifyProtectedFlash(adapter)
                                                        : _HwlIdentifySerialFlash(adapter);
    found_id = flash.FlashId;
    found_size = flash.SerialFlashSize;
    if (identified != HWL_SUCCESS && code == GBE1_CODE_PRATTONLAN) {
      identified = _HwlGetFlashIdAndSize(adapter, &found_size, &found_id);
      if (identified != HWL_SUCCESS) found_size = 0;
    }
    if (identified == HWL_SUCCESS && Gbe1Generation(code) >= 3) {
      (void)_HwlGbe1SetFlashOpcodesInRegisterSet(adapter);  // always 0
    }
    if (sorrel) {
      const std::uint32_t eecd = Read(adapter, kEepromControl);
      if (identified != HWL_SUCCESS) {
        _HwlGbe1IdentifySilentSorrelFlash(adapter, eecd, &found_size, &found_id);
      } else if (!_HwlGbe1IsEepromValid(adapter)) {
        (void)_HwlGbe1SetFlashOpcodesInRegisterSet(adapter);  // always 0
      }
    }
  } else {
    if (_HwlGetFlashIdAndSize(adapter, &found_size, &found_id) != HWL_SUCCESS) found_size = 0;
  }

  flash.Part.Size = found_size;
  if (physical != 0) {
    HwlDebugPrint(kFlashTrace | GBE1_TRACE_INIT, "Flash ID: %04X Size: %08X\n", found_id, found_size);
    (void)HwlUnmapPhysicalMemory(flash.WindowVirtual, physical, context->flash_mapped_bytes);  // mapped again below
    flash.WindowVirtual = 0;
    context->flash_mapped_bytes = 0;
  }

  const std::uint32_t limit = Gbe1IsOmbreyFamily(code) ? found_size : _HwlGbe1GetFlashSizeFromEeprom(adapter);
  std::uint32_t size = found_size;
  flash.SerialFlashSize = found_size;
  if (found_size > limit) {
    HwlDebugPrint(kFlashTrace | GBE1_TRACE_INIT,
                  "Physical flash size is larger than EEPROM setting - setting flash size to %d\n", limit);
    size = limit;
  }

  // An unknown part has no size to map; the next flash operation tries again.
  if (physical != 0 && size != 0) {
    std::uint32_t bytes = size;
    HWL_DEVICE_ADDRESS window = 0;
    const HWL_STATUS status = HwlMapPhysicalMemory(&window, physical, &bytes);
    if (status != HWL_SUCCESS) {
      flash.FlashSize = 0;
      return status;
    }
    flash.WindowVirtual = window;
    context->flash_mapped_bytes = bytes;
  }
  flash.FlashId = found_id;
  flash.FlashSize = size;
  flash.ModuleWord = 0;

  if (code == GBE1_CODE_TREVANT) {
    std::uint8_t value = 0;
    const HWL_STATUS status = HwlReadFlash8(adapter, 0, &value);
    HwlDebugPrint(kFlashTrace, "Workaround for first FLASH read: value 0x%02X (0x%08x)\n", value, status);
  }
  if (code == GBE1_CODE_FENNICK) {
    _HwlFennickSetupFlashOperations(adapter);
    if (flash.WindowVirtual != 0) {
      (void)HwlUnmapPhysicalMemory(flash.WindowVirtual, physical, context->flash_mapped_bytes);  // forgotten either way
      flash.WindowVirtual = 0;
      context->flash_mapped_bytes = 0;
    }
    flash.FlashSize = flash.SerialFlashSize;
  }
  return HWL_SUCCESS;
}

}  // namespace

HWL_STATUS HwlGbe1MapAndIdFlash(HwlAdapter* adapter) {
  HwlGbe1ModuleContext* context = Gbe1Context(adapter);
  // A call made from inside the identification (the first-read workaround's
  // size check) answers from the record as it stands.
  if (context->identifying_flash) {
    return adapter->FlashInfo.WindowVirtual != 0 ? HWL_SUCCESS : HwlStatus(kHwlFlashDoesNotExist);
  }
  context->identifying_flash = true;
  const HWL_STATUS status = MapAndIdFlash(adapter);
  context->identifying_flash = false;
  return status;
}

std::uint32_t _HwlGbe1GetFlashSizeFromEeprom(HwlAdapter* adapter) {
  const std::uint32_t code = Gbe1MacCode(adapter);
  if (!_HwlGbe1IsEepromValid(adapter)) return kEepromLimitUnit;
  std::uint32_t field = 0;
  if (code == GBE1_CODE_TAMSIN) {
    field = (ReadEepromWord(adapter, 0x28) >> 1) & 0x7;
  } else if (Gbe1HasIntegratedNvm(code)) {
    field = ReadEepromWord(adapter, 0x11) & 0x7;
    if (field < 3) return kEepromLimitUnit;
  } else if (!Gbe1IsEarly(code)) {
    field = (ReadEepromWord(adapter, 0x0F) >> 8) & 0x7;
  } else {
    field = (ReadEepromWord(adapter, 0x0F) >> 9) & 0x3;
  }
  std::uint32_t limit = kEepromLimitUnit << field;
  if (Gbe1IsLaterServer(code)) {
    const bool full = code == GBE1_CODE_TREVANT ? (ReadEepromWord(adapter, 0x0F) & 0x20) != 0
                                                : (ReadEepromWord(adapter, 0x28) & 0x1) != 0;
    if (!full && limit >= 256 * 1024) limit -= 128 * 1024;
  }
  return limit;
}

HWL_STATUS _HwlGbe1SetFlashOpcodesInRegisterSet(HwlAdapter* adapter) {
  HwlDebugPrint(kFlashEntryTrace,
                "Entering _HwlGbe1SetFlashOpcodesInRegisterSet - programming FLOP register\n");
  const HwlSpiFlashPart& part = adapter->FlashInfo.Part;
  std::uint32_t value = 0;
  if (Gbe1Generation(Gbe1MacCode(adapter)) >= 3) {
    value = std::uint32_t{part.SectorEraseOpcode} << 8 | part.ChipEraseOpcode;
    WriteMac(adapter, kFlashOpcodes, value);  // the erase that follows shows whether it took
  } else if (_HwlGbe1IsSorrelFlashNvm(adapter)) {
    value = std::uint32_t{(part.Id >> 8) != 0xBF} << 18 | std::uint32_t{part.SmallSectorSize == 4096} << 16 |
            std::uint32_t{part.SectorEraseOpcode} << 8 | part.ChipEraseOpcode;
    WriteMac(adapter, kFlashOpcodes, value);
  }
  HwlDebugPrint(kFlashTrace, "Wrote 0x%08X to FLOP offset 0x%08X register\n", value, kFlashOpcodes);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1IdentifyProtectedFlash(HwlAdapter* adapter) {
  const HwlSpiFlashPart* row = nullptr;
  for (const HwlSpiFlashPart& part : kHwlSpiFlashParts) {
    if (part.Id == kProtectedFlashId) row = &part;
  }
  if (row == nullptr) return HwlStatus(kHwlFlashIdIsUnknown);
  std::uint32_t size = row->Size;
  if (size == 0) {
    adapter->FlashInfo.FlashId = kProtectedFlashId;
    size = kEepromLimitUnit << ((Read(adapter, kFlashAccess) >> 17) & 0x7);
  }
  (void)_HwlApplySpiFlashPart(adapter, row, size);  // the adapter's own handle: it applies
  return HWL_SUCCESS;
}
