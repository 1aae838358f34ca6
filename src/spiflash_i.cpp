// SPI flash parts on bit-banged lines: the part table, the line primitives,
// the standard commands, identification and the erase and programming
// sequences the generic flash writers call for serial parts.
#include <cstdint>

#include "hwl_internal.h"
#include "hwl_adapter_i.h"
#include "hwl_flash_i.h"
#include "hwl_polls_i.h"
#include "hwl_status.h"

// Searched from row 0; the first row is the generic one, and the ID of an
// identity that no row holds.
const HwlSpiFlashPart kHwlSpiFlashParts[kHwlSpiFlashPartCount] = {
    // Id   Size      Sector  Block    Name                       Method Chip  Sector Block Read  Prog  WriteEn Unprot
    {0xFDFD, 0, 0x1000, 0x10000, "Generic JEDEC Flash", 0, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x0006, 1},
    {0x1F65, 0x10000, 0, 0x8000, "Atmel 25F512", 0, 0x62, 0x00, 0x52, 0x03, 0x02, 0x0006, 0},
    {0x1F60, 0x20000, 0, 0x8000, "Atmel 25F1024", 0, 0x62, 0x00, 0x52, 0x03, 0x02, 0x0006, 0},
    {0x1F63, 0x40000, 0, 0x10000, "Atmel 25F2048", 0, 0x62, 0x00, 0x52, 0x03, 0x02, 0x0006, 0},
    {0x1F64, 0x80000, 0, 0x10000, "Atmel 25F4096", 0, 0x62, 0x00, 0x52, 0x03, 0x02, 0x0006, 0},
    {0x1F66, 0, 0x1000, 0, "Atmel 25FS Family", 0, 0xC7, 0xD7, 0x00, 0x03, 0x02, 0x0006, 0},
    {0x1F43, 0x40000, 0x1000, 0x10000, "Atmel 25DF021", 0, 0xC7, 0x20, 0xD8, 0x0B, 0x02, 0x0006, 1},
    {0x1F44, 0x80000, 0x1000, 0x10000, "Atmel 25DF041A", 0, 0xC7, 0x20, 0xD8, 0x0B, 0x02, 0x0006, 1},
    {0x1F45, 0x100000, 0x1000, 0x10000, "Atmel 26DF081", 0, 0xC7, 0x20, 0xD8, 0x0B, 0x02, 0x0006, 1},
    {0x1F46, 0x200000, 0x1000, 0x10000, "Atmel 26DF161", 0, 0xC7, 0x20, 0xD8, 0x0B, 0x02, 0x0006, 1},
    {0x1F47, 0x400000, 0x1000, 0x10000, "Atmel 26DF321", 0, 0xC7, 0x20, 0xD8, 0x0B, 0x02, 0x0006, 1},
    {0x9D7B, 0x10000, 0x1000, 0x8000, "PMC 25LV512", 0, 0x00, 0xD7, 0xD8, 0x0B, 0x02, 0x0006, 0},
    {0x9D7C, 0x20000, 0x1000, 0x8000, "PMC 25LV010", 0, 0x00, 0xD7, 0xD8, 0x0B, 0x02, 0x0006, 0},
    {0x9D7D, 0x40000, 0x1000, 0x10000, "PMC 25LV020", 0, 0x00, 0xD7, 0xD8, 0x0B, 0x02, 0x0006, 0},
    {0x9D7E, 0x80000, 0x1000, 0x10000, "PMC 25LV040", 0, 0x00, 0xD7, 0xD8, 0x0B, 0x02, 0x0006, 0},
    {0x9D13, 0x100000, 0x1000, 0x10000, "PMC 25LV080", 0, 0x00, 0xD7, 0xD8, 0x0B, 0x02, 0x0006, 0},
    {0x9D14, 0x200000, 0x1000, 0x10000, "PMC 25LV016", 0, 0x00, 0xD7, 0xD8, 0x0B, 0x02, 0x0006, 0},
    {0xC220, 0, 0x1000, 0x10000, "MX 25L Family", 0, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x0006, 1},
    {0xC224, 0x200000, 0x1000, 0x10000, "MX 25L1633E", 0, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x0006, 1},
    {0x2020, 0, 0, 0, "Numonyx M25P Family", 0, 0xC7, 0x00, 0x00, 0x0B, 0x02, 0x0006, 0},
    {0x20FC, 0x10000, 0, 0x8000, "Numonyx M25P05", 0, 0xC7, 0x00, 0xD8, 0x0B, 0x02, 0x0006, 0},
    {0x20FD, 0x20000, 0, 0x8000, "Numonyx M25P10", 0, 0xC7, 0x00, 0xD8, 0x0B, 0x02, 0x0006, 0},
    {0x20FE, 0, 0, 0x10000, "Numonyx M25P", 0, 0xC7, 0x00, 0xD8, 0x0B, 0x02, 0x0006, 0},
    {0x2040, 0, 0x100, 0x10000, "Numonyx M45PE Family", 0, 0x00, 0xDB, 0xD8, 0x0B, 0x02, 0x0006, 0},
    {0x2080, 0, 0x100, 0x10000, "Numonyx M25PE Family", 0, 0x00, 0xDB, 0xD8, 0x0B, 0x02, 0x0006, 0},
    {0x20FB, 0x200000, 0x1000, 0x10000, "Numonyx M25PE16", 0, 0xC7, 0x20, 0xD8, 0x0B, 0x02, 0x0006, 0},
    {0x2071, 0, 0x1000, 0x10000, "Numonyx M25PX Family", 0, 0xC7, 0x20, 0xD8, 0x0B, 0x02, 0x0006, 0},
    {0x20BA, 0x400000, 0x1000, 0x10000, "Numonyx N25Q032", 0, 0xC7, 0x20, 0xD8, 0x0B, 0x02, 0x0006, 1},
    {0xEF10, 0x20000, 0, 0x10000, "Winbond W25P10", 0, 0xC7, 0x00, 0xD8, 0x0B, 0x02, 0x0006, 0},
    {0xEF11, 0x40000, 0, 0x10000, "Winbond W25P20", 0, 0xC7, 0x00, 0xD8, 0x0B, 0x02, 0x0006, 0},
    {0xEF12, 0x80000, 0, 0x10000, "Winbond W25P40", 0, 0xC7, 0x00, 0xD8, 0x0B, 0x02, 0x0006, 0},
    {0xEF40, 0, 0x1000, 0x10000, "Winbond W25Q Family", 0, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x0006, 0},
    {0xEF30, 0, 0x1000, 0x10000, "Winbond W25X Family", 0, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x0006, 0},
    {0xBF41, 0x200000, 0x1000, 0x1000A, "SST 25VF016B", 1, 0xC7, 0x20, 0xD8, 0x0B, 0xAD, 0x5006, 1},
    {0xBF4A, 0x400000, 0x1000, 0x1000A, "SST 25VF032B", 1, 0xC7, 0x20, 0xD8, 0x0B, 0xAD, 0x5006, 1},
    {0xBF8D, 0x80000, 0x1000, 0x1000A, "SST 25VF040B", 1, 0xC7, 0x20, 0xD8, 0x0B, 0xAD, 0x5006, 1},
    {0xBF8E, 0x100000, 0x1000, 0x1000A, "SST 25VF080B", 1, 0xC7, 0x20, 0xD8, 0x0B, 0xAD, 0x5006, 1},
    {0xBF80, 0x100000, 0x1000, 0x8000, "SST 25VF080", 1, 0x60, 0x20, 0x52, 0x00, 0xAF, 0x5006, 1},
    {0xBF44, 0x80000, 0x1000, 0x8000, "SST 25VF040", 1, 0x60, 0x20, 0x52, 0x0B, 0xAF, 0x5006, 1},
    {0xBF43, 0x40000, 0x1000, 0x8000, "SST 25VF020", 1, 0x60, 0x20, 0x52, 0x0B, 0xAF, 0x5006, 1},
    {0xBF49, 0x20000, 0x1000, 0x8000, "SST 25VF010", 1, 0x60, 0x20, 0x52, 0x0B, 0xAF, 0x5006, 1},
    {0x1F86, 0, 0, 0x10000, "Protected Atmel Flash", 2, 0x62, 0x00, 0x52, 0x03, 0x02, 0x0006, 0},
    {0xBF86, 0, 0x1000, 0x8000, "Protected SST Flash", 2, 0x60, 0x20, 0x52, 0x03, 0x02, 0x5006, 1},
    {0xC286, 0, 0x1000, 0x10000, "Protected MX Flash", 2, 0x60, 0x20, 0x52, 0x03, 0x02, 0x5006, 0},
    {0x9D86, 0, 0x1000, 0x8000, "Protected PMC Flash", 2, 0xC7, 0xD7, 0xD8, 0x03, 0x02, 0x0006, 0},
    {0x2086, 0, 0x100, 0x10000, "Protected Numonyx Flash", 2, 0x00, 0xDB, 0xD8, 0x03, 0x02, 0x0006, 0},
    {0xBF00, 0, 0x1000, 0x8000, "Protected SST Flash", 2, 0x60, 0x20, 0x52, 0x03, 0x02, 0x5006, 1},
    {0x9D00, 0, 0x1000, 0x8000, "Protected PMC Flash", 2, 0xC7, 0xD7, 0xD8, 0x03, 0x02, 0x0006, 0},
    {0x2000, 0, 0x100, 0x10000, "Protected Numonyx Flash", 2, 0x00, 0xDB, 0xD8, 0x03, 0x02, 0x0006, 0},
    {0x1C30, 0, 0x1000, 0x10000, "EON EN25Q  Family", 2, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x0006, 1},
    {0x1C70, 0x200000, 0x1000, 0x10000, "EON EN25QH16 Flash", 2, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x0006, 1},
    {0xF832, 0x200000, 0x1000, 0x10000, "Fidelix FM25S16A", 0, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x0006, 1},
    {0x3730, 0x80000, 0x1000, 0x10000, "Amic A25L040M", 0, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x0006, 1},
    {0x8C30, 0x80000, 0x1000, 0x10000, "ESMT F25L04PA", 0, 0xC7, 0x20, 0xD8, 0x03, 0x02, 0x0006, 0},
    {0xFAFA, 0, 0x1000, 0, "Protected Flash", 2, 0xC7, 0x20, 0x00, 0x03, 0x02, 0x0000, 0},
    {0xFEFE, 0, 0x1000, 0, "40G Protected Flash", 2, 0xC7, 0x20, 0x00, 0x03, 0x02, 0x0000, 0},
};

