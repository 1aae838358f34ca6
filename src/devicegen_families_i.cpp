// The entry points of the EEPROM, flash, OTP, firmware, mPHY, alternate-RAM
// and flash-verify families that do more than call their entry: traces,
// fallbacks when the module leaves an entry empty, flash ownership and the
// rules that keep the OTP one-time.
#include <cstring>

#include "hwl_internal.h"
#include "hwl_adapter_i.h"
#include "hwl_flash_i.h"
#include "hwl_status.h"
#include "winnt_wdm/library/hwl_os.h"

namespace {

constexpr HWL_DEBUG_MASK kAltRamReadTrace = 0x2;
constexpr HWL_DEBUG_MASK kAltRamWriteTrace = 0x4;
constexpr HWL_DEBUG_MASK kEntryTrace = 0x10000;
constexpr HWL_DEBUG_MASK kEepromTrace = 0x40000;
constexpr HWL_DEBUG_MASK kOtpResultTrace = 0x40000;
constexpr HWL_DEBUG_MASK kOwnershipWarningTrace = 0x80000;
constexpr HWL_DEBUG_MASK kFirmwareFailureTrace = 0x810000;

constexpr std::uint16_t kErasedWord = 0xFFFF;
constexpr std::uint32_t kPbaHighWord = 8;
constexpr std::uint32_t kPbaLowWord = 9;
constexpr std::uint32_t kLargestFlashModule = 16;
constexpr std::uint8_t kWriteOwnership = 1;
constexpr std::uint32_t kOtpWordBytes = 4;
constexpr std::uint32_t kOtpReservedTailBytes = 8;  // never written through HwlWriteOtp

inline bool IsHandleValid(const HwlAdapter* adapter) { return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__); }

[[nodiscard]] HWL_STATUS InvalidHandle() { return HwlStatus(kHwlAdapterHandleIsInvalid); }
[[nodiscard]] HWL_STATUS NotImplemented() { return HwlStatus(kHwlNotImplemented); }

// ---- flash --------------------------------------------------------------------------------
// "Flash does not exist" for the IDs a flash read answers when no part is there.
[[nodiscard]] HWL_STATUS FlashPresence(const HwlFlashInfo& record) {
  return HwlGetFlashPartNameForId(record.FlashId, nullptr);
}

void WarnOwnership(const char* text) { HwlDebugPrint(kOwnershipWarningTrace, "%s", text); }

// ---- OTP ----------------------------------------------------------------------------------
// Runs an OTP operation between its entry trace and, for any answer but
// success, the trace of that answer.
template <typename Body>
[[nodiscard]] HWL_STATUS TracedOtpOperation(const char* name, Body body) {
  HwlDebugPrint(kEntryTrace, "Enter %s function\n", name);
  const HWL_STATUS status = body();
  if (status != HWL_SUCCESS) HwlDebugPrint(kOtpResultTrace, "%08x - %s\n", status, _HwlStatusText(status));
  return status;
}

// 0 when the adapter has an OTP; a failing question answers its own status.
[[nodiscard]] HWL_STATUS OtpAvailability(HwlAdapter* adapter) {
  bool available = false;
  const HWL_STATUS status = HwlIsOtpAvailable(adapter, &available);
  if (status != HWL_SUCCESS) return status;
  return available ? HWL_SUCCESS : HwlStatus(kHwlFeatureNotEnabledInHw);
}

// A geometry without lock-bit grouping has no lock bits (and no division by 0).
std::uint32_t OtpLockBitCount(const HwlAdapter* adapter) {
  if (adapter->AccessUnitsPerLockBit == 0) return 0;
  return adapter->SizeInAccessUnits / adapter->AccessUnitsPerLockBit;
}

bool OtpLockArgumentsPaired(const std::uint8_t* lock_bits, const std::uint32_t* lock_bit_count) {
  return (lock_bits == nullptr) == (lock_bit_count == nullptr);
}

