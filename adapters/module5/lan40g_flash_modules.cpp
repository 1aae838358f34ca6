// The flash by module, through the firmware's NVM commands: reads in 4 KB
// pieces, erases of the scratch area a module's update goes through, writes
// in 4 KB pieces each confirmed by the firmware's completion event, and the
// modules of a combined image.
//
// Pointer words, sizes and combined images are untrusted: a module that
// would reach past the caller's buffer or past its own size is refused
// before any command goes out.
#include "lan40g_flash_modules.h"

#include <cstring>

#include "hwl_flash_i.h"
#include "hwl_status.h"
#include "lan40g_adminq.h"
#include "lan40g_flash.h"
#include "lan40g_i_polls.h"
#include "lan40g_nvm.h"
#include "lan40g_osdep.h"
#include "lan40g_shadow_ram.h"

namespace {

constexpr std::uint32_t kUnit = 4096;   // a pointer word with bit 15 counts these; sizes in words too
constexpr std::uint32_t kPiece = 4096;  // the most one NVM command moves
constexpr std::uint16_t kPointerInUnits = 0x8000;
constexpr std::uint8_t kReadOwnership = 0;
constexpr std::uint8_t kWriteOwnership = 1;
constexpr std::uint32_t kEraseEventPollMs = 100;
// Ownership with less time than this left is renewed before the next piece.
constexpr std::int64_t kRenewTicks = 200000;
constexpr std::uint32_t kSharedImageModules = 12;  // modules 0 to 11

constexpr std::uint32_t kNoArea = 0xFF;
constexpr std::uint32_t kNoSizeWord = 0;

// One row per module the library numbers: its pointer word, whether the
// slots accept it, its size (fixed, or from a shadow-RAM word in 4 KB
// units), and the area an erase of it clears.
struct ModuleRow {
  std::uint32_t module;
  std::uint8_t pointer_word;
  bool supported;
  std::uint32_t size;       // bytes; 0: from `size_word`
  std::uint32_t size_word;  // kNoSizeWord: fixed size
  std::uint32_t erase_area;
};
constexpr ModuleRow kModules[] = {
    {.module = 0, .pointer_word = 0x00, .supported = true, .size = 4096, .size_word = kNoSizeWord, .erase_area = kNoArea},
    {.module = 1, .pointer_word = 0x03, .supported = true, .size = 4096, .size_word = kNoSizeWord, .erase_area = 14},
    {.module = 2, .pointer_word = 0x04, .supported = true, .size = 4096, .size_word = kNoSizeWord, .erase_area = 14},
    {.module = 3, .pointer_word = 0x09, .supported = true, .size = 4096, .size_word = kNoSizeWord, .erase_area = 14},
    {.module = 4, .pointer_word = 0x07, .supported = true, .size = 4096, .size_word = kNoSizeWord, .erase_area = 14},
    {.module = 5, .pointer_word = 0x0E, .supported = true, .size = 4096, .size_word = kNoSizeWord, .erase_area = 14},
    {.module = 6, .pointer_word = 0x0F, .supported = true, .size = 4096, .size_word = kNoSizeWord, .erase_area = 14},
    {.module = 7, .pointer_word = 0x05, .supported = true, .size = 0x80000, .size_word = kNoSizeWord, .erase_area = 13},
    {.module = 8, .pointer_word = 0x0C, .supported = true, .size = 0x80000, .size_word = kNoSizeWord, .erase_area = 13},
    {.module = 9, .pointer_word = 0x0B, .supported = true, .size = 0x80000, .size_word = kNoSizeWord, .erase_area = 13},
    {.module = 11, .pointer_word = 0x3D, .supported = true, .size = 4096, .size_word = kNoSizeWord, .erase_area = kNoArea},
    {.module = 13, .pointer_word = 0x40, .supported = true, .size = 0, .size_word = 0x41, .erase_area = kNoArea},
    {.module = 14, .pointer_word = 0x46, .supported = true, .size = 0, .size_word = 0x47, .erase_area = kNoArea},
    {.module = 15, .pointer_word = 0x44, .supported = false, .size = 0, .size_word = 0x45, .erase_area = kNoArea},
    {.module = 16, .pointer_word = 0x42, .supported = false, .size = 0, .size_word = 0x43, .erase_area = kNoArea},
};

const ModuleRow* RowOf(std::uint32_t module) {
  for (const ModuleRow& row : kModules) {
    if (row.module == module) return &row;
  }
  return nullptr;
}

std::uint32_t DecodePointer(std::uint16_t word) {
  return (word & kPointerInUnits) != 0 ? static_cast<std::uint32_t>(word & 0x7FFF) * kUnit : word;
}

HWL_STATUS Report(const char* format, HWL_STATUS status) {
  if (status != HWL_SUCCESS) HwlDebugPrint(LAN40G_TRACE_FLASH, format, status);
  return status;
}

// Gives the ownership taken back after `status`: a failure stands.
HWL_STATUS Release(HwlAdapter* adapter, HWL_STATUS status) {
  return _HwlGiveBackFlashOwnership(adapter, true, status);
}

// Ticks until the NVM ownership runs out; negative once it has.
std::int64_t OwnershipTicksLeft(lan40g_hw* hw) {
  const std::uint64_t now = lan40g_rd32(hw, LAN40G_GLVFGEN_TIMER);
  return static_cast<std::int64_t>(hw->nvm_hw_semaphore_timeout) - static_cast<std::int64_t>(now);
}

// The firmware's answer to an erase: its 0x0702 event. Other events are
// dropped; an event the firmware flagged as failed says nothing about the
// erase and the wait goes on.
HWL_STATUS WaitForEraseCompletion(lan40g_hw* hw) {
  for (std::uint32_t poll = 0; poll < gLan40gModulePolls.NvmEraseEvents; ++poll) {
    lan40g_aq_event event{};
    const std::int32_t received = lan40g_receive_admin_event(hw, &event, nullptr);
    if (received == LAN40G_SUCCESS && event.desc.opcode == LAN40G_AQC_ERASE_NVM) {
      return event.desc.retval == 0 ? HWL_SUCCESS : HwlStatus(kHwlFlashWriteFailed);
    }
    if (received == LAN40G_ERR_ADMIN_QUEUE_ERROR) {
      HwlDebugPrint(LAN40G_TRACE_FLASH, "Error: NVM event came with error %x\n", hw->arq_last_status);
    }
    HwlDelayMilliseconds(kEraseEventPollMs);
  }
  HwlDebugPrint(LAN40G_TRACE_FLASH, "Error: no NVM erase completion came\n");
  return HwlStatus(kHwlFlashWriteFailed);
}

HWL_STATUS EraseModule(HwlAdapter* adapter, std::uint32_t module) {
  const ModuleRow* row = RowOf(module);
  lan40g_hw* hw = Lan40gHw(adapter);
  if (row == nullptr || row->erase_area == kNoArea || hw == nullptr) return 1;
  const ModuleRow* area = RowOf(row->erase_area);
  std::uint32_t area_size = 0;
  HWL_STATUS status = _HwlLan40gGetFlashModuleSize(adapter, area->module, &area_size);
  if (status != HWL_SUCCESS) return status;
  status = HwlAcquireFlashOwnership(adapter, kWriteOwnership);
  if (status != HWL_SUCCESS) return status;
  // The area's size word is what the firmware takes: 4 KB units.
  const auto units = static_cast<std::uint16_t>(area_size / kUnit);
  if (lan40g_aq_erase_nvm(hw, area->pointer_word, 0, units, true, nullptr) != LAN40G_SUCCESS) {
    return Release(adapter, HwlStatus(kHwlFlashWriteFailed));
  }
  return Release(adapter, WaitForEraseCompletion(hw));
}

HWL_STATUS WriteModule(HwlAdapter* adapter, std::uint32_t module, const void* data, std::uint32_t length) {
  lan40g_hw* hw = Lan40gHw(adapter);
  if (!_HwlLan40gIsFlashModuleSupported(adapter, module) || data == nullptr || hw == nullptr) return 1;
  std::uint32_t size = 0;
  HWL_STATUS status = _HwlLan40gGetFlashModuleSize(adapter, module, &size);
  if (status != HWL_SUCCESS) return status;
  // More than the module holds would spill into whatever follows it.
  if (length > size) return 1;
  std::uint8_t pointer = 0;
  if (!_HwlLan40gGetModulePointerWord(module, &pointer)) return 1;
  status = HwlAcquireFlashOwnership(adapter, kWriteOwnership);
  if (status != HWL_SUCCESS) return status;
  // The wrapper only reads the bytes it sends.
  auto* bytes = static_cast<std::uint8_t*>(const_cast<void*>(data));
  for (std::uint32_t offset = 0; offset < length; offset += kPiece) {
    // An ownership that ran out already is renewed as well as one about to.
    if (OwnershipTicksLeft(hw) < kRenewTicks) {
      if (HwlReleaseFlashOwnership(adapter) != HWL_SUCCESS) return Release(adapter, HwlStatus(kHwlFlashWriteFailed));
      if (HwlAcquireFlashOwnership(adapter, kWriteOwnership) != HWL_SUCCESS) return HwlStatus(kHwlFlashWriteFailed);
    }
    const std::uint32_t piece = length - offset < kPiece ? length - offset : kPiece;
    const bool last = offset + piece == length;
    if (lan40g_aq_update_nvm(hw, pointer, offset, static_cast<std::uint16_t>(piece), bytes + offset, last, nullptr) !=
        LAN40G_SUCCESS) {
      return Release(adapter, HwlStatus(kHwlFlashWriteFailed));
    }
    status = _HwlLan40gWaitForNvmUpdateCompletion(adapter, pointer, offset, static_cast<std::uint16_t>(piece));
    if (status != HWL_SUCCESS) break;
  }
  return Release(adapter, status);
}

// `data` is never written: a const image reaches here too.
HWL_STATUS UpdateModule(HwlAdapter* adapter, std::uint32_t module, std::uint32_t offset, const void* data,
                        std::uint32_t length) {
  if (!_HwlLan40gIsFlashModuleSupported(adapter, module) || data == nullptr) return 1;
  std::uint32_t size = 0;
  const HWL_STATUS status = _HwlLan40gGetFlashModuleSize(adapter, module, &size);
  if (status != HWL_SUCCESS) return status;
  if (offset >= size || length > size - offset) {
    HwlDebugPrint(LAN40G_TRACE_FLASH, "Error: Requested Offset+BufferSize overlaps module size.\n");
    return 1;
  }
  const void* source = data;
  std::uint32_t source_length = length;
  std::uint8_t* whole = nullptr;
  if (offset != 0) {
    // Only whole modules are written: the rest of it comes from the flash.
    whole = static_cast<std::uint8_t*>(HwlAllocateMemory(size, __FILE__, __LINE__));
    if (whole == nullptr) return HwlStatus(kHwlResourceAllocationFailed);
    std::memset(whole, 0xFF, size);
    const HWL_STATUS read = HwlReadFlashModule(adapter, module, 0, whole, size);
    if (read != HWL_SUCCESS) {
      HwlFreeMemory(whole, __FILE__, __LINE__);
      return read;
    }
    std::memcpy(whole + offset, data, length);
    source = whole;
    source_length = size;
  }
  HWL_STATUS result = HWL_SUCCESS;
  if (module != 0) result = EraseModule(adapter, module);
  if (result == HWL_SUCCESS) result = WriteModule(adapter, module, source, source_length);
  if (whole != nullptr) HwlFreeMemory(whole, __FILE__, __LINE__);
  return result;
}

HWL_STATUS WriteSharedImage(HwlAdapter* adapter, std::uint32_t first, const std::uint8_t* image, std::uint32_t length,
                            HwlProgressCallback progress) {
  for (std::uint32_t module = first; module < kSharedImageModules; ++module) {
    if (!_HwlLan40gIsFlashModuleSupported(adapter, module)) continue;
    const std::uint8_t* place = nullptr;
    std::uint32_t size = 0;
    HWL_STATUS status = _HwlLan40gGetModuleFromComboImage(adapter, module, image, length, &place, &size);
    if (status == HWL_SUCCESS) {
      status = Report("Error: _HwlLan40gUpdateFlashModule returned %x\n", UpdateModule(adapter, module, 0, place, size));
    }
    if (status != HWL_SUCCESS) {
      HwlDebugPrint(LAN40G_TRACE_FLASH, "Error: Problem updating module %x\n", module);
      return status;
    }
    if (progress != nullptr) progress(static_cast<std::uint8_t>(module * 100 / kSharedImageModules));
  }
  return HWL_SUCCESS;
}

}  // namespace

