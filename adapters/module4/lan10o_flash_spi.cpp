// The serial flash through the command controller. Every command waits for
// the controller before and after it; the waits count polls (knobs in
// lan10o_polls.h) so a part that never answers ends in a status, never a hang.
#include "lan10o_flash_spi.h"

#include <algorithm>
#include <cstring>

#include "hwl_status.h"
#include "lan10o_polls.h"

namespace {

constexpr const char* kPartName = "Numonyx M25P080";
constexpr std::uint32_t kPreparationPasses = 8;
constexpr std::uint32_t kChunks = 100;

bool ValidHandle(HwlAdapter* adapter) {
  return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__) && adapter->ModuleContext != nullptr;
}

bool Accepted(std::uint8_t opcode) {
  switch (opcode) {
    case LAN10O_FLASH_WRITE_STATUS:
    case LAN10O_FLASH_PROGRAM:
    case LAN10O_FLASH_READ_STATUS:
    case LAN10O_FLASH_WRITE_ENABLE:
    case LAN10O_FLASH_READ:
    case LAN10O_FLASH_CHIP_ERASE:
    case LAN10O_FLASH_BLOCK_ERASE:
      return true;
    default:
      return false;
  }
}

HWL_STATUS WriteEnable(HwlAdapter* adapter) {
  const HWL_STATUS status = _HwlLan10oIssueFlashCommand(adapter, LAN10O_FLASH_WRITE_ENABLE, 0);
  if (status != HWL_SUCCESS) HwlDebugPrint(LAN10O_TRACE, "Failed to enable flash for write\n");
  return status;
}

HWL_STATUS WriteStatusRegister(HwlAdapter* adapter) {
  const HWL_STATUS status = _HwlLan10oIssueFlashCommand(adapter, LAN10O_FLASH_WRITE_STATUS, 0);
  if (status != HWL_SUCCESS) HwlDebugPrint(LAN10O_TRACE, "Failed to write flash status register\n");
  return status;
}

// Bits 1-2 of the command register read 01 within the poll count.
bool FifoReady(HwlAdapter* adapter) {
  for (std::uint32_t poll = 0; poll < gLan10oPolls.FlashFifo; ++poll) {
    std::uint32_t state = 0;
    if (HwlReadMacRegister32(adapter, LAN10O_FLASH_COMMAND, &state) == HWL_SUCCESS &&
        (state & LAN10O_FLASH_FIFO) == LAN10O_FLASH_FIFO_READY) {
      return true;
    }
    HwlDelayMicroseconds(1);
  }
  return false;
}

// Programs `count` dwords at `address` (dword aligned) from `bytes`, of which
// `available` are the caller's: a dword past them is padded with 0xFF, the
// erased value, so the bytes after the image stay as the erase left them.
HWL_STATUS WriteDwords(HwlAdapter* adapter, const std::uint8_t* bytes, std::uint32_t available, std::uint32_t address,
                       std::uint32_t count) {
  HWL_STATUS status = _HwlLan10oPrepareFlashWrite(adapter);
  if (status != HWL_SUCCESS) return status;
  const std::uint8_t program = adapter->FlashInfo.Part.ProgramOpcode;
  address &= ~3u;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint8_t dword[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    const std::uint32_t at = 4 * i;
    if (at < available) std::memcpy(dword, bytes + at, std::min<std::uint32_t>(4, available - at));
    std::uint32_t value = 0;
    std::memcpy(&value, dword, 4);
    status = HwlWriteMacRegister32(adapter, LAN10O_FLASH_DATA, value);
    if (status != HWL_SUCCESS) return status;
    status = WriteEnable(adapter);
    if (status != HWL_SUCCESS) return status;
    status = _HwlLan10oIssueFlashCommand(adapter, program, address + at);
    if (status != HWL_SUCCESS) return status;
    status = _HwlLan10oWaitFlashWriteDone(adapter);
    if (status != HWL_SUCCESS) return status;
  }
  return HWL_SUCCESS;
}