// ---- alternate RAM ---------------------------------------------------------------------------
// A size that cannot be read counts as 0: every address is refused.
std::uint32_t AltRamSize(HwlAdapter* adapter) {
  std::uint32_t size = 0;
  return HwlGetAltRamSize(adapter, &size) == HWL_SUCCESS ? size : 0;
}

// The whole buffer, not only its start, must lie inside the RAM.
bool AltRamRangeFits(std::uint32_t address, std::uint32_t buffer_size, std::uint32_t ram_size) {
  return address < ram_size && buffer_size <= ram_size - address;
}

}  // namespace

// ---- mPHY modes ---------------------------------------------------------------------------------
// The three set-ups trace the same text.
HWL_STATUS HwlSetMphyGbeMode(HwlAdapter* Adapter) {
  HwlDebugPrint(kEntryTrace, "Enter HwlSetMphyGbeMode function\n");
  if (!IsHandleValid(Adapter)) return HWL_INVALID_PARAMETER;
  return _HwlCallEntry(Adapter->Operations.SetMphyGbeMode, Adapter);
}

HWL_STATUS HwlSetMphyGbeModeB(HwlAdapter* Adapter) {
  HwlDebugPrint(kEntryTrace, "Enter HwlSetMphyGbeMode function\n");
  if (!IsHandleValid(Adapter)) return HWL_INVALID_PARAMETER;
  return _HwlCallEntry(Adapter->Operations.SetMphyGbeModeB, Adapter);
}

HWL_STATUS HwlSetMphyGbeModeC(HwlAdapter* Adapter) {
  HwlDebugPrint(kEntryTrace, "Enter HwlSetMphyGbeMode function\n");
  if (!IsHandleValid(Adapter)) return HWL_INVALID_PARAMETER;
  return _HwlCallEntry(Adapter->Operations.SetMphyGbeModeC, Adapter);
}

// ---- EEPROM buffers, erase and PBA number ------------------------------------------------------
HWL_STATUS HwlReadEepromBuffer(HwlAdapter* Adapter, std::uint32_t Offset, std::uint32_t Count,
                               std::uint16_t* Buffer) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  if (Buffer == nullptr || Count == 0) return HWL_INVALID_PARAMETER;
  const HWL_STATUS status = _HwlCallEntry(Adapter->Operations.ReadEepromBuffer, Adapter, Offset, Count, Buffer);
  if (status == HWL_SUCCESS) {
    HwlDebugPrint(kEepromTrace, "Read %04d words from offset 0x%04x\n", static_cast<int>(Count), Offset);
  } else {
    HwlDebugPrint(kEepromTrace, "Read from offset 0x%04x failed code %08x %s", Offset, status, _HwlStatusText(status));
  }
  return status;
}

HWL_STATUS HwlWriteEepromBuffer(HwlAdapter* Adapter, std::uint32_t Offset, std::uint32_t Count,
                                std::uint16_t* Buffer) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  if (Buffer == nullptr || Count == 0) return HWL_INVALID_PARAMETER;
  const HWL_STATUS status = _HwlCallEntry(Adapter->Operations.WriteEepromBuffer, Adapter, Offset, Count, Buffer);
  if (status == HWL_SUCCESS) {
    HwlDebugPrint(kEepromTrace, "Writen buffer of %04d words from offset 0x%04x\n", static_cast<int>(Count), Offset);
  } else {
    HwlDebugPrint(kEepromTrace, "Write buffer from offset 0x%04x failed code %08x %s", Offset, status,
                  _HwlStatusText(status));
  }
  return status;
}

// Without the module's erase every word is written with 0xFFFF in
// ascending order; the first word that cannot be written ends the erase
// with its failure. An EEPROM of 0 words stays "Not Implemented".
HWL_STATUS HwlEraseEeprom(HwlAdapter* Adapter) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  const auto entry = Adapter->Operations.EraseEeprom;
  if (entry != nullptr) return entry(Adapter);
  std::uint32_t words = 0;
  HWL_STATUS status = HwlGetEepromSize(Adapter, &words);
  if (status != HWL_SUCCESS) return status;
  HwlDebugPrint(kEepromTrace, "Erasing EEPROM generically\n");
  status = NotImplemented();
  for (std::uint32_t word = 0; word < words; ++word) {
    status = HwlWriteEeprom16(Adapter, word, kErasedWord);
    if (status != HWL_SUCCESS) return status;
  }
  return status;
}

