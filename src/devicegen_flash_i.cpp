// The generic flash layer the adapter modules install as their default flash
// operations: byte, word and dword access through the flash window,
// identification, erase and programming of parallel parts, and the
// whole-image, region and shared-image writers that choose between the
// parallel algorithms and the serial ones.
//
// Every device access goes through the adapter's own flash operations, so a
// module that wraps one (write enabling, ownership) wraps them all.
#include <cstdint>

#include "hwl_internal.h"
#include "hwl_adapter.h"
#include "hwl_flash_i.h"
#include "hwl_polls_i.h"
#include "hwl_status.h"

namespace {

constexpr HWL_DEBUG_MASK kEntryTrace = 0x10000;
constexpr HWL_DEBUG_MASK kIdentifyTrace = 0x10200;
constexpr HWL_DEBUG_MASK kFlashTrace = 0x80000;

// Parallel command addresses.
constexpr std::uint32_t kCommandAddress = 0x5555;
constexpr std::uint32_t kUnlockAddress = 0x2AAA;
constexpr std::uint8_t kUnlock1 = 0xAA;
constexpr std::uint8_t kUnlock2 = 0x55;
constexpr std::uint8_t kIdCommand = 0x90;
constexpr std::uint8_t kReadModeCommand = 0xF0;
constexpr std::uint8_t kEraseSetupCommand = 0x80;
constexpr std::uint8_t kChipEraseCommand = 0x10;
constexpr std::uint8_t kProgramCommand = 0xA0;  // also the erase-verify command of the older parts
constexpr std::uint8_t kSingleProgramCommand = 0x40;
constexpr std::uint8_t kProgramVerifyCommand = 0xC0;
constexpr std::uint8_t kSingleEraseCommand = 0x20;
constexpr std::uint8_t kErased = 0xFF;
constexpr std::uint8_t kToggleBit = 0x40;

constexpr std::uint32_t kProgressStep = 1024;

// The shared image: the EEPROM portion at 0 or 0x1000, the flash part from
// 0x2000 on.
constexpr std::uint32_t kEepromKindFlash = 2;  // the EEPROM words are held in the flash
constexpr std::uint32_t kSharedImageMinimum = 0x100000;
constexpr std::uint32_t kSecondEepromPortion = 0x1000;
constexpr std::uint32_t kEepromPortionBytes = 4096;
constexpr std::uint32_t kEepromPortionWords = kEepromPortionBytes / 2;
constexpr std::uint32_t kSharedFlashStart = 0x2000;
constexpr std::uint8_t kEepromSignatureMask = 0xC0;
constexpr std::uint8_t kEepromSignature = 0x40;

enum class ProgramMethod { kCommand40, kSectorBuffer, kJedecA0 };

struct ParallelPartRow {
  std::uint16_t Id;
  std::uint32_t Size;
  ProgramMethod Method;     // the command-40h parts erase by 20h 20h, the others by chip erase
  std::uint32_t PageBytes;  // the sector-buffer parts' page
};

// Two parts of a maker of our own (0x66) complete the command-40h group.
constexpr ParallelPartRow kParallelParts[] = {
    {0x012A, 0x40000, ProgramMethod::kCommand40, 0},
    {0x1F03, 0x10000, ProgramMethod::kJedecA0, 0},
    {0x1F05, 0x20000, ProgramMethod::kJedecA0, 0},
    {0x1F07, 0x40000, ProgramMethod::kJedecA0, 0},
    {0x1F13, 0x80000, ProgramMethod::kJedecA0, 0},
    {0x1F17, 0x20000, ProgramMethod::kJedecA0, 0},
    {0x1F35, 0x20000, ProgramMethod::kSectorBuffer, 128},
    {0x1F3D, 0x10000, ProgramMethod::kJedecA0, 0},
    {0x1FBA, 0x40000, ProgramMethod::kSectorBuffer, 256},
    {0x1FDC, 0x8000, ProgramMethod::kSectorBuffer, 64},
    {0x2002, 0x10000, ProgramMethod::kCommand40, 0},
    {0x2027, 0x10000, ProgramMethod::kJedecA0, 0},
    {0x31B4, 0x20000, ProgramMethod::kCommand40, 0},
    {0x31B8, 0x10000, ProgramMethod::kCommand40, 0},
    {0x31B9, 0x8000, ProgramMethod::kCommand40, 0},
    {0x31BD, 0x40000, ProgramMethod::kCommand40, 0},
    {0x6601, 0x20000, ProgramMethod::kCommand40, 0},
    {0x6602, 0x40000, ProgramMethod::kCommand40, 0},
    {0xBF3D, 0x10000, ProgramMethod::kSectorBuffer, 128},
    {0xBFB4, 0x10000, ProgramMethod::kJedecA0, 0},
    {0xBFD4, 0x10000, ProgramMethod::kJedecA0, 0},
    {0xBFD5, 0x20000, ProgramMethod::kJedecA0, 0},
    {0xBFD6, 0x40000, ProgramMethod::kJedecA0, 0},
    {0xBFD7, 0x80000, ProgramMethod::kJedecA0, 0},
};

// Null for an ID no parallel row holds: a serial part.
const ParallelPartRow* FindParallelPart(std::uint16_t id) {
  for (const ParallelPartRow& row : kParallelParts) {
    if (row.Id == id) return &row;
  }
  return nullptr;
}

inline bool IsHandleValid(const HwlAdapter* adapter) { return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__); }
[[nodiscard]] HWL_STATUS InvalidHandle() { return HwlStatus(kHwlAdapterHandleIsInvalid); }
[[nodiscard]] HWL_STATUS FlashWriteFailed() { return HwlStatus(kHwlFlashWriteFailed); }
[[nodiscard]] HWL_STATUS FlashImageIsBad() { return HwlStatus(kHwlFlashImageIsBad); }
[[nodiscard]] HWL_STATUS FlashIndexIsBad() { return HwlStatus(kHwlFlashIndexIsBadOrOurOfRange); }

