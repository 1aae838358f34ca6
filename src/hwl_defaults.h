// The generic defaults a module stores in its operation table in place of
// operations of its own, and the small adapter utilities that the families'
// shared code and the modules call.
#pragma once

#include <cstdint>

#include "hwl.h"

// ---- defaults: each has exactly the type of the table entry it fills ------------
[[nodiscard]] HWL_STATUS _HwlGenericReadPhyRegister16Ex(HwlAdapter* Adapter, std::uint32_t Page, std::uint32_t Register,
                                                        std::uint16_t* Value);
[[nodiscard]] HWL_STATUS _HwlGenericWritePhyRegister16Ex(HwlAdapter* Adapter, std::uint32_t Page,
                                                         std::uint32_t Register, std::uint16_t Value);
[[nodiscard]] HWL_STATUS _HwlGenericGetMsixInfo(HwlAdapter* Adapter, std::uint32_t* VectorMask, std::uint64_t* Bar,
                                                std::uint32_t* TableOffset, std::uint32_t* CapabilityOffset,
                                                std::uint8_t* Present);
[[nodiscard]] HWL_STATUS _HwlGenericGetMsiInfo(HwlAdapter* Adapter, std::uint32_t* Value, std::uint8_t* Present);
// Registers through the configuration I/O window the module set up.
[[nodiscard]] HWL_STATUS _HwlReadCsrThroughPciIo(HwlAdapter* Adapter, std::uint32_t Offset, std::uint32_t* Value);
[[nodiscard]] HWL_STATUS _HwlWriteCsrThroughPciIo(HwlAdapter* Adapter, std::uint32_t Offset, std::uint32_t Value);
[[nodiscard]] HWL_STATUS _HwlGenericWriteEepromImageToBuffer(HwlAdapter* Adapter, std::uint16_t* Image,
                                                             std::uint32_t Words, std::uint8_t CopyLeading,
                                                             std::uint16_t* Buffer, std::uint32_t BufferWords);
[[nodiscard]] HWL_STATUS _HwlGetOtpSize(HwlAdapter* Adapter, std::uint32_t* Size);
[[nodiscard]] HWL_STATUS _HwlReadOtp(HwlAdapter* Adapter, std::uint8_t* Buffer, std::uint32_t* Length,
                                     std::uint8_t* LockBits, std::uint32_t* LockBitCount);
// *Length in: the bytes of Data to program; out: the bytes programmed.
[[nodiscard]] HWL_STATUS _HwlWriteOtp(HwlAdapter* Adapter, std::uint8_t* Data, std::uint32_t* Length,
                                      std::uint8_t* LockBits, std::uint32_t* LockBitCount);
[[nodiscard]] HWL_STATUS _HwlGetAvailableOtpSize(HwlAdapter* Adapter, std::uint32_t* Size);
// Flash writes for a module whose flash needs nothing to allow them: 0.
[[nodiscard]] HWL_STATUS _HwlGenericEnableFlashWrites(HwlAdapter* Adapter);
[[nodiscard]] HWL_STATUS _HwlGenericDisableFlashWrites(HwlAdapter* Adapter);
// Bytes from Skip (plus the module's start offset) on are compared.
[[nodiscard]] HWL_STATUS _HwlGenericVerifyFlash(HwlAdapter* Adapter, std::uint32_t Skip, const std::uint8_t* Image,
                                                std::uint32_t Length, std::uint32_t* Mismatch,
                                                HwlProgressCallback Progress);

// ---- adapter utilities -------------------------------------------------------------
// The firmware's state from bit 15 of `Register` (its semaphore): 0 valid, 1
// corrupted, traced; a null output or an unreadable register leaves
// *FirmwareStatus as it was and answers the failure, traced.
[[nodiscard]] HWL_STATUS HwlReadFirmwareStatus(HwlAdapter* Adapter, std::uint32_t Register,
                                               std::uint32_t* FirmwareStatus);
// `Width` (below 32) bits of `Value` from bit `First`, reversed over their width.
std::uint32_t HwlReverseBitRange(std::uint64_t Value, std::uint32_t First, std::uint32_t Width);
// The hardware information fields of `Value` in the layout of its bits 0-50
// (the gigabit controllers' and the first 10-gigabit generation's), the
// valid flag with them.
void HwlDecodeHardwareInfo(std::uint64_t Value, HwlHardwareInfo* Record);
using HwlHardwareInfoDecoder = void (*)(std::uint64_t Value, HwlHardwareInfo* Record);
// A GetHardwareInfoRecord operation's answer for a value read: a zero value
// answers "Not Implemented" and leaves *Record as it was; any other is
// decoded into the whole record, which is valid (answer 0) when F2 is 6 to
// 12, else "Not Implemented" with the fields written.
[[nodiscard]] HWL_STATUS HwlFillHardwareInfoRecord(std::uint64_t Value, HwlHardwareInfoDecoder Decode, void* Record);
// "REV:major.minor" from the 16-bit flash word at `Offset` (major in its
// high byte) into Text (HWL_FIRMWARE_VERSION_TEXT_SIZE bytes); a failed read
// is traced and answered with Text as it was.
[[nodiscard]] HWL_STATUS HwlReadFirmwareRevision(HwlAdapter* Adapter, std::uint32_t Offset, char* Text);
// Words First on of Image, up to the shorter of Words and the EEPROM's size,
// written with Write, skipping each equal to its place in Previous (when
// given); a word the part does not take stops the image with its answer.
// The checksums are the caller's.
using HwlEepromWordWriter = HWL_STATUS (*)(HwlAdapter* Adapter, std::uint32_t Offset, std::uint16_t Value);
[[nodiscard]] HWL_STATUS _HwlWriteEepromImageWords(HwlAdapter* Adapter, const std::uint16_t* Image, std::uint32_t Words,
                                                   std::uint32_t First, const std::uint16_t* Previous,
                                                   HwlEepromWordWriter Write);
// 0 when the read fails; a failing half of the 64-bit read counts as 0.
std::uint32_t HwlReadRegister32(HwlAdapter* handle, std::uint32_t offset);
std::uint64_t HwlReadRegister64(HwlAdapter* handle, std::uint32_t offset);
// The adapter's own configuration space by byte offset; 0 when the read fails.
std::uint16_t HwlReadAdapterPciConfig16(HwlAdapter* handle, std::uint32_t offset);
[[nodiscard]] HWL_STATUS HwlWriteAdapterPciConfig16(HwlAdapter* handle, std::uint32_t offset, std::uint16_t value);

// Descriptors: 16 bytes for types 0 to 3, 32 above. Read answers where the
// caller reads the descriptor: the ring itself when `direct` and device
// memory is mapped into the process, else `local` filled from the ring.
void* _HwlReadDescriptor(HWL_DEVICE_ADDRESS ring, void* local, std::uint32_t type, std::uint8_t direct);
void _HwlWriteDescriptor(HWL_DEVICE_ADDRESS ring, const void* local, std::uint32_t type, std::uint8_t direct);
HWL_DEVICE_ADDRESS _HwlGetDescriptorAddress(HWL_DEVICE_ADDRESS address, std::uint32_t type);
void _HwlDumpDescriptor(const void* descriptor, std::uint32_t type);

// 0, or 1 for an index above 254 or a missing address.
std::uint32_t _HwlDeriveVfMacAddress(const std::uint8_t* base, std::uint32_t index, std::uint8_t* out);
void _HwlToUpperCase(char* text);
// 0 for a null address.
std::uint32_t _HwlReadMappedDword(HWL_DEVICE_ADDRESS address);