// Reads `count` dwords from `address` (dword aligned) into `bytes`, of which
// `room` are the caller's: a dword past them is read whole and only its
// bytes inside are copied.
HWL_STATUS ReadDwords(HwlAdapter* adapter, std::uint8_t* bytes, std::uint32_t room, std::uint32_t address,
                      std::uint32_t count) {
  address &= 0xFFFFFCu;
  for (std::uint32_t i = 0; i < count; ++i) {
    std::uint32_t value = 0;
    const HWL_STATUS status = _HwlLan10oReadFlash32(adapter, address + 4 * i, &value);
    if (status != HWL_SUCCESS) return status;
    const std::uint32_t at = 4 * i;
    if (at < room) std::memcpy(bytes + at, &value, std::min<std::uint32_t>(4, room - at));
  }
  return HWL_SUCCESS;
}

using ChunkMove = HWL_STATUS (*)(HwlAdapter* adapter, std::uint8_t* bytes, std::uint32_t room, std::uint32_t address,
                                 std::uint32_t count);

// Moves `length` bytes in chunks: a hundredth of the image each (the last
// takes what remains), or single dwords for an image under 400 bytes. A
// partial last dword is moved whole. The progress callback hears 100 less
// the chunks still to do after each chunk, that one included.
HWL_STATUS MoveInChunks(HwlAdapter* adapter, std::uint8_t* bytes, std::uint32_t length, HwlProgressCallback progress,
                        ChunkMove move) {
  const std::uint32_t dwords = length / 4 + (length % 4 != 0 ? 1 : 0);
  std::uint32_t per_chunk = length / (4 * kChunks);
  std::uint32_t chunks = kChunks;
  if (per_chunk == 0) {
    per_chunk = 1;
    chunks = dwords;
  }
  std::uint32_t left = chunks;
  for (std::uint32_t chunk = 0; chunk < chunks; ++chunk, --left) {
    const std::uint32_t first = chunk * per_chunk;
    const std::uint32_t count = chunk + 1 == chunks ? dwords - first : per_chunk;
    const std::uint32_t offset = 4 * first;
    const HWL_STATUS status = move(adapter, bytes + offset, length - offset, offset, count);
    if (status != HWL_SUCCESS) return status;
    if (progress != nullptr) progress(static_cast<std::uint8_t>(kChunks - left));
  }
  return HWL_SUCCESS;
}

HWL_STATUS WriteChunk(HwlAdapter* adapter, std::uint8_t* bytes, std::uint32_t room, std::uint32_t address,
                      std::uint32_t count) {
  return WriteDwords(adapter, bytes, room, address, count);
}

}  // namespace

void _HwlLan10oSetupFlashPart(HwlAdapter* adapter) {
  if (adapter->MacType != LAN10O_MAC_TYPE) return;
  HwlFlashInfo& info = adapter->FlashInfo;
  info.FlashId = LAN10O_FLASH_ID;
  info.FlashSize = LAN10O_FLASH_BYTES;
  info.SerialFlashSize = LAN10O_FLASH_BYTES;
  info.Part = HwlSpiFlashPart{.Id = LAN10O_FLASH_ID,
                              .Size = LAN10O_FLASH_BYTES,
                              .SmallSectorSize = 0,
                              .BlockSize = LAN10O_FLASH_BLOCK_BYTES,
                              .Name = kPartName,
                              .ProgramMethod = 0,
                              .ChipEraseOpcode = LAN10O_FLASH_CHIP_ERASE,
                              .SectorEraseOpcode = 0,
                              .BlockEraseOpcode = LAN10O_FLASH_BLOCK_ERASE,
                              .ReadOpcode = LAN10O_FLASH_READ,
                              .ProgramOpcode = LAN10O_FLASH_PROGRAM,
                              .WriteEnableOpcodes = LAN10O_FLASH_WRITE_ENABLE,
                              .UnprotectAtIdentification = 0};
  info.SerialIdentified = 1;
}

