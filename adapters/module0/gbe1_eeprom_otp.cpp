// The integrated-NVM controllers' one-time-programmable memory: its
// geometry, dword and lock-bit access with programming checked by reading
// back, its protection bit, and the load of a written image into the
// shadow RAM.
#include <cstdint>

#include "gbe1_eeprom_otp.h"
#include "gbe1_polls.h"
#include "gbe1_register_access.h"
#include "hwl_adapter_i.h"
#include "hwl_status.h"

namespace {

using namespace gbe1_access;

constexpr HWL_DEBUG_MASK kOtpTrace = 0x40000;

constexpr std::uint32_t kOtpData = 0x12120;
constexpr std::uint32_t kOtpLocks = 0x12220;
constexpr std::uint32_t kOtpControl = 0x12324;
constexpr std::uint32_t kOtpProtection = 0x12114;
constexpr std::uint32_t kShadowRamWrite = 0x12018;

constexpr std::uint32_t kReadyMask = 0x5;  // bit 0 set and bit 2 clear: ready
constexpr std::uint32_t kReady = 0x1;
constexpr std::uint32_t kReadyPollUs = 5;

constexpr std::uint8_t kAccessUnitBytes = 4;
constexpr std::uint16_t kAccessUnits = 64;
constexpr std::uint8_t kUnitsPerLockBit = 2;
constexpr std::uint32_t kOneBitWriteTimeoutUs = 10;

constexpr std::uint32_t kShadowRamWords = 0x800;
constexpr std::uint32_t kShadowRamStart = 0x1;
constexpr std::uint32_t kShadowRamDone = 0x2;
constexpr std::uint32_t kShadowRamPollUs = 5;

[[nodiscard]] HWL_STATUS InvalidHandle() { return HwlStatus(kHwlAdapterHandleIsInvalid); }
[[nodiscard]] HWL_STATUS AccessFailed() { return HwlStatus(kHwlOtpAccessFailed); }
bool IsHandleValid(const HwlAdapter* adapter) { return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__); }

// The programming waits, from the geometry (integer arithmetic, as the
// hardware's figures are given).
std::uint32_t DwordTimeoutUs(const HwlAdapter* adapter) { return adapter->OneBitWriteTimeoutUs * 32 * 12 / 10; }
std::uint32_t LockShortTimeoutUs(const HwlAdapter* adapter) { return adapter->OneBitWriteTimeoutUs * 12 / 10; }
std::uint32_t LockLongTimeoutUs(const HwlAdapter* adapter) { return LockShortTimeoutUs(adapter) * 32; }

// The lock bit of a byte offset; false while the geometry is unset (it
// would divide by 0).
bool LockBitIndex(const HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* index) {
  const std::uint32_t block = std::uint32_t{adapter->AccessUnitSizeInBytes} * adapter->AccessUnitsPerLockBit;
  if (block == 0) return false;
  *index = offset / block;
  return true;
}

// Unlocks the OTP, then up to 10 tries: read back, and while the value is
// not there, wait until the OTP is ready (`first_us`, later tries
// `later_us`) and program it. Locked again on every road.
template <typename ReadBack, typename Write>
[[nodiscard]] HWL_STATUS ProgramWithReadBack(HwlAdapter* adapter, std::uint32_t first_us, std::uint32_t later_us,
                                             ReadBack read_back, Write write) {
  HWL_STATUS status = HwlWriteMacRegister32(adapter, kOtpControl, GBE1_OTP_UNLOCK);
  if (status == HWL_SUCCESS) {
    status = AccessFailed();  // until a read-back shows the value
    std::uint32_t timeout = first_us;
    for (std::uint32_t attempt = 0; attempt < gGbe1Polls.OtpProgramming; ++attempt) {
      bool there = false;
      const HWL_STATUS read = read_back(&there);
      if (read != HWL_SUCCESS || there) {
        status = read;
        break;
      }
      const HWL_STATUS ready = _HwlFennickWaitOtpReady(adapter, timeout);
      if (ready != HWL_SUCCESS) {
        status = ready;
        break;
      }
      const HWL_STATUS written = write();
      if (written != HWL_SUCCESS) {
        status = written;
        break;
      }
      timeout = later_us;
      (void)_HwlFennickWaitOtpReady(adapter, timeout);  // the next read-back tells whether it took
    }
  }
  WriteMac(adapter, kOtpControl, 0);  // a failed write leaves nothing else to do
  return status;
}

}  // namespace