// Without the module's operation the number is EEPROM word 8 << 16 | word 9;
// it is set only when both words were read.
HWL_STATUS HwlReadPbaNumber(HwlAdapter* Adapter, std::uint32_t* Number) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  if (Number == nullptr) return HWL_INVALID_PARAMETER;
  const auto entry = Adapter->Operations.ReadPbaNumber;
  if (entry != nullptr) return entry(Adapter, Number);
  std::uint16_t high = 0;
  std::uint16_t low = 0;
  HWL_STATUS status = HwlReadEeprom16(Adapter, kPbaHighWord, &high);
  if (status != HWL_SUCCESS) return status;
  status = HwlReadEeprom16(Adapter, kPbaLowWord, &low);
  if (status != HWL_SUCCESS) return status;
  *Number = static_cast<std::uint32_t>(high) << 16 | low;
  return HWL_SUCCESS;
}

// ---- flash identity from the record ------------------------------------------------------------
// Without the module's operation the record answers; the size and the ID
// are set even when the ID means no flash.
HWL_STATUS HwlGetFlashSize(HwlAdapter* Adapter, std::uint32_t* Size) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  if (Size == nullptr) return HWL_INVALID_PARAMETER;
  const auto entry = Adapter->Operations.GetFlashSize;
  if (entry != nullptr) return entry(Adapter, Size);
  *Size = Adapter->FlashInfo.FlashSize;
  return FlashPresence(Adapter->FlashInfo);
}

HWL_STATUS HwlGetFlashId(HwlAdapter* Adapter, std::uint16_t* Id) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  if (Id == nullptr) return HWL_INVALID_PARAMETER;
  const auto entry = Adapter->Operations.GetFlashId;
  if (entry != nullptr) return entry(Adapter, Id);
  *Id = Adapter->FlashInfo.FlashId;
  return FlashPresence(Adapter->FlashInfo);
}

// The record is copied only when there is a flash.
HWL_STATUS HwlGetFlashInfo(HwlAdapter* Adapter, HwlFlashInfo* Info) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  if (Info == nullptr) return HWL_INVALID_PARAMETER;
  const auto entry = Adapter->Operations.GetFlashInfo;
  if (entry != nullptr) return entry(Adapter, Info);
  const HWL_STATUS status = FlashPresence(Adapter->FlashInfo);
  if (status == HWL_SUCCESS) std::memcpy(Info, &Adapter->FlashInfo, sizeof(*Info));
  return status;
}

HWL_STATUS HwlUpdateFlashModule(HwlAdapter* Adapter, std::uint32_t Module, void* Buffer, std::uint32_t Length) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  if (Buffer == nullptr || Length == 0 || Module > kLargestFlashModule) return HWL_INVALID_PARAMETER;
  return _HwlCallEntry(Adapter->Operations.UpdateFlashModule, Adapter, Module, std::uint32_t{0}, Buffer, Length);
}

// ---- flash ownership ------------------------------------------------------------------------------
// Ownership never nests: the kind held already is a warning and success, the
// other kind is given back first. At most one kind is held at any return.
HWL_STATUS HwlAcquireFlashOwnership(HwlAdapter* Adapter, std::uint8_t Kind) {
  HwlDebugPrint(kEntryTrace, "Entering HwlAcquireFlashOwnership\n");
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  HwlFlashInfo& record = Adapter->FlashInfo;
  const bool write = Kind == kWriteOwnership;
  if ((write ? record.WriteOwnership : record.ReadOwnership) != 0) {
    WarnOwnership("Warning! Trying to reacquire flash ownership!\n");
    return HWL_SUCCESS;
  }
  if ((write ? record.ReadOwnership : record.WriteOwnership) != 0) {
    WarnOwnership("Warning! Trying to reacquire flash ownership!\n");
    // Still holding the other kind, taking this one too would hold both.
    const HWL_STATUS released = HwlReleaseFlashOwnership(Adapter);
    if (released != HWL_SUCCESS) return released;
  }
  const HWL_STATUS status = _HwlCallEntry(Adapter->Operations.AcquireFlashOwnership, Adapter, Kind);
  if (status == HWL_SUCCESS) (write ? record.WriteOwnership : record.ReadOwnership) = 1;
  return status;
}

