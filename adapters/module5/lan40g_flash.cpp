// The flash where the open finds it, single accesses, the whole flash.
//
// With a valid NVM the firmware owns the flash: reads go through the window
// in the register BAR, single bytes and dwords through the NVM flash
// registers, and the NVM's ownership guards them. On a blank NVM nothing
// answers for the flash but the part itself, reached on the serial lines of
// the flash control register once the hardware grants them.
#include "lan40g_flash.h"

#include <algorithm>
#include <cstring>

#include "hwl_flash_i.h"
#include "hwl_status.h"
#include "lan40g_i_polls.h"
#include "lan40g_nvm.h"

namespace {

constexpr std::uint32_t kFlashWindowControl = 0xBE484;  // bit 3 and bits 4-5: where; bits 6-8: how big
constexpr std::uint32_t kWindowEnabled = 0x8;
constexpr std::uint32_t kWindowFarMode = 1;  // bits 4-5: the window's second place
constexpr std::uint32_t kWindowOffset = 0x400000;
constexpr std::uint32_t kWindowUnit = 0x10000;
constexpr std::uint32_t kFlashIdRegister = 0xB6104;  // the part's ID, byte-swapped
constexpr std::uint16_t kNvmFlashId = 0xFEFE;

// The flash control register: the serial lines in bits 0-3, the access
// request and grant, busy and the whole erase.
constexpr std::uint32_t kFlashControl = LAN40G_GLNVM_FLA;
constexpr HwlSerialFlashLines kSerialLines = {.Control = kFlashControl, .ClockMask = 0x1, .SelectMask = 0x2,
                                              .Data = kFlashControl, .DataOutMask = 0x4, .DataInMask = 0x8,
                                              .DataInShift = 3};
constexpr std::uint32_t kAccessRequest = 0x10;
constexpr std::uint32_t kAccessGranted = 0x20;
constexpr std::uint32_t kFlashBusy = 0x40000000;
constexpr std::uint32_t kEraseCommand = 0x80000000;
constexpr std::uint32_t kBusyMask = kFlashBusy | kAccessRequest | kAccessGranted;

constexpr std::uint32_t kGrantPolls = 10;
constexpr std::uint32_t kGrantPollUs = 10;
constexpr std::uint32_t kBusyPolls = 30;
constexpr std::uint32_t kBusyPollMs = 10;
constexpr std::uint32_t kErasePollMs = 10;

// The NVM flash registers: one byte or dword at a time.
constexpr std::uint32_t kNvmFlashControl = 0xB6120;
constexpr std::uint32_t kNvmFlashData = 0xB6124;
constexpr std::uint32_t kNvmFlashReadSelect = 0xB6128;
constexpr std::uint32_t kNvmFlashAddressMask = 0xFFFFFF;
constexpr std::uint32_t kNvmFlashWrite = 0x1000000;
constexpr std::uint32_t kNvmFlashStart = 0x4000000;
constexpr std::uint32_t kNvmFlashReady = 0x80000000;  // also a write's completion
constexpr std::uint32_t kNvmFlashNotReady = 0x48000000;
constexpr std::uint32_t kNvmFlashReadDone = 0x40000000;
constexpr std::uint32_t kReadyPolls = 100;
constexpr std::uint32_t kReadyPollUs = 5;
constexpr std::uint32_t kReadPolls = 100;
constexpr std::uint32_t kWritePolls = 200;
constexpr std::uint32_t kDonePollUs = 20;

constexpr std::uint32_t kImageErases = 10;
constexpr std::uint32_t kProgressStep = 10000;
constexpr std::uint8_t kErased = 0xFF;
constexpr std::uint8_t kReadOwnership = 0;
constexpr std::uint8_t kWriteOwnership = 1;

bool IsSerialMode(HwlAdapter* adapter) {
  const Lan40gAdapterContext* context = Lan40gContext(adapter);
  return context != nullptr && context->NvmType != 0;
}

bool IsMapped(const HwlAdapter* adapter) { return adapter->FlashInfo.WindowVirtual != 0; }

std::uint32_t Read(HwlAdapter* adapter, std::uint32_t offset) { return HwlReadRegister32(adapter, offset); }

void Write(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  (void)HwlWriteMacRegister32(adapter, offset, value);  // what the register shows next tells
}

void UpdateFlashControl(HwlAdapter* adapter, std::uint32_t set, std::uint32_t clear) {
  Write(adapter, kFlashControl, (Read(adapter, kFlashControl) & ~clear) | set);
}

// Up to `polls` reads, `interval_us` apart, until `done` holds for the register.
template <typename Done>
bool PollRegister(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t polls, std::uint32_t interval_us,
                  Done done) {
  for (std::uint32_t poll = 0; poll < polls; ++poll) {
    if (done(Read(adapter, offset))) return true;
    HwlDelayMicroseconds(interval_us);
  }
  return false;
}

bool WaitNvmFlashReady(HwlAdapter* adapter) {
  return PollRegister(adapter, kNvmFlashControl, kReadyPolls, kReadyPollUs, [](std::uint32_t value) {
    return (value & kNvmFlashReady) != 0 && (value & kNvmFlashNotReady) == 0;
  });
}

// One byte through the NVM flash registers.
[[nodiscard]] HWL_STATUS WriteNvmFlashByte(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t byte) {
  // A byte handed to an engine still busy with the last one would be lost.
  if (!WaitNvmFlashReady(adapter)) return HwlStatus(kHwlFlashWriteFailed);
  Write(adapter, kNvmFlashData, byte);
  Write(adapter, kNvmFlashControl, (offset & kNvmFlashAddressMask) | kNvmFlashWrite | kNvmFlashStart);
  const bool done = PollRegister(adapter, kNvmFlashControl, kWritePolls, kDonePollUs,
                                 [](std::uint32_t value) { return (value & kNvmFlashReady) != 0; });
  return done ? HWL_SUCCESS : HwlStatus(kHwlFlashReadFailed);
}

void ReportProgress(HwlProgressCallback progress, std::uint32_t offset, std::uint32_t total) {
  if (progress == nullptr || offset % kProgressStep != 0 || total == 0) return;
  progress(static_cast<std::uint8_t>(std::uint64_t{offset} * 100 / total));
}

// Outside serial mode the flash has no single-access path: ownership is
// taken and given back so that the firmware sees the same sequence.
[[nodiscard]] HWL_STATUS NotImplementedUnderOwnership(HwlAdapter* adapter, std::uint8_t kind) {
  bool held = false;
  (void)_HwlTakeFlashOwnership(adapter, kind, &held);  // the answer is the same either way
  return _HwlGiveBackFlashOwnership(adapter, held, HwlStatus(kHwlNotImplemented));
}

}  // namespace