HWL_STATUS _HwlFennickInitializeOtp(HwlAdapter* adapter) {
  if (!IsHandleValid(adapter)) return InvalidHandle();
  adapter->AccessUnitSizeInBytes = kAccessUnitBytes;
  adapter->SizeInAccessUnits = kAccessUnits;
  adapter->AccessUnitsPerLockBit = kUnitsPerLockBit;
  adapter->OneBitWriteTimeoutUs = kOneBitWriteTimeoutUs;
  HwlDebugPrint(kOtpTrace,
                "_HwlFennickInitializeOtp:\n\tAccessUnitSizeInBytes\t\t= %08X\n\tAccessUnitsPerLockBit\t\t=%08X\n"
                "\tSizeInAccessUnits\t\t= %08X\n\tOneBitWriteTimeoutUs\t\t=%08X\n\n",
                adapter->AccessUnitSizeInBytes, adapter->AccessUnitsPerLockBit, adapter->SizeInAccessUnits,
                adapter->OneBitWriteTimeoutUs);
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1IsOtpAvailable(HwlAdapter* adapter, bool* available) {
  if (!IsHandleValid(adapter)) return InvalidHandle();
  if (available == nullptr) return HWL_INVALID_PARAMETER;
  *available = true;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlFennickReadOtp32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value) {
  if (!IsHandleValid(adapter)) return InvalidHandle();
  if (value == nullptr) return HWL_INVALID_PARAMETER;
  const HWL_STATUS status = HwlReadMacRegister32(adapter, kOtpData + (offset & ~3u), value);
  HwlDebugPrint(kOtpTrace, "_HwlFennickReadOtp32:\n\tByteOffset\t\t= %08X\n\t*Buffer\t\t=%08X\n\n", offset, *value);
  return status;
}

HWL_STATUS _HwlFennickWaitOtpReady(HwlAdapter* adapter, std::uint32_t timeout_us) {
  if (!IsHandleValid(adapter)) return InvalidHandle();
  for (std::uint32_t elapsed = 0; elapsed < timeout_us; elapsed += kReadyPollUs) {
    std::uint32_t control = 0;
    const HWL_STATUS status = HwlReadMacRegister32(adapter, kOtpControl, &control);
    if (status != HWL_SUCCESS) return status;
    if ((control & kReadyMask) == kReady) return HWL_SUCCESS;
    HwlDelayMicroseconds(kReadyPollUs);
  }
  return AccessFailed();
}

HWL_STATUS _HwlFennickWriteOtp32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value) {
  if (!IsHandleValid(adapter)) return InvalidHandle();
  const std::uint32_t timeout = DwordTimeoutUs(adapter);
  std::uint32_t current = 0;
  const HWL_STATUS status = ProgramWithReadBack(
      adapter, timeout, timeout,
      [&](bool* there) {
        const HWL_STATUS read = HwlReadOtp32(adapter, offset, &current);
        *there = current == value;
        return read;
      },
      [&]() { return HwlWriteMacRegister32(adapter, kOtpData + (offset & ~3u), value); });
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kOtpTrace,
                  "_HwlFennickWriteOtp32:\t%s\n\tByteOffset\t\t= %08X\n\tBuffer\t\t=%08X\n\t\tReg32Value\t\t=%08X\n\n",
                  _HwlStatusText(status), offset, value, current);
  }
  return status;
}

