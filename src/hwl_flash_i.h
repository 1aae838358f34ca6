// The flash code the adapter modules put into their flash entries: the
// flash window and parallel parts, the SPI protocol on bit-banged lines with
// its part table, and the FLSW register interface. Not for callers of the
// library. Offsets and addresses are byte offsets within the flash.
#pragma once

#include <cstdint>

#include "hwl_internal.h"
#include "hwl_adapter.h"

// ---- flash window and parallel parts ---------------------------------------------------------
[[nodiscard]] HWL_STATUS _HwlGetFlashIdAndSize(HwlAdapter* Adapter, std::uint32_t* Size, std::uint16_t* Id);
// 0 for an ID the table does not list.
std::uint32_t _HwlGetParallelFlashSize(std::uint16_t Id);
[[nodiscard]] HWL_STATUS _HwlGenericReadFlash32(HwlAdapter* Adapter, std::uint32_t Offset, std::uint32_t* Value);
[[nodiscard]] HWL_STATUS _HwlGenericReadFlash16(HwlAdapter* Adapter, std::uint32_t Offset, std::uint16_t* Value);
[[nodiscard]] HWL_STATUS _HwlGenericReadFlash8(HwlAdapter* Adapter, std::uint32_t Offset, std::uint8_t* Value);
[[nodiscard]] HWL_STATUS _HwlGenericWriteFlash32(HwlAdapter* Adapter, std::uint32_t Offset, std::uint32_t Value);
[[nodiscard]] HWL_STATUS _HwlGenericWriteFlash16(HwlAdapter* Adapter, std::uint32_t Offset, std::uint16_t Value);
[[nodiscard]] HWL_STATUS _HwlGenericWriteFlash8(HwlAdapter* Adapter, std::uint32_t Offset, std::uint8_t Value);
[[nodiscard]] HWL_STATUS _HwlParallelFlashEraseImage(HwlAdapter* Adapter);
// The chip erase's wait once its command is written: up to `Attempts` toggle
// polls 50 us apart, flash writes disabled, and when no poll saw the part
// finish, a check of every byte (the erase gives gHwlPolls.ChipEraseToggles).
[[nodiscard]] HWL_STATUS _HwlParallelChipEraseWait(HwlAdapter* Adapter, std::uint32_t Attempts);
[[nodiscard]] HWL_STATUS _HwlGenericWriteFlashImage(HwlAdapter* Adapter, const std::uint8_t* Image,
                                                    std::uint32_t Length, HwlProgressCallback Progress);
[[nodiscard]] HWL_STATUS _HwlGenericWriteFlashRegion(HwlAdapter* Adapter, const std::uint8_t* Data,
                                                     std::uint32_t Length, std::uint32_t Offset,
                                                     HwlProgressCallback Progress);
[[nodiscard]] HWL_STATUS _HwlGenericEraseFlashRegion(HwlAdapter* Adapter, std::uint32_t Offset, std::uint32_t Length);
[[nodiscard]] HWL_STATUS HwlGenericWriteSharedFlashImage(HwlAdapter* Adapter, const std::uint8_t* Image,
                                                         std::uint32_t Length, HwlProgressCallback Progress);
// Flash ownership where the adapter's module keeps any: a module with no
// ownership operation has the flash to itself, so nothing is taken and
// `*Held` says no release is owed.
[[nodiscard]] HWL_STATUS _HwlTakeFlashOwnership(HwlAdapter* Adapter, std::uint8_t Kind, bool* Held);
// Gives back what _HwlTakeFlashOwnership took: the earlier failure stands, a
// release failure counts only after success.
[[nodiscard]] HWL_STATUS _HwlGiveBackFlashOwnership(HwlAdapter* Adapter, bool Held, HWL_STATUS Status);
// Never called by the library.
[[nodiscard]] HWL_STATUS _HwlReportFlashTimeout(HwlAdapter* Adapter);
// A module's flash-address answer once its mapping ran: the mapping (and,
// when asked, the physical address) from the flash record, or "Flash does
// not exist" when the ID, the physical address or the mapping is 0.
[[nodiscard]] HWL_STATUS _HwlAnswerFlashAddress(HwlAdapter* Adapter, HWL_DEVICE_ADDRESS* Mapping,
                                                std::uint64_t* Physical);

// ---- SPI parts on bit-banged lines -------------------------------------------------------------
inline constexpr std::uint32_t kHwlSpiFlashPartCount = 56;
extern const HwlSpiFlashPart kHwlSpiFlashParts[kHwlSpiFlashPartCount];

// Where a part's serial lines are: the register of the clock and chip
// select, the register of the data lines, and each line's mask.
struct HwlSerialFlashLines {
  std::uint32_t Control;
  std::uint32_t ClockMask;
  std::uint32_t SelectMask;
  std::uint32_t Data;
  std::uint32_t DataOutMask;  // towards the part
  std::uint32_t DataInMask;   // from the part
  std::uint8_t DataInShift;
};
// Puts the lines and the operations that gain and give them back into the
// flash record.
void _HwlSetSerialFlashLines(HwlAdapter* Adapter, const HwlSerialFlashLines& Lines, HwlFlashLinesCallback Acquire,
                             HwlFlashLinesCallback Release);
