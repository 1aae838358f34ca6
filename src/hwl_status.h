// The library's status codes with the text each registers, in the order of
// their words. HwlStatus builds the word (and registers the text).
#pragma once

#include <cstdint>

#include "hwl.h"

struct HwlStatusText {
  std::uint32_t severity;
  std::uint32_t code;
  const char* text;
};

// The word, built through HwlMakeStatus with the library's facility.
[[nodiscard]] inline HWL_STATUS HwlStatus(const HwlStatusText& status) {
  return HwlMakeStatus(status.severity, HWL_FACILITY, status.code, status.text);
}

inline constexpr HwlStatusText kHwlFlashIdIsUnknown = {0, 0x200E, "Flash ID is unknown"};
inline constexpr HwlStatusText kHwlNotEnoughSpace = {3, 0x0002, "Not enough space"};
inline constexpr HwlStatusText kHwlNotImplemented = {3, 0x0003, "Not Implemented"};
inline constexpr HwlStatusText kHwlTimeoutError = {3, 0x0004, "Timeout Error"};
inline constexpr HwlStatusText kHwlFeatureNotEnabledInHw = {3, 0x0005, "Feature not enabled in HW"};
inline constexpr HwlStatusText kHwlConfigurationFailed = {3, 0x0006, "Configuration failed"};
inline constexpr HwlStatusText kHwlAdminQueueCommandFailed = {3, 0x0007, "Admin Queue command failed"};
inline constexpr HwlStatusText kHwlAdminQueueCommandTimeout = {3, 0x0008, "Admin Queue command timeout"};
inline constexpr HwlStatusText kHwlRsdpBiosTableWasNotFound = {3, 0x1001, "RSDP BIOS Table was not found"};
inline constexpr HwlStatusText kHwlAcpiBiosTableWasNotFound = {3, 0x1002, "ACPI BIOS Table was not found"};
inline constexpr HwlStatusText kHwlFailedToDisableTheQueue = {3, 0x1004, "Failed to disable the queue"};
inline constexpr HwlStatusText kHwlFailedToEnableTheQueue = {3, 0x1005, "Failed to enable the queue"};
inline constexpr HwlStatusText kHwlFailedToInitializeAdminQueue = {3, 0x1006, "Failed to initialize admin queue"};
inline constexpr HwlStatusText kHwlProtectionDomainMismatch = {3, 0x1007, "Protection Domain Mismatch"};
inline constexpr HwlStatusText kHwlOtpCannotBeUpdated = {3, 0x1008, "OTP can't be updated"};
inline constexpr HwlStatusText kHwlOtpAccessFailed = {3, 0x1009, "OTP access failed."};
inline constexpr HwlStatusText kHwlSfpEepromAccessFailed = {3, 0x100A, "SFP EEPROM access failed."};
inline constexpr HwlStatusText kHwlCurrentPHYModeIsNotSupported = {3, 0x100D, "Current PHY mode is not supported."};
inline constexpr HwlStatusText kHwlAdapterHandleIsInvalid = {3, 0x2001, "Adapter handle is invalid"};
inline constexpr HwlStatusText kHwlAdapterInitializationFailed = {3, 0x2002, "Adapter initialization failed"};
inline constexpr HwlStatusText kHwlAdapterStartRequiredForThisOperation = {3, 0x2003, "Adapter start required for this operation"};
inline constexpr HwlStatusText kHwlAdapterResetFailed = {3, 0x2005, "Adapter reset failed"};
inline constexpr HwlStatusText kHwlInvalidMacRegister = {3, 0x2006, "Invalid MAC register"};
inline constexpr HwlStatusText kHwlAdapterHasNoLink = {3, 0x2008, "Adapter has no link"};
inline constexpr HwlStatusText kHwlEepromIndexIsBadOrOutOfRange = {3, 0x200A, "EEPROM index is bad or out of range"};
inline constexpr HwlStatusText kHwlEepromImageIsBad = {3, 0x200B, "EEPROM image is bad"};
inline constexpr HwlStatusText kHwlEepromWriteFailure = {3, 0x200C, "EEPROM write failure"};
inline constexpr HwlStatusText kHwlFlashDoesNotExist = {3, 0x200D, "Flash does not exist"};
inline constexpr HwlStatusText kHwlFlashIndexIsBadOrOurOfRange = {3, 0x200F, "Flash index is bad or our of range"};
inline constexpr HwlStatusText kHwlFlashImageIsBad = {3, 0x2010, "Flash image is bad"};
inline constexpr HwlStatusText kHwlFlashReadFailed = {3, 0x2011, "Flash read failed"};
inline constexpr HwlStatusText kHwlFlashWriteFailed = {3, 0x2011, "Flash write failed"};
inline constexpr HwlStatusText kHwlResourceAllocationFailed = {3, 0x2013, "Resource allocation failed"};
inline constexpr HwlStatusText kHwlResourceIsUnavailable = {3, 0x2014, "Resource is unavailable"};
inline constexpr HwlStatusText kHwlConnectionToDriverFailed = {3, 0x2015, "Connection to driver failed"};
inline constexpr HwlStatusText kHwlInvalidDriverHandle = {3, 0x2016, "Invalid Driver Handle"};
inline constexpr HwlStatusText kHwlIoctlToDriverFailed = {3, 0x2017, "IOCTL to driver failed"};
inline constexpr HwlStatusText kHwlHardwareFailure = {3, 0x2019, "Hardware Failure"};
inline constexpr HwlStatusText kHwlAdapterIsAlreadyInUse = {3, 0x201A, "Adapter is already in use"};
inline constexpr HwlStatusText kHwlEepromSizeIsIncorrect = {3, 0x201B, "EEPROM size is incorrect"};
inline constexpr HwlStatusText kHwlHostInterfaceCommandFailure = {3, 0x201C, "Host interface command failure"};
inline constexpr HwlStatusText kHwlWritingOfEepromSizeFailed = {3, 0x201D, "Writing of EEPROM size failed"};
inline constexpr HwlStatusText kHwlModuleDoesNotContainValiditySignature = {3, 0x201E, "Module does not contain validity signature"};
inline constexpr HwlStatusText kHwlThisModuleDoesNotSupportThisDevice = {3, 0x201F, "This module does not support this device"};
inline constexpr HwlStatusText kHwlThePacketSizeIsTooLargeForThisAdapter = {3, 0x2022, "The packet size is too large for this adapter"};
inline constexpr HwlStatusText kHwlNoReceiveIsPending = {3, 0x2023, "No receive is pending"};
inline constexpr HwlStatusText kHwlTransmitPacketTimedOut = {3, 0x2024, "Transmit packet timed out"};
inline constexpr HwlStatusText kHwlFlashCouldNotBeErased = {3, 0x2025, "Flash could not be erased"};
inline constexpr HwlStatusText kHwlTheAdapterDoesNotSupportThisFeature = {3, 0x2026, "The adapter does not support this feature"};
inline constexpr HwlStatusText kHwlHeadWritebackFailed = {3, 0x2027, "Head Writeback failed"};
inline constexpr HwlStatusText kHwlFailedToReadEepromOrEepromImage = {3, 0x2029, "Failed to read EEPROM or EEPROM image."};
inline constexpr HwlStatusText kHwlFailedToCalculateManageabilityCrc = {3, 0x202A, "Failed to calculate Manageability CRC/Checksum."};
inline constexpr HwlStatusText kHwlAsf1CRCValidationFailed = {3, 0x202B, "ASF1 CRC validation failed."};
inline constexpr HwlStatusText kHwlAsf2ChecksumValidationFailed = {3, 0x202C, "ASF2 Checksum validation failed."};
inline constexpr HwlStatusText kHwlFailedToCalculateManageabilityCrc202D = {3, 0x202D, "Failed to calculate Manageability CRC/Checksum."};
inline constexpr HwlStatusText kHwlFailedToCalculateFirmwareCrc = {3, 0x202D, "Failed to calculate Firmware CRC/Checksum."};
inline constexpr HwlStatusText kHwlResourceAllocationSucceededButAllocatedLessThanRequested = {3, 0x202E, "Resource allocation succeeded but allocated less than requested."};
inline constexpr HwlStatusText kHwlTheRegisterTestForSomeValueFailed = {3, 0x202F, "The register test for some value failed."};
inline constexpr HwlStatusText kHwlNoTimestampFound = {3, 0x2030, "No timestamp found"};
inline constexpr HwlStatusText kHwlFlashIsNotMappedInTheMemoryBar = {3, 0x2031, "Flash is not mapped in the memory BAR"};
inline constexpr HwlStatusText kHwlHmcIsNotInitialized = {3, 0x2032, "HMC is not initialized"};
inline constexpr HwlStatusText kHwlRequestedHmcPageIsNotAllocated = {3, 0x2033, "Requested HMC page is not allocated"};
inline constexpr HwlStatusText kHwlRequestedHmcPageIsNotMarkedValid = {3, 0x2034, "Requested HMC page is not marked valid"};
inline constexpr HwlStatusText kHwlFlashRegionProtected = {3, 0x2035, "Flash region protected"};
inline constexpr HwlStatusText kHwlFlashRegionEmpty = {3, 0x2036, "Flash region empty"};
inline constexpr HwlStatusText kHwlCannotMergeEepromImages = {3, 0x2037, "Cannot merge EEPROM images"};
inline constexpr HwlStatusText kHwlPointersInShadowRAMAreCorrupted = {3, 0x2038, "Pointers in Shadow RAM are corrupted"};
inline constexpr HwlStatusText kHwlFlashImageAuthenticationFailed = {3, 0x2039, "FLASH image authentication failed"};
inline constexpr HwlStatusText kHwlCurrentFirmwareAuthenticationFailedTryPerformingFullPowerCycle = {3, 0x203A, "Current firmware authentication failed - try performing full power cycle"};
inline constexpr HwlStatusText kHwlFirmwareAuthenticationTimeout = {3, 0x203B, "Firmware authentication timeout"};
inline constexpr HwlStatusText kHwlMphyReadingFailed = {3, 0x203C, "mPHY reading failed"};
inline constexpr HwlStatusText kHwlMphyWritingFailed = {3, 0x203D, "mPHY writing failed"};
inline constexpr HwlStatusText kHwlAttemptToWriteRoWordFailed = {3, 0x203E, "Attempt to write RO word failed"};
inline constexpr HwlStatusText kHwlFlashDeviceIsTooSmallForThisImage = {3, 0x203F, "Flash device is too small for this image"};
inline constexpr HwlStatusText kHwlAltramReadFailed = {3, 0x2040, "AltRAM read failed"};
inline constexpr HwlStatusText kHwlAltramWriteFailed = {3, 0x2041, "AltRAM write failed"};
inline constexpr HwlStatusText kHwlInvalidPciSlot = {3, 0x4002, "Invalid PCI Slot"};
inline constexpr HwlStatusText kHwlNotAValidPciSlot = {3, 0x4006, "Not a valid PCI slot"};
inline constexpr HwlStatusText kHwlPciCapabilityNotFound = {3, 0x4008, "PCI Capability not found"};
inline constexpr HwlStatusText kHwlIoDriverCallFailed = {3, 0x4009, "IO Driver Call failed"};
inline constexpr HwlStatusText kHwlPciDeviceInD3State = {3, 0x4011, "PCI Device in D3 state"};
inline constexpr HwlStatusText kHwlInitializationFailed = {3, 0x8001, "Initialization Failed"};
inline constexpr HwlStatusText kHwlIoFailure = {3, 0x8002, "IO Failure"};
inline constexpr HwlStatusText kHwlMemoryMappingFailed = {3, 0x8004, "Memory Mapping Failed"};
inline constexpr HwlStatusText kHwlAccessDenied = {3, 0x8009, "Access Denied"};
inline constexpr HwlStatusText kHwlDebugPrintFailed = {3, 0x800B, "Debug Print Failed"};
inline constexpr HwlStatusText kHwlTimerCallbackFailed = {3, 0x800C, "Timer Callback Failed"};
inline constexpr HwlStatusText kHwlIncorrectOs = {3, 0x800F, "Incorrect OS"};
inline constexpr HwlStatusText kHwlDebugStackSpaceIsFull = {3, 0x8010, "Debug Stack Space Is Full"};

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
