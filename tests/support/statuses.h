// The status words tests expect, by the library's names for their codes
// (HWL_ADAPTER_HANDLE_IS_INVALID is status::kAdapterHandleIsInvalid). The
// words are written out rather than taken from the library: a test compares
// what the library answers with the word itself, not with the library's own
// making of it. The checks below keep each word and the library's named code
// the same.
#pragma once

#include "hwl.h"

namespace status {

inline constexpr HWL_STATUS kFlashIdIsUnknown = 0x086A200E;
inline constexpr HWL_STATUS kNotEnoughSpace = 0xC86A0002;
inline constexpr HWL_STATUS kNotImplemented = 0xC86A0003;
inline constexpr HWL_STATUS kTimeoutError = 0xC86A0004;
inline constexpr HWL_STATUS kFeatureNotEnabledInHw = 0xC86A0005;
inline constexpr HWL_STATUS kConfigurationFailed = 0xC86A0006;
inline constexpr HWL_STATUS kRsdpBiosTableWasNotFound = 0xC86A1001;
inline constexpr HWL_STATUS kAcpiBiosTableWasNotFound = 0xC86A1002;
inline constexpr HWL_STATUS kFailedToDisableTheQueue = 0xC86A1004;
inline constexpr HWL_STATUS kFailedToEnableTheQueue = 0xC86A1005;
inline constexpr HWL_STATUS kProtectionDomainMismatch = 0xC86A1007;
inline constexpr HWL_STATUS kOtpCannotBeUpdated = 0xC86A1008;
inline constexpr HWL_STATUS kOtpAccessFailed = 0xC86A1009;
inline constexpr HWL_STATUS kCurrentPhyModeIsNotSupported = 0xC86A100D;
inline constexpr HWL_STATUS kAdapterHandleIsInvalid = 0xC86A2001;
inline constexpr HWL_STATUS kAdapterInitializationFailed = 0xC86A2002;
inline constexpr HWL_STATUS kAdapterStartRequiredForThisOperation = 0xC86A2003;
inline constexpr HWL_STATUS kAdapterResetFailed = 0xC86A2005;
inline constexpr HWL_STATUS kInvalidMacRegister = 0xC86A2006;
inline constexpr HWL_STATUS kAdapterHasNoLink = 0xC86A2008;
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
inline constexpr HWL_STATUS kHostInterfaceCommandFailure = 0xC86A201C;
inline constexpr HWL_STATUS kWritingOfEepromSizeFailed = 0xC86A201D;
inline constexpr HWL_STATUS kModuleDoesNotContainValiditySignature = 0xC86A201E;
inline constexpr HWL_STATUS kThisModuleDoesNotSupportThisDevice = 0xC86A201F;
inline constexpr HWL_STATUS kThePacketSizeIsTooLargeForThisAdapter = 0xC86A2022;
inline constexpr HWL_STATUS kNoReceiveIsPending = 0xC86A2023;
inline constexpr HWL_STATUS kTransmitPacketTimedOut = 0xC86A2024;
inline constexpr HWL_STATUS kFlashCouldNotBeErased = 0xC86A2025;
inline constexpr HWL_STATUS kTheAdapterDoesNotSupportThisFeature = 0xC86A2026;
inline constexpr HWL_STATUS kHeadWritebackFailed = 0xC86A2027;
inline constexpr HWL_STATUS kFailedToReadEepromOrEepromImage = 0xC86A2029;
inline constexpr HWL_STATUS kFailedToCalculateManageabilityCrc = 0xC86A202A;
inline constexpr HWL_STATUS kAsf1CRCValidationFailed = 0xC86A202B;
inline constexpr HWL_STATUS kAsf2ChecksumValidationFailed = 0xC86A202C;
inline constexpr HWL_STATUS kFailedToCalculateFirmwareCrc = 0xC86A202D;
inline constexpr HWL_STATUS kResourceAllocationSucceededButAllocatedLessThanRequested = 0xC86A202E;
inline constexpr HWL_STATUS kTheRegisterTestForSomeValueFailed = 0xC86A202F;
inline constexpr HWL_STATUS kNoTimestampFound = 0xC86A2030;
inline constexpr HWL_STATUS kHmcIsNotInitialized = 0xC86A2032;
inline constexpr HWL_STATUS kRequestedHmcPageIsNotAllocated = 0xC86A2033;
inline constexpr HWL_STATUS kRequestedHmcPageIsNotMarkedValid = 0xC86A2034;
inline constexpr HWL_STATUS kFlashRegionProtected = 0xC86A2035;
inline constexpr HWL_STATUS kFlashRegionEmpty = 0xC86A2036;
inline constexpr HWL_STATUS kPointersInShadowRamAreCorrupted = 0xC86A2038;
inline constexpr HWL_STATUS kFlashImageAuthenticationFailed = 0xC86A2039;
inline constexpr HWL_STATUS kCurrentFirmwareAuthenticationFailedTryPerformingFullPowerCycle = 0xC86A203A;
inline constexpr HWL_STATUS kFirmwareAuthenticationTimeout = 0xC86A203B;
inline constexpr HWL_STATUS kMphyReadingFailed = 0xC86A203C;
inline constexpr HWL_STATUS kMphyWritingFailed = 0xC86A203D;
inline constexpr HWL_STATUS kFlashDeviceIsTooSmallForThisImage = 0xC86A203F;
inline constexpr HWL_STATUS kInvalidPciSlot = 0xC86A4002;
inline constexpr HWL_STATUS kNotAValidPciSlot = 0xC86A4006;
inline constexpr HWL_STATUS kPciCapabilityNotFound = 0xC86A4008;
inline constexpr HWL_STATUS kIoDriverCallFailed = 0xC86A4009;
inline constexpr HWL_STATUS kPciDeviceInD3State = 0xC86A4011;
inline constexpr HWL_STATUS kInitializationFailed = 0xC86A8001;
inline constexpr HWL_STATUS kIoFailure = 0xC86A8002;
inline constexpr HWL_STATUS kMemoryMappingFailed = 0xC86A8004;
// EEPROM size word and images
inline constexpr HWL_STATUS kEepromSizeIsIncorrect = 0xC86A201B;
inline constexpr HWL_STATUS kCannotMergeEepromImages = 0xC86A2037;
static_assert(kEepromSizeIsIncorrect == HWL_EEPROM_SIZE_IS_INCORRECT);
static_assert(kCannotMergeEepromImages == HWL_CANNOT_MERGE_EEPROM_IMAGES);
// admin queue and alternate RAM
inline constexpr HWL_STATUS kAdminQueueCommandFailed = 0xC86A0007;
inline constexpr HWL_STATUS kAdminQueueCommandTimeout = 0xC86A0008;
inline constexpr HWL_STATUS kFailedToInitializeAdminQueue = 0xC86A1006;
inline constexpr HWL_STATUS kAltramReadFailed = 0xC86A2040;
inline constexpr HWL_STATUS kAltramWriteFailed = 0xC86A2041;
static_assert(kAdminQueueCommandFailed == HWL_ADMIN_QUEUE_COMMAND_FAILED);
static_assert(kAdminQueueCommandTimeout == HWL_ADMIN_QUEUE_COMMAND_TIMEOUT);
static_assert(kFailedToInitializeAdminQueue == HWL_FAILED_TO_INITIALIZE_ADMIN_QUEUE);
static_assert(kAltramReadFailed == HWL_ALTRAM_READ_FAILED);
static_assert(kAltramWriteFailed == HWL_ALTRAM_WRITE_FAILED);
inline constexpr HWL_STATUS kAttemptToWriteRoWordFailed = 0xC86A203E;
static_assert(kAttemptToWriteRoWordFailed == HWL_ATTEMPT_TO_WRITE_RO_WORD_FAILED);
// the flash window
inline constexpr HWL_STATUS kFlashIsNotMappedInTheMemoryBar = 0xC86A2031;
static_assert(kFlashIsNotMappedInTheMemoryBar == HWL_FLASH_IS_NOT_MAPPED_IN_THE_MEMORY_BAR);
inline constexpr HWL_STATUS kAccessDenied = 0xC86A8009;
inline constexpr HWL_STATUS kDebugPrintFailed = 0xC86A800B;
inline constexpr HWL_STATUS kTimerCallbackFailed = 0xC86A800C;
inline constexpr HWL_STATUS kIncorrectOs = 0xC86A800F;
inline constexpr HWL_STATUS kDebugStackSpaceIsFull = 0xC86A8010;

static_assert(kFlashIdIsUnknown == HWL_FLASH_ID_IS_UNKNOWN);
static_assert(kNotEnoughSpace == HWL_NOT_ENOUGH_SPACE);
static_assert(kNotImplemented == HWL_NOT_IMPLEMENTED);
static_assert(kTimeoutError == HWL_TIMEOUT_ERROR);
static_assert(kFeatureNotEnabledInHw == HWL_FEATURE_NOT_ENABLED_IN_HW);
static_assert(kConfigurationFailed == HWL_CONFIGURATION_FAILED);
static_assert(kRsdpBiosTableWasNotFound == HWL_RSDP_BIOS_TABLE_WAS_NOT_FOUND);
static_assert(kAcpiBiosTableWasNotFound == HWL_ACPI_BIOS_TABLE_WAS_NOT_FOUND);
static_assert(kFailedToDisableTheQueue == HWL_FAILED_TO_DISABLE_THE_QUEUE);
static_assert(kFailedToEnableTheQueue == HWL_FAILED_TO_ENABLE_THE_QUEUE);
static_assert(kProtectionDomainMismatch == HWL_PROTECTION_DOMAIN_MISMATCH);
static_assert(kOtpCannotBeUpdated == HWL_OTP_CANNOT_BE_UPDATED);
static_assert(kOtpAccessFailed == HWL_OTP_ACCESS_FAILED);
static_assert(kCurrentPhyModeIsNotSupported == HWL_CURRENT_PHY_MODE_IS_NOT_SUPPORTED);
static_assert(kAdapterHandleIsInvalid == HWL_ADAPTER_HANDLE_IS_INVALID);
static_assert(kAdapterInitializationFailed == HWL_ADAPTER_INITIALIZATION_FAILED);
static_assert(kAdapterStartRequiredForThisOperation == HWL_ADAPTER_START_REQUIRED_FOR_THIS_OPERATION);
static_assert(kAdapterResetFailed == HWL_ADAPTER_RESET_FAILED);
static_assert(kInvalidMacRegister == HWL_INVALID_MAC_REGISTER);
static_assert(kAdapterHasNoLink == HWL_ADAPTER_HAS_NO_LINK);
static_assert(kEepromIndexIsBadOrOutOfRange == HWL_EEPROM_INDEX_IS_BAD_OR_OUT_OF_RANGE);
static_assert(kEepromImageIsBad == HWL_EEPROM_IMAGE_IS_BAD);
static_assert(kEepromWriteFailure == HWL_EEPROM_WRITE_FAILURE);
static_assert(kFlashDoesNotExist == HWL_FLASH_DOES_NOT_EXIST);
static_assert(kFlashIndexIsBadOrOurOfRange == HWL_FLASH_INDEX_IS_BAD_OR_OUR_OF_RANGE);
static_assert(kFlashImageIsBad == HWL_FLASH_IMAGE_IS_BAD);
static_assert(kFlashReadFailed == HWL_FLASH_READ_FAILED);
static_assert(kFlashWriteFailed == HWL_FLASH_WRITE_FAILED);
static_assert(kResourceAllocationFailed == HWL_RESOURCE_ALLOCATION_FAILED);
static_assert(kResourceIsUnavailable == HWL_RESOURCE_IS_UNAVAILABLE);
static_assert(kConnectionToDriverFailed == HWL_CONNECTION_TO_DRIVER_FAILED);
static_assert(kInvalidDriverHandle == HWL_INVALID_DRIVER_HANDLE);
static_assert(kIoctlToDriverFailed == HWL_IOCTL_TO_DRIVER_FAILED);
static_assert(kHardwareFailure == HWL_HARDWARE_FAILURE);
static_assert(kAdapterIsAlreadyInUse == HWL_ADAPTER_IS_ALREADY_IN_USE);
static_assert(kHostInterfaceCommandFailure == HWL_HOST_INTERFACE_COMMAND_FAILURE);
static_assert(kWritingOfEepromSizeFailed == HWL_WRITING_OF_EEPROM_SIZE_FAILED);
static_assert(kModuleDoesNotContainValiditySignature == HWL_MODULE_DOES_NOT_CONTAIN_VALIDITY_SIGNATURE);
static_assert(kThisModuleDoesNotSupportThisDevice == HWL_THIS_MODULE_DOES_NOT_SUPPORT_THIS_DEVICE);
static_assert(kThePacketSizeIsTooLargeForThisAdapter == HWL_THE_PACKET_SIZE_IS_TOO_LARGE_FOR_THIS_ADAPTER);
static_assert(kTransmitPacketTimedOut == HWL_TRANSMIT_PACKET_TIMED_OUT);
static_assert(kFlashCouldNotBeErased == HWL_FLASH_COULD_NOT_BE_ERASED);
static_assert(kTheAdapterDoesNotSupportThisFeature == HWL_THE_ADAPTER_DOES_NOT_SUPPORT_THIS_FEATURE);
static_assert(kHeadWritebackFailed == HWL_HEAD_WRITEBACK_FAILED);
static_assert(kFailedToReadEepromOrEepromImage == HWL_FAILED_TO_READ_EEPROM_OR_EEPROM_IMAGE);
static_assert(kFailedToCalculateManageabilityCrc == HWL_FAILED_TO_CALCULATE_MANAGEABILITY_CRC);
static_assert(kAsf1CRCValidationFailed == HWL_ASF1_CRC_VALIDATION_FAILED);
static_assert(kAsf2ChecksumValidationFailed == HWL_ASF2_CHECKSUM_VALIDATION_FAILED);
static_assert(kFailedToCalculateFirmwareCrc == HWL_FAILED_TO_CALCULATE_FIRMWARE_CRC);
static_assert(kResourceAllocationSucceededButAllocatedLessThanRequested ==
              HWL_RESOURCE_ALLOCATION_SUCCEEDED_BUT_ALLOCATED_LESS_THAN_REQUESTED);
static_assert(kTheRegisterTestForSomeValueFailed == HWL_THE_REGISTER_TEST_FOR_SOME_VALUE_FAILED);
static_assert(kNoTimestampFound == HWL_NO_TIMESTAMP_FOUND);
static_assert(kHmcIsNotInitialized == HWL_HMC_IS_NOT_INITIALIZED);
static_assert(kRequestedHmcPageIsNotAllocated == HWL_REQUESTED_HMC_PAGE_IS_NOT_ALLOCATED);
static_assert(kRequestedHmcPageIsNotMarkedValid == HWL_REQUESTED_HMC_PAGE_IS_NOT_MARKED_VALID);
static_assert(kFlashRegionProtected == HWL_FLASH_REGION_PROTECTED);
static_assert(kFlashRegionEmpty == HWL_FLASH_REGION_EMPTY);
static_assert(kPointersInShadowRamAreCorrupted == HWL_POINTERS_IN_SHADOW_RAM_ARE_CORRUPTED);
static_assert(kMphyReadingFailed == HWL_MPHY_READING_FAILED);
static_assert(kMphyWritingFailed == HWL_MPHY_WRITING_FAILED);
static_assert(kFlashDeviceIsTooSmallForThisImage == HWL_FLASH_DEVICE_IS_TOO_SMALL_FOR_THIS_IMAGE);
static_assert(kFlashImageAuthenticationFailed == HWL_FLASH_IMAGE_AUTHENTICATION_FAILED);
static_assert(kCurrentFirmwareAuthenticationFailedTryPerformingFullPowerCycle ==
              HWL_CURRENT_FIRMWARE_AUTHENTICATION_FAILED_TRY_PERFORMING_FULL_POWER_CYCLE);
static_assert(kFirmwareAuthenticationTimeout == HWL_FIRMWARE_AUTHENTICATION_TIMEOUT);
static_assert(kInvalidPciSlot == HWL_INVALID_PCI_SLOT);
static_assert(kNotAValidPciSlot == HWL_NOT_A_VALID_PCI_SLOT);
static_assert(kPciCapabilityNotFound == HWL_PCI_CAPABILITY_NOT_FOUND);
static_assert(kIoDriverCallFailed == HWL_IO_DRIVER_CALL_FAILED);
static_assert(kPciDeviceInD3State == HWL_PCI_DEVICE_IN_D3_STATE);
static_assert(kInitializationFailed == HWL_INITIALIZATION_FAILED);
static_assert(kIoFailure == HWL_IO_FAILURE);
static_assert(kMemoryMappingFailed == HWL_MEMORY_MAPPING_FAILED);
static_assert(kAccessDenied == HWL_ACCESS_DENIED);
static_assert(kDebugPrintFailed == HWL_DEBUG_PRINT_FAILED);
static_assert(kTimerCallbackFailed == HWL_TIMER_CALLBACK_FAILED);
static_assert(kIncorrectOs == HWL_INCORRECT_OS);
static_assert(kDebugStackSpaceIsFull == HWL_DEBUG_STACK_SPACE_IS_FULL);

}  // namespace status
