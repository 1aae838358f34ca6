// The chipset flash controller's software sequencing: SPI cycles the module
// composes itself (opcode menu, prefix opcodes, cycle control) instead of
// the controller's own sequences, for reads, writes, erases and the part's
// identification, and the flash size taken from the flash descriptor.
#include <algorithm>

#include "gbe1_flash_sw_sequencing.h"
#include "gbe1_context.h"
#include "gbe1_polls.h"
#include "hwl_flash_i.h"
#include "hwl_status.h"
#include "lan1g_osdep.h"

namespace {

constexpr HWL_DEBUG_MASK kFlashTrace = 0x80000;

// Controller registers, from the base in `flash_address`.
constexpr std::uint32_t kHardwareStatus = 0x04;  // 16 bits
constexpr std::uint32_t kAddress = 0x08;
constexpr std::uint32_t kData = 0x10;
constexpr std::uint32_t kCycle = 0x90;  // status byte, control field in bits 31:8
constexpr std::uint32_t kPrefixOpcodes = 0x94;  // 16 bits
constexpr std::uint32_t kOpcodeTypes = 0x96;    // 16 bits
constexpr std::uint32_t kOpcodeMenuLow = 0x98;
constexpr std::uint32_t kOpcodeMenuHigh = 0x9C;

constexpr std::uint16_t kSoftwareSequencingOff = 0x4000;  // hardware status: the controller sequences itself
constexpr std::uint32_t kAddressMask = 0xFFFFFF;

// Status byte.
constexpr std::uint8_t kInProgress = 0x01;
constexpr std::uint8_t kDone = 0x04;
constexpr std::uint8_t kCycleError = 0x08;
constexpr std::uint8_t kKeptForStatusWrite = 0x32;  // bits 1, 4 and 5

// Cycle control field.
constexpr std::uint32_t kGo = 0x2;
constexpr std::uint32_t kAtomic = 0x4;
constexpr std::uint32_t kPrefixSelect = 0x8;
constexpr int kMenuEntryShift = 4;
constexpr std::uint32_t kMenuEntry = 0x70;
constexpr int kByteCountShift = 8;
constexpr std::uint32_t kByteCount = 0x300;
constexpr std::uint32_t kDataPhase = 0x4000;
constexpr std::uint32_t kCycleFields = kAtomic | kPrefixSelect | kMenuEntry | kByteCount | kDataPhase;

// Opcode menu entries as the identification programs them.
constexpr std::uint32_t kEntryWriteStatus = 0;
constexpr std::uint32_t kEntryProgram = 1;
constexpr std::uint32_t kEntryRead = 2;
constexpr std::uint32_t kEntryWriteDisable = 3;
constexpr std::uint32_t kEntryReadId = 5;
constexpr std::uint32_t kEntrySectorErase = 6;
constexpr std::uint32_t kEntryBlockErase = 7;
constexpr std::uint16_t kOpcodeTypeBits = 0xFA6F;
constexpr std::uint8_t kReadIdOpcodes[] = {0x90, 0xAB, 0x15, 0x9F};

constexpr std::uint32_t kSectorBytes = 4096;
constexpr std::uint32_t kDefaultPartBytes = 0x10000;

constexpr std::uint32_t kDescriptorSignature = 0x0FF0A55A;
constexpr std::uint32_t kSmallestDescribedFlash = 0x80000;

bool HandleValid(HwlAdapter* adapter) { return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__); }
HWL_STATUS InvalidHandle() { return HwlStatus(kHwlAdapterHandleIsInvalid); }
HWL_DEVICE_ADDRESS Controller(HwlAdapter* adapter) { return Gbe1Hw(adapter)->flash_address; }
// Every register step needs the controller's registers mapped; without them
// there is nothing to reach.
HWL_STATUS NotMapped() { return HwlStatus(kHwlFlashDoesNotExist); }

// One cycle as the operations describe it.
struct Cycle {
  std::uint32_t entry;
  std::uint32_t data_bytes;  // 0: no data phase
  bool atomic;
  std::uint32_t prefix;
  std::uint32_t polls;
};

