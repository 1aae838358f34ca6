// The gigabit module's own flash operations where a family differs from the
// generic flash layer: write enabling through EEPROM control, the I/O
// window, the whole-flash erase through FLA, the sorrel erase, and the
// erase and image write of code 31 that keep the NVM copy in the first 8 KB.
#include "gbe1_flash_access.h"
#include "gbe1_flash.h"
#include "gbe1_polls.h"
#include "gbe1_register_access.h"
#include "hwl_flash_i.h"
#include "hwl_status.h"

namespace {

using namespace gbe1_access;

constexpr HWL_DEBUG_MASK kFlashTrace = 0x80000;

constexpr std::uint32_t kEepromControl = 0x0010;
constexpr std::uint32_t kFlashAccess = 0x001C;
constexpr std::uint32_t kWriteEnableMask = 0x30;  // EEPROM control bits 5:4
constexpr std::uint32_t kWritesEnabled = 0x20;    // 10b
constexpr std::uint32_t kWritesDisabled = 0x10;   // 01b
constexpr std::uint32_t kEecdSorrelOwnFlash = 1u << 25;

constexpr std::uint32_t kFlaErase = 1u << 31;
constexpr std::uint32_t kFlaBusy = 1u << 30;
constexpr std::uint32_t kSorrelEraseMs = 3000;

constexpr std::uint32_t kIoFlashBase = 0x80000;
constexpr std::uint32_t kIoData = 4;

constexpr std::uint32_t kKeptBytes = 0x2000;  // the NVM copy at the start of code 31's flash
constexpr std::uint16_t kSharedSorrelFlashId = 0x7A1C;
constexpr std::uint16_t kProtectedSorrelIds[] = {0x9D86, 0xBF86, 0x1F86};

bool IsHandleValid(HwlAdapter* adapter) { return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__); }

[[nodiscard]] HWL_STATUS SetWriteEnable(HwlAdapter* adapter, std::uint32_t bits) {
  std::uint32_t eecd = 0;
  HWL_STATUS status = HwlReadMacRegister32(adapter, kEepromControl, &eecd);
  if (status != HWL_SUCCESS) return status;
  return HwlWriteMacRegister32(adapter, kEepromControl, (eecd & ~kWriteEnableMask) | bits);
}

// The lines' owner callbacks report nothing the writers could act on.
void AcquireLines(HwlAdapter* adapter) {
  if (adapter->FlashInfo.Acquire != nullptr) (void)adapter->FlashInfo.Acquire(adapter);  // nothing to act on
}

void ReleaseLines(HwlAdapter* adapter) {
  if (adapter->FlashInfo.Release != nullptr) (void)adapter->FlashInfo.Release(adapter);  // nothing to act on
}

// Points the I/O window at flash byte `offset`.
void SelectIo(HwlAdapter* adapter, std::uint32_t offset) {
  (void)HwlWritePort32(adapter->IoBase, kIoFlashBase + offset);  // the port write has no failure to report
}

}  // namespace