HWL_STATUS HwlReleaseFlashOwnership(HwlAdapter* Adapter) {
  HwlDebugPrint(kEntryTrace, "Entering HwlReleaseFlashOwnership\n");
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  HwlFlashInfo& record = Adapter->FlashInfo;
  if (record.ReadOwnership == 0 && record.WriteOwnership == 0) {
    WarnOwnership("Warning! Trying to release flash ownership that was not acquired!\n");
    return HWL_SUCCESS;
  }
  const HWL_STATUS status = _HwlCallEntry(Adapter->Operations.ReleaseFlashOwnership, Adapter);
  if (status == HWL_SUCCESS) {
    record.ReadOwnership = 0;
    record.WriteOwnership = 0;
  }
  return status;
}

HWL_STATUS _HwlTakeFlashOwnership(HwlAdapter* Adapter, std::uint8_t Kind, bool* Held) {
  *Held = false;
  if (IsHandleValid(Adapter) && Adapter->Operations.AcquireFlashOwnership == nullptr) return HWL_SUCCESS;
  const HWL_STATUS status = HwlAcquireFlashOwnership(Adapter, Kind);
  *Held = status == HWL_SUCCESS;
  return status;
}

HWL_STATUS _HwlGiveBackFlashOwnership(HwlAdapter* Adapter, bool Held, HWL_STATUS Status) {
  if (!Held) return Status;
  const HWL_STATUS released = HwlReleaseFlashOwnership(Adapter);
  return Status != HWL_SUCCESS ? Status : released;
}

HWL_STATUS HwlVerifyFlash(HwlAdapter* Adapter, std::uint32_t Skip, const std::uint8_t* Image, std::uint32_t Length,
                          std::uint32_t* Mismatch, HwlProgressCallback Progress) {
  HwlDebugPrint(kEntryTrace, "Enter HwlVerifyFlash function\n");
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  if (Image == nullptr) return HWL_INVALID_PARAMETER;
  return _HwlCallEntry(Adapter->Operations.VerifyFlash, Adapter, Skip, Image, Length, Mismatch, Progress);
}

// ---- firmware and thermal records ---------------------------------------------------------------------
HWL_STATUS HwlGetFirmwareVersion(HwlAdapter* Adapter, char* Version) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  if (Version == nullptr) return HWL_INVALID_PARAMETER;
  const HWL_STATUS status = _HwlCallEntry(Adapter->Operations.GetFirmwareVersion, Adapter, Version);
  if (status == HWL_SUCCESS) {
    HwlDebugPrint(kEntryTrace, "Firmware version read successfully.");
  } else {
    HwlDebugPrint(kFirmwareFailureTrace, "Firmware version read failed with status code %d: %s",
                  static_cast<int>(status), _HwlStatusText(status));
  }
  return status;
}

HWL_STATUS HwlGetFirmwareStatus(HwlAdapter* Adapter, std::uint32_t* Status) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  if (Status == nullptr) return HWL_INVALID_PARAMETER;
  const HWL_STATUS status = _HwlCallEntry(Adapter->Operations.GetFirmwareStatus, Adapter, Status);
  if (status == HWL_SUCCESS) {
    HwlDebugPrint(kEntryTrace, "Firmware status read successfully.");
  } else {
    HwlDebugPrint(kFirmwareFailureTrace, "Firmware status read failed with status code %d: %s",
                  static_cast<int>(status), _HwlStatusText(status));
  }
  return status;
}

HWL_STATUS HwlReadThermalData(HwlAdapter* Adapter, void* Data) {
  HwlDebugPrint(kEntryTrace, "Enter HwlReadThermalData function\n");
  if (!IsHandleValid(Adapter) || Data == nullptr) return HWL_INVALID_PARAMETER;
  return _HwlCallEntry(Adapter->Operations.ReadThermalData, Adapter, Data);
}

