// The touch controller over HID: the driver service's registry values name
// the controller's vendor and product, the HID device with those IDs and a
// 513-byte input report is the one; one feature report asks for the sensor
// information and one brings it back.
#include "platform/touch_sensor.h"

#include <cstring>
#include <memory>
#include <new>

#include "console/messages.h"
#include "console/output.h"
#include "os/devices.h"
#include "os/files.h"
#include "os/hid.h"
#include "os/system.h"
#include "platform/registry_reader.h"

namespace {

constexpr const char* kConfigKey = "System\\CurrentControlSet\\services\\Padsense\\Parameters\\Config";
constexpr os::USHORT kTouchInputReportLength = 513;
constexpr int kTries = 10;
constexpr os::DWORD kRetryDelayMs = 10;
// A device path longer than this is not one the system makes.
constexpr os::DWORD kDetailLimit = 32 * 1024;

TouchSensorInfo gCachedInfo;
bool gCacheValid = false;

void StoreU32(std::uint8_t* at, std::uint32_t value) {
  for (int i = 0; i < 4; ++i) at[i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t LoadU32(const std::uint8_t* at) {
  return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
         static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

// The device path of one enumerated interface, or null.
std::unique_ptr<char[]> InterfacePath(os::HDEVINFO set, os::SpDeviceInterfaceData* interface_data) {
  os::DWORD size = 0;
  // The first call only asks the size.
  if (os::SetupDiGetDeviceInterfaceDetailA(set, interface_data, nullptr, 0, &size, nullptr) ||
      os::GetLastError() != os::ERROR_INSUFFICIENT_BUFFER) {
    return nullptr;
  }
  constexpr os::DWORD kPathOffset = offsetof(os::SpDeviceInterfaceDetailDataA, DevicePath);
  if (size <= kPathOffset || size > kDetailLimit) return nullptr;
  std::unique_ptr<char[]> buffer(new (std::nothrow) char[size]());
  if (!buffer) return nullptr;
  auto* detail = reinterpret_cast<os::SpDeviceInterfaceDetailDataA*>(buffer.get());
  detail->cbSize = sizeof(os::SpDeviceInterfaceDetailDataA);
  if (!os::SetupDiGetDeviceInterfaceDetailA(set, interface_data, detail, size, nullptr, nullptr)) return nullptr;
  // The path must end inside the buffer.
  if (std::memchr(buffer.get() + kPathOffset, '\0', size - kPathOffset) == nullptr) return nullptr;
  std::memmove(buffer.get(), buffer.get() + kPathOffset, size - kPathOffset);
  return buffer;
}

// Whether an open HID device is the touch controller. Its preparsed data is
// given back whatever the answer.
bool IsTouchController(os::Handle device, std::uint16_t vendor, std::uint16_t product) {
  os::HiddAttributes attributes{};
  if (!os::HidD_GetAttributes(device, &attributes)) return false;
  os::PHIDP_PREPARSED_DATA preparsed = nullptr;
  if (!os::HidD_GetPreparsedData(device, &preparsed)) return false;
  os::HidpCaps caps{};
  const bool have_caps = os::HidP_GetCaps(preparsed, &caps) == os::HIDP_STATUS_SUCCESS;
  os::HidD_FreePreparsedData(preparsed);
  // The IDs compare as the 16-bit values they are, whatever their top bit.
  return have_caps && attributes.ProductID == product && attributes.VendorID == vendor &&
         caps.InputReportByteLength == kTouchInputReportLength;
}

void ReportCommunicationError() {
  PrintMessage(kLevelError, "\nError %d: ", kErrTouchCommunication);
  PrintMessage(kLevelError, "%s\n", GetMessageText(kErrTouchCommunication));
}

}  // namespace

int OpenTouchDevice(os::Handle* device) {
  if (device == nullptr) return 0;
  std::int16_t vendor = 0;
  std::int16_t product = 0;
  if (ReadRegistryNumber(kConfigKey, "Manufacturer", &vendor) != 0) return 0;
  if (ReadRegistryNumber(kConfigKey, "Product", &product) != 0) return 0;

  os::Guid hid_class{};
  os::HidD_GetHidGuid(&hid_class);
  os::HDEVINFO set =
      os::SetupDiGetClassDevsA(&hid_class, nullptr, nullptr, os::DIGCF_PRESENT | os::DIGCF_DEVICEINTERFACE);
  if (set == os::INVALID_HANDLE_VALUE || set == nullptr) return 0;
  os::SecurityAttributes security{sizeof(os::SecurityAttributes), nullptr, os::TRUE};
  int found = 0;
  os::SpDeviceInterfaceData interface_data{};
  interface_data.cbSize = sizeof(interface_data);
  for (os::DWORD index = 0; found == 0 && os::SetupDiEnumDeviceInterfaces(set, nullptr, &hid_class, index, &interface_data);
       ++index) {
    const std::unique_ptr<char[]> path = InterfacePath(set, &interface_data);
    if (!path) continue;
    os::Handle candidate = os::CreateFileA(path.get(), os::GENERIC_READ | os::GENERIC_WRITE,
                                           os::FILE_SHARE_READ | os::FILE_SHARE_WRITE, &security, os::OPEN_EXISTING,
                                           os::FILE_FLAG_OVERLAPPED, nullptr);
    if (candidate == os::INVALID_HANDLE_VALUE || candidate == nullptr) continue;
    if (IsTouchController(candidate, static_cast<std::uint16_t>(vendor), static_cast<std::uint16_t>(product))) {
      *device = candidate;
      found = 1;
    } else {
      os::CloseHandle(candidate);
    }
  }
  os::SetupDiDestroyDeviceInfoList(set);
  return found;
}

int SendTouchRequest(os::Handle device, std::uint8_t* report) {
  if (report == nullptr) return kErrMissingArgument;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    if (os::HidD_SetFeature(device, report, kTouchReportSize)) return 0;
    os::Sleep(kRetryDelayMs);
  }
  return kErrTouchRequest;
}

int ReceiveTouchReply(os::Handle device, std::uint8_t* report) {
  if (report == nullptr) return kErrMissingArgument;
  const std::uint32_t command = LoadU32(report + kTouchCommandOffset);
  report[0] = kTouchReportId;
  StoreU32(report + kTouchCommandOffset, 0);
  bool answered = false;
  for (int attempt = 0; !answered && attempt < kTries; ++attempt) {
    answered = os::HidD_GetFeature(device, report, kTouchReportSize) != os::FALSE;
    if (!answered) os::Sleep(kRetryDelayMs);
  }
  if (!answered) return kErrTouchReply;
  if (report[0] != kTouchReportId || LoadU32(report + kTouchCommandOffset) != command) return kErrTouchReply;
  return 0;
}

int GetTouchSensorInfo(TouchSensorInfo* info) {
  if (info == nullptr) return kErrMissingArgument;
  if (gCacheValid) return CopyBytes(info, sizeof(*info), &gCachedInfo, sizeof(gCachedInfo)) == 0 ? 0 : kErrMemCopy;

  os::Handle device = os::INVALID_HANDLE_VALUE;
  if (OpenTouchDevice(&device) == 0 || device == os::INVALID_HANDLE_VALUE || device == nullptr) {
    return kErrTouchNoDevice;
  }
  std::uint8_t report[kTouchReportSize] = {};
  report[0] = kTouchReportId;
  StoreU32(report + kTouchCommandOffset, kTouchSensorInfoCommand);
  StoreU32(report + kTouchTimeOffset, static_cast<std::uint32_t>(os::time(nullptr)));
  if (SendTouchRequest(device, report) != 0 || ReceiveTouchReply(device, report) != 0) {
    ReportCommunicationError();
    os::CloseHandle(device);
    return kErrTouchCommunication;
  }
  if (CopyBytes(&gCachedInfo, sizeof(gCachedInfo), report + kTouchInfoOffset, sizeof(gCachedInfo)) == 0) {
    gCacheValid = true;
  }
  const int copied = CopyBytes(info, sizeof(*info), report + kTouchInfoOffset, sizeof(*info));
  os::CloseHandle(device);
  return copied == 0 ? 0 : kErrMemCopy;
}

void ResetTouchSensorInfo() {
  std::memset(&gCachedInfo, 0, sizeof(gCachedInfo));
  gCacheValid = false;
}
