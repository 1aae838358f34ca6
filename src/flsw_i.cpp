// Flash through the FLSW registers: a control register that takes a command
// with a flash address and reports readiness, a count register for the
// bytes of the next transfer, and a data register that moves a dword per
// step. Writes and erases hold flash ownership of kind 1 while they touch
// the flash; reads take none.
#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>

#include "hwl_internal.h"
#include "hwl_adapter.h"
#include "hwl_flash_i.h"
#include "hwl_polls_i.h"
#include "hwl_status.h"

namespace {

constexpr HWL_DEBUG_MASK kEntryTrace = 0x10000;
constexpr HWL_DEBUG_MASK kFlashTrace = 0x80000;
constexpr HWL_DEBUG_MASK kFlashFailureTrace = 0x880000;

// Control register fields.
constexpr std::uint32_t kAddressMask = 0x00FFFFFF;
constexpr std::uint32_t kCommandMask = 0x0F000000;
constexpr std::uint32_t kReadCommand = 0u << 24;
constexpr std::uint32_t kWriteCommand = 1u << 24;
constexpr std::uint32_t kEraseCommand = 2u << 24;
constexpr std::uint32_t kAccepted = 1u << 28;
constexpr std::uint32_t kBusy = 1u << 29;
constexpr std::uint32_t kReadyField = 3u << 29;
constexpr std::uint32_t kReady = 2u << 29;  // done set, busy clear
constexpr std::uint32_t kFlagBit = 1u << 31;

constexpr std::uint32_t kLargestByteCount = 4095;
constexpr std::uint32_t kSectorBytes = 0x1000;
constexpr std::uint32_t kSectorsPerBurst = 4;
constexpr std::uint32_t kBurstPauseMs = 10;
constexpr std::uint32_t kReadCommandDwords = 1023;
constexpr std::uint32_t kWriteCommandDwords = 64;
constexpr std::uint8_t kWriteOwnership = 1;

bool IsHandleValid(const HwlAdapter* adapter) { return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__); }

const HwlFlashInfo& Record(const HwlAdapter* adapter) { return adapter->FlashInfo; }

// Whether [offset, offset + length) lies in a flash of `size` bytes, without
// letting the end wrap.
bool FitsFlash(std::uint32_t offset, std::uint64_t length, std::uint32_t size) {
  return static_cast<std::uint64_t>(offset) + length <= size;
}

// The share of `total` dwords that the full commands so far covered.
std::uint8_t Percent(std::uint32_t full_commands, std::uint32_t dwords_per_command, std::uint32_t total) {
  const std::uint64_t covered = static_cast<std::uint64_t>(full_commands) * dwords_per_command;
  return static_cast<std::uint8_t>(std::min<std::uint64_t>(covered * 100 / total, 100));
}

// The bytes of one sector kept across an erase: [keep_from, keep_to) of the
// sector at `sector`.
struct KeptBytes {
  std::uint32_t sector = 0;
  std::uint32_t keep_from = 0;
  std::uint32_t keep_to = 0;
  std::array<std::uint32_t, kSectorBytes / 4> dwords{};

  bool Empty() const { return keep_from == keep_to; }
  const std::uint8_t* Bytes() const { return reinterpret_cast<const std::uint8_t*>(dwords.data()); }
};

[[nodiscard]] HWL_STATUS ReadKeptSector(HwlAdapter* adapter, KeptBytes& kept) {
  if (kept.Empty()) return HWL_SUCCESS;
  return _HwlFlswReadFlashData(adapter, kept.sector, kSectorBytes, kept.dwords.data(), nullptr);
}

[[nodiscard]] HWL_STATUS WriteKeptBytes(HwlAdapter* adapter, const KeptBytes& kept) {
  if (kept.Empty()) return HWL_SUCCESS;
  return _HwlFlswWriteFlashData(adapter, kept.sector + kept.keep_from, kept.keep_to - kept.keep_from,
                                kept.Bytes() + kept.keep_from, nullptr);
}

// The checks and the ready wait a single transfer opens with; reads share
// the write's message.
[[nodiscard]] HWL_STATUS PrepareTransfer(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t size) {
  std::uint32_t flash_size = 0;
  const HWL_STATUS status = HwlGetFlashSize(adapter, &flash_size);
  if (status != HWL_SUCCESS) return status;
  if (!FitsFlash(offset, size, flash_size)) {
    HwlDebugPrint(kFlashTrace, "Error: Trying to write beyond Flash Size");
    return HWL_INVALID_PARAMETER;
  }
  if (size == 0 || size > 4) return HWL_INVALID_PARAMETER;
  return _HwlFlswWaitReady(adapter, nullptr);
}

