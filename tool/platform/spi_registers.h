// The chipset SPI controller's register page as the tool reads it: offsets
// from the mapped base and the bits of the status and control register. The
// controller, the flash descriptor and the report's protected-range listing
// read the same page.
#pragma once

#include <cstdint>

namespace spi_register {

constexpr std::uint32_t kStatus = 0x04;  // status in the low half, cycle control in the high
constexpr std::uint32_t kAddress = 0x08;
constexpr std::uint32_t kData = 0x10;
constexpr std::uint32_t kPermissions = 0x50;
constexpr std::uint32_t kRegion = 0x54;  // region n at +4n
constexpr std::uint32_t kRegions = 12;   // the controller has no more before the protected ranges
constexpr std::uint32_t kGbeRegion = kRegion + 4 * 3;
constexpr std::uint32_t kProtectedRange = 0x84;  // range n at +4n
constexpr std::uint32_t kProtectedRanges = 5;
constexpr std::uint32_t kCapabilitiesLower = 0xC4;
constexpr std::uint32_t kCapabilitiesUpper = 0xC8;

// Bits of kStatus.
constexpr std::uint32_t kDone = 1u << 0;
constexpr std::uint32_t kCycleError = 1u << 1;
constexpr std::uint32_t kAccessError = 1u << 2;
constexpr std::uint32_t kFlags = kDone | kCycleError | kAccessError;
constexpr std::uint32_t kInProgress = 1u << 5;
constexpr std::uint32_t kSafMode = 1u << 7;
constexpr std::uint32_t kDescriptorValid = 1u << 14;
constexpr std::uint32_t kLockDown = 1u << 15;
constexpr std::uint32_t kGo = 1u << 16;
constexpr std::uint32_t kCycleTypeBits = 0xFu << 17;
constexpr std::uint32_t kCountBits = 0x3Fu << 24;

constexpr std::uint32_t kAddressBits = 0x07FFFFFF;  // of kAddress

}  // namespace spi_register
