// What gbe1_eeprom_otp.cpp offers the rest of the gigabit module: the
// integrated NVM's OTP and the shadow-RAM load.
#pragma once

#include <cstdint>

#include "hwl_internal.h"

// Offsets are byte offsets into the OTP; a lock bit guards 8 bytes.
constexpr std::uint32_t GBE1_OTP_UNLOCK = 0x5D3E71C4;  // the control register's value while programming
[[nodiscard]] HWL_STATUS _HwlFennickInitializeOtp(HwlAdapter* adapter);
[[nodiscard]] HWL_STATUS HwlGbe1IsOtpAvailable(HwlAdapter* adapter, bool* available);
[[nodiscard]] HWL_STATUS _HwlFennickReadOtp32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t* value);
[[nodiscard]] HWL_STATUS _HwlFennickWriteOtp32(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t value);
[[nodiscard]] HWL_STATUS _HwlFennickGetOtpLockBit(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t* lock);
[[nodiscard]] HWL_STATUS _HwlFennickSetOtpLockBit(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t lock);
[[nodiscard]] HWL_STATUS _HwlFennickGetOtpProtectionStatus(HwlAdapter* adapter, bool* enabled);
[[nodiscard]] HWL_STATUS _HwlFennickWaitOtpReady(HwlAdapter* adapter, std::uint32_t timeout_us);
// Clears the whole shadow RAM, then loads the image's words (low byte first).
[[nodiscard]] HWL_STATUS HwlGbe1UpdateOtpImage(HwlAdapter* adapter, std::uint8_t* image, std::uint32_t bytes);
[[nodiscard]] HWL_STATUS _HwlFennickWriteShadowRamWord(HwlAdapter* adapter, std::uint32_t index, std::uint16_t value);