// ---- at open -----------------------------------------------------------------------------------

void _HwlLan40gGetFlashPhysicalAddress(HwlAdapter* adapter) {
  HwlFlashInfo& flash = adapter->FlashInfo;
  const std::uint32_t control = Read(adapter, kFlashWindowControl);
  flash.WindowPhysical = 0;
  if ((control & kWindowEnabled) != 0 || IsSerialMode(adapter)) {
    std::uint32_t offset = kWindowOffset;
    if (((control >> 4) & 0x3) == kWindowFarMode) offset += kWindowOffset;
    flash.WindowPhysical = adapter->RegisterWindowPhysical + offset;
  }
  HwlDebugPrint(LAN40G_TRACE_FLASH_ADDRESS, "Flash Physical Address: %08X'%08X\n",
                static_cast<std::uint32_t>(flash.WindowPhysical >> 32),
                static_cast<std::uint32_t>(flash.WindowPhysical));
}

void _HwlLan40gSetupSerialFlashAccess(HwlAdapter* adapter) {
  _HwlSetSerialFlashLines(adapter, kSerialLines, _HwlLan40gSerialFlashAcquire, _HwlLan40gSerialFlashRelease);
}

HWL_STATUS _HwlLan40gMapFlash(HwlAdapter* adapter) {
  HwlFlashInfo& flash = adapter->FlashInfo;
  if (IsMapped(adapter)) return HWL_SUCCESS;
  HwlDebugPrint(LAN40G_TRACE_FLASH, "Flash Address: %08X'%08X\n", static_cast<std::uint32_t>(flash.WindowPhysical >> 32),
                static_cast<std::uint32_t>(flash.WindowPhysical));
  if (flash.WindowPhysical == 0) return HwlStatus(kHwlFlashDoesNotExist);

  std::uint32_t size = 0;
  if (IsSerialMode(adapter)) {
    // An unknown part has no size; the window's then stands for it.
    (void)_HwlIdentifySerialFlash(adapter);
    size = flash.SerialFlashSize;
    HwlDebugPrint(LAN40G_TRACE_FLASH, "Flash ID: %04X Size: %08X; read using the serial interface.\n",
                  flash.FlashId, size);
  } else {
    const std::uint32_t raw = Read(adapter, kFlashIdRegister);
    const auto id = static_cast<std::uint16_t>((raw & 0xFF) << 8 | (raw >> 8 & 0xFF));
    std::uint16_t found_id = id;
    const HwlSpiFlashPart* part = nullptr;
    (void)_HwlFindSpiFlashPart(&found_id, &part);  // an unlisted ID finds the generic row, size 0
    (void)_HwlApplySpiFlashPart(adapter, part, part->Size);  // a valid handle and a row: always 0
    size = part->Size;
    flash.Part.Id = id;
    HwlDebugPrint(LAN40G_TRACE_FLASH, "Flash ID: %04X Size: %08X; read using the GLNVM_FLASHID register.\n", id,
                  size);
    flash.FlashId = kNvmFlashId;
  }

  const std::uint32_t window = kWindowUnit << ((Read(adapter, kFlashWindowControl) >> 6) & 0x7);
  if (size == 0 || size > window) {
    HwlDebugPrint(LAN40G_TRACE_FLASH,
                  "Physical Flash size is larger than NVM setting or we could not read the real Flash size - "
                  "setting flash size to %d (Flash BAR size).\n",
                  window);
    size = window;
  }
  HWL_DEVICE_ADDRESS mapping = 0;
  const HWL_STATUS status = HwlMapPhysicalMemory(&mapping, flash.WindowPhysical, &size);
  if (status != HWL_SUCCESS) return status;
  flash.WindowVirtual = mapping;
  HwlDebugPrint(LAN40G_TRACE_FLASH, "Flash was mapped.\n");
  flash.FlashSize = size;
  return HWL_SUCCESS;
}