// The size the module reports; its status only says whether the ID means a
// part, which identification has yet to find out.
std::uint32_t FlashSize(HwlAdapter* adapter) {
  std::uint32_t size = 0;
  (void)HwlGetFlashSize(adapter, &size);
  return size;
}

// Whether `width` bytes at `offset` lie within `size`, without wrapping.
bool Fits(std::uint32_t offset, std::uint32_t width, std::uint32_t size) {
  return offset <= size && width <= size - offset;
}

template <typename Value, typename Read>
[[nodiscard]] HWL_STATUS ReadWindow(HwlAdapter* adapter, std::uint32_t offset, Value* value, Read read) {
  if (!IsHandleValid(adapter)) return InvalidHandle();
  const std::uint32_t size = FlashSize(adapter);
  const HWL_DEVICE_ADDRESS window = adapter->FlashInfo.WindowVirtual;
  if (value == nullptr || window == 0 || !Fits(offset, sizeof(Value), size)) return HWL_INVALID_PARAMETER;
  *value = read(window + offset);
  return HWL_SUCCESS;
}

template <typename Value, typename Write>
[[nodiscard]] HWL_STATUS WriteWindow(HwlAdapter* adapter, std::uint32_t offset, Value value, Write write) {
  if (!IsHandleValid(adapter)) return InvalidHandle();
  const std::uint32_t size = FlashSize(adapter);
  const HWL_DEVICE_ADDRESS window = adapter->FlashInfo.WindowVirtual;
  if (window == 0 || !Fits(offset, sizeof(Value), size)) return HWL_INVALID_PARAMETER;
  HwlDelayMicroseconds(2);
  write(window + offset, value);
  return HWL_SUCCESS;
}

std::uint8_t ReadByte(HwlAdapter* adapter, std::uint32_t offset) {
  std::uint8_t value = 0;
  // A byte that cannot be read reads 0; the callers judge the bytes, not the reads.
  (void)HwlReadFlash8(adapter, offset, &value);
  return value;
}

void WriteByte(HwlAdapter* adapter, std::uint32_t offset, std::uint8_t value) {
  // A write that did not land shows in the read-back that follows it.
  (void)HwlWriteFlash8(adapter, offset, value);
}

void UnlockedCommand(HwlAdapter* adapter, std::uint8_t command) {
  WriteByte(adapter, kCommandAddress, kUnlock1);
  WriteByte(adapter, kUnlockAddress, kUnlock2);
  WriteByte(adapter, kCommandAddress, command);
}

// A running program or erase toggles bit 6 on every read.
[[nodiscard]] HWL_STATUS TogglePoll(HwlAdapter* adapter) {
  for (std::uint32_t pair = 0; pair < gHwlPolls.ToggleReadPairs; ++pair) {
    const std::uint8_t first = ReadByte(adapter, 0);
    const std::uint8_t second = ReadByte(adapter, 0);
    if ((first & kToggleBit) == (second & kToggleBit)) return HWL_SUCCESS;
    HwlDelayMicroseconds(10);
  }
  return FlashWriteFailed();
}

