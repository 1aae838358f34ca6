// Flash detection, identification and mapping.
#include "fe100_eeprom_flash.h"

#include "fe100_i_devices.h"
#include "fe100_i_registers.h"
#include "hwl_flash_i.h"
#include "hwl_status.h"

namespace {
constexpr std::uint32_t kExpansionRomDword = 12;
constexpr std::uint32_t kThirdBarDword = 6;
}  // namespace

HWL_STATUS _HwlFe100DetectFlash(HwlAdapter* adapter, const HWL_DEVICE* device) {
  Fe100Context* context = Fe100Ctx(adapter);
  context->expansion_rom_enabled = 0;
  if (_HwlFe100IsMiniPciDevice(adapter)) {
    HwlDebugPrint(FE100_TRACE, "_HwlFe100DetectFlash - Mini PCI Flash ROM detection\n");
    if ((adapter->InitFlags & FE100_INIT_PCI_COMMAND) != 0) {
      HwlDebugPrint(FE100_TRACE, "Reading PCI expansion BAR\n");
      std::uint32_t rom = 0;
      if (HwlReadPciConfig32(&adapter->Location, kExpansionRomDword, &rom) == HWL_SUCCESS && (rom & 1) == 0) {
        context->expansion_rom_saved = rom;
        context->expansion_rom_enabled = 1;
        std::uint32_t bar = 0;
        (void)HwlReadPciConfig32(&adapter->Location, kThirdBarDword, &bar);  // an unreadable BAR reads 0
        HwlDebugPrint(FE100_TRACE, "Writing PCI expansion BAR\n");
        (void)HwlWritePciConfig32(&adapter->Location, kExpansionRomDword, bar | 1);  // checked by the read below
        HwlDelayMilliseconds(100);
      }
    }
  }
  std::uint64_t address = device != nullptr ? HwlGetDeviceResource(device, 1, HWL_RESOURCE_MEMORY) : 0;
  HwlDebugPrint(FE100_TRACE, "Reading EEPROM for LOM mode\n");
  std::uint16_t word3 = 0;
  (void)HwlReadEeprom16(adapter, 3, &word3);  // an unreadable word names no LOM board
  if ((word3 & 0x0800) != 0) {
    HwlDebugPrint(FE100_TRACE, "_HwlFe100DetectFlash - Flash LOM detection\n");
    std::uint32_t rom = 0;
    (void)HwlReadPciConfig32(&adapter->Location, kExpansionRomDword, &rom);  // unreadable: no ROM BAR
    if (address == 0 || (rom & ~1u) == 0) address = 0;
  }
  adapter->FlashInfo.WindowPhysical = address;
  return address != 0 ? HWL_SUCCESS : HwlStatus(kHwlFlashDoesNotExist);
}

HWL_STATUS _HwlFe100MapAndIdFlash(HwlAdapter* adapter) {
  HwlFlashInfo& flash = adapter->FlashInfo;
  HwlDebugPrint(FE100_TRACE, "_HwlFe100MapAndIdFlash: FlashAddress = %x\n",
                static_cast<std::uint32_t>(flash.WindowPhysical));
  if (flash.WindowPhysical == 0) return HwlStatus(kHwlFlashDoesNotExist);
  HwlDebugPrint(FE100_TRACE, "_HwlFe100MapAndIdFlash: Mapping Flash\n");
  HWL_DEVICE_ADDRESS window = 0;
  const std::uint32_t id_window = FE100_FLASH_ID_WINDOW;
  if (HwlMapPhysicalMemory(&window, flash.WindowPhysical, &id_window) != HWL_SUCCESS || window == 0) {
    flash.FlashId = 0;
    flash.FlashSize = 0;
    flash.WindowVirtual = 0;
    return HwlStatus(kHwlMemoryMappingFailed);
  }
  flash.WindowVirtual = window;
  flash.FlashSize = id_window;
  HwlDebugPrint(FE100_TRACE, "_HwlFe100MapAndIdFlash: Get Flash ID & Size\n");
  std::uint32_t size = 0;
  std::uint16_t id = 0;
  (void)_HwlGetFlashIdAndSize(adapter, &size, &id);  // an unknown part has size 0
  HwlDebugPrint(FE100_TRACE, "_HwlFe100MapAndIdFlash: UnMapping Flash\n");
  (void)HwlUnmapPhysicalMemory(window, flash.WindowPhysical, id_window);  // nothing to do on a refusal
  flash.WindowVirtual = 0;
  Fe100Ctx(adapter)->flash_part_size = size;
  const std::uint32_t mapped = size < FE100_FLASH_WINDOW ? size : FE100_FLASH_WINDOW;
  HwlDebugPrint(FE100_TRACE, "_HwlFe100MapAndIdFlash: ReMapping Flash for size %d\n", mapped);
  window = 0;
  if (mapped != 0 && HwlMapPhysicalMemory(&window, flash.WindowPhysical, &mapped) == HWL_SUCCESS && window != 0) {
    flash.WindowVirtual = window;
    flash.FlashId = id;
    flash.FlashSize = mapped;  // what the generic flash layer may reach
    flash.ModuleWord = 0;
  } else {
    flash.WindowVirtual = 0;
    flash.FlashId = 0;
    flash.FlashSize = 0;
  }
  return HWL_SUCCESS;
}

void _HwlFe100UnmapFlash(HwlAdapter* adapter) {
  HwlFlashInfo& flash = adapter->FlashInfo;
  if (flash.WindowVirtual == 0) return;
  (void)HwlUnmapPhysicalMemory(flash.WindowVirtual, flash.WindowPhysical, flash.FlashSize);  // nothing to do
  flash.WindowVirtual = 0;
}

HWL_STATUS _HwlFe100EnableFlashWrites(HwlAdapter* adapter) {
  const std::uint8_t control = _HwlFe100Csr8(adapter, FE100_CSR_FLASH_CONTROL);
  _HwlFe100SetCsr8(adapter, FE100_CSR_FLASH_CONTROL, static_cast<std::uint8_t>((control | 0x01) & ~0x02));
  return HWL_SUCCESS;
}

HWL_STATUS _HwlFe100DisableFlashWrites(HwlAdapter* adapter) {
  const std::uint8_t control = _HwlFe100Csr8(adapter, FE100_CSR_FLASH_CONTROL);
  _HwlFe100SetCsr8(adapter, FE100_CSR_FLASH_CONTROL, static_cast<std::uint8_t>((control | 0x02) & ~0x01));
  return HWL_SUCCESS;
}
