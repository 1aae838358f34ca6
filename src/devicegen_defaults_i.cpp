// Operations every family can do the same way, through other operations or
// through PCI configuration space, which modules store in their tables; and
// the small adapter utilities of the families' shared code.
#include <cstdio>
#include <cstring>

#include "hwl_internal.h"
#include "hwl_adapter_i.h"
#include "hwl_defaults.h"
#include "hwl_status.h"

namespace {

constexpr HWL_DEBUG_MASK kRegisterReadTrace = 0x2;
constexpr HWL_DEBUG_MASK kRegisterWriteTrace = 0x4;
constexpr HWL_DEBUG_MASK kDescriptorTrace = 0x20;
constexpr HWL_DEBUG_MASK kOtpEntryTrace = 0x10000;
constexpr HWL_DEBUG_MASK kOtpFailureTrace = 0x40000;

constexpr std::uint32_t kConfigurationDwords = 1024;
constexpr std::uint32_t kStatusRegister = 0x06;
constexpr std::uint8_t kStatusCapabilityList = 0x10;
constexpr std::uint32_t kCapabilityPointer = 0x34;
constexpr std::uint8_t kCapabilityMsi = 0x05;
constexpr std::uint8_t kCapabilityMsix = 0x11;
constexpr std::uint32_t kFirstBar = 0x10;
// A list longer than the header can hold loops.
constexpr std::uint32_t kMostCapabilities = 48;

constexpr std::uint32_t kOtpUnitBytes = 4;
constexpr std::uint32_t kOtpUncountedTail = 16;
constexpr std::uint32_t kMacAddressWords = 3;
constexpr std::uint32_t kProgressEvery = 1000;

[[nodiscard]] HWL_STATUS NotImplemented() { return HwlStatus(kHwlNotImplemented); }
[[nodiscard]] HWL_STATUS FeatureNotEnabled() { return HwlStatus(kHwlFeatureNotEnabledInHw); }

// Bytes per lock bit; kept in 8 bits as the record's fields are.
std::uint8_t OtpLockBlock(const HwlAdapter* adapter) {
  return static_cast<std::uint8_t>(adapter->AccessUnitSizeInBytes * adapter->AccessUnitsPerLockBit);
}

void TraceOtpFailure(HWL_STATUS status) {
  if (status != HWL_SUCCESS) HwlDebugPrint(kOtpFailureTrace, "%08x - %s\n", status, _HwlStatusText(status));
}

// The adapter's configuration space as 4 KiB; a failed read leaves zeros.
struct ConfigurationImage {
  std::uint32_t dwords[kConfigurationDwords];

