// The serial lines and FLSW registers through which the generic flash layer
// reaches a gigabit adapter's flash, and the queries that report what
// identification found.
#include "gbe1_flash_setup.h"
#include "gbe1_context.h"
#include "gbe1_flash.h"
#include "gbe1_polls.h"
#include "gbe1_register_access.h"
#include "hwl_flash_i.h"
#include "hwl_status.h"

namespace {

using namespace gbe1_access;

constexpr HWL_DEBUG_MASK kFlashTrace = 0x80000;

constexpr std::uint32_t kControl = 0x0000;
constexpr std::uint32_t kEepromControl = 0x0010;
constexpr std::uint32_t kExtendedControl = 0x0018;
constexpr std::uint32_t kFlashAccess = 0x001C;
constexpr std::uint32_t kFennickLines = 0x1201C;

constexpr std::uint32_t kRequest = 1u << 4;
constexpr std::uint32_t kGrant = 1u << 5;
constexpr std::uint32_t kGrantPollUs = 100;

// Code 7's lines sit in device control and extended control.
constexpr std::uint32_t kLomreyDirections = (1u << 10) | (1u << 11);  // extended control: drive clock and select
constexpr std::uint32_t kLomreyDataInput = 1u << 22;                  // control: data-out pin as input
constexpr std::uint32_t kLomreyDataDrive = 1u << 23;                  // control: data-in pin driven
constexpr std::uint32_t kLomreyEnable = 1u << 4;                      // extended control

constexpr std::uint32_t kVerifyStartRalvo = 0x8000;

struct SerialLines {
  std::uint32_t control;
  std::uint32_t clock;
  std::uint32_t select;
  std::uint32_t data;
  std::uint32_t data_out;  // towards the flash
  std::uint32_t data_in;   // from the flash
  std::uint8_t data_in_shift;
};

constexpr SerialLines kLomreyLines = {.control = kExtendedControl, .clock = 0x40, .select = 0x80, .data = kControl,
                                      .data_out = 0x80000, .data_in = 0x40000, .data_in_shift = 18};
constexpr SerialLines kFennickSerialLines = {.control = kFennickLines, .clock = 0x1, .select = 0x2,
                                             .data = kFennickLines, .data_out = 0x4, .data_in = 0x8,
                                             .data_in_shift = 3};
constexpr SerialLines kFlaLines = {.control = kFlashAccess, .clock = 0x1, .select = 0x2, .data = kFlashAccess,
                                   .data_out = 0x4, .data_in = 0x8, .data_in_shift = 3};

// Select high, data low, clock low: the idle lines.
void IdleLines(HwlAdapter* adapter) {
  _HwlSerialFlashSetChipSelect(adapter, 1);
  _HwlSerialFlashSetDataOut(adapter, 0);
  _HwlSerialFlashLowerClock(adapter);
}

bool IsHandleValid(HwlAdapter* adapter) { return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__); }

}  // namespace

void _HwlGbe1SetupSerialFlashInterface(HwlAdapter* adapter) {
  HwlFlashInfo& flash = adapter->FlashInfo;
  const std::uint32_t code = Gbe1MacCode(adapter);
  const SerialLines& lines = code == GBE1_CODE_LOMREY    ? kLomreyLines
                            : code == GBE1_CODE_FENNICK ? kFennickSerialLines
                                                        : kFlaLines;
  flash.SpiControlRegister = lines.control;
  flash.SpiClockMask = lines.clock;
  flash.SpiSelectMask = lines.select;
  flash.SpiDataRegister = lines.data;
  flash.SpiDataOutMask = lines.data_out;
  flash.SpiDataInMask = lines.data_in;
  flash.SpiDataInShift = lines.data_in_shift;
  flash.Acquire = _HwlGbe1AcquireSerialFlash;
  flash.Release = _HwlGbe1ReleaseSerialFlash;
}

void _HwlGbe1SetupFlswRegisters(HwlAdapter* adapter) {
  HwlFlashInfo& flash = adapter->FlashInfo;
  flash.FlswControlRegister = 0;
  flash.FlswDataRegister = 0;
  flash.FlswCountRegister = 0;
  if (Gbe1MacCode(adapter) != GBE1_CODE_FENNICK) return;
  flash.FlswControlRegister = 0x12048;
  flash.FlswDataRegister = 0x1204C;
  flash.FlswCountRegister = 0x12050;
}