namespace {

constexpr HWL_DEBUG_MASK kEntryTrace = 0x10200;
constexpr HWL_DEBUG_MASK kFlashTrace = 0x80000;

constexpr std::uint16_t kGenericPartId = 0xFDFD;
constexpr std::uint8_t kAtmelManufacturer = 0x1F;
constexpr std::uint32_t kAtmelCapacityUnit = 0x20000;

// Opcodes this layer sends itself.
constexpr std::uint8_t kWriteStatusOpcode = 0x01;
constexpr std::uint8_t kPageProgramOpcode = 0x02;
constexpr std::uint8_t kReadOpcode = 0x03;
constexpr std::uint8_t kWriteDisableOpcode = 0x04;
constexpr std::uint8_t kReadStatusOpcode = 0x05;
constexpr std::uint8_t kWriteEnableOpcode = 0x06;
constexpr std::uint8_t kEnableWriteStatusOpcode = 0x50;
constexpr std::uint8_t kJedecIdOpcode = 0x9F;
constexpr std::uint8_t kAutoIncrementOpcode = 0xAF;
constexpr std::uint8_t kLegacyIdOpcodes[] = {0x90, 0xAB, 0x15};

constexpr std::uint8_t kBusy = 0x01;
// Block protection bits: still set once an erase has ended means the part
// refused it.
constexpr std::uint8_t kBlockProtection = 0x3C;
constexpr std::uint8_t kUnprotectedStatus = 0x02;
constexpr std::uint8_t kProtectedStatus = 0xBE;

constexpr std::uint32_t kAutoIncrementMethod = 1;
constexpr std::uint32_t kPageSize = 256;
constexpr std::uint32_t kProgressStep = 1024;
constexpr std::uint32_t kErasePollMs = 100;
constexpr std::uint32_t kProgramPollUs = 5;
// Addresses go out as 32-bit numbers; nothing may end beyond them.
constexpr std::uint64_t kAddressSpace = std::uint64_t{1} << 32;

inline bool IsHandleValid(const HwlAdapter* adapter) { return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__); }

