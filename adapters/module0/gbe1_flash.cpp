// Where a gigabit adapter's flash lives, and its mapping: behind a memory
// BAR, inside the register window at 128 KB, or in the chipset's flash
// controller. Identifying a part on the serial or parallel interface comes
// with the flash operations.
#include "gbe1_i.h"
#include "lan1g_osdep.h"

namespace {

constexpr HWL_DEBUG_MASK kFlashTrace = 0x80000;
constexpr HWL_DEBUG_MASK kFlashEntryTrace = GBE1_TRACE_ENTRY | kFlashTrace;

constexpr std::uint32_t kEepromControl = 0x0010;
constexpr std::uint32_t kFlashAccess = 0x001C;
constexpr std::uint32_t kTrevantFlashPresence = 0x05BBC;
constexpr std::uint32_t kFlashPresence = 0x05BFC;
constexpr std::uint32_t kFennickFlashId = 0x12068;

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
  if (code >= 68) {
    const std::uint32_t id = Read(adapter, kFennickFlashId);
    const std::uint8_t byte1 = static_cast<std::uint8_t>(id >> 8);
    if ((id & 0xFF) == 0xFF || (id >> 8) == 0xFFFFFF) {
      flash.FlashId = kNoFlash;
    } else {
      const std::uint8_t low = byte1 == 0xBF ? static_cast<std::uint8_t>(id >> 24) : static_cast<std::uint8_t>(id >> 16);
      flash.FlashId = static_cast<std::uint16_t>(byte1 << 8 | low);
      if (FlashPresent(Read(adapter, kFlashPresence))) address = adapter->RegisterWindowPhysical + kRegisterWindowBytes;
    }
  } else if (code == 31 || (code >= 60 && code <= 63)) {
    address = _HwlGbe1MemoryResource(device, 2);
  } else if (code >= 64) {
    const std::uint32_t presence = Read(adapter, code == 64 ? kTrevantFlashPresence : kFlashPresence);
    if (FlashPresent(presence)) address = adapter->RegisterWindowPhysical + kRegisterWindowBytes;
  } else {
    address = _HwlGbe1MemoryResource(device, 1);
  }
  flash.WindowPhysical = address;
  return address != 0 ? HWL_SUCCESS : HwlStatus(kHwlFlashDoesNotExist);
}

HWL_STATUS HwlGbe1MapAndIdFlash(HwlAdapter* adapter) {
  const std::uint32_t code = Gbe1MacCode(adapter);
  HwlDebugPrint(kFlashEntryTrace, "Entering HwlGbe1MapAndIdFlash, MacType: %x\n", adapter->MacType);
  HwlFlashInfo& flash = adapter->FlashInfo;
  lan1g_hw* hw = Gbe1Hw(adapter);
  const bool chipset_controller = Gbe1IsChipset(code) && !hw->mac.fpga_platform;
  // The chipset's NVM lives behind its flash controller: NVM use maps the
  // controller even when flash use was not asked for.
  const bool nvm_needs_controller =
      chipset_controller && (adapter->InitFlags & GBE1_INIT_NVM) != 0 && hw->flash_address == 0;

  if (code == 67 || ((adapter->InitFlags & GBE1_INIT_FLASH) == 0 && !nvm_needs_controller)) {
    ClearFlashRecord(flash);
    return HwlStatus(kHwlFlashDoesNotExist);
  }
  const std::uint32_t nvm_type = code == 68 ? IntegratedNvmType(adapter) : 0;
  if (code == 68 && nvm_type != 2 && flash.FlashSize != 0) return HWL_SUCCESS;
  if (flash.WindowVirtual != 0) return HWL_SUCCESS;
  if (code == 68 && nvm_type == 2) {
    ClearFlashRecord(flash);
    return HWL_SUCCESS;
  }
  if ((code == 30 || code == 31) && hw->nvm.type != lan1g_nvm_flash_hw) {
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

  // A flash behind a BAR or the register window is identified on its
  // interface; that comes with the flash operations, and until then the
  // adapter reports no flash (as for a zero address).
  return HwlStatus(kHwlFlashDoesNotExist);
}