// Chip select high, data out low, clock low: the lines at rest.
void _HwlIdleSerialFlashLines(HwlAdapter* Adapter);

void _HwlSerialFlashRaiseClock(HwlAdapter* Adapter);
void _HwlSerialFlashLowerClock(HwlAdapter* Adapter);
void _HwlSerialFlashSetChipSelect(HwlAdapter* Adapter, std::uint32_t Level);
void _HwlSerialFlashSetDataOut(HwlAdapter* Adapter, std::uint32_t Bit);
std::uint32_t _HwlSerialFlashReadDataIn(HwlAdapter* Adapter);
void _HwlSerialFlashClockOutBit(HwlAdapter* Adapter, std::uint32_t Bit);
std::uint32_t _HwlSerialFlashClockInBit(HwlAdapter* Adapter);
void _HwlSerialFlashSendByte(HwlAdapter* Adapter, std::uint8_t Byte);
void _HwlSerialFlashSendOpcode(HwlAdapter* Adapter, std::uint8_t Opcode);

std::uint8_t _HwlSerialFlashReadStatus(HwlAdapter* Adapter);
void _HwlSerialFlashWriteEnable(HwlAdapter* Adapter);
void _HwlSerialFlashWriteDisable(HwlAdapter* Adapter);
[[nodiscard]] HWL_STATUS _HwlSerialFlashWriteStatusRegister(HwlAdapter* Adapter, std::uint8_t Unprotect);
[[nodiscard]] HWL_STATUS _HwlSerialFlashReadByte(HwlAdapter* Adapter, std::uint32_t Address, std::uint8_t* Byte);
[[nodiscard]] HWL_STATUS _HwlSerialFlashReadBuffer(HwlAdapter* Adapter, std::uint32_t Length, std::uint8_t* Buffer);
[[nodiscard]] HWL_STATUS _HwlSerialFlashReadWord(HwlAdapter* Adapter, std::uint32_t Address, std::uint16_t* Word);
[[nodiscard]] HWL_STATUS _HwlSerialFlashReadDword(HwlAdapter* Adapter, std::uint32_t Address, std::uint32_t* Dword);
void _HwlSerialFlashWriteByte(HwlAdapter* Adapter, std::uint32_t Address, std::uint8_t Byte);
void _HwlSerialFlashWriteWord(HwlAdapter* Adapter, std::uint32_t Address, std::uint16_t Word);
void _HwlSerialFlashWriteDword(HwlAdapter* Adapter, std::uint32_t Address, std::uint32_t Dword);
void _HwlSerialFlashProgramByte(HwlAdapter* Adapter, std::uint32_t Address, std::uint8_t Byte);
// A single write of the low `Bytes` (at most 4) of `Value` at `Address`,
// little-endian: each byte gets a write enable of its own and its program is
// waited out; false once the part stays busy (or for more than 4 bytes).
// The caller holds the lines.
[[nodiscard]] bool _HwlSerialFlashProgramBytes(HwlAdapter* Adapter, std::uint32_t Address, std::uint32_t Value,
                                               std::uint32_t Bytes);
// Whether the part reads back those bytes; it takes the lines itself.
[[nodiscard]] bool _HwlSerialFlashHoldsBytes(HwlAdapter* Adapter, std::uint32_t Address, std::uint32_t Value,
                                             std::uint32_t Bytes);
void _HwlSstProgramFirstByte(HwlAdapter* Adapter, std::uint32_t Address, std::uint8_t Byte);
void _HwlSstProgramNextByte(HwlAdapter* Adapter, std::uint8_t Byte);

[[nodiscard]] HWL_STATUS _HwlSerialFlashEraseImage(HwlAdapter* Adapter);
[[nodiscard]] HWL_STATUS _HwlSerialFlashEraseForImage(HwlAdapter* Adapter, std::uint32_t Length);
[[nodiscard]] HWL_STATUS _HwlSerialFlashEraseSectors(HwlAdapter* Adapter, std::uint32_t Offset, std::uint32_t Length);
[[nodiscard]] HWL_STATUS _HwlSerialFlashEraseRange(HwlAdapter* Adapter, std::uint32_t Length, std::uint8_t Opcode,
                                                   std::uint32_t SectorSize);
[[nodiscard]] HWL_STATUS _HwlSerialFlashProgram(HwlAdapter* Adapter, const std::uint8_t* Data, std::uint32_t Length,
                                                std::uint32_t Offset, HwlProgressCallback Progress);
[[nodiscard]] HWL_STATUS _HwlSerialFlashUsingBarsWriteImage(HwlAdapter* Adapter, const std::uint8_t* Data,
                                                            std::uint32_t Length, std::uint32_t Offset,
                                                            HwlProgressCallback Progress);