void AcquireLines(HwlAdapter* adapter) {
  if (adapter->FlashInfo.Acquire != nullptr) adapter->FlashInfo.Acquire(adapter);
}

void ReleaseLines(HwlAdapter* adapter) {
  if (adapter->FlashInfo.Release != nullptr) adapter->FlashInfo.Release(adapter);
}

// A register that cannot be read counts as 0.
std::uint32_t ReadRegister(HwlAdapter* adapter, std::uint32_t offset) {
  std::uint32_t value = 0;
  (void)HwlReadMacRegister32(adapter, offset, &value);
  return value;
}

void UpdateRegister(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t mask, bool set) {
  const std::uint32_t value = ReadRegister(adapter, offset);
  // A line that did not move shows in the bits read back.
  (void)HwlWriteMacRegister32(adapter, offset, set ? value | mask : value & ~mask);
}

void SendAddress(HwlAdapter* adapter, std::uint32_t address) {
  _HwlSerialFlashSendByte(adapter, static_cast<std::uint8_t>(address >> 16));
  _HwlSerialFlashSendByte(adapter, static_cast<std::uint8_t>(address >> 8));
  _HwlSerialFlashSendByte(adapter, static_cast<std::uint8_t>(address));
}

// One answer byte. The leading byte of an answer has its top bit on the
// line already, without a clock pulse.
std::uint8_t ReceiveByte(HwlAdapter* adapter, bool leading) {
  std::uint32_t value = 0;
  int bits = 8;
  if (leading) {
    value = _HwlSerialFlashReadDataIn(adapter);
    bits = 7;
  }
  for (int bit = 0; bit < bits; ++bit) value = (value << 1) | _HwlSerialFlashClockInBit(adapter);
  return static_cast<std::uint8_t>(value);
}

// A complete cycle of one opcode and nothing else.
void SendCommand(HwlAdapter* adapter, std::uint8_t opcode) {
  _HwlSerialFlashSetChipSelect(adapter, 0);
  _HwlSerialFlashSendOpcode(adapter, opcode);
  _HwlSerialFlashSetChipSelect(adapter, 1);
}

void ReportProgress(HwlProgressCallback progress, std::uint32_t done, std::uint32_t length) {
  if (progress != nullptr && done % kProgressStep == 0) {
    progress(static_cast<std::uint8_t>(std::uint64_t{done} * 100 / length));
  }
}

// Up to `polls` status reads, `wait` apart, until the part is idle; the
// last status byte read.
template <typename Wait>
std::uint8_t PollWhileBusy(HwlAdapter* adapter, std::uint32_t polls, Wait wait, bool* idle) {
  std::uint8_t status = 0;
  *idle = false;
  for (std::uint32_t poll = 0; poll < polls; ++poll) {
    wait();
    status = _HwlSerialFlashReadStatus(adapter);
    if ((status & kBusy) == 0) {
      *idle = true;
      break;
    }
  }
  return status;
}

bool PollErase(HwlAdapter* adapter, std::uint8_t* status) {
  bool idle = false;
  *status = PollWhileBusy(adapter, gHwlPolls.SerialFlashErase, [] { HwlDelayMilliseconds(kErasePollMs); }, &idle);
  return idle;
}

bool PollProgram(HwlAdapter* adapter) {
  bool idle = false;
  PollWhileBusy(adapter, gHwlPolls.SerialFlashProgram, [] { HwlDelayMicroseconds(kProgramPollUs); }, &idle);
  return idle;
}

// Whether [offset, offset + length) stays within 32-bit addresses.
bool RangeFits(std::uint32_t offset, std::uint32_t length) {
  return std::uint64_t{offset} + length <= kAddressSpace;
}