HWL_STATUS _HwlLan10oWaitFlashCommandIdle(HwlAdapter* adapter) {
  for (std::uint32_t poll = 0; poll < gLan10oPolls.FlashCommand; ++poll) {
    std::uint32_t state = LAN10O_FLASH_BUSY;
    if (HwlReadMacRegister32(adapter, LAN10O_FLASH_COMMAND, &state) == HWL_SUCCESS &&
        (state & LAN10O_FLASH_BUSY) == 0) {
      return HWL_SUCCESS;
    }
    HwlDelayMicroseconds(1);
  }
  HwlDebugPrint(LAN10O_TRACE, "Flash command register busy timeout. Fatal flash controller error\n");
  return HwlStatus(kHwlTimeoutError);
}

HWL_STATUS _HwlLan10oIssueFlashCommand(HwlAdapter* adapter, std::uint8_t opcode, std::uint32_t address) {
  HWL_STATUS status = _HwlLan10oWaitFlashCommandIdle(adapter);
  if (status != HWL_SUCCESS) return status;
  if (!Accepted(opcode)) return LAN10O_FLASH_OPCODE_REFUSED;
  status = HwlWriteMacRegister32(adapter, LAN10O_FLASH_COMMAND,
                                 static_cast<std::uint32_t>(opcode) << 24 | (address & 0xFFFFFFu));
  if (status != HWL_SUCCESS) return status;
  return _HwlLan10oWaitFlashCommandIdle(adapter);
}

HWL_STATUS _HwlLan10oWaitFlashWriteDone(HwlAdapter* adapter) {
  for (std::uint32_t poll = 0; poll < gLan10oPolls.FlashWrite; ++poll) {
    HWL_STATUS status = _HwlLan10oIssueFlashCommand(adapter, LAN10O_FLASH_READ_STATUS, 0);
    if (status != HWL_SUCCESS) return status;
    std::uint32_t part_status = 1;
    status = HwlReadMacRegister32(adapter, LAN10O_FLASH_DATA, &part_status);
    if (status == HWL_SUCCESS && (part_status & 1) == 0) return HWL_SUCCESS;
    HwlDelayMicroseconds(1);
  }
  HwlDebugPrint(LAN10O_TRACE, "Flash command is in progress. Fatal flash controller error\n");
  return HwlStatus(kHwlTimeoutError);
}

HWL_STATUS _HwlLan10oPrepareFlashWrite(HwlAdapter* adapter) {
  bool clear_status = false;
  bool ready = false;
  for (std::uint32_t pass = 0; pass < kPreparationPasses && !ready; ++pass) {
    ready = FifoReady(adapter);
    if (ready) break;
    // A write sequence left half done blocks the FIFO; rewriting the status register ends it.
    clear_status = true;
    HWL_STATUS status = WriteEnable(adapter);
    if (status != HWL_SUCCESS) return status;
    status = WriteStatusRegister(adapter);
    if (status != HWL_SUCCESS) return status;
  }
  if (!ready) {
    HwlDebugPrint(LAN10O_TRACE, "Flash FIFO is not empty. Fatal flash controller error\n");
    return LAN10O_FLASH_FIFO_NOT_READY;
  }
  if (!clear_status) return HWL_SUCCESS;
  HWL_STATUS status = HwlWriteMacRegister32(adapter, LAN10O_FLASH_DATA, 0);
  if (status != HWL_SUCCESS) return status;
  status = _HwlLan10oWaitFlashWriteDone(adapter);
  if (status != HWL_SUCCESS) return status;
  status = WriteEnable(adapter);
  if (status != HWL_SUCCESS) return status;
  return WriteStatusRegister(adapter);
}