void ReportProgress(HwlProgressCallback progress, std::uint32_t offset, std::uint32_t length) {
  if (progress == nullptr || offset % kProgressStep != 0) return;
  progress(static_cast<std::uint8_t>(std::uint64_t{offset} * 100 / length));
}

bool IsBlank(HwlAdapter* adapter, std::uint32_t size) {
  for (std::uint32_t offset = 0; offset < size; ++offset) {
    if (ReadByte(adapter, offset) != kErased) return false;
  }
  return true;
}

// 20h 20h erases the whole part; A0h at a byte makes it read back for the
// erase check.
[[nodiscard]] HWL_STATUS BlockErase(HwlAdapter* adapter, std::uint32_t size) {
  // The attempts below read back what the part did with the commands.
  (void)HwlEnableFlashWrites(adapter);
  HWL_STATUS status = HwlStatus(kHwlIoFailure);
  for (std::uint32_t attempt = 0; attempt < gHwlPolls.BlockErases; ++attempt) {
    WriteByte(adapter, 0, kSingleEraseCommand);
    WriteByte(adapter, 0, kSingleEraseCommand);
    HwlDelayMilliseconds(20);
    status = HWL_SUCCESS;
    for (std::uint32_t offset = 0; offset < size; ++offset) {
      WriteByte(adapter, offset, kProgramCommand);
      HwlDelayMicroseconds(10);
      if (ReadByte(adapter, offset) != kErased) {
        status = HwlStatus(kHwlIoFailure);
        break;
      }
    }
    if (status == HWL_SUCCESS) break;
  }
  // Writes are switched off again on every road; the erase's result stands.
  (void)HwlDisableFlashWrites(adapter);
  return status;
}

[[nodiscard]] HWL_STATUS ProgramCommand40(HwlAdapter* adapter, const std::uint8_t* image, std::uint32_t length,
                                          HwlProgressCallback progress) {
  for (std::uint32_t offset = 0; offset < length; ++offset) {
    ReportProgress(progress, offset, length);
    bool programmed = false;
    for (std::uint32_t attempt = 0; attempt < gHwlPolls.BytePrograms && !programmed; ++attempt) {
      WriteByte(adapter, 0, kSingleProgramCommand);
      WriteByte(adapter, offset, image[offset]);
      HwlDelayMicroseconds(20);
      WriteByte(adapter, 0, kProgramVerifyCommand);
      HwlDelayMicroseconds(10);
      programmed = ReadByte(adapter, offset) == image[offset];
    }
    if (!programmed) return FlashWriteFailed();
  }
  return HWL_SUCCESS;
}

// One verify pass: stops at the page's earliest byte that differs.
bool PageMatches(HwlAdapter* adapter, const std::uint8_t* image, std::uint32_t start, std::uint32_t count) {
  for (std::uint32_t at = start; at < start + count; ++at) {
    if (ReadByte(adapter, at) != image[at]) return false;
  }
  return true;
}

[[nodiscard]] HWL_STATUS ProgramSectorBuffer(HwlAdapter* adapter, const std::uint8_t* image, std::uint32_t length,
                                             HwlProgressCallback progress, std::uint32_t page) {
  for (std::uint32_t start = 0; start < length; start += page) {
    ReportProgress(progress, start, length);
    const std::uint32_t count = length - start < page ? length - start : page;
    UnlockedCommand(adapter, kProgramCommand);
    HwlDelayMicroseconds(10);
    for (std::uint32_t at = start; at < start + count; ++at) WriteByte(adapter, at, image[at]);
    HwlDelayMicroseconds(50);
    for (std::uint32_t poll = 0; poll < gHwlPolls.PageToggles; ++poll) {
      if (TogglePoll(adapter) == HWL_SUCCESS) break;
    }
    bool verified = false;
    for (std::uint32_t pass = 0; pass < gHwlPolls.PageVerifies && !verified; ++pass) {
      verified = PageMatches(adapter, image, start, count);
    }
    if (!verified) return FlashWriteFailed();
    if (length - start <= page) break;  // the last page; stepping on could wrap
  }
  return HWL_SUCCESS;
}

