// The status words tests expect, by the library's names for their codes
// (kHwlAdapterHandleIsInvalid is status::kAdapterHandleIsInvalid). The words
// are written out rather than built with HwlStatus: a test compares what the
// library answers with the word itself, not with the library's own making of
// it. The checks below keep each word and the library's code the same.
#pragma once

#include "hwl.h"
#include "hwl_status.h"

namespace status {

inline constexpr HWL_STATUS kFlashIdIsUnknown = 0x086A200E;
inline constexpr HWL_STATUS kNotEnoughSpace = 0xC86A0002;
inline constexpr HWL_STATUS kNotImplemented = 0xC86A0003;
inline constexpr HWL_STATUS kTimeoutError = 0xC86A0004;
inline constexpr HWL_STATUS kFeatureNotEnabledInHw = 0xC86A0005;
inline constexpr HWL_STATUS kRsdpBiosTableWasNotFound = 0xC86A1001;
inline constexpr HWL_STATUS kAcpiBiosTableWasNotFound = 0xC86A1002;
inline constexpr HWL_STATUS kOtpCannotBeUpdated = 0xC86A1008;
inline constexpr HWL_STATUS kOtpAccessFailed = 0xC86A1009;
inline constexpr HWL_STATUS kAdapterHandleIsInvalid = 0xC86A2001;
inline constexpr HWL_STATUS kAdapterInitializationFailed = 0xC86A2002;
inline constexpr HWL_STATUS kAdapterStartRequiredForThisOperation = 0xC86A2003;
inline constexpr HWL_STATUS kInvalidMacRegister = 0xC86A2006;
inline constexpr HWL_STATUS kEepromIndexIsBadOrOutOfRange = 0xC86A200A;
inline constexpr HWL_STATUS kEepromImageIsBad = 0xC86A200B;
inline constexpr HWL_STATUS kEepromWriteFailure = 0xC86A200C;
inline constexpr HWL_STATUS kFlashDoesNotExist = 0xC86A200D;
inline constexpr HWL_STATUS kFlashIndexIsBadOrOurOfRange = 0xC86A200F;
inline constexpr HWL_STATUS kFlashImageIsBad = 0xC86A2010;
inline constexpr HWL_STATUS kFlashReadFailed = 0xC86A2011;
inline constexpr HWL_STATUS kFlashWriteFailed = 0xC86A2011;
inline constexpr HWL_STATUS kResourceAllocationFailed = 0xC86A2013;
inline constexpr HWL_STATUS kResourceIsUnavailable = 0xC86A2014;
inline constexpr HWL_STATUS kConnectionToDriverFailed = 0xC86A2015;
inline constexpr HWL_STATUS kInvalidDriverHandle = 0xC86A2016;
inline constexpr HWL_STATUS kIoctlToDriverFailed = 0xC86A2017;
inline constexpr HWL_STATUS kHardwareFailure = 0xC86A2019;
inline constexpr HWL_STATUS kAdapterIsAlreadyInUse = 0xC86A201A;
inline constexpr HWL_STATUS kModuleDoesNotContainValiditySignature = 0xC86A201E;
inline constexpr HWL_STATUS kThisModuleDoesNotSupportThisDevice = 0xC86A201F;
inline constexpr HWL_STATUS kFlashCouldNotBeErased = 0xC86A2025;
inline constexpr HWL_STATUS kTheAdapterDoesNotSupportThisFeature = 0xC86A2026;
inline constexpr HWL_STATUS kFailedToReadEepromOrEepromImage = 0xC86A2029;
inline constexpr HWL_STATUS kFailedToCalculateManageabilityCrc = 0xC86A202A;
inline constexpr HWL_STATUS kAsf1CRCValidationFailed = 0xC86A202B;
inline constexpr HWL_STATUS kAsf2ChecksumValidationFailed = 0xC86A202C;
inline constexpr HWL_STATUS kFailedToCalculateFirmwareCrc = 0xC86A202D;
inline constexpr HWL_STATUS kResourceAllocationSucceededButAllocatedLessThanRequested = 0xC86A202E;
inline constexpr HWL_STATUS kFlashRegionProtected = 0xC86A2035;
inline constexpr HWL_STATUS kFlashDeviceIsTooSmallForThisImage = 0xC86A203F;
inline constexpr HWL_STATUS kInvalidPciSlot = 0xC86A4002;
inline constexpr HWL_STATUS kNotAValidPciSlot = 0xC86A4006;
inline constexpr HWL_STATUS kPciCapabilityNotFound = 0xC86A4008;
inline constexpr HWL_STATUS kIoDriverCallFailed = 0xC86A4009;
inline constexpr HWL_STATUS kInitializationFailed = 0xC86A8001;
inline constexpr HWL_STATUS kIoFailure = 0xC86A8002;
inline constexpr HWL_STATUS kMemoryMappingFailed = 0xC86A8004;
inline constexpr HWL_STATUS kAccessDenied = 0xC86A8009;
inline constexpr HWL_STATUS kDebugPrintFailed = 0xC86A800B;
inline constexpr HWL_STATUS kTimerCallbackFailed = 0xC86A800C;
inline constexpr HWL_STATUS kIncorrectOs = 0xC86A800F;
inline constexpr HWL_STATUS kDebugStackSpaceIsFull = 0xC86A8010;

// Severity, facility and code as a word, for the checks alone.
constexpr HWL_STATUS WordOf(const HwlStatusText& code) {
  return code.severity << 30 | 0x08600000u | HWL_FACILITY << 16 | code.code;
}
static_assert(kFlashIdIsUnknown == WordOf(::kHwlFlashIdIsUnknown));
static_assert(kNotEnoughSpace == WordOf(::kHwlNotEnoughSpace));
static_assert(kNotImplemented == WordOf(::kHwlNotImplemented));
static_assert(kTimeoutError == WordOf(::kHwlTimeoutError));
static_assert(kFeatureNotEnabledInHw == WordOf(::kHwlFeatureNotEnabledInHw));
static_assert(kRsdpBiosTableWasNotFound == WordOf(::kHwlRsdpBiosTableWasNotFound));
static_assert(kAcpiBiosTableWasNotFound == WordOf(::kHwlAcpiBiosTableWasNotFound));
static_assert(kOtpCannotBeUpdated == WordOf(::kHwlOtpCannotBeUpdated));
static_assert(kOtpAccessFailed == WordOf(::kHwlOtpAccessFailed));
static_assert(kAdapterHandleIsInvalid == WordOf(::kHwlAdapterHandleIsInvalid));
static_assert(kAdapterInitializationFailed == WordOf(::kHwlAdapterInitializationFailed));
static_assert(kAdapterStartRequiredForThisOperation == WordOf(::kHwlAdapterStartRequiredForThisOperation));
static_assert(kInvalidMacRegister == WordOf(::kHwlInvalidMacRegister));
static_assert(kEepromIndexIsBadOrOutOfRange == WordOf(::kHwlEepromIndexIsBadOrOutOfRange));
static_assert(kEepromImageIsBad == WordOf(::kHwlEepromImageIsBad));
static_assert(kEepromWriteFailure == WordOf(::kHwlEepromWriteFailure));
static_assert(kFlashDoesNotExist == WordOf(::kHwlFlashDoesNotExist));
static_assert(kFlashIndexIsBadOrOurOfRange == WordOf(::kHwlFlashIndexIsBadOrOurOfRange));
static_assert(kFlashImageIsBad == WordOf(::kHwlFlashImageIsBad));
static_assert(kFlashReadFailed == WordOf(::kHwlFlashReadFailed));
static_assert(kFlashWriteFailed == WordOf(::kHwlFlashWriteFailed));
static_assert(kResourceAllocationFailed == WordOf(::kHwlResourceAllocationFailed));
static_assert(kResourceIsUnavailable == WordOf(::kHwlResourceIsUnavailable));
static_assert(kConnectionToDriverFailed == WordOf(::kHwlConnectionToDriverFailed));
static_assert(kInvalidDriverHandle == WordOf(::kHwlInvalidDriverHandle));
static_assert(kIoctlToDriverFailed == WordOf(::kHwlIoctlToDriverFailed));
static_assert(kHardwareFailure == WordOf(::kHwlHardwareFailure));
static_assert(kAdapterIsAlreadyInUse == WordOf(::kHwlAdapterIsAlreadyInUse));
static_assert(kModuleDoesNotContainValiditySignature == WordOf(::kHwlModuleDoesNotContainValiditySignature));
static_assert(kThisModuleDoesNotSupportThisDevice == WordOf(::kHwlThisModuleDoesNotSupportThisDevice));
static_assert(kFlashCouldNotBeErased == WordOf(::kHwlFlashCouldNotBeErased));
static_assert(kTheAdapterDoesNotSupportThisFeature == WordOf(::kHwlTheAdapterDoesNotSupportThisFeature));
static_assert(kFailedToReadEepromOrEepromImage == WordOf(::kHwlFailedToReadEepromOrEepromImage));
static_assert(kFailedToCalculateManageabilityCrc == WordOf(::kHwlFailedToCalculateManageabilityCrc));
static_assert(kAsf1CRCValidationFailed == WordOf(::kHwlAsf1CRCValidationFailed));
static_assert(kAsf2ChecksumValidationFailed == WordOf(::kHwlAsf2ChecksumValidationFailed));
static_assert(kFailedToCalculateFirmwareCrc == WordOf(::kHwlFailedToCalculateFirmwareCrc));
static_assert(kResourceAllocationSucceededButAllocatedLessThanRequested ==
              WordOf(::kHwlResourceAllocationSucceededButAllocatedLessThanRequested));
static_assert(kFlashRegionProtected == WordOf(::kHwlFlashRegionProtected));
static_assert(kFlashDeviceIsTooSmallForThisImage == WordOf(::kHwlFlashDeviceIsTooSmallForThisImage));
static_assert(kInvalidPciSlot == WordOf(::kHwlInvalidPciSlot));
static_assert(kNotAValidPciSlot == WordOf(::kHwlNotAValidPciSlot));
static_assert(kPciCapabilityNotFound == WordOf(::kHwlPciCapabilityNotFound));
static_assert(kIoDriverCallFailed == WordOf(::kHwlIoDriverCallFailed));
static_assert(kInitializationFailed == WordOf(::kHwlInitializationFailed));
static_assert(kIoFailure == WordOf(::kHwlIoFailure));
static_assert(kMemoryMappingFailed == WordOf(::kHwlMemoryMappingFailed));
static_assert(kAccessDenied == WordOf(::kHwlAccessDenied));
static_assert(kDebugPrintFailed == WordOf(::kHwlDebugPrintFailed));
static_assert(kTimerCallbackFailed == WordOf(::kHwlTimerCallbackFailed));
static_assert(kIncorrectOs == WordOf(::kHwlIncorrectOs));
static_assert(kDebugStackSpaceIsFull == WordOf(::kHwlDebugStackSpaceIsFull));

}  // namespace status