// Reads the control field, sets the cycle's fields and runs it.
HWL_STATUS RunCycle(HwlAdapter* adapter, const Cycle& cycle) {
  std::uint32_t control = 0;
  HWL_STATUS status = _HwlGbe1SwSeqGetControl(adapter, &control);
  if (status != HWL_SUCCESS) return status;
  control &= ~kCycleFields;
  control |= (cycle.entry << kMenuEntryShift) & kMenuEntry;
  if (cycle.data_bytes != 0) control |= kDataPhase | (((cycle.data_bytes - 1) << kByteCountShift) & kByteCount);
  if (cycle.atomic) control |= kAtomic;
  if (cycle.prefix != 0) control |= kPrefixSelect;
  status = _HwlGbe1SwSeqSetControl(adapter, control);
  if (status != HWL_SUCCESS) return status;
  return _HwlGbe1SwSeqRunCycle(adapter, cycle.polls);
}

// Waits for the controller, sets the flash address and runs the cycle.
HWL_STATUS RunCycleAt(HwlAdapter* adapter, std::uint32_t address, const Cycle& cycle) {
  HWL_STATUS status = _HwlGbe1SwSeqWaitIdle(adapter);
  if (status != HWL_SUCCESS) return status;
  (void)lan1g_write_flash_reg32(adapter, Controller(adapter), kAddress, address & kAddressMask);  // posted
  return RunCycle(adapter, cycle);
}

void SetPrefixOpcodes(HwlAdapter* adapter, std::uint16_t opcodes) {
  (void)lan1g_write_flash_reg16(adapter, Controller(adapter), kPrefixOpcodes, opcodes);  // posted
}

// The menu the identification programs, with the part's erase opcodes.
void FillMenu(const HwlSpiFlashPart& part, std::uint8_t read_id, std::uint8_t (&menu)[GBE1_SWSEQ_MENU_ENTRIES]) {
  menu[kEntryWriteStatus] = 0x01;
  menu[kEntryProgram] = 0x02;
  menu[kEntryRead] = 0x03;
  menu[kEntryWriteDisable] = 0x04;
  menu[4] = 0x05;  // read status
  menu[kEntryReadId] = read_id;
  menu[kEntrySectorErase] = part.SectorEraseOpcode;
  menu[kEntryBlockErase] = part.BlockEraseOpcode;
}

}  // namespace