[[nodiscard]] HWL_STATUS ProgramJedecA0(HwlAdapter* adapter, const std::uint8_t* image, std::uint32_t length,
                                        HwlProgressCallback progress) {
  for (std::uint32_t offset = 0; offset < length; ++offset) {
    ReportProgress(progress, offset, length);
    const std::uint8_t value = image[offset];
    if (value == kErased) continue;  // an erased part holds it already
    UnlockedCommand(adapter, kProgramCommand);
    WriteByte(adapter, offset, value);
    HwlDelayMicroseconds(50);
    for (std::uint32_t poll = 0; poll < gHwlPolls.ByteToggles; ++poll) {
      if (TogglePoll(adapter) == HWL_SUCCESS) break;
      HwlDelayMicroseconds(50);
    }
    bool programmed = false;
    for (std::uint32_t read = 0; read < gHwlPolls.ByteReadBacks && !programmed; ++read) {
      programmed = ReadByte(adapter, offset) == value;
      if (!programmed) HwlDelayMicroseconds(50);
    }
    if (!programmed) return FlashWriteFailed();
  }
  if (progress != nullptr) progress(100);
  ReadByte(adapter, 0);
  return HWL_SUCCESS;
}

[[nodiscard]] HWL_STATUS ProgramImage(HwlAdapter* adapter, const std::uint8_t* image, std::uint32_t length,
                                      HwlProgressCallback progress) {
  const ParallelPartRow* row = FindParallelPart(adapter->FlashInfo.FlashId);
  if (row == nullptr) return _HwlSerialFlashProgram(adapter, image, length, 0, progress);
  switch (row->Method) {
    case ProgramMethod::kCommand40: return ProgramCommand40(adapter, image, length, progress);
    case ProgramMethod::kSectorBuffer: return ProgramSectorBuffer(adapter, image, length, progress, row->PageBytes);
    case ProgramMethod::kJedecA0: return ProgramJedecA0(adapter, image, length, progress);
  }
  return FlashWriteFailed();
}

// Runs `erase` until it succeeds, at most 10 times.
template <typename Erase>
[[nodiscard]] HWL_STATUS RetryErase(Erase erase) {
  HWL_STATUS status = HWL_SUCCESS;
  for (std::uint32_t attempt = 0; attempt < gHwlPolls.ImageErases; ++attempt) {
    status = erase();
    if (status == HWL_SUCCESS) return status;
  }
  HwlDebugPrint(kFlashTrace, "Flash erase error\n");
  return status;
}

}  // namespace

// ---- window access ---------------------------------------------------------------------------
HWL_STATUS _HwlGenericReadFlash32(HwlAdapter* Adapter, std::uint32_t Offset, std::uint32_t* Value) {
  return ReadWindow(Adapter, Offset, Value, HwlReadMmio32);
}

HWL_STATUS _HwlGenericReadFlash16(HwlAdapter* Adapter, std::uint32_t Offset, std::uint16_t* Value) {
  return ReadWindow(Adapter, Offset, Value, HwlReadMmio16);
}

HWL_STATUS _HwlGenericReadFlash8(HwlAdapter* Adapter, std::uint32_t Offset, std::uint8_t* Value) {
  return ReadWindow(Adapter, Offset, Value, HwlReadMmio8);
}

HWL_STATUS _HwlGenericWriteFlash32(HwlAdapter* Adapter, std::uint32_t Offset, std::uint32_t Value) {
  return WriteWindow(Adapter, Offset, Value, HwlWriteMmio32);
}

HWL_STATUS _HwlGenericWriteFlash16(HwlAdapter* Adapter, std::uint32_t Offset, std::uint16_t Value) {
  return WriteWindow(Adapter, Offset, Value, HwlWriteMmio16);
}

HWL_STATUS _HwlGenericWriteFlash8(HwlAdapter* Adapter, std::uint32_t Offset, std::uint8_t Value) {
  return WriteWindow(Adapter, Offset, Value, HwlWriteMmio8);
}

// ---- parallel parts --------------------------------------------------------------------------
std::uint32_t _HwlGetParallelFlashSize(std::uint16_t Id) {
  const ParallelPartRow* row = FindParallelPart(Id);
  if (row != nullptr) return row->Size;
  HwlDebugPrint(kFlashTrace, "Flash ID 0x%04x not recognized\n", Id);
  return 0;
}