// The sector loop over [start, start + length). Stepping is 64-bit so that
// a range reaching the top of the address space ends.
[[nodiscard]] HWL_STATUS EraseSectorLoop(HwlAdapter* adapter, std::uint32_t start, std::uint32_t length,
                                         std::uint8_t opcode, std::uint32_t sector_size) {
  // A part without an erase granule cannot be erased by sectors at all.
  if (sector_size == 0 || opcode == 0) return HwlStatus(kHwlFlashCouldNotBeErased);
  if (!RangeFits(start, length)) return HwlStatus(kHwlFlashIndexIsBadOrOurOfRange);
  HWL_STATUS result = HwlStatus(kHwlTimeoutError);
  const std::uint64_t end = std::uint64_t{start} + length;
  for (std::uint64_t sector = start; sector < end; sector += sector_size) {
    const auto address = static_cast<std::uint32_t>(sector);
    HwlDebugPrint(kFlashTrace, "Erasing Sector cmd(%x) range %d-%d\n", opcode, static_cast<int>(address),
                  static_cast<int>(address + sector_size));
    _HwlSerialFlashWriteEnable(adapter);
    _HwlSerialFlashSetChipSelect(adapter, 0);
    _HwlSerialFlashSendOpcode(adapter, opcode);
    SendAddress(adapter, address);
    _HwlSerialFlashSetChipSelect(adapter, 1);
    std::uint8_t status = 0;
    const bool idle = PollErase(adapter, &status);
    HwlDebugPrint(kFlashTrace, "Status Register = %08X\n", status);
    if (!idle) {
      HwlDebugPrint(kFlashTrace, "Timeout error on erase\n");
      return HwlStatus(kHwlTimeoutError);
    }
    if ((status & kBlockProtection) != 0) return HwlStatus(kHwlFlashRegionProtected);
    result = HWL_SUCCESS;
  }
  return result;
}

// What both programming methods on the lines share: 256-byte chunks, each
// sent by `send` (address, bytes, count) and polled until the part is idle;
// a chunk that stays busy ends the write.
template <typename Send>
[[nodiscard]] HWL_STATUS ProgramByChunks(HwlAdapter* adapter, const std::uint8_t* data, std::uint32_t length,
                                         std::uint32_t offset, HwlProgressCallback progress, const char* method,
                                         Send send) {
  if (data == nullptr) return HWL_INVALID_PARAMETER;
  if (!IsHandleValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (!RangeFits(offset, length)) return HwlStatus(kHwlFlashIndexIsBadOrOurOfRange);
  HWL_STATUS result = HWL_SUCCESS;
  AcquireLines(adapter);
  for (std::uint32_t chunk = 0; chunk < length; chunk += kPageSize) {
    ReportProgress(progress, chunk, length);
    const std::uint32_t count = length - chunk < kPageSize ? length - chunk : kPageSize;
    send(offset + chunk, data + chunk, count);
    if (!PollProgram(adapter)) {
      HwlDebugPrint(kFlashTrace, "%s: Flash write failed for offset 0x%x\n", method, offset + chunk);
      result = HwlStatus(kHwlFlashWriteFailed);
      break;
    }
  }
  ReleaseLines(adapter);
  return result;
}

}  // namespace

// ---- line primitives ------------------------------------------------------------------------
void _HwlSetSerialFlashLines(HwlAdapter* Adapter, const HwlSerialFlashLines& Lines, HwlFlashLinesCallback Acquire,
                             HwlFlashLinesCallback Release) {
  HwlFlashInfo& flash = Adapter->FlashInfo;
  flash.SpiControlRegister = Lines.Control;
  flash.SpiClockMask = Lines.ClockMask;
  flash.SpiSelectMask = Lines.SelectMask;
  flash.SpiDataRegister = Lines.Data;
  flash.SpiDataOutMask = Lines.DataOutMask;
  flash.SpiDataInMask = Lines.DataInMask;
  flash.SpiDataInShift = Lines.DataInShift;
  flash.Acquire = Acquire;
  flash.Release = Release;
}

void _HwlIdleSerialFlashLines(HwlAdapter* Adapter) {
  _HwlSerialFlashSetChipSelect(Adapter, 1);
  _HwlSerialFlashSetDataOut(Adapter, 0);
  _HwlSerialFlashLowerClock(Adapter);
}

void _HwlSerialFlashRaiseClock(HwlAdapter* Adapter) {
  const HwlFlashInfo& info = Adapter->FlashInfo;
  UpdateRegister(Adapter, info.SpiControlRegister, info.SpiClockMask, true);
  HwlDelayMicroseconds(1);
}

void _HwlSerialFlashLowerClock(HwlAdapter* Adapter) {
  const HwlFlashInfo& info = Adapter->FlashInfo;
  UpdateRegister(Adapter, info.SpiControlRegister, info.SpiClockMask, false);
  HwlDelayMicroseconds(1);
}

void _HwlSerialFlashSetChipSelect(HwlAdapter* Adapter, std::uint32_t Level) {
  const HwlFlashInfo& info = Adapter->FlashInfo;
  UpdateRegister(Adapter, info.SpiControlRegister, info.SpiSelectMask, Level == 1);
}

void _HwlSerialFlashSetDataOut(HwlAdapter* Adapter, std::uint32_t Bit) {
  const HwlFlashInfo& info = Adapter->FlashInfo;
  std::uint32_t value = ReadRegister(Adapter, info.SpiDataRegister);
  if (Bit == 1) value |= info.SpiDataOutMask;
  if (Bit == 0) value &= ~info.SpiDataOutMask;
  (void)HwlWriteMacRegister32(Adapter, info.SpiDataRegister, value);
}

std::uint32_t _HwlSerialFlashReadDataIn(HwlAdapter* Adapter) {
  const HwlFlashInfo& info = Adapter->FlashInfo;
  return (ReadRegister(Adapter, info.SpiDataRegister) & info.SpiDataInMask) >> info.SpiDataInShift;
}