bool _HwlLan40gIsFlashModuleSupported(HwlAdapter*, std::uint32_t module) {
  const ModuleRow* row = RowOf(module);
  return row != nullptr && row->supported;
}

HWL_STATUS _HwlLan40gGetFlashModuleSize(HwlAdapter* adapter, std::uint32_t module, std::uint32_t* size) {
  const ModuleRow* row = RowOf(module);
  if (row == nullptr || size == nullptr) return 1;
  if (row->size_word == kNoSizeWord) {
    *size = row->size;
    return HWL_SUCCESS;
  }
  std::uint16_t units = 0;
  const HWL_STATUS status = HwlReadEeprom16(adapter, row->size_word, &units);
  if (status != HWL_SUCCESS) return status;
  *size = std::uint32_t{units} * kUnit;
  return HWL_SUCCESS;
}

bool _HwlLan40gGetModulePointerWord(std::uint32_t module, std::uint8_t* word) {
  const ModuleRow* row = RowOf(module);
  if (row == nullptr || word == nullptr) return false;
  *word = row->pointer_word;
  return true;
}

HWL_STATUS _HwlLan40gGetFlashModuleOffset(HwlAdapter* adapter, std::uint32_t module, std::uint32_t* offset) {
  std::uint8_t pointer = 0;
  if (offset == nullptr || !_HwlLan40gGetModulePointerWord(module, &pointer)) return 1;
  if (module == 0) {
    *offset = 0;
    return HWL_SUCCESS;
  }
  std::uint16_t word = 0;
  const HWL_STATUS status = HwlReadEeprom16(adapter, pointer, &word);
  if (status != HWL_SUCCESS) return status;
  *offset = DecodePointer(word);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gReadFlashModule(HwlAdapter* adapter, std::uint32_t module, std::uint32_t offset, void* buffer,
                                     std::uint32_t length) {
  constexpr const char* kError = "Error: _HwlLan40gReadFlashModule returned %x\n";
  lan40g_hw* hw = Lan40gHw(adapter);
  if (!_HwlLan40gIsFlashModuleSupported(adapter, module) || buffer == nullptr || hw == nullptr) {
    return Report(kError, 1);
  }
  std::uint32_t size = 0;
  HWL_STATUS status = _HwlLan40gGetFlashModuleSize(adapter, module, &size);
  if (status != HWL_SUCCESS) return Report(kError, status);
  // Nothing of the module lies there: the caller's buffer would be left as it was.
  if (offset >= size) return Report(kError, 1);
  std::uint8_t pointer = 0;
  if (!_HwlLan40gGetModulePointerWord(module, &pointer)) return Report(kError, 1);

  auto* bytes = static_cast<std::uint8_t*>(buffer);
  std::memset(bytes, 0xFF, length);
  if (size - offset < length) {
    length = size - offset;
    HwlDebugPrint(LAN40G_TRACE_FLASH, "Warning: Requested Offset+BufferSize overlaps module size.\nRead size reduced to %d",
                  length);
  }
  status = HwlAcquireFlashOwnership(adapter, kReadOwnership);
  if (status != HWL_SUCCESS) return Report(kError, status);
  for (std::uint32_t done = 0; done < length; done += kPiece) {
    const std::uint32_t piece = length - done < kPiece ? length - done : kPiece;
    const bool last = done + piece == length;
    if (lan40g_aq_read_nvm(hw, pointer, offset + done, static_cast<std::uint16_t>(piece), bytes + done, last,
                           nullptr) != LAN40G_SUCCESS) {
      status = HwlStatus(kHwlFlashReadFailed);
      break;
    }
  }
  return Report(kError, Release(adapter, status));
}

HWL_STATUS _HwlLan40gEraseFlashModule(HwlAdapter* adapter, std::uint32_t module) {
  return Report("Error: _HwlLan40gEraseFlashModule returned %x\n", EraseModule(adapter, module));
}

HWL_STATUS _HwlLan40gWriteFlashModule(HwlAdapter* adapter, std::uint32_t module, const void* data,
                                      std::uint32_t length) {
  return Report("Error: _HwlLan40gWriteFlashModule returned %x\n", WriteModule(adapter, module, data, length));
}

HWL_STATUS _HwlLan40gUpdateFlashModule(HwlAdapter* adapter, std::uint32_t module, std::uint32_t offset, void* data,
                                       std::uint32_t length) {
  return Report("Error: _HwlLan40gUpdateFlashModule returned %x\n", UpdateModule(adapter, module, offset, data, length));
}

HWL_STATUS _HwlLan40gGetModuleFromComboImage(HwlAdapter* adapter, std::uint32_t module, const void* image,
                                             std::uint32_t length, void* module_address, std::uint32_t* size) {
  constexpr const char* kError = "Error: _HwlLan40gGetModuleFromComboImage returned %x\n";
  std::uint8_t pointer = 0;
  if (!_HwlLan40gIsFlashModuleSupported(adapter, module) || image == nullptr || module_address == nullptr ||
      size == nullptr || !_HwlLan40gGetModulePointerWord(module, &pointer)) {
    return Report(kError, 1);
  }
  const auto* bytes = static_cast<const std::uint8_t*>(image);
  std::uint32_t offset = 0;
  if (module != 0) {
    // The pointer word itself must lie inside the image.
    if (2 * std::uint32_t{pointer} + 2 > length) return Report(kError, 1);
    offset = DecodePointer(static_cast<std::uint16_t>(bytes[2 * pointer] | bytes[2 * pointer + 1] << 8));
  }
  if (offset > length) return Report(kError, 1);
  std::uint32_t module_size = 0;
  const HWL_STATUS status = HwlGetFlashModuleSize(adapter, module, &module_size);
  if (status != HWL_SUCCESS) return Report(kError, status);
  // A module that runs past the image would be read past the caller's buffer.
  if (std::uint64_t{offset} + module_size > length) return Report(kError, 1);
  *static_cast<const std::uint8_t**>(module_address) = bytes + offset;
  *size = module_size;
  return HWL_SUCCESS;
}

HWL_STATUS _HwlLan40gWriteSharedFlashImage(HwlAdapter* adapter, const std::uint8_t* image, std::uint32_t length,
                                           HwlProgressCallback progress) {
  return Report("Error: _HwlLan40gWriteSharedFlashImage returned %x\n",
                WriteSharedImage(adapter, 0, image, length, progress));
}

// Module 0, the shadow RAM, is left as the device has it.
HWL_STATUS _HwlLan40gWriteSharedFlashImageWithoutModule0(HwlAdapter* adapter, const std::uint8_t* image,
                                                         std::uint32_t length, HwlProgressCallback progress) {
  return Report("Error: _HwlLan40gWriteSharedFlashImage returned %x\n",
                WriteSharedImage(adapter, 1, image, length, progress));
}