HWL_STATUS _HwlGetFlashIdAndSize(HwlAdapter* Adapter, std::uint32_t* Size, std::uint16_t* Id) {
  if (Size == nullptr || Id == nullptr) return HWL_INVALID_PARAMETER;
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  HwlDebugPrint(kIdentifyTrace, "Entering _HwlGetFlashIdAndSize - Issuing Parallel Flash ID Command\n");
  // The ID read back shows whether the part took the commands.
  (void)HwlEnableFlashWrites(Adapter);
  UnlockedCommand(Adapter, kIdCommand);
  HwlDelayMicroseconds(10);
  const std::uint8_t maker = ReadByte(Adapter, 0);
  const std::uint8_t device = ReadByte(Adapter, 1);
  *Id = static_cast<std::uint16_t>(maker << 8 | device);
  UnlockedCommand(Adapter, kReadModeCommand);
  HwlDelayMicroseconds(10);
  (void)HwlDisableFlashWrites(Adapter);
  *Size = _HwlGetParallelFlashSize(*Id);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlParallelChipEraseWait(HwlAdapter* Adapter, std::uint32_t Attempts) {
  bool done = false;
  for (std::uint32_t attempt = 0; attempt < Attempts && !done; ++attempt) {
    HwlDelayMicroseconds(50);
    done = TogglePoll(Adapter) == HWL_SUCCESS;
  }
  // Writes are switched off again on every road; the poll's result stands.
  (void)HwlDisableFlashWrites(Adapter);
  if (done) return HWL_SUCCESS;
  HwlDebugPrint(kFlashTrace, "Flash polling didnt work. Checking flash manually\n");
  const std::uint32_t size = FlashSize(Adapter);
  for (std::uint32_t offset = 0; offset < size; ++offset) {
    const std::uint8_t value = ReadByte(Adapter, offset);
    if (value != kErased) {
      HwlDebugPrint(kFlashTrace, "Byte %d did not erase. Contains: %02x\n", static_cast<int>(offset), value);
      return FlashWriteFailed();
    }
  }
  return HWL_SUCCESS;
}

HWL_STATUS _HwlParallelFlashEraseImage(HwlAdapter* Adapter) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  const std::uint32_t size = FlashSize(Adapter);
  if (IsBlank(Adapter, size)) return HWL_SUCCESS;
  const ParallelPartRow* row = FindParallelPart(Adapter->FlashInfo.FlashId);
  if (row != nullptr && row->Method == ProgramMethod::kCommand40) return BlockErase(Adapter, size);
  // The toggle poll and the read-back judge the erase.
  (void)HwlEnableFlashWrites(Adapter);
  UnlockedCommand(Adapter, kEraseSetupCommand);
  UnlockedCommand(Adapter, kChipEraseCommand);
  return _HwlParallelChipEraseWait(Adapter, gHwlPolls.ChipEraseToggles);
}

// ---- the writers -----------------------------------------------------------------------------
HWL_STATUS _HwlGenericWriteFlashImage(HwlAdapter* Adapter, const std::uint8_t* Image, std::uint32_t Length,
                                      HwlProgressCallback Progress) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  const bool serial = Adapter->FlashInfo.SerialIdentified != 0;
  const std::uint32_t capacity = serial ? Adapter->FlashInfo.SerialFlashSize : FlashSize(Adapter);
  if (Image == nullptr || Length > capacity) return FlashImageIsBad();
  HWL_STATUS status = RetryErase([&] {
    return serial ? _HwlSerialFlashEraseForImage(Adapter, Length) : HwlEraseFlashImage(Adapter);
  });
  if (status != HWL_SUCCESS) return status;
  HwlDelayMicroseconds(100);
  ReadByte(Adapter, 0);
  // The program methods read back every byte they write.
  (void)HwlEnableFlashWrites(Adapter);
  status = ProgramImage(Adapter, Image, Length, Progress);
  (void)HwlDisableFlashWrites(Adapter);
  return status;
}