  explicit ConfigurationImage(HwlAdapter* adapter) {
    std::memset(dwords, 0, sizeof(dwords));
    (void)hwlgetPciExdevInfo(&adapter->Location, dwords, kConfigurationDwords);
  }
  std::uint8_t Byte(std::uint32_t offset) const {
    return static_cast<std::uint8_t>(dwords[(offset / 4) % kConfigurationDwords] >> (8 * (offset % 4)));
  }
  std::uint32_t Dword(std::uint32_t offset) const { return dwords[(offset / 4) % kConfigurationDwords]; }
  // The offset of the capability, or 0.
  std::uint32_t Find(std::uint8_t id) const {
    if ((Byte(kStatusRegister) & kStatusCapabilityList) == 0) return 0;
    std::uint32_t at = Byte(kCapabilityPointer);
    for (std::uint32_t seen = 0; at != 0 && at != 0xFF && seen < kMostCapabilities; ++seen) {
      if (Byte(at) == id) return at;
      at = Byte(at + 1);
    }
    return 0;
  }
};

// The register's dword lies wholly inside the window the module set up.
bool InsideRegisterWindow(const HwlAdapter* adapter, std::uint32_t offset) {
  const std::uint32_t bytes = adapter->PciIoWindowBytes;
  return bytes >= 4 && offset <= bytes - 4;
}

struct WindowTexts {
  HWL_DEBUG_MASK mask;
  const char* clear_failed;
};

// Opens the window on the register, runs the access, closes the window. The
// window is closed even after a failed access, whose failure is the answer.
template <typename Access>
[[nodiscard]] HWL_STATUS ThroughPciIoWindow(HwlAdapter* adapter, std::uint32_t offset, const WindowTexts& texts,
                                            Access access) {
  HwlAcquireSpinLock(&adapter->PciIoLock);
  if (adapter->PciIoAddressRegister == 0 || adapter->PciIoDataRegister == 0 || adapter->PciIoEnableBit == 0) {
    HwlDebugPrint(texts.mask, "Improper PCI I/O registers configuration\n");
    HwlReleaseSpinLock(&adapter->PciIoLock);
    return HWL_INVALID_PARAMETER;
  }
  // Past the window the address dword would reach whatever the device
  // decodes there; the memory and port methods refuse it the same way.
  if (!InsideRegisterWindow(adapter, offset)) {
    HwlReleaseSpinLock(&adapter->PciIoLock);
    return HwlStatus(kHwlInvalidMacRegister);
  }
  const HWL_DEVICE_LOCATION* location = &adapter->Location;
  HWL_STATUS status =
      HwlWritePciExDword(location, adapter->PciIoAddressRegister, offset | adapter->PciIoEnableBit);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(texts.mask, "Setting address for the CSR register #%08X failed (#%08X)\n", offset, status);
  } else {
    status = access(location);
    const HWL_STATUS cleared =
        HwlWritePciExDword(location, adapter->PciIoAddressRegister, offset & ~adapter->PciIoEnableBit);
    if (cleared != HWL_SUCCESS) HwlDebugPrint(texts.mask, texts.clear_failed, cleared);
    if (status == HWL_SUCCESS) status = cleared;
  }
  HwlReleaseSpinLock(&adapter->PciIoLock);
  return status;
}

}  // namespace

// ---- paged PHY access ------------------------------------------------------------------
HWL_STATUS _HwlGenericReadPhyRegister16Ex(HwlAdapter* Adapter, std::uint32_t Page, std::uint32_t Register,
                                          std::uint16_t* Value) {
  return HwlReadPhyRegister16(Adapter, static_cast<std::uint16_t>(Page << 5 | (Register & 0x1F)), Value);
}

HWL_STATUS _HwlGenericWritePhyRegister16Ex(HwlAdapter* Adapter, std::uint32_t Page, std::uint32_t Register,
                                           std::uint16_t Value) {
  return HwlWritePhyRegister16(Adapter, static_cast<std::uint16_t>(Page << 5 | (Register & 0x1F)), Value);
}

// ---- MSI and MSI-X -----------------------------------------------------------------------
HWL_STATUS _HwlGenericGetMsixInfo(HwlAdapter* Adapter, std::uint32_t* VectorMask, std::uint64_t* Bar,
                                  std::uint32_t* TableOffset, std::uint32_t* CapabilityOffset, std::uint8_t* Present) {
  *Present = 0;
  *VectorMask = 0;
  const ConfigurationImage image(Adapter);
  const std::uint32_t at = image.Find(kCapabilityMsix);
  if (at == 0) {
    *Bar = 0;
    *TableOffset = 0;
    return HWL_SUCCESS;
  }
  *CapabilityOffset = at;
  const std::uint32_t table = image.Dword(at + 4);
  const std::uint32_t indicator = table & 0x7;
  *TableOffset = table & ~0x7u;
  const std::uint32_t bar_at = kFirstBar + 4 * indicator;
  const std::uint32_t low = image.Dword(bar_at);
  const std::uint32_t high = (low & 0x6) != 0 ? image.Dword(bar_at + 4) : 0;
  *Bar = static_cast<std::uint64_t>(high) << 32 | low;
  *Present = 1;
  // The module's own answer; none when it has no entry.
  const auto mask = Adapter->Operations.GetMsixVectorMask;
  *VectorMask = mask != nullptr ? mask(Adapter) : 0;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGenericGetMsiInfo(HwlAdapter* Adapter, std::uint32_t* Value, std::uint8_t* Present) {
  *Value = 0;
  *Present = 0;
  const ConfigurationImage image(Adapter);
  const std::uint32_t at = image.Find(kCapabilityMsi);
  if (at != 0) {
    *Value = at;
    *Present = 1;
  }
  return HWL_SUCCESS;
}

// ---- registers through the configuration I/O window -----------------------------------------
HWL_STATUS _HwlReadCsrThroughPciIo(HwlAdapter* Adapter, std::uint32_t Offset, std::uint32_t* Value) {
  static constexpr WindowTexts kTexts = {kRegisterReadTrace, "Clearing PCI I/O enable flag failed (#%08X)\n"};
  return ThroughPciIoWindow(Adapter, Offset, kTexts, [&](const HWL_DEVICE_LOCATION* location) {
    const HWL_STATUS status = HwlReadPciExDword(location, Adapter->PciIoDataRegister, Value);
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(kRegisterReadTrace, "Reading the CSR register #%08X value failed (#%08X)\n", Offset, status);
    }
    return status;
  });
}