void _HwlSerialFlashClockOutBit(HwlAdapter* Adapter, std::uint32_t Bit) {
  _HwlSerialFlashSetDataOut(Adapter, Bit);
  _HwlSerialFlashRaiseClock(Adapter);
  _HwlSerialFlashLowerClock(Adapter);
}

std::uint32_t _HwlSerialFlashClockInBit(HwlAdapter* Adapter) {
  _HwlSerialFlashRaiseClock(Adapter);
  _HwlSerialFlashLowerClock(Adapter);
  return _HwlSerialFlashReadDataIn(Adapter);
}

void _HwlSerialFlashSendByte(HwlAdapter* Adapter, std::uint8_t Byte) {
  for (int bit = 7; bit >= 0; --bit) _HwlSerialFlashClockOutBit(Adapter, (Byte >> bit) & 1u);
}

void _HwlSerialFlashSendOpcode(HwlAdapter* Adapter, std::uint8_t Opcode) { _HwlSerialFlashSendByte(Adapter, Opcode); }

// ---- commands ----------------------------------------------------------------------------------
std::uint8_t _HwlSerialFlashReadStatus(HwlAdapter* Adapter) {
  _HwlSerialFlashSetChipSelect(Adapter, 0);
  _HwlSerialFlashSendOpcode(Adapter, kReadStatusOpcode);
  const std::uint8_t status = ReceiveByte(Adapter, true);
  _HwlSerialFlashSetChipSelect(Adapter, 1);
  return status;
}

void _HwlSerialFlashWriteEnable(HwlAdapter* Adapter) {
  SendCommand(Adapter, kWriteEnableOpcode);
  SendCommand(Adapter, kWriteEnableOpcode);
}

void _HwlSerialFlashWriteDisable(HwlAdapter* Adapter) { SendCommand(Adapter, kWriteDisableOpcode); }