// ---- OTP -------------------------------------------------------------------------------------------------
HWL_STATUS HwlDetectOtp(HwlAdapter* Adapter) {
  return TracedOtpOperation(__func__, [&]() -> HWL_STATUS {
    if (!IsHandleValid(Adapter)) return HWL_INVALID_PARAMETER;
    return _HwlCallEntry(Adapter->Operations.DetectOtp, Adapter);
  });
}

HWL_STATUS HwlIsOtpAvailable(HwlAdapter* Adapter, bool* Available) {
  return TracedOtpOperation(__func__, [&]() -> HWL_STATUS {
    if (!IsHandleValid(Adapter) || Available == nullptr) return HWL_INVALID_PARAMETER;
    return _HwlCallEntry(Adapter->Operations.IsOtpAvailable, Adapter, Available);
  });
}

HWL_STATUS HwlGetOtpSize(HwlAdapter* Adapter, std::uint32_t* Size) {
  return TracedOtpOperation(__func__, [&]() -> HWL_STATUS {
    if (!IsHandleValid(Adapter) || Size == nullptr) return HWL_INVALID_PARAMETER;
    return _HwlCallEntry(Adapter->Operations.GetOtpSize, Adapter, Size);
  });
}

HWL_STATUS HwlGetOtpInfoStructure(HwlAdapter* Adapter, HwlOtpGeometry* Geometry) {
  return TracedOtpOperation(__func__, [&]() -> HWL_STATUS {
    if (!IsHandleValid(Adapter) || Geometry == nullptr) return HWL_INVALID_PARAMETER;
    const HWL_STATUS status = OtpAvailability(Adapter);
    if (status != HWL_SUCCESS) return status;
    Geometry->AccessUnitSizeInBytes = Adapter->AccessUnitSizeInBytes;
    Geometry->SizeInAccessUnits = Adapter->SizeInAccessUnits;
    Geometry->AccessUnitsPerLockBit = Adapter->AccessUnitsPerLockBit;
    Geometry->OneBitWriteTimeoutUs = Adapter->OneBitWriteTimeoutUs;
    return HWL_SUCCESS;
  });
}

HWL_STATUS HwlReadOtp32(HwlAdapter* Adapter, std::uint32_t ByteOffset, std::uint32_t* Value) {
  return TracedOtpOperation(__func__, [&]() -> HWL_STATUS {
    if (!IsHandleValid(Adapter) || Value == nullptr || ByteOffset % kOtpWordBytes != 0) return HWL_INVALID_PARAMETER;
    HWL_STATUS status = OtpAvailability(Adapter);
    if (status != HWL_SUCCESS) return status;
    std::uint32_t size = 0;
    status = HwlGetOtpSize(Adapter, &size);
    if (status != HWL_SUCCESS) return status;
    if (ByteOffset >= size) return HWL_INVALID_PARAMETER;
    return _HwlCallEntry(Adapter->Operations.ReadOtp32, Adapter, ByteOffset, Value);
  });
}

// A write may only set bits: one that would clear a programmed bit is
// refused, one that changes nothing is not made.
HWL_STATUS HwlWriteOtp32(HwlAdapter* Adapter, std::uint32_t ByteOffset, std::uint32_t Value) {
  return TracedOtpOperation(__func__, [&]() -> HWL_STATUS {
    if (!IsHandleValid(Adapter) || ByteOffset % kOtpWordBytes != 0) return HWL_INVALID_PARAMETER;
    HWL_STATUS status = OtpAvailability(Adapter);
    if (status != HWL_SUCCESS) return status;
    std::uint32_t current = 0;
    status = HwlReadOtp32(Adapter, ByteOffset, &current);
    if (status != HWL_SUCCESS) return status;
    if (current == Value) return HWL_SUCCESS;
    if ((current & ~Value) != 0) return HwlStatus(kHwlOtpCannotBeUpdated);
    return _HwlCallEntry(Adapter->Operations.WriteOtp32, Adapter, ByteOffset, Value);
  });
}