HWL_STATUS _HwlWriteCsrThroughPciIo(HwlAdapter* Adapter, std::uint32_t Offset, std::uint32_t Value) {
  static constexpr WindowTexts kTexts = {kRegisterWriteTrace, "Clearing PCI I/O enable flag flaied (#%08X)\n"};
  return ThroughPciIoWindow(Adapter, Offset, kTexts, [&](const HWL_DEVICE_LOCATION* location) {
    const HWL_STATUS status = HwlWritePciExDword(location, Adapter->PciIoDataRegister, Value);
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(kRegisterWriteTrace, "Setting new value for the CSR register #%08X failed (#%08X)\n", Offset,
                    status);
    }
    return status;
  });
}

// ---- EEPROM image ------------------------------------------------------------------------------
HWL_STATUS _HwlGenericWriteEepromImageToBuffer(HwlAdapter* Adapter, std::uint16_t* Image, std::uint32_t Words,
                                               std::uint8_t CopyLeading, std::uint16_t* Buffer,
                                               std::uint32_t BufferWords) {
  if (Adapter == nullptr) return HWL_INVALID_PARAMETER;
  if (Image == nullptr || Buffer == nullptr) return HwlStatus(kHwlEepromImageIsBad);
  const std::uint32_t words = Words < BufferWords ? Words : BufferWords;
  // A module without the size-word update leaves the image as it is.
  (void)HwlUpdateEepromSizeWord(Adapter, Image, words, nullptr);
  // Without the flag the buffer keeps its own MAC address.
  for (std::uint32_t i = CopyLeading != 0 ? 0 : kMacAddressWords; i < words; ++i) Buffer[i] = Image[i];
  return HWL_SUCCESS;
}

HWL_STATUS _HwlWriteEepromImageWords(HwlAdapter* Adapter, const std::uint16_t* Image, std::uint32_t Words,
                                     std::uint32_t First, const std::uint16_t* Previous, HwlEepromWordWriter Write) {
  std::uint32_t size = 0;
  const HWL_STATUS sized = HwlGetEepromSize(Adapter, &size);
  if (sized != HWL_SUCCESS) return sized;
  const std::uint32_t count = Words < size ? Words : size;
  for (std::uint32_t index = First; index < count; ++index) {
    if (Previous != nullptr && Previous[index] == Image[index]) continue;
    // A word the part did not take stops the image: the checksum would cover it.
    const HWL_STATUS status = Write(Adapter, index, Image[index]);
    if (status != HWL_SUCCESS) return status;
  }
  return HWL_SUCCESS;
}