HWL_STATUS _HwlGbe1AcquireSerialFlash(HwlAdapter* adapter) {
  const HwlFlashInfo& flash = adapter->FlashInfo;
  if (Gbe1MacCode(adapter) == GBE1_CODE_LOMREY) {
    IdleLines(adapter);
    std::uint32_t control = ReadMac(adapter, kControl);
    std::uint32_t extended = ReadMac(adapter, kExtendedControl);
    control = (control & ~kLomreyDataInput) | kLomreyDataDrive;
    extended |= kLomreyDirections;
    WriteMac(adapter, kControl, control);
    WriteMac(adapter, kExtendedControl, extended);
    WriteMac(adapter, kExtendedControl, ReadMac(adapter, kExtendedControl) | kLomreyEnable);
    return HWL_SUCCESS;
  }
  const std::uint32_t offset = flash.SpiControlRegister;
  WriteMac(adapter, offset, ReadMac(adapter, offset) | kRequest);
  bool granted = false;
  for (std::uint32_t poll = 0; poll < gGbe1Polls.FlashGrant && !granted; ++poll) {
    granted = (ReadMac(adapter, offset) & kGrant) != 0;
    if (!granted) HwlDelayMicroseconds(kGrantPollUs);
  }
  // The callback has no way to report it; the command that follows fails
  // on lines it does not own.
  if (!granted) HwlDebugPrint(kFlashTrace, "Serial flash access was not granted\n");
  IdleLines(adapter);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1ReleaseSerialFlash(HwlAdapter* adapter) {
  const HwlFlashInfo& flash = adapter->FlashInfo;
  if (Gbe1MacCode(adapter) == GBE1_CODE_LOMREY) {
    IdleLines(adapter);
    WriteMac(adapter, kExtendedControl, ReadMac(adapter, kExtendedControl) & ~kLomreyEnable);
    WriteMac(adapter, kControl, ReadMac(adapter, kControl) & ~kLomreyDataDrive);
    WriteMac(adapter, kExtendedControl, ReadMac(adapter, kExtendedControl) & ~kLomreyDirections);
    return HWL_SUCCESS;
  }
  const std::uint32_t offset = flash.SpiControlRegister;
  WriteMac(adapter, offset, ReadMac(adapter, offset) & ~kRequest);
  return HWL_SUCCESS;
}

// ---- queries --------------------------------------------------------------------------------
HWL_STATUS HwlGbe1GetFlashAddress(HwlAdapter* adapter, HWL_DEVICE_ADDRESS* mapping, std::uint64_t* physical) {
  if (!IsHandleValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (mapping == nullptr) return 1;
  (void)HwlGbe1MapAndIdFlash(adapter);  // the record says what was found
  const HwlFlashInfo& flash = adapter->FlashInfo;
  if (flash.FlashId == 0 || flash.WindowPhysical == 0 || flash.WindowVirtual == 0) {
    return HwlStatus(kHwlFlashDoesNotExist);
  }
  *mapping = flash.WindowVirtual;
  if (physical != nullptr) *physical = flash.WindowPhysical;
  return HWL_SUCCESS;
}

HWL_STATUS HwlGbe1GetFlashInfo(HwlAdapter* adapter, HwlFlashInfo* info) {
  if (!IsHandleValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (info == nullptr) return 1;
  (void)HwlGbe1MapAndIdFlash(adapter);  // the ID says what was found
  *info = adapter->FlashInfo;
  const char* name = nullptr;
  return HwlGetFlashPartNameForId(adapter->FlashInfo.FlashId, &name);
}

HWL_STATUS HwlGbe1GetFlashSize(HwlAdapter* adapter, std::uint32_t* size) {
  if (!IsHandleValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (size == nullptr) return 1;
  (void)HwlGbe1MapAndIdFlash(adapter);  // the ID says what was found
  *size = adapter->FlashInfo.FlashSize;
  const char* name = nullptr;
  return HwlGetFlashPartNameForId(adapter->FlashInfo.FlashId, &name);
}

HWL_STATUS HwlGbe1GetFlashId(HwlAdapter* adapter, std::uint16_t* id) {
  if (!IsHandleValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (id == nullptr) return 1;
  (void)HwlGbe1MapAndIdFlash(adapter);  // the ID says what was found
  *id = adapter->FlashInfo.FlashId;
  const char* name = nullptr;
  return HwlGetFlashPartNameForId(adapter->FlashInfo.FlashId, &name);
}

std::uint32_t _HwlGbe1GetNvmType(HwlAdapter* adapter) {
  if ((ReadMac(adapter, kEepromControl) & (1u << 19)) == 0) return 2;
  return (ReadMac(adapter, kFlashAccess) & (1u << 6)) == 0 ? 1 : 0;
}

HWL_STATUS _HwlGbe1GetFlashVerifyStartOffset(HwlAdapter* adapter, std::uint32_t* offset) {
  if (!IsHandleValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (offset == nullptr) return 1;
  if (Gbe1MacCode(adapter) == GBE1_CODE_RALVO) *offset += kVerifyStartRalvo;
  return HWL_SUCCESS;
}