HWL_STATUS _HwlLan10oWriteFlashDwords(HwlAdapter* adapter, const std::uint32_t* data, std::uint32_t address,
                                      std::uint32_t count) {
  if (data == nullptr) return HWL_INVALID_PARAMETER;
  return WriteDwords(adapter, reinterpret_cast<const std::uint8_t*>(data), 4 * count, address, count);
}

HWL_STATUS _HwlLan10oReadFlashDwords(HwlAdapter* adapter, std::uint32_t* data, std::uint32_t address,
                                     std::uint32_t count) {
  if (data == nullptr) return HWL_INVALID_PARAMETER;
  return ReadDwords(adapter, reinterpret_cast<std::uint8_t*>(data), 4 * count, address, count);
}

HWL_STATUS _HwlLan10oEraseFlashSectors(HwlAdapter* adapter, std::uint32_t length, std::uint8_t opcode,
                                       std::uint32_t sector_bytes) {
  HwlDebugPrint(LAN10O_TRACE, "Entering _HwlLan10oEraseFlashSectors...\n");
  // A part without a sector size has no sector to erase.
  const std::uint32_t sectors = sector_bytes == 0 ? 0 : length / sector_bytes + (length % sector_bytes != 0 ? 1 : 0);
  if (sectors == 0) return HwlStatus(kHwlTimeoutError);
  for (std::uint32_t i = 0; i < sectors; ++i) {
    const std::uint32_t start = i * sector_bytes;
    const std::uint32_t end = start + sector_bytes;
    HwlDebugPrint(LAN10O_TRACE, "Erasing Sector cmd(%x) range %d-%d\n", opcode, start, end);
    HWL_STATUS status = WriteEnable(adapter);
    if (status != HWL_SUCCESS) return status;
    status = _HwlLan10oIssueFlashCommand(adapter, opcode, start);
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(LAN10O_TRACE, "Failed to erase Sector range %d-%d\n", start, end);
      return status;
    }
    status = _HwlLan10oWaitFlashWriteDone(adapter);
    if (status != HWL_SUCCESS) return status;
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10oGetFlashSize(HwlAdapter* adapter, std::uint32_t* size) {
  if (size == nullptr) return HWL_INVALID_PARAMETER;
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  *size = adapter->FlashInfo.FlashSize;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10oGetFlashId(HwlAdapter* adapter, std::uint16_t* id) {
  if (id == nullptr) return HWL_INVALID_PARAMETER;
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  *id = adapter->FlashInfo.FlashId;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10oGetFlashPartName(HwlAdapter* adapter, char* buffer, std::uint32_t* length) {
  if (buffer == nullptr || length == nullptr) return HWL_INVALID_PARAMETER;
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  const char* name = adapter->FlashInfo.Part.Name;
  if (adapter->FlashInfo.SerialIdentified == 0 || name == nullptr) return HwlStatus(kHwlNotImplemented);
  const auto needed = static_cast<std::uint32_t>(std::strlen(name)) + 1;
  if (*length < needed) {
    *length = needed;
    return HwlStatus(kHwlNotEnoughSpace);
  }
  std::memcpy(buffer, name, needed);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10oReadFlash32(HwlAdapter* adapter, std::uint32_t address, std::uint32_t* value) {
  if (value == nullptr) return HWL_INVALID_PARAMETER;
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  // The command carries 24 address bits and the part wraps at its end: an
  // address past it would answer the part's first bytes as its own.
  if (address >= LAN10O_FLASH_BYTES) return HWL_INVALID_PARAMETER;
  const HWL_STATUS status = _HwlLan10oIssueFlashCommand(adapter, LAN10O_FLASH_READ, address);
  if (status != HWL_SUCCESS) return status;
  return HwlReadMacRegister32(adapter, LAN10O_FLASH_DATA, value);
}

HWL_STATUS _HwlLan10oReadFlash16(HwlAdapter* adapter, std::uint32_t address, std::uint16_t* value) {
  if (value == nullptr) return HWL_INVALID_PARAMETER;
  std::uint32_t dword = 0;
  const HWL_STATUS status = _HwlLan10oReadFlash32(adapter, address, &dword);
  if (status != HWL_SUCCESS) return status;
  *value = static_cast<std::uint16_t>((address & 2) != 0 ? dword >> 16 : dword);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10oReadFlash8(HwlAdapter* adapter, std::uint32_t address, std::uint8_t* value) {
  if (value == nullptr) return HWL_INVALID_PARAMETER;
  std::uint32_t dword = 0;
  const HWL_STATUS status = _HwlLan10oReadFlash32(adapter, address, &dword);
  if (status != HWL_SUCCESS) return status;
  const std::uint32_t half = (address & 2) != 0 ? dword >> 16 : dword & 0xFFFF;
  *value = static_cast<std::uint8_t>((address & 1) != 0 ? half >> 8 : half);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan10oReadFlashImage(HwlAdapter* adapter, std::uint8_t* buffer, std::uint32_t* length,
                                    HwlProgressCallback progress) {
  HwlDebugPrint(LAN10O_TRACE, "Entering _HwlLan10oReadFlashImage ...\n");
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (length == nullptr) return HWL_INVALID_PARAMETER;
  std::uint32_t size = 0;
  const HWL_STATUS status = HwlGetFlashSize(adapter, &size);
  if (status != HWL_SUCCESS) return status;
  // No buffer is no room: the caller learns the size it needs.
  if (buffer == nullptr || *length < size) {
    *length = size;
    return HwlStatus(kHwlNotEnoughSpace);
  }
  // The part is read, never past it, however large the buffer.
  *length = size;
  return MoveInChunks(adapter, buffer, size, progress, ReadDwords);
}

HWL_STATUS _HwlLan10oWriteFlashImage(HwlAdapter* adapter, const std::uint8_t* image, std::uint32_t length,
                                     HwlProgressCallback progress) {
  HwlDebugPrint(LAN10O_TRACE, "Entering _HwlLan10oWriteFlashImage...\n");
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (image == nullptr) return HwlStatus(kHwlFlashImageIsBad);
  const HwlFlashInfo& info = adapter->FlashInfo;
  // Without the part description nothing says how to erase: leave the flash alone.
  if (info.SerialIdentified == 0 && (info.Part.BlockEraseOpcode == 0 || info.Part.SmallSectorSize >= length)) {
    return HwlStatus(kHwlFlashIdIsUnknown);
  }
  std::uint32_t size = 0;
  HWL_STATUS status = HwlGetFlashSize(adapter, &size);
  if (status != HWL_SUCCESS) return status;
  if (length > size) return HwlStatus(kHwlFlashImageIsBad);
  status = _HwlLan10oEraseFlashSectors(adapter, length, info.Part.BlockEraseOpcode, info.Part.BlockSize);
  if (status != HWL_SUCCESS) return status;
  // The chunk mover takes bytes to fill or send; a write only sends them.
  return MoveInChunks(adapter, const_cast<std::uint8_t*>(image), length, progress, WriteChunk);
}

HWL_STATUS _HwlLan10oEraseEntireFlashImage(HwlAdapter* adapter) {
  HwlDebugPrint(LAN10O_TRACE, "Entering _HwlLan10oEraseEntireFlashImage ...\n");
  if (!ValidHandle(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  HWL_STATUS status = WriteEnable(adapter);
  if (status != HWL_SUCCESS) return status;
  status = _HwlLan10oIssueFlashCommand(adapter, adapter->FlashInfo.Part.ChipEraseOpcode, 0);
  if (status != HWL_SUCCESS) {
    HwlDebugPrint(LAN10O_TRACE, "Failed to erase entire flash\n");
    return status;
  }
  return _HwlLan10oWaitFlashWriteDone(adapter);
}