// ---- OTP -------------------------------------------------------------------------------------
HWL_STATUS _HwlGetOtpSize(HwlAdapter* Adapter, std::uint32_t* Size) {
  HwlDebugPrint(kOtpEntryTrace, "Enter _HwlGetOtpSize funtion\n");
  bool available = false;
  const HWL_STATUS status = HwlIsOtpAvailable(Adapter, &available);
  if (status != HWL_SUCCESS) return status;
  if (!available) return FeatureNotEnabled();
  *Size = static_cast<std::uint32_t>(Adapter->SizeInAccessUnits) * Adapter->AccessUnitSizeInBytes;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlReadOtp(HwlAdapter* Adapter, std::uint8_t* Buffer, std::uint32_t* Length, std::uint8_t* LockBits,
                       std::uint32_t* LockBitCount) {
  HwlDebugPrint(kOtpEntryTrace, "Enter _HwlReadOtp funtion\n");
  std::uint32_t size = 0;
  HWL_STATUS status = HwlGetOtpSize(Adapter, &size);
  const std::uint32_t unit = Adapter->AccessUnitSizeInBytes;
  const std::uint8_t block = OtpLockBlock(Adapter);
  std::uint32_t i = 0;
  std::uint32_t locks = 0;
  if (status == HWL_SUCCESS && size != 0 && unit != kOtpUnitBytes) status = FeatureNotEnabled();
  std::uint32_t word = 0;
  for (; status == HWL_SUCCESS && i < size; ++i) {
    if (i % unit == 0) {
      status = HwlReadOtp32(Adapter, i, &word);
      if (status != HWL_SUCCESS) break;
    }
    Buffer[i] = static_cast<std::uint8_t>(word >> (8 * (i % unit)));
    if (LockBits != nullptr && block != 0 && i % block == 0) {
      status = HwlGetOtpLockBit(Adapter, i, &LockBits[locks]);
      if (status != HWL_SUCCESS) break;
      ++locks;
    }
  }
  if (Length != nullptr) *Length = i;
  if (LockBitCount != nullptr) *LockBitCount = locks;
  TraceOtpFailure(status);
  return status;
}

HWL_STATUS _HwlWriteOtp(HwlAdapter* Adapter, std::uint8_t* Data, std::uint32_t* Length, std::uint8_t* LockBits,
                        std::uint32_t* LockBitCount) {
  HwlDebugPrint(kOtpEntryTrace, "Enter _HwlWriteOtp funtion\n");
  std::uint32_t size = 0;
  HWL_STATUS status = HwlGetOtpSize(Adapter, &size);
  const std::uint32_t unit = Adapter->AccessUnitSizeInBytes;
  const std::uint8_t block = OtpLockBlock(Adapter);
  // Only the caller's bytes: what lies past them (the reserved tail too)
  // stays as programmed.
  const std::uint32_t length = Length != nullptr && *Length < size ? *Length : size;
  std::uint32_t i = 0;
  std::uint32_t locks = 0;
  if (status == HWL_SUCCESS && length != 0 && unit != kOtpUnitBytes) status = FeatureNotEnabled();
  std::uint32_t word = 0;
  for (; status == HWL_SUCCESS && i < length; ++i) {
    word |= static_cast<std::uint32_t>(Data[i]) << (8 * (i % unit));
    const bool unit_ends = i % unit == unit - 1;
    if (!unit_ends && i + 1 == length) {
      // A partial last unit keeps the bytes it already holds beyond the data.
      std::uint32_t current = 0;
      status = HwlReadOtp32(Adapter, i & ~3u, &current);
      if (status != HWL_SUCCESS) break;
      const std::uint32_t ours = (1u << (8 * (i % unit + 1))) - 1;
      word |= current & ~ours;
    }
    if (unit_ends || i + 1 == length) {
      status = HwlWriteOtp32(Adapter, i & ~3u, word);
      if (status != HWL_SUCCESS) break;
      word = 0;
    }
    if (LockBits != nullptr && block != 0 && i % block == block - 1u) {
      status = HwlSetOtpLockBit(Adapter, i + 1 - block, LockBits[locks]);
      if (status != HWL_SUCCESS) break;
      ++locks;
    }
  }
  if (Length != nullptr) *Length = i;
  if (LockBitCount != nullptr) *LockBitCount = locks;
  TraceOtpFailure(status);
  return status;
}

HWL_STATUS _HwlGetAvailableOtpSize(HwlAdapter* Adapter, std::uint32_t* Size) {
  HwlDebugPrint(kOtpEntryTrace, "_Enter HwlGetAvailableOtpSize funtion\n");
  std::uint32_t size = 0;
  HWL_STATUS status = HwlGetOtpSize(Adapter, &size);
  const std::uint32_t unit = Adapter->AccessUnitSizeInBytes;
  const std::uint32_t block = OtpLockBlock(Adapter);
  if (status != HWL_SUCCESS || size == 0 || unit == 0 || block == 0) {
    status = FeatureNotEnabled();
    TraceOtpFailure(status);
    return status;
  }
  std::uint32_t lock_count = size / block;
  auto* bytes = static_cast<std::uint8_t*>(HwlAllocateMemory(size, __FILE__, __LINE__));
  auto* locks = static_cast<std::uint8_t*>(HwlAllocateMemory(lock_count != 0 ? lock_count : 1, __FILE__, __LINE__));
  if (bytes == nullptr || locks == nullptr) {
    status = HwlStatus(kHwlResourceAllocationFailed);
  } else {
    std::uint32_t length = size;
    status = HwlReadOtp(Adapter, bytes, &length, locks, &lock_count);
  }
  if (status == HWL_SUCCESS) {
    const std::uint32_t limit = size > kOtpUncountedTail ? size - kOtpUncountedTail : 0;
    const auto locked = [&](std::uint32_t at) { return at / block < lock_count && locks[at / block] != 0; };
    const auto blank = [&](std::uint32_t at) {
      for (std::uint32_t b = 0; b < unit; ++b) {
        if (bytes[at + b] != 0) return false;
      }
      return true;
    };
    // Past the programmed and locked units to the first blank one...
    std::uint32_t start = 0;
    while (start + unit <= limit) {
      if (locked(start)) {
        start = (start / block + 1) * block;
      } else if (!blank(start)) {
        start += unit;
      } else {
        break;
      }
    }
    // ...and over the blank units that follow it.
    std::uint32_t end = start;
    while (end + unit <= limit && !locked(end) && blank(end)) end += unit;
    *Size = end > start ? end - start : 0;
  }
  HwlFreeMemory(locks, __FILE__, __LINE__);
  HwlFreeMemory(bytes, __FILE__, __LINE__);
  TraceOtpFailure(status);
  return status;
}

HWL_STATUS _HwlGenericEnableFlashWrites(HwlAdapter*) { return HWL_SUCCESS; }
HWL_STATUS _HwlGenericDisableFlashWrites(HwlAdapter*) { return HWL_SUCCESS; }

// ---- flash check ---------------------------------------------------------------------------------
HWL_STATUS _HwlGenericVerifyFlash(HwlAdapter* Adapter, std::uint32_t Skip, const std::uint8_t* Image,
                                  std::uint32_t Length, std::uint32_t* Mismatch, HwlProgressCallback Progress) {
  std::uint32_t flash_size = 0;
  HWL_STATUS status = HwlGetFlashSize(Adapter, &flash_size);
  if (status != HWL_SUCCESS) return status;
  if (flash_size < Length) return HwlStatus(kHwlFlashDeviceIsTooSmallForThisImage);
  std::uint32_t start = 0;
  const auto start_entry = Adapter->Operations.GetFlashVerifyStartOffset;
  if (start_entry != nullptr) {
    status = start_entry(Adapter, &start);
    if (status == NotImplemented()) {
      start = 0;
    } else if (status != HWL_SUCCESS) {
      return status;
    }
  }
  // The leading bytes are left out; image and flash keep the same positions.
  const std::uint64_t first = static_cast<std::uint64_t>(start) + Skip;
  for (std::uint64_t i = first; i < Length; ++i) {
    if (Progress != nullptr && i % kProgressEvery == 0) Progress(static_cast<std::uint8_t>(i * 100 / Length));
    std::uint8_t value = 0;
    const auto at = static_cast<std::uint32_t>(i);
    if (HwlReadFlash8(Adapter, at, &value) != HWL_SUCCESS) {
      if (Mismatch != nullptr) *Mismatch = at;
      return HwlStatus(kHwlFlashReadFailed);
    }
    if (value != Image[at]) {
      if (Mismatch != nullptr) *Mismatch = at;
      return HWL_INVALID_PARAMETER;
    }
  }
  return HWL_SUCCESS;
}

// ---- adapter utilities ---------------------------------------------------------------------------
std::uint64_t HwlReadRegister64(HwlAdapter* handle, std::uint32_t offset) {
  const std::uint64_t low = HwlReadRegister32(handle, offset);
  return static_cast<std::uint64_t>(HwlReadRegister32(handle, offset + 4)) << 32 | low;
}

std::uint16_t HwlReadAdapterPciConfig16(HwlAdapter* handle, std::uint32_t offset) {
  if (!HwlIsAdapterHandleValid(handle, __FILE__, __LINE__)) return 0;
  std::uint8_t low = 0;
  std::uint8_t high = 0;
  if (HwlReadPciExBytes(&handle->Location, offset, 1, &low) != HWL_SUCCESS ||
      HwlReadPciExBytes(&handle->Location, offset + 1, 1, &high) != HWL_SUCCESS) {
    return 0;
  }
  return static_cast<std::uint16_t>(high << 8 | low);
}

HWL_STATUS HwlWriteAdapterPciConfig16(HwlAdapter* handle, std::uint32_t offset, std::uint16_t value) {
  if (!HwlIsAdapterHandleValid(handle, __FILE__, __LINE__)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  return HwlWritePciExWord(&handle->Location, offset, value);
}

namespace {
std::uint32_t DescriptorBytes(std::uint32_t type) { return type <= 3 ? 16 : 32; }
bool ReachedDirectly(std::uint8_t direct) { return direct == 1 && HwlIsMapToUserMode(); }
}  // namespace

void* _HwlReadDescriptor(HWL_DEVICE_ADDRESS ring, void* local, std::uint32_t type, std::uint8_t direct) {
  if (ReachedDirectly(direct)) return reinterpret_cast<void*>(ring);
  HwlCopyFromMappedMemory(local, ring, DescriptorBytes(type));
  return local;
}

void _HwlWriteDescriptor(HWL_DEVICE_ADDRESS ring, const void* local, std::uint32_t type, std::uint8_t direct) {
  if (!ReachedDirectly(direct)) HwlCopyToMappedMemory(ring, local, DescriptorBytes(type));
}

HWL_DEVICE_ADDRESS _HwlGetDescriptorAddress(HWL_DEVICE_ADDRESS address, std::uint32_t) { return address; }

void _HwlDumpDescriptor(const void* descriptor, std::uint32_t type) {
  std::uint32_t d[8] = {};
  std::memcpy(d, descriptor, DescriptorBytes(type));
  if (DescriptorBytes(type) == 16) {
    HwlDebugPrint(kDescriptorTrace, " LowPart.LowDword:\t%08X LowPart.HighDword:\t%08X\n", d[0], d[1]);
    HwlDebugPrint(kDescriptorTrace, " HighPart.LowDword:\t%08X HighPart.HighDword:\t%08X\n", d[2], d[3]);
    return;
  }
  HwlDebugPrint(kDescriptorTrace, " PartOne.LowDword:\t%08X LowPart.HighDword:\t%08X\n", d[0], d[1]);
  HwlDebugPrint(kDescriptorTrace, " PartTwo.LowDword:\t%08X HighPart.HighDword:\t%08X\n", d[2], d[3]);
  HwlDebugPrint(kDescriptorTrace, " PartThree.LowDword:\t%08X PartThree.HighDword:\t%08X\n", d[4], d[5]);
  HwlDebugPrint(kDescriptorTrace, " PartFour.LowDword:\t%08X PartFour.HighDword:\t%08X\n", d[6], d[7]);
}

std::uint32_t _HwlDeriveVfMacAddress(const std::uint8_t* base, std::uint32_t index, std::uint8_t* out) {
  if (index > 254 || base == nullptr || out == nullptr) return 1;
  std::memcpy(out, base, 6);
  out[2] = static_cast<std::uint8_t>(out[2] + index);
  return 0;
}

void _HwlToUpperCase(char* text) {
  if (text == nullptr) return;
  for (; *text != '\0'; ++text) {
    if (*text >= 'a' && *text <= 'z') *text = static_cast<char>(*text - 'a' + 'A');
  }
}

std::uint32_t _HwlReadMappedDword(HWL_DEVICE_ADDRESS address) {
  if (address == 0) return 0;
  std::uint32_t value = 0;
  HwlCopyFromMappedMemory(&value, address, sizeof(value));
  return value;
}

HWL_STATUS HwlReadFirmwareStatus(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* firmware_status) {
  constexpr HWL_DEBUG_MASK kFirmwareTrace = 0x80000;
  constexpr std::uint32_t kFirmwareValid = 0x8000;
  HWL_STATUS status = HWL_INVALID_PARAMETER;
  if (firmware_status != nullptr) {
    std::uint32_t value = 0;
    status = HwlReadMacRegister32(adapter, offset, &value);
    // A register that cannot be read says nothing of the firmware.
    if (status == HWL_SUCCESS && (value & kFirmwareValid) != 0) {
      HwlDebugPrint(kFirmwareTrace, "Firmware is valid.\n");
      *firmware_status = 0;
    } else if (status == HWL_SUCCESS) {
      HwlDebugPrint(kFirmwareTrace, "Firmware is corrupted!.\n");
      *firmware_status = 1;
    }
  }
  if (status != HWL_SUCCESS) HwlDebugPrint(kFirmwareTrace, "Error: _HwlFennickGetFirmwareStatus returned %x\n", status);
  return status;
}

namespace {

std::uint8_t HardwareInfoValid(std::uint8_t f2) { return f2 >= 6 && f2 <= 12 ? 1 : 0; }

}  // namespace

std::uint32_t HwlReverseBitRange(std::uint64_t value, std::uint32_t first, std::uint32_t width) {
  const std::uint64_t mask = width < 32 ? (std::uint64_t{1} << width) - 1 : 0xFFFFFFFFu;
  const std::uint64_t bits = first < 64 ? value >> first : 0;
  return HwlReverseBits(static_cast<std::uint32_t>(bits & mask), width);
}

void HwlDecodeHardwareInfo(std::uint64_t value, HwlHardwareInfo* record) {
  constexpr std::uint32_t kFlag = 0x40;  // bit 6 of each 7-bit field is its flag
  record->Value = value;
  record->F1 = static_cast<std::uint8_t>(HwlReverseBitRange(value, 0, 2));
  record->F2 = static_cast<std::uint8_t>(HwlReverseBitRange(value, 2, 4));
  record->F3 = static_cast<std::uint8_t>(HwlReverseBitRange(value, 6, 6));
  record->F4 = static_cast<std::uint16_t>(HwlReverseBitRange(value, 12, 10));
  const std::uint32_t wide = HwlReverseBitRange(value, 22, 14);
  record->F5 = wide >> 4;
  record->F6 = static_cast<std::uint8_t>(wide & 0xF);
  const std::uint32_t f7 = HwlReverseBitRange(value, 36, 7);
  record->F7 = static_cast<std::uint8_t>(f7 & ~kFlag);
  record->F7Flag = (f7 & kFlag) != 0 ? 1 : 0;
  const std::uint32_t f8 = HwlReverseBitRange(value, 43, 7);
  record->F8 = static_cast<std::uint8_t>(f8 & ~kFlag);
  record->F8Flag = (f8 & kFlag) != 0 ? 1 : 0;
  record->F9 = static_cast<std::uint8_t>((value >> 50) & 1);
  record->Valid = HardwareInfoValid(record->F2);
}

HWL_STATUS HwlFillHardwareInfoRecord(std::uint64_t value, HwlHardwareInfoDecoder decode, void* record) {
  if (record == nullptr || decode == nullptr) return HWL_INVALID_PARAMETER;
  if (value == 0) return HwlStatus(kHwlNotImplemented);
  HwlHardwareInfo decoded;
  std::memset(static_cast<void*>(&decoded), 0, sizeof decoded);  // padding too: the caller gets every byte of it
  decode(value, &decoded);
  decoded.Valid = HardwareInfoValid(decoded.F2);  // whatever layout the decoder read
  std::memcpy(record, &decoded, sizeof decoded);  // the caller's record may sit at any alignment
  return decoded.Valid != 0 ? HWL_SUCCESS : HwlStatus(kHwlNotImplemented);
}

HWL_STATUS HwlReadFirmwareRevision(HwlAdapter* adapter, std::uint32_t offset, char* text) {
  constexpr HWL_DEBUG_MASK kFlashFailureTrace = 0x880000;
  if (text == nullptr) return HWL_INVALID_PARAMETER;
  std::uint16_t version = 0;
  const HWL_STATUS status = HwlReadFlash16(adapter, offset, &version);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kFlashFailureTrace, "Error reading FLASH");
    return status;
  }
  std::snprintf(text, HWL_FIRMWARE_VERSION_TEXT_SIZE, "REV:%d.%d", version >> 8, version & 0xFF);
  return HWL_SUCCESS;
}