[[nodiscard]] HWL_STATUS _HwlSstSerialFlashWriteImage(HwlAdapter* Adapter, const std::uint8_t* Data,
                                                      std::uint32_t Length, std::uint32_t Offset,
                                                      HwlProgressCallback Progress);
[[nodiscard]] HWL_STATUS _HwlAtmelSerialFlashWriteImage(HwlAdapter* Adapter, const std::uint8_t* Data,
                                                        std::uint32_t Length, std::uint32_t Offset,
                                                        HwlProgressCallback Progress);

// The identification answers: manufacturer, memory type and capacity bytes.
void _HwlReadSerialFlashJedecId(HwlAdapter* Adapter, std::uint8_t* Manufacturer, std::uint8_t* MemoryType,
                                std::uint8_t* Capacity);
// The earliest of the three legacy answers that the table holds; false, with
// *Id 0xFDFD, when none does.
bool _HwlReadSerialFlashLegacyId(HwlAdapter* Adapter, std::uint16_t* Id, const HwlSpiFlashPart** Part);
[[nodiscard]] HWL_STATUS _HwlIdentifySerialFlash(HwlAdapter* Adapter);
[[nodiscard]] HWL_STATUS _HwlApplySpiFlashPart(HwlAdapter* Adapter, const HwlSpiFlashPart* Part, std::uint32_t Size);
[[nodiscard]] HWL_STATUS _HwlUnprotectSerialFlash(HwlAdapter* Adapter);

// ---- FLSW registers ----------------------------------------------------------------------------
// Names the FLSW registers in the flash record: control at `Control`, data
// and count in the two dwords after it; 0 for none.
void _HwlSetFlswRegisters(HwlAdapter* Adapter, std::uint32_t Control);
// The ready wait reads the control register up to gHwlPolls.FlswReady times, 1 us apart.
[[nodiscard]] HWL_STATUS _HwlFlswWaitReady(HwlAdapter* Adapter, bool* Flag);
[[nodiscard]] HWL_STATUS _HwlFlswIssueCommand(HwlAdapter* Adapter, std::uint32_t Command, std::uint32_t Address);
[[nodiscard]] HWL_STATUS _HwlFlswSetByteCount(HwlAdapter* Adapter, std::uint32_t Count);
[[nodiscard]] HWL_STATUS _HwlFlswWriteFlash(HwlAdapter* Adapter, std::uint32_t Offset, std::uint32_t Size,
                                            std::uint32_t Value);
[[nodiscard]] HWL_STATUS _HwlFlswReadFlash(HwlAdapter* Adapter, std::uint32_t Offset, std::uint32_t Size,
                                           std::uint32_t* Value);
[[nodiscard]] HWL_STATUS _HwlFlswWriteFlash8(HwlAdapter* Adapter, std::uint32_t Offset, std::uint8_t Value);
[[nodiscard]] HWL_STATUS _HwlFlswWriteFlash16(HwlAdapter* Adapter, std::uint32_t Offset, std::uint16_t Value);
[[nodiscard]] HWL_STATUS _HwlFlswWriteFlash32(HwlAdapter* Adapter, std::uint32_t Offset, std::uint32_t Value);
[[nodiscard]] HWL_STATUS _HwlFlswReadFlash8(HwlAdapter* Adapter, std::uint32_t Offset, std::uint8_t* Value);
[[nodiscard]] HWL_STATUS _HwlFlswReadFlash16(HwlAdapter* Adapter, std::uint32_t Offset, std::uint16_t* Value);
[[nodiscard]] HWL_STATUS _HwlFlswReadFlash32(HwlAdapter* Adapter, std::uint32_t Offset, std::uint32_t* Value);
[[nodiscard]] HWL_STATUS _HwlFlswEnableFlashWrites(HwlAdapter* Adapter);
[[nodiscard]] HWL_STATUS _HwlFlswDisableFlashWrites(HwlAdapter* Adapter);
[[nodiscard]] HWL_STATUS HwlFlswEraseFlashRegion(HwlAdapter* Adapter, std::uint32_t Offset, std::uint32_t Size);
[[nodiscard]] HWL_STATUS _HwlFlswReadFlashData(HwlAdapter* Adapter, std::uint32_t Offset, std::uint32_t Length,
                                               std::uint32_t* Buffer, HwlProgressCallback Progress);
[[nodiscard]] HWL_STATUS _HwlFlswReadFlashImage(HwlAdapter* Adapter, std::uint8_t* Buffer, std::uint32_t* Length,
                                                HwlProgressCallback Progress);
[[nodiscard]] HWL_STATUS _HwlFlswWriteFlashData(HwlAdapter* Adapter, std::uint32_t Offset, std::uint32_t Length,
                                                const std::uint8_t* Data, HwlProgressCallback Progress);
[[nodiscard]] HWL_STATUS _HwlFlswWriteFlashRegion(HwlAdapter* Adapter, const std::uint8_t* Data, std::uint32_t Length,
                                                  std::uint32_t Offset, HwlProgressCallback Progress);
