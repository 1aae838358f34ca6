// The text each of the library's codes registers, in the order of their
// words (the words are named in hwl.h). HwlStatus builds the word (and
// registers the text); HwlGetStatusMessage answers from this table for a
// code not yet built.
#pragma once

#include <cstdint>

#include "hwl.h"

struct HwlStatusText {
  HWL_STATUS word;
  const char* text;
};

// The word, built through HwlMakeStatus from its severity and code.
[[nodiscard]] inline HWL_STATUS HwlStatus(const HwlStatusText& status) {
  return HwlMakeStatus(status.word >> 30, HWL_FACILITY, status.word & 0xFFFF, status.text);
}

inline constexpr HwlStatusText kHwlFlashIdIsUnknown = {HWL_FLASH_ID_IS_UNKNOWN, "Flash ID is unknown"};
inline constexpr HwlStatusText kHwlNotEnoughSpace = {HWL_NOT_ENOUGH_SPACE, "Not enough space"};
inline constexpr HwlStatusText kHwlNotImplemented = {HWL_NOT_IMPLEMENTED, "Not Implemented"};
inline constexpr HwlStatusText kHwlTimeoutError = {HWL_TIMEOUT_ERROR, "Timeout Error"};
inline constexpr HwlStatusText kHwlFeatureNotEnabledInHw = {HWL_FEATURE_NOT_ENABLED_IN_HW, "Feature not enabled in HW"};
inline constexpr HwlStatusText kHwlConfigurationFailed = {HWL_CONFIGURATION_FAILED, "Configuration failed"};
inline constexpr HwlStatusText kHwlAdminQueueCommandFailed = {HWL_ADMIN_QUEUE_COMMAND_FAILED, "Admin Queue command failed"};
inline constexpr HwlStatusText kHwlAdminQueueCommandTimeout = {HWL_ADMIN_QUEUE_COMMAND_TIMEOUT, "Admin Queue command timeout"};
inline constexpr HwlStatusText kHwlRsdpBiosTableWasNotFound = {HWL_RSDP_BIOS_TABLE_WAS_NOT_FOUND, "RSDP BIOS Table was not found"};
inline constexpr HwlStatusText kHwlAcpiBiosTableWasNotFound = {HWL_ACPI_BIOS_TABLE_WAS_NOT_FOUND, "ACPI BIOS Table was not found"};
inline constexpr HwlStatusText kHwlFailedToDisableTheQueue = {HWL_FAILED_TO_DISABLE_THE_QUEUE, "Failed to disable the queue"};
inline constexpr HwlStatusText kHwlFailedToEnableTheQueue = {HWL_FAILED_TO_ENABLE_THE_QUEUE, "Failed to enable the queue"};
inline constexpr HwlStatusText kHwlFailedToInitializeAdminQueue = {HWL_FAILED_TO_INITIALIZE_ADMIN_QUEUE, "Failed to initialize admin queue"};
inline constexpr HwlStatusText kHwlProtectionDomainMismatch = {HWL_PROTECTION_DOMAIN_MISMATCH, "Protection Domain Mismatch"};
inline constexpr HwlStatusText kHwlOtpCannotBeUpdated = {HWL_OTP_CANNOT_BE_UPDATED, "OTP can't be updated"};
inline constexpr HwlStatusText kHwlOtpAccessFailed = {HWL_OTP_ACCESS_FAILED, "OTP access failed."};
inline constexpr HwlStatusText kHwlSfpEepromAccessFailed = {HWL_SFP_EEPROM_ACCESS_FAILED, "SFP EEPROM access failed."};
inline constexpr HwlStatusText kHwlCurrentPHYModeIsNotSupported = {HWL_CURRENT_PHY_MODE_IS_NOT_SUPPORTED, "Current PHY mode is not supported."};
inline constexpr HwlStatusText kHwlAdapterHandleIsInvalid = {HWL_ADAPTER_HANDLE_IS_INVALID, "Adapter handle is invalid"};
inline constexpr HwlStatusText kHwlAdapterInitializationFailed = {HWL_ADAPTER_INITIALIZATION_FAILED, "Adapter initialization failed"};
inline constexpr HwlStatusText kHwlAdapterStartRequiredForThisOperation = {HWL_ADAPTER_START_REQUIRED_FOR_THIS_OPERATION, "Adapter start required for this operation"};
inline constexpr HwlStatusText kHwlAdapterResetFailed = {HWL_ADAPTER_RESET_FAILED, "Adapter reset failed"};
inline constexpr HwlStatusText kHwlInvalidMacRegister = {HWL_INVALID_MAC_REGISTER, "Invalid MAC register"};
inline constexpr HwlStatusText kHwlAdapterHasNoLink = {HWL_ADAPTER_HAS_NO_LINK, "Adapter has no link"};
inline constexpr HwlStatusText kHwlEepromIndexIsBadOrOutOfRange = {HWL_EEPROM_INDEX_IS_BAD_OR_OUT_OF_RANGE, "EEPROM index is bad or out of range"};
inline constexpr HwlStatusText kHwlEepromImageIsBad = {HWL_EEPROM_IMAGE_IS_BAD, "EEPROM image is bad"};
inline constexpr HwlStatusText kHwlEepromWriteFailure = {HWL_EEPROM_WRITE_FAILURE, "EEPROM write failure"};
inline constexpr HwlStatusText kHwlFlashDoesNotExist = {HWL_FLASH_DOES_NOT_EXIST, "Flash does not exist"};
inline constexpr HwlStatusText kHwlFlashIndexIsBadOrOurOfRange = {HWL_FLASH_INDEX_IS_BAD_OR_OUR_OF_RANGE, "Flash index is bad or our of range"};
inline constexpr HwlStatusText kHwlFlashImageIsBad = {HWL_FLASH_IMAGE_IS_BAD, "Flash image is bad"};
inline constexpr HwlStatusText kHwlFlashReadFailed = {HWL_FLASH_READ_FAILED, "Flash read failed"};
inline constexpr HwlStatusText kHwlFlashWriteFailed = {HWL_FLASH_WRITE_FAILED, "Flash write failed"};
inline constexpr HwlStatusText kHwlResourceAllocationFailed = {HWL_RESOURCE_ALLOCATION_FAILED, "Resource allocation failed"};
inline constexpr HwlStatusText kHwlResourceIsUnavailable = {HWL_RESOURCE_IS_UNAVAILABLE, "Resource is unavailable"};
inline constexpr HwlStatusText kHwlConnectionToDriverFailed = {HWL_CONNECTION_TO_DRIVER_FAILED, "Connection to driver failed"};
inline constexpr HwlStatusText kHwlInvalidDriverHandle = {HWL_INVALID_DRIVER_HANDLE, "Invalid Driver Handle"};
inline constexpr HwlStatusText kHwlIoctlToDriverFailed = {HWL_IOCTL_TO_DRIVER_FAILED, "IOCTL to driver failed"};
inline constexpr HwlStatusText kHwlHardwareFailure = {HWL_HARDWARE_FAILURE, "Hardware Failure"};
inline constexpr HwlStatusText kHwlAdapterIsAlreadyInUse = {HWL_ADAPTER_IS_ALREADY_IN_USE, "Adapter is already in use"};
inline constexpr HwlStatusText kHwlEepromSizeIsIncorrect = {HWL_EEPROM_SIZE_IS_INCORRECT, "EEPROM size is incorrect"};
inline constexpr HwlStatusText kHwlHostInterfaceCommandFailure = {HWL_HOST_INTERFACE_COMMAND_FAILURE, "Host interface command failure"};
inline constexpr HwlStatusText kHwlWritingOfEepromSizeFailed = {HWL_WRITING_OF_EEPROM_SIZE_FAILED, "Writing of EEPROM size failed"};
inline constexpr HwlStatusText kHwlModuleDoesNotContainValiditySignature = {HWL_MODULE_DOES_NOT_CONTAIN_VALIDITY_SIGNATURE, "Module does not contain validity signature"};
inline constexpr HwlStatusText kHwlThisModuleDoesNotSupportThisDevice = {HWL_THIS_MODULE_DOES_NOT_SUPPORT_THIS_DEVICE, "This module does not support this device"};
inline constexpr HwlStatusText kHwlThePacketSizeIsTooLargeForThisAdapter = {HWL_THE_PACKET_SIZE_IS_TOO_LARGE_FOR_THIS_ADAPTER, "The packet size is too large for this adapter"};
inline constexpr HwlStatusText kHwlNoReceiveIsPending = {HWL_NO_RECEIVE_IS_PENDING, "No receive is pending"};
inline constexpr HwlStatusText kHwlTransmitPacketTimedOut = {HWL_TRANSMIT_PACKET_TIMED_OUT, "Transmit packet timed out"};
inline constexpr HwlStatusText kHwlFlashCouldNotBeErased = {HWL_FLASH_COULD_NOT_BE_ERASED, "Flash could not be erased"};
inline constexpr HwlStatusText kHwlTheAdapterDoesNotSupportThisFeature = {HWL_THE_ADAPTER_DOES_NOT_SUPPORT_THIS_FEATURE, "The adapter does not support this feature"};
inline constexpr HwlStatusText kHwlHeadWritebackFailed = {HWL_HEAD_WRITEBACK_FAILED, "Head Writeback failed"};
inline constexpr HwlStatusText kHwlFailedToReadEepromOrEepromImage = {HWL_FAILED_TO_READ_EEPROM_OR_EEPROM_IMAGE, "Failed to read EEPROM or EEPROM image."};
inline constexpr HwlStatusText kHwlFailedToCalculateManageabilityCrc = {HWL_FAILED_TO_CALCULATE_MANAGEABILITY_CRC, "Failed to calculate Manageability CRC/Checksum."};
inline constexpr HwlStatusText kHwlAsf1CRCValidationFailed = {HWL_ASF1_CRC_VALIDATION_FAILED, "ASF1 CRC validation failed."};
inline constexpr HwlStatusText kHwlAsf2ChecksumValidationFailed = {HWL_ASF2_CHECKSUM_VALIDATION_FAILED, "ASF2 Checksum validation failed."};
inline constexpr HwlStatusText kHwlFailedToCalculateManageabilityCrc202D = {HWL_FAILED_TO_CALCULATE_MANAGEABILITY_CRC_202D, "Failed to calculate Manageability CRC/Checksum."};
inline constexpr HwlStatusText kHwlFailedToCalculateFirmwareCrc = {HWL_FAILED_TO_CALCULATE_FIRMWARE_CRC, "Failed to calculate Firmware CRC/Checksum."};
inline constexpr HwlStatusText kHwlResourceAllocationSucceededButAllocatedLessThanRequested = {HWL_RESOURCE_ALLOCATION_SUCCEEDED_BUT_ALLOCATED_LESS_THAN_REQUESTED, "Resource allocation succeeded but allocated less than requested."};
inline constexpr HwlStatusText kHwlTheRegisterTestForSomeValueFailed = {HWL_THE_REGISTER_TEST_FOR_SOME_VALUE_FAILED, "The register test for some value failed."};
inline constexpr HwlStatusText kHwlNoTimestampFound = {HWL_NO_TIMESTAMP_FOUND, "No timestamp found"};
inline constexpr HwlStatusText kHwlFlashIsNotMappedInTheMemoryBar = {HWL_FLASH_IS_NOT_MAPPED_IN_THE_MEMORY_BAR, "Flash is not mapped in the memory BAR"};
inline constexpr HwlStatusText kHwlHmcIsNotInitialized = {HWL_HMC_IS_NOT_INITIALIZED, "HMC is not initialized"};
inline constexpr HwlStatusText kHwlRequestedHmcPageIsNotAllocated = {HWL_REQUESTED_HMC_PAGE_IS_NOT_ALLOCATED, "Requested HMC page is not allocated"};
inline constexpr HwlStatusText kHwlRequestedHmcPageIsNotMarkedValid = {HWL_REQUESTED_HMC_PAGE_IS_NOT_MARKED_VALID, "Requested HMC page is not marked valid"};
inline constexpr HwlStatusText kHwlFlashRegionProtected = {HWL_FLASH_REGION_PROTECTED, "Flash region protected"};
inline constexpr HwlStatusText kHwlFlashRegionEmpty = {HWL_FLASH_REGION_EMPTY, "Flash region empty"};
inline constexpr HwlStatusText kHwlCannotMergeEepromImages = {HWL_CANNOT_MERGE_EEPROM_IMAGES, "Cannot merge EEPROM images"};
inline constexpr HwlStatusText kHwlPointersInShadowRAMAreCorrupted = {HWL_POINTERS_IN_SHADOW_RAM_ARE_CORRUPTED, "Pointers in Shadow RAM are corrupted"};
inline constexpr HwlStatusText kHwlFlashImageAuthenticationFailed = {HWL_FLASH_IMAGE_AUTHENTICATION_FAILED, "FLASH image authentication failed"};
inline constexpr HwlStatusText kHwlCurrentFirmwareAuthenticationFailedTryPerformingFullPowerCycle = {HWL_CURRENT_FIRMWARE_AUTHENTICATION_FAILED_TRY_PERFORMING_FULL_POWER_CYCLE, "Current firmware authentication failed - try performing full power cycle"};
inline constexpr HwlStatusText kHwlFirmwareAuthenticationTimeout = {HWL_FIRMWARE_AUTHENTICATION_TIMEOUT, "Firmware authentication timeout"};
inline constexpr HwlStatusText kHwlMphyReadingFailed = {HWL_MPHY_READING_FAILED, "mPHY reading failed"};
inline constexpr HwlStatusText kHwlMphyWritingFailed = {HWL_MPHY_WRITING_FAILED, "mPHY writing failed"};
inline constexpr HwlStatusText kHwlAttemptToWriteRoWordFailed = {HWL_ATTEMPT_TO_WRITE_RO_WORD_FAILED, "Attempt to write RO word failed"};
inline constexpr HwlStatusText kHwlFlashDeviceIsTooSmallForThisImage = {HWL_FLASH_DEVICE_IS_TOO_SMALL_FOR_THIS_IMAGE, "Flash device is too small for this image"};
inline constexpr HwlStatusText kHwlAltramReadFailed = {HWL_ALTRAM_READ_FAILED, "AltRAM read failed"};
inline constexpr HwlStatusText kHwlAltramWriteFailed = {HWL_ALTRAM_WRITE_FAILED, "AltRAM write failed"};
inline constexpr HwlStatusText kHwlInvalidPciSlot = {HWL_INVALID_PCI_SLOT, "Invalid PCI Slot"};
inline constexpr HwlStatusText kHwlNotAValidPciSlot = {HWL_NOT_A_VALID_PCI_SLOT, "Not a valid PCI slot"};
inline constexpr HwlStatusText kHwlPciCapabilityNotFound = {HWL_PCI_CAPABILITY_NOT_FOUND, "PCI Capability not found"};
inline constexpr HwlStatusText kHwlIoDriverCallFailed = {HWL_IO_DRIVER_CALL_FAILED, "IO Driver Call failed"};
inline constexpr HwlStatusText kHwlPciDeviceInD3State = {HWL_PCI_DEVICE_IN_D3_STATE, "PCI Device in D3 state"};
inline constexpr HwlStatusText kHwlInitializationFailed = {HWL_INITIALIZATION_FAILED, "Initialization Failed"};
inline constexpr HwlStatusText kHwlIoFailure = {HWL_IO_FAILURE, "IO Failure"};
inline constexpr HwlStatusText kHwlMemoryMappingFailed = {HWL_MEMORY_MAPPING_FAILED, "Memory Mapping Failed"};
inline constexpr HwlStatusText kHwlAccessDenied = {HWL_ACCESS_DENIED, "Access Denied"};
inline constexpr HwlStatusText kHwlDebugPrintFailed = {HWL_DEBUG_PRINT_FAILED, "Debug Print Failed"};
inline constexpr HwlStatusText kHwlTimerCallbackFailed = {HWL_TIMER_CALLBACK_FAILED, "Timer Callback Failed"};
inline constexpr HwlStatusText kHwlIncorrectOs = {HWL_INCORRECT_OS, "Incorrect OS"};
inline constexpr HwlStatusText kHwlDebugStackSpaceIsFull = {HWL_DEBUG_STACK_SPACE_IS_FULL, "Debug Stack Space Is Full"};