// ---- register steps ------------------------------------------------------------------------------
HWL_STATUS _HwlGbe1SwSeqGetCycleStatus(HwlAdapter* adapter, std::uint8_t* status) {
  if (!HandleValid(adapter)) return InvalidHandle();
  if (Controller(adapter) == 0) return NotMapped();
  if (status == nullptr) return HWL_INVALID_PARAMETER;
  *status = lan1g_read_flash_reg8(adapter, Controller(adapter), kCycle);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1SwSeqSetCycleStatus(HwlAdapter* adapter, std::uint8_t status) {
  if (!HandleValid(adapter)) return InvalidHandle();
  if (Controller(adapter) == 0) return NotMapped();
  (void)lan1g_write_flash_reg8(adapter, Controller(adapter), kCycle, status);  // posted
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1SwSeqGetControl(HwlAdapter* adapter, std::uint32_t* control) {
  if (!HandleValid(adapter)) return InvalidHandle();
  if (Controller(adapter) == 0) return NotMapped();
  if (control == nullptr) return HWL_INVALID_PARAMETER;
  *control = lan1g_read_flash_reg32(adapter, Controller(adapter), kCycle) >> 8;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1SwSeqSetControl(HwlAdapter* adapter, std::uint32_t control) {
  if (!HandleValid(adapter)) return InvalidHandle();
  if (Controller(adapter) == 0) return NotMapped();
  // The status byte takes 0s, which clear nothing.
  (void)lan1g_write_flash_reg32(adapter, Controller(adapter), kCycle, control << 8);  // posted
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1SwSeqSetOpcodeTypes(HwlAdapter* adapter, std::uint16_t types) {
  if (!HandleValid(adapter)) return InvalidHandle();
  if (Controller(adapter) == 0) return NotMapped();
  (void)lan1g_write_flash_reg16(adapter, Controller(adapter), kOpcodeTypes, types);  // posted
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1SwSeqSetOpcodeMenu(HwlAdapter* adapter, const std::uint8_t (&menu)[GBE1_SWSEQ_MENU_ENTRIES]) {
  if (!HandleValid(adapter)) return InvalidHandle();
  if (Controller(adapter) == 0) return NotMapped();
  std::uint32_t low = 0;
  std::uint32_t high = 0;
  for (std::uint32_t i = 0; i < 4; ++i) {
    low |= std::uint32_t{menu[i]} << (8 * i);
    high |= std::uint32_t{menu[4 + i]} << (8 * i);
  }
  (void)lan1g_write_flash_reg32(adapter, Controller(adapter), kOpcodeMenuLow, low);  // posted
  (void)lan1g_write_flash_reg32(adapter, Controller(adapter), kOpcodeMenuHigh, high);  // posted
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1SwSeqWaitIdle(HwlAdapter* adapter) {
  if (!HandleValid(adapter)) return InvalidHandle();
  std::uint8_t status = 0;
  HWL_STATUS result = _HwlGbe1SwSeqGetCycleStatus(adapter, &status);
  if (result != HWL_SUCCESS) return result;
  // A cycle that ended in error is not running, whatever bit 0 says.
  if ((status & kCycleError) == 0) {
    for (std::uint32_t poll = 0; poll < gGbe1Polls.SwSeqIdle && (status & kInProgress) != 0; ++poll) {
      HwlDelayMicroseconds(1);
      result = _HwlGbe1SwSeqGetCycleStatus(adapter, &status);
      if (result != HWL_SUCCESS) return result;
    }
    if ((status & kInProgress) != 0) return HwlStatus(kHwlTimeoutError);
  }
  return _HwlGbe1SwSeqSetCycleStatus(adapter, static_cast<std::uint8_t>(status | kDone | kCycleError));
}

HWL_STATUS _HwlGbe1SwSeqRunCycle(HwlAdapter* adapter, std::uint32_t polls) {
  if (!HandleValid(adapter)) return InvalidHandle();
  std::uint32_t control = 0;
  HWL_STATUS result = _HwlGbe1SwSeqGetControl(adapter, &control);
  if (result != HWL_SUCCESS) return result;
  result = _HwlGbe1SwSeqSetControl(adapter, control | kGo);
  if (result != HWL_SUCCESS) return result;
  for (std::uint32_t poll = 0; poll < polls; ++poll) {
    std::uint8_t status = 0;
    result = _HwlGbe1SwSeqGetCycleStatus(adapter, &status);
    if (result != HWL_SUCCESS) return result;
    if ((status & kCycleError) != 0) return HwlStatus(kHwlHardwareFailure);
    if ((status & kDone) != 0) return HWL_SUCCESS;
    HwlDelayMicroseconds(1);
  }
  return HwlStatus(kHwlTimeoutError);
}

HWL_STATUS _HwlGbe1SwSeqWriteFlashStatus(HwlAdapter* adapter) {
  if (!HandleValid(adapter)) return InvalidHandle();
  std::uint8_t status = 0;
  HWL_STATUS result = _HwlGbe1SwSeqGetCycleStatus(adapter, &status);
  if (result != HWL_SUCCESS) return result;
  if ((status & (kDone | kCycleError)) == 0) return HWL_SUCCESS;
  HwlDelayMilliseconds(1);
  const std::uint8_t value = status & kKeptForStatusWrite;
  result = _HwlGbe1SwSeqWaitIdle(adapter);
  if (result != HWL_SUCCESS) return result;
  (void)lan1g_write_flash_reg32(adapter, Controller(adapter), kData, value);  // posted
  (void)lan1g_write_flash_reg32(adapter, Controller(adapter), kAddress, 0);  // posted
  return RunCycle(adapter, {.entry = kEntryWriteStatus, .data_bytes = 1, .atomic = true, .prefix = 1,
                            .polls = gGbe1Polls.SwSeqShortCycle});
}

HWL_STATUS _HwlGbe1SwSeqReadFlashId(HwlAdapter* adapter, std::uint16_t* id) {
  if (!HandleValid(adapter)) return InvalidHandle();
  if (id == nullptr) return HWL_INVALID_PARAMETER;
  const HWL_STATUS status = RunCycleAt(adapter, 0,
                                       {.entry = kEntryReadId, .data_bytes = 3, .atomic = false, .prefix = 0,
                                        .polls = gGbe1Polls.SwSeqShortCycle});
  if (status != HWL_SUCCESS) return status;
  const std::uint32_t data = lan1g_read_flash_reg32(adapter, Controller(adapter), kData);
  std::uint16_t found = static_cast<std::uint16_t>((data & 0xFF) << 8 | ((data >> 8) & 0xFF));
  // A part that answers its device byte twice is taken for a 0xEF part; an
  // answer that means no part (all ones from an idle line, 0x9090, 0x9292)
  // stays what it is, so that the identification goes on to the next opcode.
  if (found != 0 && (found >> 8) == (found & 0xFF) && HwlGetFlashPartNameForId(found, nullptr) == HWL_SUCCESS) {
    found = static_cast<std::uint16_t>(0xEF00 | (found & 0xFF));
  }
  *id = found;
  return HWL_SUCCESS;
}

// ---- operations ----------------------------------------------------------------------------------
HWL_STATUS _HwlGbe1SwSeqReadFlash8(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t* value) {
  if (!HandleValid(adapter)) return InvalidHandle();
  if (value == nullptr) return HWL_INVALID_PARAMETER;
  const HWL_STATUS status = RunCycleAt(adapter, offset,
                                       {.entry = kEntryRead, .data_bytes = 1, .atomic = false, .prefix = 0,
                                        .polls = gGbe1Polls.SwSeqShortCycle});
  if (status != HWL_SUCCESS) return status;
  *value = static_cast<std::uint8_t>(lan1g_read_flash_reg32(adapter, Controller(adapter), kData));
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1SwSeqWriteFlash8(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t value) {
  if (!HandleValid(adapter)) return InvalidHandle();
  HWL_STATUS status = _HwlGbe1SwSeqWaitIdle(adapter);
  if (status != HWL_SUCCESS) return status;
  (void)lan1g_write_flash_reg32(adapter, Controller(adapter), kAddress, offset & kAddressMask);  // posted
  (void)lan1g_write_flash_reg32(adapter, Controller(adapter), kData, value);  // posted
  return RunCycle(adapter, {.entry = kEntryProgram, .data_bytes = 1, .atomic = true, .prefix = 0,
                            .polls = gGbe1Polls.SwSeqShortCycle});
}

HWL_STATUS _HwlGbe1SwSeqEraseFlashImage(HwlAdapter* adapter) {
  if (!HandleValid(adapter)) return InvalidHandle();
  const HwlSpiFlashPart& part = adapter->FlashInfo.Part;
  // A part without a block erase cannot be erased block by block.
  if (part.BlockSize == 0) return HwlStatus(kHwlFlashCouldNotBeErased);
  const std::uint32_t blocks = part.Size / part.BlockSize;
  for (std::uint32_t block = 0; block < blocks; ++block) {
    HWL_STATUS status = RunCycleAt(adapter, block * part.BlockSize,
                                   {.entry = kEntryBlockErase, .data_bytes = 0, .atomic = true, .prefix = 0,
                                    .polls = gGbe1Polls.SwSeqEraseCycle});
    if (status == HWL_SUCCESS) status = _HwlGbe1SwSeqWaitIdle(adapter);
    if (status != HWL_SUCCESS) return status;
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1SwSeqEraseFlashRegion(HwlAdapter* adapter, std::uint32_t offset, std::uint32_t length) {
  if (!HandleValid(adapter)) return InvalidHandle();
  HWL_STATUS status = _HwlGbe1SwSeqWriteFlashStatus(adapter);
  if (status != HWL_SUCCESS) return status;
  // Counted in 64 bits: a region reaching past the top of the address space
  // ends there instead of wrapping round to its start.
  const std::uint64_t end = std::min<std::uint64_t>(std::uint64_t{offset} + length, std::uint64_t{1} << 32);
  for (std::uint64_t at = offset; at < end; at += kSectorBytes) {
    status = RunCycleAt(adapter, static_cast<std::uint32_t>(at),
                        {.entry = kEntrySectorErase, .data_bytes = 0, .atomic = true, .prefix = 0,
                         .polls = gGbe1Polls.SwSeqEraseCycle});
    if (status != HWL_SUCCESS) return status;
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1SwSeqEnableFlashWrites(HwlAdapter* adapter) {
  if (!HandleValid(adapter)) return InvalidHandle();
  if ((adapter->FlashInfo.Part.Id >> 8) != 0xBF) return HWL_SUCCESS;
  return _HwlGbe1SwSeqWriteFlashStatus(adapter);
}

HWL_STATUS _HwlGbe1SwSeqDisableFlashWrites(HwlAdapter* adapter) {
  if (!HandleValid(adapter)) return InvalidHandle();
  return RunCycleAt(adapter, 0,
                    {.entry = kEntryWriteDisable, .data_bytes = 0, .atomic = false, .prefix = 0,
                     .polls = gGbe1Polls.SwSeqShortCycle});
}

HWL_STATUS _HwlGbe1InstallSwSeqFlashOperations(HwlAdapter* adapter) {
  if (!HandleValid(adapter)) return InvalidHandle();
  HwlAdapterOperations& operations = adapter->Operations;
  operations.ReadFlash8 = _HwlGbe1SwSeqReadFlash8;
  operations.WriteFlash8 = _HwlGbe1SwSeqWriteFlash8;
  operations.EraseFlashImage = _HwlGbe1SwSeqEraseFlashImage;
  operations.EraseFlashRegion = _HwlGbe1SwSeqEraseFlashRegion;
  operations.EnableFlashWrites = _HwlGbe1SwSeqEnableFlashWrites;
  operations.DisableFlashWrites = _HwlGbe1SwSeqDisableFlashWrites;
  return HWL_SUCCESS;
}

// ---- entries -------------------------------------------------------------------------------------
HWL_STATUS _HwlGbe1SwSeqIdentifyFlash(HwlAdapter* adapter) {
  if (!HandleValid(adapter)) return InvalidHandle();
  if (!Gbe1IsChipset(Gbe1MacCode(adapter)) || Controller(adapter) == 0) return HwlStatus(kHwlFlashImageIsBad);
  HwlFlashInfo& flash = adapter->FlashInfo;
  std::uint8_t menu[GBE1_SWSEQ_MENU_ENTRIES] = {};
  for (const std::uint8_t opcode : kReadIdOpcodes) {
    FillMenu(flash.Part, opcode, menu);
    HWL_STATUS status = _HwlGbe1SwSeqSetOpcodeMenu(adapter, menu);
    if (status == HWL_SUCCESS) status = _HwlGbe1SwSeqSetOpcodeTypes(adapter, kOpcodeTypeBits);
    std::uint16_t id = 0;
    if (status == HWL_SUCCESS) status = _HwlGbe1SwSeqReadFlashId(adapter, &id);
    if (status != HWL_SUCCESS) return status;
    if (HwlGetFlashPartNameForId(id, nullptr) != HWL_SUCCESS) {
      HwlDebugPrint(kFlashTrace, "FlashId 0x%04x is not recognized, trying another method to ID\n", id);
      continue;
    }
    std::uint16_t row_id = id;
    const HwlSpiFlashPart* part = nullptr;
    (void)_HwlFindSpiFlashPart(&row_id, &part);  // an unlisted ID takes the generic row
    status = _HwlApplySpiFlashPart(adapter, part, 0);
    if (status != HWL_SUCCESS) return status;
    FillMenu(flash.Part, opcode, menu);
    status = _HwlGbe1SwSeqSetOpcodeMenu(adapter, menu);
    if (status != HWL_SUCCESS) return status;
    SetPrefixOpcodes(adapter, flash.Part.WriteEnableOpcodes);
    if (flash.Part.Size == 0) {
      HwlDebugPrint(kFlashTrace, "Flash 0x%04x not in table, setting size to 64k default\n", id);
      flash.Part.Size = kDefaultPartBytes;
      flash.SerialFlashSize = kDefaultPartBytes;
    }
    return HWL_SUCCESS;
  }
  return HwlStatus(kHwlFlashImageIsBad);
}

HWL_STATUS _HwlGbe1ReadFlashDescriptor(HwlAdapter* adapter) {
  if (!HandleValid(adapter)) return InvalidHandle();
  if (Controller(adapter) == 0) return NotMapped();
  const std::uint16_t hardware_status = lan1g_read_flash_reg16(adapter, Controller(adapter), kHardwareStatus);
  if ((hardware_status & kSoftwareSequencingOff) == 0) {
    const HWL_STATUS status = _HwlGbe1InstallSwSeqFlashOperations(adapter);
    if (status != HWL_SUCCESS) return status;
  }
  const auto read = [adapter](std::uint32_t offset, std::uint8_t* byte) { return HwlReadFlash8(adapter, offset, byte); };
  std::uint32_t signature = 0;
  for (std::uint32_t i = 0; i < 4; ++i) {
    std::uint8_t byte = 0;
    const HWL_STATUS status = read(i, &byte);
    if (status != HWL_SUCCESS) return status;
    signature |= std::uint32_t{byte} << (8 * i);
  }
  if (signature != kDescriptorSignature) return HwlStatus(kHwlFlashImageIsBad);
  std::uint8_t component_base = 0;
  std::uint8_t component_count = 0;
  std::uint8_t component = 0;
  HWL_STATUS status = read(4, &component_base);
  if (status == HWL_SUCCESS) status = read(5, &component_count);  // read, but not needed
  if (status == HWL_SUCCESS) status = read(std::uint32_t{component_base} * 16, &component);
  if (status != HWL_SUCCESS) return status;
  HwlFlashInfo& flash = adapter->FlashInfo;
  flash.SerialFlashSize = kSmallestDescribedFlash << (component & 7);
  flash.Part.Size = flash.SerialFlashSize;
  flash.FlashSize = flash.SerialFlashSize;
  return HWL_SUCCESS;
}