HWL_STATUS _HwlGenericWriteFlashRegion(HwlAdapter* Adapter, const std::uint8_t* Data, std::uint32_t Length,
                                       std::uint32_t Offset, HwlProgressCallback Progress) {
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  const HwlFlashInfo& info = Adapter->FlashInfo;
  if (info.SerialIdentified == 0) return HwlStatus(kHwlNotImplemented);
  const std::uint32_t capacity = info.SerialFlashSize;
  if (Offset > capacity) {
    HwlDebugPrint(kFlashTrace, "Incorrect Region Offset 0x%X\n", Offset);
    return FlashIndexIsBad();
  }
  if (Data == nullptr || Length > capacity - Offset) return FlashImageIsBad();
  const std::uint32_t granule = info.Part.SmallSectorSize != 0 ? info.Part.SmallSectorSize : info.Part.BlockSize;
  if (granule == 0) {
    HwlDebugPrint(kFlashTrace,
                  "Flash sector erase not supported on this hardware.  Unable to program flash at region offset "
                  "0x%X\n",
                  Offset);
    return FlashIndexIsBad();
  }
  if (Offset % granule != 0) {
    HwlDebugPrint(kFlashTrace,
                  "Flash region offset does not align to Flash sector size.  Sector size = 0x%X and requested "
                  "Region Offset = 0x%X\n",
                  granule, Offset);
    return FlashIndexIsBad();
  }
  HWL_STATUS status = RetryErase([&] { return _HwlSerialFlashEraseSectors(Adapter, Offset, Length); });
  if (status != HWL_SUCCESS) return status;
  HwlDelayMicroseconds(100);
  ReadByte(Adapter, 0);
  // The serial program reads the part's status after every command.
  (void)HwlEnableFlashWrites(Adapter);
  status = _HwlSerialFlashProgram(Adapter, Data, Length, Offset, Progress);
  (void)HwlDisableFlashWrites(Adapter);
  return status;
}

HWL_STATUS _HwlGenericEraseFlashRegion(HwlAdapter* Adapter, std::uint32_t Offset, std::uint32_t Length) {
  return _HwlSerialFlashEraseSectors(Adapter, Offset, Length);
}

// The EEPROM portion's manageability CRCs are brought up to date on a copy:
// the caller's image is left as it was given.
HWL_STATUS HwlGenericWriteSharedFlashImage(HwlAdapter* Adapter, const std::uint8_t* Image, std::uint32_t Length,
                                           HwlProgressCallback Progress) {
  HwlDebugPrint(kEntryTrace, "Entering HwlGenericWriteSharedFlashImage. \n");
  if (!IsHandleValid(Adapter)) return InvalidHandle();
  if (Image == nullptr) return HWL_INVALID_PARAMETER;
  const HwlEepromInfo* eeprom = HwlGetEepromInfo(Adapter);
  if (eeprom == nullptr || eeprom->Kind != kEepromKindFlash) return HwlStatus(kHwlNotImplemented);
  if (Length < kSharedImageMinimum || Length > FlashSize(Adapter)) return FlashImageIsBad();

  std::uint32_t portion = 0;
  if ((Image[0] & kEepromSignatureMask) == kEepromSignature) {
    portion = 0;
  } else if ((Image[kSecondEepromPortion] & kEepromSignatureMask) == kEepromSignature) {
    portion = kSecondEepromPortion;
  } else {
    return HwlStatus(kHwlEepromImageIsBad);
  }

  auto* words = static_cast<std::uint16_t*>(HwlAllocateMemory(kEepromPortionBytes, __FILE__, __LINE__));
  if (words == nullptr) return HwlStatus(kHwlResourceAllocationFailed);
  for (std::uint32_t word = 0; word < kEepromPortionWords; ++word) {
    const std::uint8_t* bytes = Image + portion + 2 * word;
    words[word] = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
  }
  HWL_STATUS status = HwlUpdateManageabilityCrcs(Adapter, words, kEepromPortionWords);
  if (status == HWL_SUCCESS) {
    HwlDebugPrint(kFlashTrace, "Writing Flash portion of shared flash image.\n");
    status = HwlWriteFlashRegion(Adapter, Image + kSharedFlashStart, Length - kSharedFlashStart, kSharedFlashStart,
                                 Progress);
  }
  if (status == HWL_SUCCESS) {
    HwlDebugPrint(kFlashTrace, "Writing EEPROM portion of shared flash image.\n");
    status = HwlWriteSharedEepromImage(Adapter, words, kEepromPortionWords, 0, 1, nullptr);
  }
  HwlFreeMemory(words, __FILE__, __LINE__);
  return status;
}

HWL_STATUS _HwlReportFlashTimeout(HwlAdapter*) { return HwlStatus(kHwlTimeoutError); }

HWL_STATUS _HwlAnswerFlashAddress(HwlAdapter* Adapter, HWL_DEVICE_ADDRESS* Mapping, std::uint64_t* Physical) {
  const HwlFlashInfo& flash = Adapter->FlashInfo;
  if (flash.FlashId == 0 || flash.WindowPhysical == 0 || flash.WindowVirtual == 0) {
    return HwlStatus(kHwlFlashDoesNotExist);
  }
  *Mapping = flash.WindowVirtual;
  if (Physical != nullptr) *Physical = flash.WindowPhysical;
  return HWL_SUCCESS;
}