// Every code of the library, each text once.
inline constexpr const HwlStatusText* kHwlStatusTexts[] = {
    &kHwlFlashIdIsUnknown,
    &kHwlNotEnoughSpace,
    &kHwlNotImplemented,
    &kHwlTimeoutError,
    &kHwlFeatureNotEnabledInHw,
    &kHwlConfigurationFailed,
    &kHwlAdminQueueCommandFailed,
    &kHwlAdminQueueCommandTimeout,
    &kHwlRsdpBiosTableWasNotFound,
    &kHwlAcpiBiosTableWasNotFound,
    &kHwlFailedToDisableTheQueue,
    &kHwlFailedToEnableTheQueue,
    &kHwlFailedToInitializeAdminQueue,
    &kHwlProtectionDomainMismatch,
    &kHwlOtpCannotBeUpdated,
    &kHwlOtpAccessFailed,
    &kHwlSfpEepromAccessFailed,
    &kHwlCurrentPHYModeIsNotSupported,
    &kHwlAdapterHandleIsInvalid,
    &kHwlAdapterInitializationFailed,
    &kHwlAdapterStartRequiredForThisOperation,
    &kHwlAdapterResetFailed,
    &kHwlInvalidMacRegister,
    &kHwlAdapterHasNoLink,
    &kHwlEepromIndexIsBadOrOutOfRange,
    &kHwlEepromImageIsBad,
    &kHwlEepromWriteFailure,
    &kHwlFlashDoesNotExist,
    &kHwlFlashIndexIsBadOrOurOfRange,
    &kHwlFlashImageIsBad,
    &kHwlFlashReadFailed,
    &kHwlFlashWriteFailed,
    &kHwlResourceAllocationFailed,
    &kHwlResourceIsUnavailable,
    &kHwlConnectionToDriverFailed,
    &kHwlInvalidDriverHandle,
    &kHwlIoctlToDriverFailed,
    &kHwlHardwareFailure,
    &kHwlAdapterIsAlreadyInUse,
    &kHwlEepromSizeIsIncorrect,
    &kHwlHostInterfaceCommandFailure,
    &kHwlWritingOfEepromSizeFailed,
    &kHwlModuleDoesNotContainValiditySignature,
    &kHwlThisModuleDoesNotSupportThisDevice,
    &kHwlThePacketSizeIsTooLargeForThisAdapter,
    &kHwlNoReceiveIsPending,
    &kHwlTransmitPacketTimedOut,
    &kHwlFlashCouldNotBeErased,
    &kHwlTheAdapterDoesNotSupportThisFeature,
    &kHwlHeadWritebackFailed,
    &kHwlFailedToReadEepromOrEepromImage,
    &kHwlFailedToCalculateManageabilityCrc,
    &kHwlAsf1CRCValidationFailed,
    &kHwlAsf2ChecksumValidationFailed,
    &kHwlFailedToCalculateManageabilityCrc202D,
    &kHwlFailedToCalculateFirmwareCrc,
    &kHwlResourceAllocationSucceededButAllocatedLessThanRequested,
    &kHwlTheRegisterTestForSomeValueFailed,
    &kHwlNoTimestampFound,
    &kHwlFlashIsNotMappedInTheMemoryBar,
    &kHwlHmcIsNotInitialized,
    &kHwlRequestedHmcPageIsNotAllocated,
    &kHwlRequestedHmcPageIsNotMarkedValid,
    &kHwlFlashRegionProtected,
    &kHwlFlashRegionEmpty,
    &kHwlCannotMergeEepromImages,
    &kHwlPointersInShadowRAMAreCorrupted,
    &kHwlFlashImageAuthenticationFailed,
    &kHwlCurrentFirmwareAuthenticationFailedTryPerformingFullPowerCycle,
    &kHwlFirmwareAuthenticationTimeout,
    &kHwlMphyReadingFailed,
    &kHwlMphyWritingFailed,
    &kHwlAttemptToWriteRoWordFailed,
    &kHwlFlashDeviceIsTooSmallForThisImage,
    &kHwlAltramReadFailed,
    &kHwlAltramWriteFailed,
    &kHwlInvalidPciSlot,
    &kHwlNotAValidPciSlot,
    &kHwlPciCapabilityNotFound,
    &kHwlIoDriverCallFailed,
    &kHwlPciDeviceInD3State,
    &kHwlInitializationFailed,
    &kHwlIoFailure,
    &kHwlMemoryMappingFailed,
    &kHwlAccessDenied,
    &kHwlDebugPrintFailed,
    &kHwlTimerCallbackFailed,
    &kHwlIncorrectOs,
    &kHwlDebugStackSpaceIsFull,
};

// Every row's word is one of the library's: facility 10, severity 0 or 3.
static_assert([] {
  for (const HwlStatusText* row : kHwlStatusTexts) {
    if ((row->word & 0x3FFF0000u) != 0x086A0000u || ((row->word >> 30) != 0 && (row->word >> 30) != 3)) return false;
  }
  return true;
}());