HWL_STATUS _HwlFennickGetOtpLockBit(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t* lock) {
  if (!IsHandleValid(adapter)) return InvalidHandle();
  if (lock == nullptr) return HWL_INVALID_PARAMETER;
  std::uint32_t index = 0;
  if (!LockBitIndex(adapter, offset, &index)) return AccessFailed();
  std::uint32_t value = 0;
  const HWL_STATUS status = HwlReadMacRegister32(adapter, kOtpLocks + 4 * index, &value);
  if (status != HWL_SUCCESS) return status;
  *lock = static_cast<std::uint8_t>(value & 1);
  HwlDebugPrint(kOtpTrace, "_HwlFennickGetOtpLockBit:\n\tLockBitIndex\t\t= %08X\n\t*LockBit\t\t=%08X\n", index, *lock);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlFennickSetOtpLockBit(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t lock) {
  if (!IsHandleValid(adapter)) return InvalidHandle();
  std::uint32_t index = 0;
  if (!LockBitIndex(adapter, offset, &index)) return AccessFailed();
  std::uint8_t current = 0;
  const HWL_STATUS status = ProgramWithReadBack(
      adapter, LockLongTimeoutUs(adapter), LockShortTimeoutUs(adapter),
      [&](bool* there) {
        const HWL_STATUS read = HwlGetOtpLockBit(adapter, offset, &current);
        *there = current == lock;
        return read;
      },
      [&]() { return HwlWriteMacRegister32(adapter, kOtpLocks + 4 * index, lock); });
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kOtpTrace,
                  "_HwlFennickSetOtpLockBit:\t%s\n\tLockBitIndex\t\t= %08X\n\tLockBit\t\t=%08X\n\t\tReg32Value\t\t=%08X\n\n",
                  _HwlStatusText(status), index, lock, current);
  }
  return status;
}

HWL_STATUS _HwlFennickGetOtpProtectionStatus(HwlAdapter* adapter, bool* enabled) {
  if (!IsHandleValid(adapter)) return InvalidHandle();
  if (enabled == nullptr) return HWL_INVALID_PARAMETER;
  std::uint32_t value = 0;
  const HWL_STATUS status = HwlReadMacRegister32(adapter, kOtpProtection, &value);
  if (status != HWL_SUCCESS) return status;
  *enabled = (value & 1) != 0;
  HwlDebugPrint(kOtpTrace, "_HwlFennickGetOtpProtectionStatus:\n\tProtectingEnabled\t\t= %08X\n",
                static_cast<std::uint32_t>(*enabled));
  return HWL_SUCCESS;
}

HWL_STATUS _HwlFennickWriteShadowRamWord(HwlAdapter* adapter, std::uint32_t index, std::uint16_t value) {
  if (!IsHandleValid(adapter)) return InvalidHandle();
  HWL_STATUS status =
      HwlWriteMacRegister32(adapter, kShadowRamWrite, index << 2 | std::uint32_t{value} << 16 | kShadowRamStart);
  if (status != HWL_SUCCESS) return status;
  for (std::uint32_t poll = 0; poll < gGbe1Polls.ShadowRamWrite; ++poll) {
    std::uint32_t reg = 0;
    status = HwlReadMacRegister32(adapter, kShadowRamWrite, &reg);
    if (status != HWL_SUCCESS) return status;
    if ((reg & kShadowRamDone) != 0) return HWL_SUCCESS;
    HwlDelayMicroseconds(kShadowRamPollUs);
  }
  return HwlStatus(kHwlTimeoutError);
}

HWL_STATUS HwlGbe1UpdateOtpImage(HwlAdapter* adapter, std::uint8_t* image, std::uint32_t bytes) {
  if (!IsHandleValid(adapter)) return InvalidHandle();
  const std::uint32_t words = bytes / 2;
  if (words > kShadowRamWords || (image == nullptr && words != 0)) return HWL_INVALID_PARAMETER;
  for (std::uint32_t i = 0; i < kShadowRamWords; ++i) {
    const HWL_STATUS status = _HwlFennickWriteShadowRamWord(adapter, i, 0);
    if (status != HWL_SUCCESS) return status;
  }
  for (std::uint32_t i = 0; i < words; ++i) {
    const auto word = static_cast<std::uint16_t>(image[2 * i] | image[2 * i + 1] << 8);
    const HWL_STATUS status = _HwlFennickWriteShadowRamWord(adapter, i, word);
    if (status != HWL_SUCCESS) return status;
  }
  return HWL_SUCCESS;
}