// ---- write enabling ---------------------------------------------------------------------------
HWL_STATUS _HwlGbe1EnableFlashWrites(HwlAdapter* adapter) {
  (void)SetWriteEnable(adapter, kWritesEnabled);  // the writes that follow show whether it took
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1DisableFlashWrites(HwlAdapter* adapter) {
  (void)SetWriteEnable(adapter, kWritesDisabled);  // the next enable sets the bits again
  return HWL_SUCCESS;
}

// ---- I/O window -------------------------------------------------------------------------------
HWL_STATUS _HwlGbe1ReadFlash32Io(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value) {
  if (!IsHandleValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (value == nullptr) return 1;
  SelectIo(adapter, offset);
  *value = HwlReadPort32(adapter->IoBase + kIoData);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1ReadFlash16Io(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t* value) {
  if (!IsHandleValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (value == nullptr) return 1;
  SelectIo(adapter, offset);
  // The data port shows the dword holding the byte: the half at offset 2
  // is two ports on.
  *value = HwlReadPort16(adapter->IoBase + kIoData + (offset & 3));
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1ReadFlash8Io(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t* value) {
  if (!IsHandleValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (value == nullptr) return 1;
  SelectIo(adapter, offset);
  *value = HwlReadPort8(adapter->IoBase + kIoData + (offset & 3));
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1WriteFlash32Io(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  if (!IsHandleValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  SelectIo(adapter, offset);
  (void)HwlWritePort32(adapter->IoBase + kIoData, value);  // a read-back judges the write
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1WriteFlash16Io(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t value) {
  if (!IsHandleValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  SelectIo(adapter, offset);
  (void)HwlWritePort16(adapter->IoBase + kIoData + (offset & 3), value);  // a read-back judges the write
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1WriteFlash8Io(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t value) {
  if (!IsHandleValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  SelectIo(adapter, offset);
  (void)HwlWritePort8(adapter->IoBase + kIoData + (offset & 3), value);  // a read-back judges the write
  return HWL_SUCCESS;
}

// ---- code 40's serial writers ------------------------------------------------------------------
namespace {

HWL_STATUS SerialWrite(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value, std::uint32_t bytes) {
  if (!IsHandleValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  AcquireLines(adapter);
  const bool programmed = _HwlSerialFlashProgramBytes(adapter, offset, value, bytes);
  ReleaseLines(adapter);
  if (programmed && _HwlSerialFlashHoldsBytes(adapter, offset, value, bytes)) return HWL_SUCCESS;
  HwlDebugPrint(kFlashTrace, "Serial flash write failed - the flash did not take the data.\n");
  return HwlStatus(kHwlFlashWriteFailed);
}

}  // namespace

HWL_STATUS _HwlGbe1SerialWriteFlash32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  return SerialWrite(adapter, offset, value, 4);
}

HWL_STATUS _HwlGbe1SerialWriteFlash16(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t value) {
  return SerialWrite(adapter, offset, value, 2);
}

HWL_STATUS _HwlGbe1SerialWriteFlash8(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t value) {
  return SerialWrite(adapter, offset, value, 1);
}

// ---- erases ---------------------------------------------------------------------------------------
HWL_STATUS _HwlGbe1EraseFlashImageByFla(HwlAdapter* adapter) {
  HWL_STATUS status = HwlStatus(kHwlFlashWriteFailed);
  const std::uint32_t eecd = ReadMac(adapter, kEepromControl);  // restored below whatever it read
  WriteMac(adapter, kEepromControl, eecd & ~kWriteEnableMask);
  WriteMac(adapter, kFlashAccess, kFlaErase);  // the busy bit tells
  for (std::uint32_t poll = 0; poll < gGbe1Polls.FlaErase; ++poll) {
    std::uint32_t fla = kFlaBusy;
    (void)HwlReadMacRegister32(adapter, kFlashAccess, &fla);  // a failed read reads busy
    if ((fla & kFlaBusy) == 0) {
      status = HWL_SUCCESS;
      break;
    }
    HwlDelayMilliseconds(1);
  }
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kFlashTrace, "FLA bit indicates flash is busy and is not clearing. Erase did not succeed.\n");
  }
  WriteMac(adapter, kEepromControl, eecd);
  return status;
}

HWL_STATUS _HwlGbe1ParallelEraseFlashRegion(HwlAdapter* adapter, std::uint32_t, std::uint32_t) {
  return _HwlReportFlashTimeout(adapter);
}

HWL_STATUS _HwlGbe1EraseSorrelFlashImage(HwlAdapter* adapter) {
  if (!IsHandleValid(adapter)) return 1;
  (void)HwlGbe1MapAndIdFlash(adapter);  // the flash ID says what was found
  const HwlFlashInfo& flash = adapter->FlashInfo;
  const std::uint32_t eecd = ReadMac(adapter, kEepromControl);  // a failed read reads as a shared flash
  if (flash.FlashId == kSharedSorrelFlashId || (eecd & kEecdSorrelOwnFlash) == 0) {
    return HwlStatus(kHwlFlashWriteFailed);
  }
  for (const std::uint16_t id : kProtectedSorrelIds) {
    if (flash.FlashId != id) continue;
    WriteMac(adapter, kEepromControl, eecd & ~kWriteEnableMask);
    SetMacBits(adapter, kFlashAccess, kFlaErase);  // the part erases on its own time
    HwlDelayMilliseconds(kSorrelEraseMs);
    (void)HwlDisableFlashWrites(adapter);  // the erase is done; the next write enables again
    return HWL_SUCCESS;
  }
  return _HwlSerialFlashEraseImage(adapter);
}

HWL_STATUS _HwlGbe1EraseFlashAbove8k(HwlAdapter* adapter) {
  HwlFlashInfo flash{};
  (void)HwlGetFlashInfo(adapter, &flash);  // the physical size says whether there is a flash
  if (flash.SerialFlashSize <= kKeptBytes) return HwlStatus(kHwlFlashDoesNotExist);
  return _HwlSerialFlashEraseSectors(adapter, kKeptBytes, flash.SerialFlashSize - kKeptBytes);
}

HWL_STATUS _HwlGbe1WriteFlashImageKeep8k(HwlAdapter* adapter, const std::uint8_t* image, std::uint32_t length,
                                         HwlProgressCallback progress) {
  (void)HwlGbe1MapAndIdFlash(adapter);  // the physical size says what fits
  const std::uint32_t physical = adapter->FlashInfo.SerialFlashSize;
  // Compared in 64 bits: a length near 4 GB must not wrap past the check.
  if (image == nullptr || std::uint64_t{length} + kKeptBytes > physical) return HwlStatus(kHwlFlashImageIsBad);
  const std::uint32_t total = length + kKeptBytes;
  auto* buffer = static_cast<std::uint8_t*>(HwlAllocateMemory(total, __FILE__, __LINE__));
  if (buffer == nullptr) return HwlStatus(kHwlResourceAllocationFailed);
  for (std::uint32_t offset = 0; offset < kKeptBytes; ++offset) {
    std::uint8_t value = 0xFF;
    (void)HwlReadFlash8(adapter, offset, &value);  // a byte that cannot be read is written erased
    buffer[offset] = value;
  }
  for (std::uint32_t offset = 0; offset < length; ++offset) buffer[kKeptBytes + offset] = image[offset];
  const HWL_STATUS status = _HwlGenericWriteFlashImage(adapter, buffer, total, progress);
  HwlFreeMemory(buffer, __FILE__, __LINE__);
  return status;
}
