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

constexpr HwlSerialFlashLines kLomreyLines = {.Control = kExtendedControl, .ClockMask = 0x40, .SelectMask = 0x80,
                                              .Data = kControl, .DataOutMask = 0x80000, .DataInMask = 0x40000,
                                              .DataInShift = 18};
constexpr HwlSerialFlashLines kFennickSerialLines = {.Control = kFennickLines, .ClockMask = 0x1, .SelectMask = 0x2,
                                                     .Data = kFennickLines, .DataOutMask = 0x4, .DataInMask = 0x8,
                                                     .DataInShift = 3};
constexpr HwlSerialFlashLines kFlaLines = {.Control = kFlashAccess, .ClockMask = 0x1, .SelectMask = 0x2,
                                           .Data = kFlashAccess, .DataOutMask = 0x4, .DataInMask = 0x8,
                                           .DataInShift = 3};

bool IsHandleValid(HwlAdapter* adapter) { return HwlIsAdapterHandleValid(adapter, __FILE__, __LINE__); }

}  // namespace

void _HwlGbe1SetupSerialFlashInterface(HwlAdapter* adapter) {
  const std::uint32_t code = Gbe1MacCode(adapter);
  const HwlSerialFlashLines& lines = code == GBE1_CODE_LOMREY    ? kLomreyLines
                                     : code == GBE1_CODE_FENNICK ? kFennickSerialLines
                                                                 : kFlaLines;
  _HwlSetSerialFlashLines(adapter, lines, _HwlGbe1AcquireSerialFlash, _HwlGbe1ReleaseSerialFlash);
}

void _HwlGbe1SetupFlswRegisters(HwlAdapter* adapter) {
  _HwlSetFlswRegisters(adapter, Gbe1MacCode(adapter) == GBE1_CODE_FENNICK ? 0x12048 : 0);
}

HWL_STATUS _HwlGbe1AcquireSerialFlash(HwlAdapter* adapter) {
  const HwlFlashInfo& flash = adapter->FlashInfo;
  if (Gbe1MacCode(adapter) == GBE1_CODE_LOMREY) {
    _HwlIdleSerialFlashLines(adapter);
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
  _HwlIdleSerialFlashLines(adapter);
  return HWL_SUCCESS;
}

HWL_STATUS _HwlGbe1ReleaseSerialFlash(HwlAdapter* adapter) {
  const HwlFlashInfo& flash = adapter->FlashInfo;
  if (Gbe1MacCode(adapter) == GBE1_CODE_LOMREY) {
    _HwlIdleSerialFlashLines(adapter);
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
  return _HwlAnswerFlashAddress(adapter, mapping, physical);
}

HWL_STATUS HwlGbe1GetFlashInfo(HwlAdapter* adapter, HwlFlashInfo* info) {
  if (!IsHandleValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (info == nullptr) return 1;
  (void)HwlGbe1MapAndIdFlash(adapter);  // the ID says what was found
  *info = adapter->FlashInfo;
  // Only the status counts: without a name to fill the part table is not searched (a flash read asks per byte).
  return HwlGetFlashPartNameForId(adapter->FlashInfo.FlashId, nullptr);
}

HWL_STATUS HwlGbe1GetFlashSize(HwlAdapter* adapter, std::uint32_t* size) {
  if (!IsHandleValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (size == nullptr) return 1;
  (void)HwlGbe1MapAndIdFlash(adapter);  // the ID says what was found
  *size = adapter->FlashInfo.FlashSize;
  // Only the status counts: without a name to fill the part table is not searched (a flash read asks per byte).
  return HwlGetFlashPartNameForId(adapter->FlashInfo.FlashId, nullptr);
}

HWL_STATUS HwlGbe1GetFlashId(HwlAdapter* adapter, std::uint16_t* id) {
  if (!IsHandleValid(adapter)) return HwlStatus(kHwlAdapterHandleIsInvalid);
  if (id == nullptr) return 1;
  (void)HwlGbe1MapAndIdFlash(adapter);  // the ID says what was found
  *id = adapter->FlashInfo.FlashId;
  // Only the status counts: without a name to fill the part table is not searched (a flash read asks per byte).
  return HwlGetFlashPartNameForId(adapter->FlashInfo.FlashId, nullptr);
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