HWL_STATUS HwlGetOtpLockBit(HwlAdapter* Adapter, std::uint32_t LockBitIndex, std::uint8_t* LockBit) {
  return TracedOtpOperation(__func__, [&]() -> HWL_STATUS {
    if (!IsHandleValid(Adapter) || LockBit == nullptr) return HWL_INVALID_PARAMETER;
    std::uint32_t size = 0;
    const HWL_STATUS status = HwlGetOtpSize(Adapter, &size);
    if (status != HWL_SUCCESS) return status;
    if (LockBitIndex >= size) return HWL_INVALID_PARAMETER;
    return _HwlCallEntry(Adapter->Operations.GetOtpLockBit, Adapter, LockBitIndex, LockBit);
  });
}

// Lock bits can only be set.
HWL_STATUS HwlSetOtpLockBit(HwlAdapter* Adapter, std::uint32_t LockBitIndex, std::uint8_t LockBit) {
  return TracedOtpOperation(__func__, [&]() -> HWL_STATUS {
    if (!IsHandleValid(Adapter)) return HWL_INVALID_PARAMETER;
    std::uint8_t current = 0;
    const HWL_STATUS status = HwlGetOtpLockBit(Adapter, LockBitIndex, &current);
    if (status != HWL_SUCCESS) return status;
    if (current == LockBit) return HWL_SUCCESS;
    if (current == 1 && LockBit == 0) return HwlStatus(kHwlOtpCannotBeUpdated);
    if (current == 0 && LockBit == 1) {
      return _HwlCallEntry(Adapter->Operations.SetOtpLockBit, Adapter, LockBitIndex, std::uint8_t{1});
    }
    return HWL_SUCCESS;
  });
}

HWL_STATUS HwlReadOtp(HwlAdapter* Adapter, std::uint8_t* Buffer, std::uint32_t* Length, std::uint8_t* LockBits,
                      std::uint32_t* LockBitCount) {
  return TracedOtpOperation(__func__, [&]() -> HWL_STATUS {
    if (!IsHandleValid(Adapter) || Buffer == nullptr || Length == nullptr ||
        !OtpLockArgumentsPaired(LockBits, LockBitCount)) {
      return HWL_INVALID_PARAMETER;
    }
    std::uint32_t size = 0;
    const HWL_STATUS status = HwlGetOtpSize(Adapter, &size);
    if (status != HWL_SUCCESS) return status;
    if (*Length < size || (LockBitCount != nullptr && *LockBitCount < OtpLockBitCount(Adapter))) {
      return HwlStatus(kHwlNotEnoughSpace);
    }
    return _HwlCallEntry(Adapter->Operations.ReadOtp, Adapter, Buffer, Length, LockBits, LockBitCount);
  });
}

// The module writes the OTP, then (when it has the step) brings its copy of
// the image up to date; the last 8 bytes are not the caller's to write.
HWL_STATUS HwlWriteOtp(HwlAdapter* Adapter, std::uint8_t* Data, std::uint32_t* Length, std::uint8_t* LockBits,
                       std::uint32_t* LockBitCount) {
  return TracedOtpOperation(__func__, [&]() -> HWL_STATUS {
    if (!IsHandleValid(Adapter) || Data == nullptr || Length == nullptr ||
        !OtpLockArgumentsPaired(LockBits, LockBitCount)) {
      return HWL_INVALID_PARAMETER;
    }
    std::uint32_t size = 0;
    HWL_STATUS status = HwlGetOtpSize(Adapter, &size);
    if (status != HWL_SUCCESS) return status;
    // Compared in 64 bits: an OTP smaller than its reserved tail takes nothing.
    if ((LockBitCount != nullptr && *LockBitCount < OtpLockBitCount(Adapter)) ||
        std::uint64_t{*Length} + kOtpReservedTailBytes > size) {
      return HwlStatus(kHwlNotEnoughSpace);
    }
    status = _HwlCallEntry(Adapter->Operations.WriteOtp, Adapter, Data, Length, LockBits, LockBitCount);
    if (status != HWL_SUCCESS) return status;
    const auto update = Adapter->Operations.UpdateOtpImage;
    return update != nullptr ? update(Adapter, Data, *Length) : HWL_SUCCESS;
  });
}