// ---- queries -----------------------------------------------------------------------------------

HWL_STATUS _HwlLan40gGetFlashSize(HwlAdapter* adapter, std::uint32_t* size) {
  if (size == nullptr) return 1;
  if (!IsMapped(adapter)) return HwlStatus(kHwlFlashDoesNotExist);
  *size = adapter->FlashInfo.FlashSize;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gGetFlashId(HwlAdapter* adapter, std::uint16_t* id) {
  if (id == nullptr) return 1;
  if (!IsMapped(adapter)) return HwlStatus(kHwlFlashIsNotMappedInTheMemoryBar);
  *id = adapter->FlashInfo.FlashId;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gGetFlashInfo(HwlAdapter* adapter, HwlFlashInfo* info) {
  if (info == nullptr) return 1;
  if (!IsMapped(adapter)) return HwlStatus(kHwlFlashIsNotMappedInTheMemoryBar);
  std::memcpy(info, &adapter->FlashInfo, sizeof(HwlFlashInfo));
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gGetFlashMapping(HwlAdapter* adapter, HWL_DEVICE_ADDRESS* mapping, std::uint64_t* physical) {
  if (mapping == nullptr) return 1;
  return _HwlAnswerFlashAddress(adapter, mapping, physical);
}

// ---- serial access -----------------------------------------------------------------------------

bool _HwlLan40gIsFlashBusy(HwlAdapter* adapter) {
  if (!IsSerialMode(adapter)) return false;
  const bool cleared = PollRegister(adapter, kFlashControl, kBusyPolls, kBusyPollMs * 1000,
                                    [](std::uint32_t value) { return (value & kBusyMask) != kBusyMask; });
  return !cleared;
}

HWL_STATUS _HwlLan40gRequestSerialFlashAccess(HwlAdapter* adapter) {
  if (!IsSerialMode(adapter)) return HwlStatus(kHwlResourceIsUnavailable);
  UpdateFlashControl(adapter, kAccessRequest, 0);
  const bool granted = PollRegister(adapter, kFlashControl, kGrantPolls, kGrantPollUs,
                                    [](std::uint32_t value) { return (value & kAccessGranted) != 0; });
  if (granted) return HWL_SUCCESS;
  // A request left standing would be granted later to no one, and keep the
  // lines from whoever asks next.
  UpdateFlashControl(adapter, 0, kAccessRequest);
  return HwlStatus(kHwlResourceIsUnavailable);
}

HWL_STATUS _HwlLan40gReleaseSerialFlashAccess(HwlAdapter* adapter) {
  if (!IsSerialMode(adapter)) return HwlStatus(kHwlResourceIsUnavailable);
  UpdateFlashControl(adapter, 0, kAccessRequest);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gSerialFlashAcquire(HwlAdapter* adapter) {
  const HWL_STATUS status = _HwlLan40gRequestSerialFlashAccess(adapter);
  _HwlIdleSerialFlashLines(adapter);
  return status;
}

HWL_STATUS _HwlLan40gSerialFlashRelease(HwlAdapter* adapter) { return _HwlLan40gReleaseSerialFlashAccess(adapter); }

// ---- single accesses ---------------------------------------------------------------------------

HWL_STATUS _HwlLan40gReadFlash(HwlAdapter* adapter, std::uint32_t offset, void* value, std::uint32_t width) {
  if (width > LAN40G_FLASH_DWORD || value == nullptr) return 1;
  if (IsMapped(adapter)) {
    if (_HwlLan40gIsFlashBusy(adapter)) {
      HwlDebugPrint(LAN40G_TRACE_FLASH, "FLASH mem-mapped read failed - it seems the FLASH is busy.\n");
      return HwlStatus(kHwlFlashReadFailed);
    }
    switch (width) {
      case LAN40G_FLASH_BYTE:
        return _HwlGenericReadFlash8(adapter, offset, static_cast<std::uint8_t*>(value));
      case LAN40G_FLASH_WORD:
        return _HwlGenericReadFlash16(adapter, offset, static_cast<std::uint16_t*>(value));
      default:
        return _HwlGenericReadFlash32(adapter, offset, static_cast<std::uint32_t*>(value));
    }
  }
  if (!IsSerialMode(adapter)) return NotImplementedUnderOwnership(adapter, kReadOwnership);
  if (_HwlLan40gRequestSerialFlashAccess(adapter) != HWL_SUCCESS) {
    HwlDebugPrint(LAN40G_TRACE_FLASH, "FLASH bit banging read failed - FLASH access was not granted.\n");
    return HwlStatus(kHwlFlashReadFailed);
  }
  HWL_STATUS status = HWL_SUCCESS;
  switch (width) {
    case LAN40G_FLASH_BYTE:
      status = _HwlSerialFlashReadByte(adapter, offset, static_cast<std::uint8_t*>(value));
      break;
    case LAN40G_FLASH_WORD:
      status = _HwlSerialFlashReadWord(adapter, offset, static_cast<std::uint16_t*>(value));
      break;
    default:
      status = _HwlSerialFlashReadDword(adapter, offset, static_cast<std::uint32_t*>(value));
      break;
  }
  (void)_HwlLan40gReleaseSerialFlashAccess(adapter);  // in serial mode: always 0
  return status;
}

HWL_STATUS _HwlLan40gWriteFlash(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value, std::uint32_t width) {
  if (!IsSerialMode(adapter)) return NotImplementedUnderOwnership(adapter, kWriteOwnership);
  if (width > LAN40G_FLASH_DWORD) return 1;
  const std::uint32_t bytes = 1u << width;
  if (_HwlLan40gRequestSerialFlashAccess(adapter) != HWL_SUCCESS) {
    HwlDebugPrint(LAN40G_TRACE_FLASH, "FLASH bit banging write failed - FLASH access was not granted.\n");
    return HwlStatus(kHwlFlashWriteFailed);
  }
  bool landed = _HwlSerialFlashProgramBytes(adapter, offset, value, bytes);
  (void)_HwlLan40gReleaseSerialFlashAccess(adapter);  // in serial mode: always 0
  landed = landed && _HwlSerialFlashHoldsBytes(adapter, offset, value, bytes);
  if (landed) return HWL_SUCCESS;
  HwlDebugPrint(LAN40G_TRACE_FLASH, "FLASH bit banging write failed - the flash did not take the data.\n");
  return HwlStatus(kHwlFlashWriteFailed);
}

HWL_STATUS _HwlLan40gReadFlash32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value) {
  return _HwlLan40gReadFlash(adapter, offset, value, LAN40G_FLASH_DWORD);
}
HWL_STATUS _HwlLan40gReadFlash16(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t* value) {
  return _HwlLan40gReadFlash(adapter, offset, value, LAN40G_FLASH_WORD);
}
HWL_STATUS _HwlLan40gReadFlash8(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t* value) {
  return _HwlLan40gReadFlash(adapter, offset, value, LAN40G_FLASH_BYTE);
}
HWL_STATUS _HwlLan40gWriteFlash32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  return _HwlLan40gWriteFlash(adapter, offset, value, LAN40G_FLASH_DWORD);
}
HWL_STATUS _HwlLan40gWriteFlash16(HwlAdapter* adapter, std::uint32_t offset, std::uint16_t value) {
  return _HwlLan40gWriteFlash(adapter, offset, value, LAN40G_FLASH_WORD);
}
HWL_STATUS _HwlLan40gWriteFlash8(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t value) {
  return _HwlLan40gWriteFlash(adapter, offset, value, LAN40G_FLASH_BYTE);
}

// ---- the whole flash ---------------------------------------------------------------------------

HWL_STATUS _HwlLan40gReadNvmFlashDword(HwlAdapter* adapter, std::uint32_t address, std::uint32_t* dword) {
  if (dword == nullptr) return 1;
  if (!WaitNvmFlashReady(adapter)) return HwlStatus(kHwlFlashReadFailed);
  Write(adapter, kNvmFlashReadSelect, Read(adapter, kNvmFlashReadSelect) | 0x1);
  Write(adapter, kNvmFlashControl, (address & kNvmFlashAddressMask) | kNvmFlashStart);
  const bool done = PollRegister(adapter, kNvmFlashControl, kReadPolls, kDonePollUs,
                                 [](std::uint32_t value) { return (value & kNvmFlashReadDone) != 0; });
  if (!done) return HwlStatus(kHwlFlashReadFailed);
  *dword = Read(adapter, kNvmFlashData);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gReadFlashImage(HwlAdapter* adapter, std::uint8_t* buffer, std::uint32_t* length,
                                    HwlProgressCallback progress) {
  if (length == nullptr) return 1;
  const std::uint32_t size = adapter->FlashInfo.FlashSize;
  if (buffer == nullptr || *length < size) {
    *length = size;
    return HwlStatus(kHwlNotEnoughSpace);
  }
  if (!IsMapped(adapter)) {
    HwlDebugPrint(LAN40G_TRACE_FLASH, "FLASH mem-mapped read failed - it seems the FLASH in not MM.\n");
    return HwlStatus(kHwlFlashReadFailed);
  }
  if (_HwlLan40gIsFlashBusy(adapter)) {
    HwlDebugPrint(LAN40G_TRACE_FLASH, "FLASH mem-mapped read failed - it seems the FLASH is busy.\n");
    return HwlStatus(kHwlFlashReadFailed);
  }
  for (std::uint32_t offset = 0; offset < size; offset += 4) {
    std::uint32_t dword = 0;
    // A dword that cannot be read leaves a hole; the image stops there.
    const HWL_STATUS status = _HwlLan40gReadNvmFlashDword(adapter, offset, &dword);
    if (status != HWL_SUCCESS) return status;
    std::memcpy(buffer + offset, &dword, std::min<std::uint32_t>(4, size - offset));
    ReportProgress(progress, offset, size);
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gEraseFlashImage(HwlAdapter* adapter) {
  if (_HwlLan40gIsFlashBusy(adapter)) {
    HwlDebugPrint(LAN40G_TRACE_FLASH,
                  "Flash is busy (or you are in the normal programming mode)and is not clearing. Erase did not "
                  "succeed.\n");
    return HwlStatus(kHwlFlashWriteFailed);
  }
  UpdateFlashControl(adapter, kEraseCommand, 0);
  const bool cleared = PollRegister(adapter, kFlashControl, gLan40gModulePolls.FlashEraseBusy, kErasePollMs * 1000,
                                    [](std::uint32_t value) { return (value & kFlashBusy) == 0; });
  if (cleared) return HWL_SUCCESS;
  HwlDebugPrint(LAN40G_TRACE_FLASH, "FL_BUSY bit indicates Flash is busy and is not clearing. Erase did not succeed.\n");
  return HwlStatus(kHwlFlashWriteFailed);
}

HWL_STATUS _HwlLan40gWriteFlashImage(HwlAdapter* adapter, const std::uint8_t* image, std::uint32_t length,
                                     HwlProgressCallback progress) {
  if (image == nullptr) return 1;
  // An image the flash cannot hold would wrap onto its start: refused
  // before the erase destroys what is there.
  if (length > adapter->FlashInfo.FlashSize) return HwlStatus(kHwlFlashImageIsBad);
  HWL_STATUS status = HWL_SUCCESS;
  for (std::uint32_t attempt = 0; attempt < kImageErases; ++attempt) {
    status = HwlEraseFlashImage(adapter);
    if (status == HWL_SUCCESS) break;
  }
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(LAN40G_TRACE_FLASH, "Flash erase error\n");
    return status;
  }
  HwlDelayMicroseconds(100);
  std::uint8_t first = 0;
  (void)HwlReadFlash8(adapter, 0, &first);  // wakes the window after the erase; the byte is not used
  (void)HwlEnableFlashWrites(adapter);      // no flash of this controller refuses it
  for (std::uint32_t offset = 0; offset < length && status == HWL_SUCCESS; ++offset) {
    if (image[offset] != kErased) status = WriteNvmFlashByte(adapter, offset, image[offset]);
    if (status == HWL_SUCCESS) ReportProgress(progress, offset, length);
  }
  (void)HwlDisableFlashWrites(adapter);  // as the enable
  return status;
}

// ---- ownership ---------------------------------------------------------------------------------

HWL_STATUS _HwlLan40gAcquireFlashOwnership(HwlAdapter* adapter, std::uint8_t write) {
  if (IsSerialMode(adapter)) return HWL_SUCCESS;  // the serial access request guards the part
  lan40g_hw* hw = Lan40gHw(adapter);
  if (hw == nullptr) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const std::uint16_t access = write == 1 ? LAN40G_RESOURCE_WRITE : LAN40G_RESOURCE_READ;
  if (lan40g_acquire_nvm(hw, access) != LAN40G_SUCCESS) return HwlStatus(kHwlAdminQueueCommandFailed);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gReleaseFlashOwnership(HwlAdapter* adapter) {
  lan40g_hw* hw = Lan40gHw(adapter);
  if (!IsSerialMode(adapter) && hw != nullptr) lan40g_release_nvm(hw);
  return HWL_SUCCESS;
}