HWL_STATUS _HwlSerialFlashWriteStatusRegister(HwlAdapter* Adapter, std::uint8_t Unprotect) {
  HwlDebugPrint(kEntryTrace, "Entering _HwlSerialFlashWriteStatusRegister - writing status register\n");
  if (!IsHandleValid(Adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  SendCommand(Adapter, Adapter->FlashInfo.Part.ProgramMethod == kAutoIncrementMethod ? kEnableWriteStatusOpcode
                                                                                      : kWriteEnableOpcode);
  _HwlSerialFlashSetChipSelect(Adapter, 0);
  _HwlSerialFlashSendOpcode(Adapter, kWriteStatusOpcode);
  _HwlSerialFlashSendByte(Adapter, Unprotect == 1 ? kUnprotectedStatus : kProtectedStatus);
  _HwlSerialFlashSetChipSelect(Adapter, 1);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlSerialFlashReadByte(HwlAdapter* Adapter, std::uint32_t Address, std::uint8_t* Byte) {
  if (Byte == nullptr) return HWL_INVALID_PARAMETER;
  if (!IsHandleValid(Adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  *Byte = 0;
  AcquireLines(Adapter);
  _HwlSerialFlashSetChipSelect(Adapter, 0);
  _HwlSerialFlashSendOpcode(Adapter, kReadOpcode);
  SendAddress(Adapter, Address);
  *Byte = ReceiveByte(Adapter, true);
  _HwlSerialFlashSetChipSelect(Adapter, 1);
  ReleaseLines(Adapter);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlSerialFlashReadBuffer(HwlAdapter* Adapter, std::uint32_t Length, std::uint8_t* Buffer) {
  if (Buffer == nullptr) return HWL_INVALID_PARAMETER;
  if (!IsHandleValid(Adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  AcquireLines(Adapter);
  _HwlSerialFlashSetChipSelect(Adapter, 0);
  _HwlSerialFlashSendOpcode(Adapter, kReadOpcode);
  SendAddress(Adapter, 0);
  for (std::uint32_t index = 0; index < Length; ++index) {
    Buffer[index] = 0;
    Buffer[index] = ReceiveByte(Adapter, index == 0);
  }
  _HwlSerialFlashSetChipSelect(Adapter, 1);
  ReleaseLines(Adapter);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlSerialFlashReadWord(HwlAdapter* Adapter, std::uint32_t Address, std::uint16_t* Word) {
  if (Word == nullptr) return HWL_INVALID_PARAMETER;
  std::uint8_t low = 0;
  std::uint8_t high = 0;
  HWL_STATUS status = _HwlSerialFlashReadByte(Adapter, Address, &low);
  if (status != HWL_SUCCESS) return status;
  status = _HwlSerialFlashReadByte(Adapter, Address + 1, &high);
  if (status != HWL_SUCCESS) return status;
  *Word = static_cast<std::uint16_t>(low | (high << 8));
  return HWL_SUCCESS;
}

HWL_STATUS _HwlSerialFlashReadDword(HwlAdapter* Adapter, std::uint32_t Address, std::uint32_t* Dword) {
  if (Dword == nullptr) return HWL_INVALID_PARAMETER;
  std::uint16_t low = 0;
  std::uint16_t high = 0;
  HWL_STATUS status = _HwlSerialFlashReadWord(Adapter, Address, &low);
  if (status != HWL_SUCCESS) return status;
  status = _HwlSerialFlashReadWord(Adapter, Address + 2, &high);
  if (status != HWL_SUCCESS) return status;
  *Dword = low | (std::uint32_t{high} << 16);
  return HWL_SUCCESS;
}

void _HwlSerialFlashWriteByte(HwlAdapter* Adapter, std::uint32_t Address, std::uint8_t Byte) {
  _HwlSerialFlashSetChipSelect(Adapter, 0);
  _HwlSerialFlashProgramByte(Adapter, Address, Byte);
  _HwlSerialFlashSetChipSelect(Adapter, 1);
}

void _HwlSerialFlashWriteWord(HwlAdapter* Adapter, std::uint32_t Address, std::uint16_t Word) {
  for (std::uint32_t index = 0; index < 2; ++index) {
    _HwlSerialFlashWriteByte(Adapter, Address + index, static_cast<std::uint8_t>(Word >> (8 * index)));
  }
}

void _HwlSerialFlashWriteDword(HwlAdapter* Adapter, std::uint32_t Address, std::uint32_t Dword) {
  for (std::uint32_t index = 0; index < 4; ++index) {
    _HwlSerialFlashWriteByte(Adapter, Address + index, static_cast<std::uint8_t>(Dword >> (8 * index)));
  }
}

void _HwlSerialFlashProgramByte(HwlAdapter* Adapter, std::uint32_t Address, std::uint8_t Byte) {
  _HwlSerialFlashSendOpcode(Adapter, kPageProgramOpcode);
  SendAddress(Adapter, Address);
  _HwlSerialFlashSendByte(Adapter, Byte);
}

// The part takes each program only after a write enable of its own, and
// takes no command while the last program runs.
bool _HwlSerialFlashProgramBytes(HwlAdapter* Adapter, std::uint32_t Address, std::uint32_t Value,
                                 std::uint32_t Bytes) {
  if (Bytes > 4) return false;
  for (std::uint32_t index = 0; index < Bytes; ++index) {
    _HwlSerialFlashWriteEnable(Adapter);
    _HwlSerialFlashWriteByte(Adapter, Address + index, static_cast<std::uint8_t>(Value >> (8 * index)));
    if (!PollProgram(Adapter)) return false;
  }
  return true;
}

// A part that is protected or was not erased keeps other bytes while its
// programs end normally: only what reads back was written.
bool _HwlSerialFlashHoldsBytes(HwlAdapter* Adapter, std::uint32_t Address, std::uint32_t Value,
                               std::uint32_t Bytes) {
  if (Bytes > 4) return false;
  for (std::uint32_t index = 0; index < Bytes; ++index) {
    std::uint8_t back = 0;
    if (_HwlSerialFlashReadByte(Adapter, Address + index, &back) != HWL_SUCCESS ||
        back != static_cast<std::uint8_t>(Value >> (8 * index))) {
      return false;
    }
  }
  return true;
}

void _HwlSstProgramFirstByte(HwlAdapter* Adapter, std::uint32_t Address, std::uint8_t Byte) {
  _HwlSerialFlashSetChipSelect(Adapter, 0);
  _HwlSerialFlashSendOpcode(Adapter, kAutoIncrementOpcode);
  SendAddress(Adapter, Address);
  _HwlSerialFlashSendByte(Adapter, Byte);
  _HwlSerialFlashSetChipSelect(Adapter, 1);
  HwlDelayMicroseconds(2);
}

void _HwlSstProgramNextByte(HwlAdapter* Adapter, std::uint8_t Byte) {
  _HwlSerialFlashSetChipSelect(Adapter, 0);
  _HwlSerialFlashSendOpcode(Adapter, kAutoIncrementOpcode);
  _HwlSerialFlashSendByte(Adapter, Byte);
  _HwlSerialFlashSetChipSelect(Adapter, 1);
  HwlDelayMicroseconds(2);
}

// ---- erases ----------------------------------------------------------------------------------
HWL_STATUS _HwlSerialFlashEraseImage(HwlAdapter* Adapter) {
  if (!IsHandleValid(Adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HwlFlashInfo& info = Adapter->FlashInfo;
  HWL_STATUS result = HWL_SUCCESS;
  AcquireLines(Adapter);
  _HwlSerialFlashWriteEnable(Adapter);
  _HwlSerialFlashSetChipSelect(Adapter, 0);
  if (info.Part.ChipEraseOpcode != 0) {
    _HwlSerialFlashSendOpcode(Adapter, info.Part.ChipEraseOpcode);
  } else if (info.SerialIdentified != 0) {
    result = _HwlSerialFlashEraseForImage(Adapter, info.SerialFlashSize);
  } else {
    // Without a part the image erase would come back here through
    // operation 119.
    result = HwlStatus(kHwlFlashIdIsUnknown);
  }
  _HwlSerialFlashSetChipSelect(Adapter, 1);
  std::uint8_t status = 0;
  const bool idle = PollErase(Adapter, &status);
  ReleaseLines(Adapter);
  if (result != HWL_SUCCESS) return result;
  if (!idle) return HwlStatus(kHwlTimeoutError);
  if ((status & kBlockProtection) != 0) return HwlStatus(kHwlFlashRegionProtected);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlSerialFlashEraseForImage(HwlAdapter* Adapter, std::uint32_t Length) {
  if (!IsHandleValid(Adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const HwlFlashInfo& info = Adapter->FlashInfo;
  if (info.SerialIdentified == 0) return HwlEraseFlashImage(Adapter);
  const HwlSpiFlashPart& part = info.Part;
  std::uint8_t opcode = part.SectorEraseOpcode;
  std::uint32_t size = part.SmallSectorSize;
  if (part.SectorEraseOpcode == 0 || (part.BlockEraseOpcode != 0 && part.SmallSectorSize < Length)) {
    HwlDebugPrint(kFlashTrace, "Running large sector erase\n");
    opcode = part.BlockEraseOpcode;
    size = part.BlockSize;
  } else {
    HwlDebugPrint(kFlashTrace, "Running small sector erase\n");
  }
  AcquireLines(Adapter);
  const HWL_STATUS status = EraseSectorLoop(Adapter, 0, Length, opcode, size);
  ReleaseLines(Adapter);
  return status;
}

HWL_STATUS _HwlSerialFlashEraseSectors(HwlAdapter* Adapter, std::uint32_t Offset, std::uint32_t Length) {
  if (!IsHandleValid(Adapter)) return HwlStatus(kHwlTimeoutError);
  const HwlSpiFlashPart& part = Adapter->FlashInfo.Part;
  std::uint8_t opcode = part.SectorEraseOpcode;
  std::uint32_t size = part.SmallSectorSize;
  if (size == 0) {
    opcode = part.BlockEraseOpcode;
    size = part.BlockSize;
  }
  AcquireLines(Adapter);
  const HWL_STATUS status = EraseSectorLoop(Adapter, Offset, Length, opcode, size);
  ReleaseLines(Adapter);
  return status;
}

HWL_STATUS _HwlSerialFlashEraseRange(HwlAdapter* Adapter, std::uint32_t Length, std::uint8_t Opcode,
                                     std::uint32_t SectorSize) {
  return EraseSectorLoop(Adapter, 0, Length, Opcode, SectorSize);
}

// ---- programming ----------------------------------------------------------------------------
HWL_STATUS _HwlSerialFlashProgram(HwlAdapter* Adapter, const std::uint8_t* Data, std::uint32_t Length,
                                  std::uint32_t Offset, HwlProgressCallback Progress) {
  HWL_STATUS result = HwlStatus(kHwlFlashIdIsUnknown);
  if (!IsHandleValid(Adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const HwlFlashInfo& info = Adapter->FlashInfo;
  if (info.SerialIdentified == 0) return result;
  if (std::uint64_t{info.SerialFlashSize} >= std::uint64_t{Offset} + Length &&
      _HwlSerialFlashUsingBarsWriteImage(Adapter, Data, Length, Offset, Progress) == HWL_SUCCESS) {
    return HWL_SUCCESS;
  }
  switch (info.Part.ProgramMethod) {
    case 0:
      result = _HwlAtmelSerialFlashWriteImage(Adapter, Data, Length, Offset, Progress);
      break;
    case kAutoIncrementMethod:
      result = _HwlSstSerialFlashWriteImage(Adapter, Data, Length, Offset, Progress);
      break;
    default:
      break;
  }
  return result;
}

HWL_STATUS _HwlSerialFlashUsingBarsWriteImage(HwlAdapter* Adapter, const std::uint8_t* Data, std::uint32_t Length,
                                              std::uint32_t Offset, HwlProgressCallback Progress) {
  if (Data == nullptr) return HWL_INVALID_PARAMETER;
  if (!RangeFits(Offset, Length)) return HwlStatus(kHwlFlashIndexIsBadOrOurOfRange);
  for (std::uint32_t index = 0; index < Length; ++index) {
    ReportProgress(Progress, index, Length);
    const std::uint32_t address = Offset + index;
    bool written = false;
    for (std::uint32_t attempt = 0; attempt < gHwlPolls.WindowByteWrites && !written; ++attempt) {
      // A byte that did not take reads back wrong and is tried again.
      (void)HwlEnableFlashWrites(Adapter);
      (void)HwlWriteFlash8(Adapter, address, Data[index]);
      HwlDelayMicroseconds(25);
      (void)HwlDisableFlashWrites(Adapter);
      // A read-back that fails says nothing about the byte: a mismatch.
      std::uint8_t read = 0;
      written = HwlReadFlash8(Adapter, address, &read) == HWL_SUCCESS && read == Data[index];
      if (!written) HwlDelayMicroseconds(100);
    }
    if (!written) {
      HwlDebugPrint(kFlashTrace, "_HwlSerialFlashUsingBarsWriteImage: Flash write failed for offset 0x%x\n", address);
      return HwlStatus(kHwlFlashWriteFailed);
    }
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlSstSerialFlashWriteImage(HwlAdapter* Adapter, const std::uint8_t* Data, std::uint32_t Length,
                                        std::uint32_t Offset, HwlProgressCallback Progress) {
  return ProgramByChunks(Adapter, Data, Length, Offset, Progress, "_HwlSstSerialFlashWriteImage",
                         [Adapter](std::uint32_t address, const std::uint8_t* bytes, std::uint32_t count) {
                           _HwlSerialFlashWriteEnable(Adapter);
                           _HwlSstProgramFirstByte(Adapter, address, bytes[0]);
                           for (std::uint32_t index = 1; index < count; ++index) {
                             _HwlSstProgramNextByte(Adapter, bytes[index]);
                           }
                           _HwlSerialFlashWriteDisable(Adapter);
                         });
}

HWL_STATUS _HwlAtmelSerialFlashWriteImage(HwlAdapter* Adapter, const std::uint8_t* Data, std::uint32_t Length,
                                          std::uint32_t Offset, HwlProgressCallback Progress) {
  return ProgramByChunks(Adapter, Data, Length, Offset, Progress, "_HwlAtmelSerialFlashWriteImage",
                         [Adapter](std::uint32_t address, const std::uint8_t* bytes, std::uint32_t count) {
                           _HwlSerialFlashWriteEnable(Adapter);
                           _HwlSerialFlashSetChipSelect(Adapter, 0);
                           _HwlSerialFlashSendOpcode(Adapter, kPageProgramOpcode);
                           SendAddress(Adapter, address);
                           for (std::uint32_t index = 0; index < count; ++index) {
                             _HwlSerialFlashSendByte(Adapter, bytes[index]);
                           }
                           _HwlSerialFlashSetChipSelect(Adapter, 1);
                         });
}

// ---- identification -----------------------------------------------------------------------
void _HwlReadSerialFlashJedecId(HwlAdapter* Adapter, std::uint8_t* Manufacturer, std::uint8_t* MemoryType,
                                std::uint8_t* Capacity) {
  AcquireLines(Adapter);
  _HwlSerialFlashSetChipSelect(Adapter, 0);
  _HwlSerialFlashSendOpcode(Adapter, kJedecIdOpcode);
  *Manufacturer = ReceiveByte(Adapter, true);
  *MemoryType = ReceiveByte(Adapter, false);
  *Capacity = ReceiveByte(Adapter, false);
  _HwlSerialFlashSetChipSelect(Adapter, 1);
  ReleaseLines(Adapter);
}

bool _HwlReadSerialFlashLegacyId(HwlAdapter* Adapter, std::uint16_t* Id, const HwlSpiFlashPart** Part) {
  bool found = false;
  AcquireLines(Adapter);
  for (const std::uint8_t opcode : kLegacyIdOpcodes) {
    _HwlSerialFlashSetChipSelect(Adapter, 0);
    _HwlSerialFlashSendOpcode(Adapter, opcode);
    // The 15h read has no address bytes.
    if (opcode != 0x15) SendAddress(Adapter, 0);
    const std::uint8_t leading = ReceiveByte(Adapter, true);
    const std::uint8_t second = ReceiveByte(Adapter, false);
    _HwlSerialFlashSetChipSelect(Adapter, 1);
    *Id = static_cast<std::uint16_t>(leading << 8 | second);
    found = _HwlFindSpiFlashPart(Id, Part);
    if (found) break;
  }
  ReleaseLines(Adapter);
  return found;
}

bool _HwlFindSpiFlashPart(std::uint16_t* Id, const HwlSpiFlashPart** Part) {
  for (const HwlSpiFlashPart& row : kHwlSpiFlashParts) {
    if (row.Id == *Id) {
      *Part = &row;
      return true;
    }
  }
  *Id = kGenericPartId;
  *Part = &kHwlSpiFlashParts[0];
  return false;
}

HWL_STATUS _HwlIdentifySerialFlash(HwlAdapter* Adapter) {
  if (!IsHandleValid(Adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  std::uint8_t manufacturer = 0;
  std::uint8_t memory_type = 0;
  std::uint8_t capacity = 0;
  _HwlReadSerialFlashJedecId(Adapter, &manufacturer, &memory_type, &capacity);
  std::uint16_t id = static_cast<std::uint16_t>(manufacturer << 8 | memory_type);
  const HwlSpiFlashPart* part = nullptr;
  bool found = _HwlFindSpiFlashPart(&id, &part);

  // Family rows whose capacity byte names a part of its own.
  if (found && id == 0x2020) {
    if (capacity == 0x10) id = 0x20FC;
    if (capacity == 0x11) id = 0x20FD;
    if (capacity >= 0x12 && capacity <= 0x17) id = 0x20FE;
    found = _HwlFindSpiFlashPart(&id, &part);
  }
  if (found && id == 0x2080 && capacity == 0x15) {
    id = 0x20FB;
    found = _HwlFindSpiFlashPart(&id, &part);
  }

  std::uint32_t size = part->Size;
  if (size == 0) {
    if (manufacturer == kAtmelManufacturer) {
      size = capacity * kAtmelCapacityUnit;
    } else {
      // A capacity with no size in 32 bits gives 0: nothing fits on the part.
      size = capacity < 32 ? std::uint32_t{1} << capacity : 0;
    }
  }
  if (found) return _HwlApplySpiFlashPart(Adapter, part, size);

  if (_HwlReadSerialFlashLegacyId(Adapter, &id, &part)) return _HwlApplySpiFlashPart(Adapter, part, part->Size);

  Adapter->FlashInfo.FlashId = kGenericPartId;
  Adapter->FlashInfo.Part.Id = kGenericPartId;
  return HwlStatus(kHwlFlashDoesNotExist);
}

HWL_STATUS _HwlApplySpiFlashPart(HwlAdapter* Adapter, const HwlSpiFlashPart* Part, std::uint32_t Size) {
  if (Adapter == nullptr || Part == nullptr || !IsHandleValid(Adapter)) return HWL_INVALID_PARAMETER;
  HwlFlashInfo& info = Adapter->FlashInfo;
  info.FlashId = Part->Id;
  info.SerialFlashSize = Size;
  info.SerialIdentified = 1;
  info.Part = *Part;
  info.Part.Size = Size;
  // A part that stays protected fails its first erase or program, which say so.
  if (info.Part.UnprotectAtIdentification == 1) (void)_HwlUnprotectSerialFlash(Adapter);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlUnprotectSerialFlash(HwlAdapter* Adapter) {
  if (!IsHandleValid(Adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (Adapter->FlashInfo.Part.UnprotectAtIdentification != 1) return HWL_SUCCESS;
  AcquireLines(Adapter);
  const HWL_STATUS status = _HwlSerialFlashWriteStatusRegister(Adapter, 1);
  ReleaseLines(Adapter);
  HwlDelayMilliseconds(10);
  return status;
}