HWL_STATUS HwlGetOtpProtectionStatus(HwlAdapter* Adapter, bool* ProtectingEnabled) {
  return TracedOtpOperation(__func__, [&]() -> HWL_STATUS {
    if (!IsHandleValid(Adapter) || ProtectingEnabled == nullptr) return HWL_INVALID_PARAMETER;
    const HWL_STATUS status = OtpAvailability(Adapter);
    if (status != HWL_SUCCESS) return status;
    return _HwlCallEntry(Adapter->Operations.GetOtpProtectionStatus, Adapter, ProtectingEnabled);
  });
}

// A failing availability question counts as no OTP here.
HWL_STATUS HwlGetAvailableOtpSize(HwlAdapter* Adapter, std::uint32_t* Size) {
  return TracedOtpOperation(__func__, [&]() -> HWL_STATUS {
    if (!IsHandleValid(Adapter) || Size == nullptr) return HWL_INVALID_PARAMETER;
    if (OtpAvailability(Adapter) != HWL_SUCCESS) return HwlStatus(kHwlFeatureNotEnabledInHw);
    return _HwlCallEntry(Adapter->Operations.GetAvailableOtpSize, Adapter, Size);
  });
}

// ---- alternate RAM ---------------------------------------------------------------------------------------
HWL_STATUS HwlReadAltRam32(HwlAdapter* Adapter, std::uint32_t Address, std::uint32_t* Value) {
  HwlDebugPrint(kAltRamReadTrace, "Enter HwlReadAltRam32 function, Address: %x\n", Address);
  const std::uint32_t size = AltRamSize(Adapter);
  if (!IsHandleValid(Adapter) || Value == nullptr || Address >= size) return HWL_INVALID_PARAMETER;
  return _HwlCallEntry(Adapter->Operations.ReadAltRam32, Adapter, Address, Value);
}

HWL_STATUS HwlWriteAltRam32(HwlAdapter* Adapter, std::uint32_t Address, std::uint32_t Value) {
  HwlDebugPrint(kAltRamWriteTrace, "Enter HwlWriteAltRam32 function, Address: %x, Value: %x\n", Address, Value);
  const std::uint32_t size = AltRamSize(Adapter);
  if (!IsHandleValid(Adapter) || Address >= size) return HWL_INVALID_PARAMETER;
  return _HwlCallEntry(Adapter->Operations.WriteAltRam32, Adapter, Address, Value);
}

HWL_STATUS HwlReadAltRam(HwlAdapter* Adapter, std::uint32_t Address, std::uint32_t BufferSize, void* Buffer) {
  HwlDebugPrint(kAltRamReadTrace, "Enter HwlReadAltRam function, Address: %x, BufferSize: %x\n", Address,
                BufferSize);
  const std::uint32_t size = AltRamSize(Adapter);
  if (!IsHandleValid(Adapter) || Buffer == nullptr || !AltRamRangeFits(Address, BufferSize, size)) {
    return HWL_INVALID_PARAMETER;
  }
  return _HwlCallEntry(Adapter->Operations.ReadAltRam, Adapter, Address, BufferSize, Buffer);
}

HWL_STATUS HwlWriteAltRam(HwlAdapter* Adapter, std::uint32_t Address, std::uint32_t BufferSize, void* Buffer) {
  HwlDebugPrint(kAltRamWriteTrace, "Enter HwlWriteAltRam function, Address: %x, BufferSize: %x\n", Address,
                BufferSize);
  const std::uint32_t size = AltRamSize(Adapter);
  if (!IsHandleValid(Adapter) || Buffer == nullptr || !AltRamRangeFits(Address, BufferSize, size)) {
    return HWL_INVALID_PARAMETER;
  }
  return _HwlCallEntry(Adapter->Operations.WriteAltRam, Adapter, Address, BufferSize, Buffer);
}