// The ready wait that opens an erase or a data transfer, which says so
// when the interface never gets ready.
[[nodiscard]] HWL_STATUS WaitBeforeStart(HwlAdapter* adapter) {
  const HWL_STATUS status = _HwlFlswWaitReady(adapter, nullptr);
  if (status != HWL_SUCCESS) HwlDebugPrint(kFlashTrace, "Flash not ready!\n");
  return status;
}

}  // namespace

// ---- register primitives -------------------------------------------------------------------
void _HwlSetFlswRegisters(HwlAdapter* Adapter, std::uint32_t Control) {
  HwlFlashInfo& flash = Adapter->FlashInfo;
  flash.FlswControlRegister = Control;
  flash.FlswDataRegister = Control == 0 ? 0 : Control + 4;
  flash.FlswCountRegister = Control == 0 ? 0 : Control + 8;
}

HWL_STATUS _HwlFlswWaitReady(HwlAdapter* Adapter, bool* Flag) {
  if (!IsHandleValid(Adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  for (std::uint32_t poll = 0; poll < gHwlPolls.FlswReady; ++poll) {
    std::uint32_t control = 0;
    const HWL_STATUS status = HwlReadMacRegister32(Adapter, Record(Adapter).FlswControlRegister, &control);
    if (status != HWL_SUCCESS) return status;
    if (Flag != nullptr) *Flag = (control & kFlagBit) != 0 && (control & kBusy) == 0;
    if ((control & kReadyField) == kReady) return HWL_SUCCESS;
    HwlDelayMicroseconds(1);
  }
  return HwlStatus(kHwlTimeoutError);
}

HWL_STATUS _HwlFlswIssueCommand(HwlAdapter* Adapter, std::uint32_t Command, std::uint32_t Address) {
  if (!IsHandleValid(Adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if ((Address & ~kAddressMask) != 0 || (Command & ~kCommandMask) != 0) return HWL_INVALID_PARAMETER;
  const std::uint32_t control_register = Record(Adapter).FlswControlRegister;
  HWL_STATUS status = HwlWriteMacRegister32(Adapter, control_register, Command | Address);
  if (status != HWL_SUCCESS) return status;
  std::uint32_t control = 0;
  status = HwlReadMacRegister32(Adapter, control_register, &control);
  if (status != HWL_SUCCESS) return status;
  if ((control & kAccepted) == 0) {
    HwlDebugPrint(kFlashTrace, "Hardware rejected opcode=%x, addr=%x\n", Command, Address);
    return HWL_INVALID_PARAMETER;
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlFlswSetByteCount(HwlAdapter* Adapter, std::uint32_t Count) {
  if (!IsHandleValid(Adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (Count > kLargestByteCount) return HWL_INVALID_PARAMETER;
  return HwlWriteMacRegister32(Adapter, Record(Adapter).FlswCountRegister, Count);
}

// ---- single transfers ------------------------------------------------------------------------
HWL_STATUS _HwlFlswWriteFlash(HwlAdapter* Adapter, std::uint32_t Offset, std::uint32_t Size, std::uint32_t Value) {
  if (!IsHandleValid(Adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HWL_STATUS status = PrepareTransfer(Adapter, Offset, Size);
  if (status != HWL_SUCCESS) return status;

  bool held = false;
  status = _HwlTakeFlashOwnership(Adapter, kWriteOwnership, &held);
  if (status != HWL_SUCCESS) return status;
  status = _HwlFlswSetByteCount(Adapter, Size);
  if (status == HWL_SUCCESS) status = _HwlFlswIssueCommand(Adapter, kWriteCommand, Offset);
  if (status == HWL_SUCCESS) {
    // The engine may still be taking the command; the data write waits for it.
    (void)_HwlFlswWaitReady(Adapter, nullptr);
    status = HwlWriteMacRegister32(Adapter, Record(Adapter).FlswDataRegister, Value);
  }
  if (status == HWL_SUCCESS) status = _HwlFlswWaitReady(Adapter, nullptr);
  return _HwlGiveBackFlashOwnership(Adapter, held, status);
}

HWL_STATUS _HwlFlswReadFlash(HwlAdapter* Adapter, std::uint32_t Offset, std::uint32_t Size, std::uint32_t* Value) {
  if (!IsHandleValid(Adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (Value == nullptr) return HWL_INVALID_PARAMETER;
  HWL_STATUS status = PrepareTransfer(Adapter, Offset, Size);
  if (status != HWL_SUCCESS) return status;
  status = _HwlFlswSetByteCount(Adapter, Size);
  if (status != HWL_SUCCESS) return status;
  status = _HwlFlswIssueCommand(Adapter, kReadCommand, Offset);
  if (status != HWL_SUCCESS) return status;
  (void)_HwlFlswWaitReady(Adapter, nullptr);
  return HwlReadMacRegister32(Adapter, Record(Adapter).FlswDataRegister, Value);
}

HWL_STATUS _HwlFlswWriteFlash8(HwlAdapter* Adapter, std::uint32_t Offset, std::uint8_t Value) {
  return _HwlFlswWriteFlash(Adapter, Offset, 1, Value);
}

HWL_STATUS _HwlFlswWriteFlash16(HwlAdapter* Adapter, std::uint32_t Offset, std::uint16_t Value) {
  return _HwlFlswWriteFlash(Adapter, Offset, 2, Value);
}

HWL_STATUS _HwlFlswWriteFlash32(HwlAdapter* Adapter, std::uint32_t Offset, std::uint32_t Value) {
  return _HwlFlswWriteFlash(Adapter, Offset, 4, Value);
}

HWL_STATUS _HwlFlswReadFlash8(HwlAdapter* Adapter, std::uint32_t Offset, std::uint8_t* Value) {
  if (Value == nullptr) return HWL_INVALID_PARAMETER;
  std::uint32_t dword = 0;
  const HWL_STATUS status = _HwlFlswReadFlash(Adapter, Offset, 1, &dword);
  *Value = static_cast<std::uint8_t>(dword);
  return status;
}

HWL_STATUS _HwlFlswReadFlash16(HwlAdapter* Adapter, std::uint32_t Offset, std::uint16_t* Value) {
  if (Value == nullptr) return HWL_INVALID_PARAMETER;
  std::uint32_t dword = 0;
  const HWL_STATUS status = _HwlFlswReadFlash(Adapter, Offset, 2, &dword);
  *Value = static_cast<std::uint16_t>(dword);
  return status;
}

HWL_STATUS _HwlFlswReadFlash32(HwlAdapter* Adapter, std::uint32_t Offset, std::uint32_t* Value) {
  return _HwlFlswReadFlash(Adapter, Offset, 4, Value);
}

// The interface writes whenever it is told to.
HWL_STATUS _HwlFlswEnableFlashWrites(HwlAdapter*) { return HWL_SUCCESS; }
HWL_STATUS _HwlFlswDisableFlashWrites(HwlAdapter*) { return HWL_SUCCESS; }

// ---- erase -------------------------------------------------------------------------------------
HWL_STATUS HwlFlswEraseFlashRegion(HwlAdapter* Adapter, std::uint32_t Offset, std::uint32_t Size) {
  HwlDebugPrint(kEntryTrace, "Entering HwlFlswEraseFlashRegion\n");
  std::uint32_t flash_size = 0;
  HWL_STATUS status = HwlGetFlashSize(Adapter, &flash_size);
  if (status != HWL_SUCCESS) return status;
  // 64 bits: a region near the top of the address space must not wrap to a short range.
  const std::uint64_t start = Offset & ~(kSectorBytes - 1);
  const std::uint64_t end = (static_cast<std::uint64_t>(Offset) + Size + kSectorBytes - 1) & ~std::uint64_t{kSectorBytes - 1};
  if (end > flash_size) {
    HwlDebugPrint(kFlashTrace, "Region offset: %08x + Region Size: %08x exceeded FlashSize: %08x\n", Offset, Size,
                  flash_size);
    return HWL_INVALID_PARAMETER;
  }
  status = WaitBeforeStart(Adapter);
  if (status != HWL_SUCCESS) return status;

  std::uint32_t sector = static_cast<std::uint32_t>(start);
  while (sector < end && status == HWL_SUCCESS) {
    bool held = false;
    status = _HwlTakeFlashOwnership(Adapter, kWriteOwnership, &held);
    if (status != HWL_SUCCESS) break;
    for (std::uint32_t i = 0; i < kSectorsPerBurst && sector < end; ++i, sector += kSectorBytes) {
      status = _HwlFlswIssueCommand(Adapter, kEraseCommand, sector);
      if (status != HWL_SUCCESS) {
        HwlDebugPrint(kFlashTrace, "Cannot erase sector %08x\n", sector);
        break;
      }
      status = _HwlFlswWaitReady(Adapter, nullptr);
      if (status != HWL_SUCCESS) {
        HwlDebugPrint(kFlashTrace, "Sector erase timed out for sector %08x\n", sector);
        break;
      }
    }
    status = _HwlGiveBackFlashOwnership(Adapter, held, status);
    if (status == HWL_SUCCESS && sector < end) HwlDelayMilliseconds(kBurstPauseMs);
  }
  return status;
}

// ---- data reads --------------------------------------------------------------------------------
HWL_STATUS _HwlFlswReadFlashData(HwlAdapter* Adapter, std::uint32_t Offset, std::uint32_t Length,
                                 std::uint32_t* Buffer, HwlProgressCallback Progress) {
  HwlDebugPrint(kEntryTrace, "Entering _HwlFlswReadFlashData\n");
  std::uint32_t flash_size = 0;
  HWL_STATUS status = HwlGetFlashSize(Adapter, &flash_size);
  if (status != HWL_SUCCESS) return status;
  if (Buffer == nullptr || Length % 4 != 0 || !FitsFlash(Offset, Length, flash_size)) return HWL_INVALID_PARAMETER;
  status = WaitBeforeStart(Adapter);
  if (status != HWL_SUCCESS) return status;

  const std::uint32_t total = Length / 4;
  std::uint32_t address = Offset;
  std::uint32_t done = 0;
  std::uint32_t full_commands = 0;
  while (done < total) {
    const std::uint32_t dwords = std::min(kReadCommandDwords, total - done);
    status = _HwlFlswSetByteCount(Adapter, dwords * 4);
    if (status == HWL_SUCCESS) status = _HwlFlswIssueCommand(Adapter, kReadCommand, address);
    for (std::uint32_t i = 0; i < dwords && status == HWL_SUCCESS; ++i) {
      status = _HwlFlswWaitReady(Adapter, nullptr);
      if (status != HWL_SUCCESS) break;
      std::uint32_t value = 0;
      status = HwlReadMacRegister32(Adapter, Record(Adapter).FlswDataRegister, &value);
      if (status != HWL_SUCCESS) break;
      // The buffer may come from a byte array of any alignment.
      std::memcpy(reinterpret_cast<std::uint8_t*>(Buffer) + 4 * (done + i), &value, 4);
      address += 4;
    }
    if (status != HWL_SUCCESS) break;
    done += dwords;
    if (dwords == kReadCommandDwords) ++full_commands;
    if (Progress != nullptr) Progress(Percent(full_commands, kReadCommandDwords, total));
  }
  return status;
}

HWL_STATUS _HwlFlswReadFlashImage(HwlAdapter* Adapter, std::uint8_t* Buffer, std::uint32_t* Length,
                                  HwlProgressCallback Progress) {
  HwlDebugPrint(kFlashTrace, "Entering _HwlFlswReadFlashImage\n");
  if (Length == nullptr) return HWL_INVALID_PARAMETER;
  std::uint32_t flash_size = 0;
  const HWL_STATUS status = HwlGetFlashSize(Adapter, &flash_size);
  if (status != HWL_SUCCESS) return status;
  if (Buffer == nullptr || *Length < flash_size) {
    *Length = flash_size;
    return HwlStatus(kHwlNotEnoughSpace);
  }
  return _HwlFlswReadFlashData(Adapter, 0, flash_size, reinterpret_cast<std::uint32_t*>(Buffer), Progress);
}

// ---- data writes -------------------------------------------------------------------------------
HWL_STATUS _HwlFlswWriteFlashData(HwlAdapter* Adapter, std::uint32_t Offset, std::uint32_t Length,
                                  const std::uint8_t* Data, HwlProgressCallback Progress) {
  HwlDebugPrint(kEntryTrace, "Entering _HwlFlswWriteFlashData\n");
  std::uint32_t flash_size = 0;
  HWL_STATUS status = HwlGetFlashSize(Adapter, &flash_size);
  if (status != HWL_SUCCESS) return status;
  if (!FitsFlash(Offset, Length, flash_size) || (Data == nullptr && Length != 0)) return HWL_INVALID_PARAMETER;
  status = WaitBeforeStart(Adapter);
  if (status != HWL_SUCCESS) return status;

  const std::uint32_t total = Length / 4;
  std::uint32_t address = Offset;
  std::uint32_t done = 0;
  std::uint32_t full_commands = 0;
  while (done < total) {
    const std::uint32_t dwords = std::min(kWriteCommandDwords, total - done);
    status = _HwlFlswSetByteCount(Adapter, dwords * 4);
    if (status == HWL_SUCCESS) status = _HwlFlswIssueCommand(Adapter, kWriteCommand, address);
    if (status != HWL_SUCCESS) break;
    (void)_HwlFlswWaitReady(Adapter, nullptr);
    bool held = false;
    status = _HwlTakeFlashOwnership(Adapter, kWriteOwnership, &held);
    if (status != HWL_SUCCESS) break;
    for (std::uint32_t i = 0; i < dwords; ++i) {
      const std::uint8_t* bytes = Data + 4 * (done + i);
      const std::uint32_t value = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                                  static_cast<std::uint32_t>(bytes[2]) << 16 |
                                  static_cast<std::uint32_t>(bytes[3]) << 24;
      status = HwlWriteMacRegister32(Adapter, Record(Adapter).FlswDataRegister, value);
      if (status != HWL_SUCCESS) break;
      address += 4;
      status = _HwlFlswWaitReady(Adapter, nullptr);
      if (status != HWL_SUCCESS) break;
    }
    status = _HwlGiveBackFlashOwnership(Adapter, held, status);
    if (status != HWL_SUCCESS) break;
    done += dwords;
    if (dwords == kWriteCommandDwords) ++full_commands;
    if (Progress != nullptr) Progress(Percent(full_commands, kWriteCommandDwords, total));
  }
  if (status != HWL_SUCCESS || Length % 4 == 0) return status;

  for (std::uint32_t i = 4 * total; i < Length; ++i, ++address) {
    status = HwlWriteFlash8(Adapter, address, Data[i]);
    if (status != HWL_SUCCESS) return status;
  }
  if (Progress != nullptr) Progress(100);
  return status;
}

// Erasing works on whole sectors, so the bytes of the edge sectors outside
// the region are read first and written back after the region.
HWL_STATUS _HwlFlswWriteFlashRegion(HwlAdapter* Adapter, const std::uint8_t* Data, std::uint32_t Length,
                                    std::uint32_t Offset, HwlProgressCallback Progress) {
  HwlDebugPrint(kEntryTrace, "Entering _HwlFlswWriteFlashRegion\n");
  std::uint32_t flash_size = 0;
  HWL_STATUS status = HwlGetFlashSize(Adapter, &flash_size);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kFlashFailureTrace, "Flash size cannot be defined\n");
    return status;
  }
  if (Data == nullptr || Length == 0 || !FitsFlash(Offset, Length, flash_size)) {
    HwlDebugPrint(kFlashTrace, "Flash image doesn't fit flash device\n");
    return HwlStatus(kHwlFlashImageIsBad);
  }

  // The region fits the flash, so its end does not wrap.
  const std::uint32_t end = Offset + Length;
  const std::uint32_t first_sector = Offset & ~(kSectorBytes - 1);
  const std::uint32_t last_sector = (end - 1) & ~(kSectorBytes - 1);
  KeptBytes head;
  KeptBytes tail;
  // A last sector that runs past the flash cannot be erased; the erase reports that.
  if (static_cast<std::uint64_t>(last_sector) + kSectorBytes <= flash_size) {
    head.sector = first_sector;
    head.keep_to = Offset - first_sector;
    tail.sector = last_sector;
    tail.keep_from = end - last_sector;
    tail.keep_to = end % kSectorBytes == 0 ? tail.keep_from : kSectorBytes;
  }
  status = ReadKeptSector(Adapter, head);
  if (status != HWL_SUCCESS) return status;
  if (!tail.Empty()) {
    if (!head.Empty() && head.sector == tail.sector) {
      tail.dwords = head.dwords;
    } else {
      status = ReadKeptSector(Adapter, tail);
      if (status != HWL_SUCCESS) return status;
    }
  }

  status = HwlEraseFlashRegion(Adapter, Offset, Length);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kFlashTrace, "Flash region cannot be erased\n");
    return status;
  }
  status = _HwlFlswWriteFlashData(Adapter, Offset, Length, Data, Progress);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(kFlashTrace, "Flash region cannot be written\n");
    return status;
  }
  status = WriteKeptBytes(Adapter, head);
  if (status != HWL_SUCCESS) return status;
  return WriteKeptBytes(Adapter, tail);
}
