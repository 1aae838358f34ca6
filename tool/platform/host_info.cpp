#include "platform/host_info.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "console/messages.h"
#include "os/files.h"
#include "os/memory.h"
#include "os/registry.h"
#include "os/services.h"
#include "os/version.h"

namespace {

constexpr os::WCHAR kServiceName[] = u"Kelvo";
constexpr os::WCHAR kRootBlock[] = u"\\";
constexpr char kNetworkClassKey[] =
    "SYSTEM\\CurrentControlSet\\Control\\Class\\{4D36E972-E325-11CE-BFC1-08002bE10318}";
constexpr std::size_t kSubkeyNameLength = 20;
constexpr std::size_t kPathRoom = 260;

struct ServiceCloser {
  void operator()(os::SC_HANDLE handle) const { os::CloseServiceHandle(handle); }
};
using ServiceHandle = std::unique_ptr<os::ServiceObject, ServiceCloser>;

struct HeapFreer {
  void operator()(std::uint8_t* block) const { os::HeapFree(block); }
};
using HeapBlock = std::unique_ptr<std::uint8_t[], HeapFreer>;

struct KeyCloser {
  void operator()(os::RegistryKey* key) const { os::RegCloseKey(key); }
};
using RegistryKey = std::unique_ptr<os::RegistryKey, KeyCloser>;

// Whether a text starts in [begin, end) and ends with a terminator there.
bool TextWithin(const os::WCHAR* text, const std::uint8_t* begin, const std::uint8_t* end) {
  const auto at = reinterpret_cast<std::uintptr_t>(text);
  if (text == nullptr || at < reinterpret_cast<std::uintptr_t>(begin) || at >= reinterpret_cast<std::uintptr_t>(end)) {
    return false;
  }
  const std::size_t units = (reinterpret_cast<std::uintptr_t>(end) - at) / sizeof(os::WCHAR);
  return std::find(text, text + units, u'\0') != text + units;
}

// The executable of a configured path: a leading double quote goes, and
// then a double quote that ends the rest (a quoted path followed by
// arguments keeps its closing quote).
os::WCHAR* StripQuotes(os::WCHAR* path) {
  if (path[0] != u'"') return path;
  ++path;
  const std::size_t length = std::char_traits<os::WCHAR>::length(path);
  if (length > 0 && path[length - 1] == u'"') path[length - 1] = u'\0';
  return path;
}

// The configuration of the open service into `config`, allocated with the
// size the system asks for (`size`).
[[nodiscard]] int QueryConfiguration(os::SC_HANDLE service, HeapBlock& config, os::DWORD& size) {
  if (os::QueryServiceConfigW(service, nullptr, 0, &size) != os::FALSE ||
      os::GetLastError() != os::ERROR_INSUFFICIENT_BUFFER || size < sizeof(os::QUERY_SERVICE_CONFIGW)) {
    return kErrUnexpectedFailure;
  }
  config.reset(static_cast<std::uint8_t*>(os::HeapAlloc(size)));
  if (config == nullptr) return kErrMemory;
  os::DWORD needed = 0;
  if (os::QueryServiceConfigW(service, reinterpret_cast<os::QUERY_SERVICE_CONFIGW*>(config.get()), size, &needed) ==
      os::FALSE) {
    return kErrUnexpectedFailure;
  }
  return 0;
}

// The fixed part of a file's version resource.
[[nodiscard]] int ReadFixedFileInfo(const os::WCHAR* path, os::VS_FIXEDFILEINFO& fixed) {
  os::DWORD handle = 0;
  const os::DWORD size = os::GetFileVersionInfoSizeW(path, &handle);
  if (size == 0) return kErrUnexpectedFailure;
  const HeapBlock block(static_cast<std::uint8_t*>(os::HeapAlloc(size)));
  if (block == nullptr) return kErrMemory;
  if (os::GetFileVersionInfoW(path, handle, size, block.get()) == os::FALSE) return kErrUnexpectedFailure;
  void* value = nullptr;
  os::UINT length = 0;
  if (os::VerQueryValueW(block.get(), kRootBlock, &value, &length) == os::FALSE) return kErrUnexpectedFailure;
  // The fixed part must be whole and inside the block it was read from.
  const auto at = reinterpret_cast<std::uintptr_t>(value);
  const auto begin = reinterpret_cast<std::uintptr_t>(block.get());
  if (length < sizeof(fixed) || size < sizeof(fixed) || at < begin || at - begin > size - sizeof(fixed)) {
    return kErrUnexpectedFailure;
  }
  std::memcpy(&fixed, value, sizeof(fixed));
  return 0;
}

// A string value into `out` (its size in bytes), terminated; false when the
// value is missing, is not a string, or does not fit.
[[nodiscard]] bool ReadText(os::HKEY key, const char* name, char* out, std::size_t size) {
  std::vector<char> text(size, '\0');
  os::DWORD type = os::REG_NONE;
  os::DWORD room = static_cast<os::DWORD>(size - 1);
  if (os::RegQueryValueExA(key, name, nullptr, &type, reinterpret_cast<os::BYTE*>(text.data()), &room) !=
          os::ERROR_SUCCESS ||
      (type != os::REG_SZ && type != os::REG_EXPAND_SZ)) {
    return false;
  }
  text[std::min<std::size_t>(room, size - 1)] = '\0';
  std::memcpy(out, text.data(), size);
  return true;
}

bool ContainsFolded(const char* text, std::string_view word) {
  std::string folded(text);
  for (char& c : folded) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return folded.find(word) != std::string::npos;
}

// The maker's wireless adapter that is present: its description names the
// maker, its network type is wireless, and its device opens.
bool IsMakersWirelessAdapter(os::HKEY key) {
  char work[kPathRoom];
  return ReadText(key, "DriverDesc", work, sizeof(work)) && ContainsFolded(work, "arvane") &&
         ReadText(key, "NetType", work, sizeof(work)) && ContainsFolded(work, "wlan") &&
         ReadText(key, "NetCfgInstanceId", work, sizeof(work)) && CheckDeviceOpens(work) == 0;
}

}  // namespace

int GetServiceFileVersion(char* value) {
  if (value == nullptr) return kErrMissingArgument;
  const ServiceHandle manager(os::OpenSCManagerW(nullptr, nullptr, os::SC_MANAGER_ALL_ACCESS));
  if (manager == nullptr) return kErrUnexpectedFailure;
  const ServiceHandle service(os::OpenServiceW(manager.get(), kServiceName, os::SERVICE_ALL_ACCESS));
  if (service == nullptr) return kErrUnexpectedFailure;

  HeapBlock config;
  os::DWORD size = 0;
  if (const int result = QueryConfiguration(service.get(), config, size); result != 0) return result;
  // The path is the system's answer: it must lie in the record's buffer and end there.
  os::WCHAR* path = reinterpret_cast<os::QUERY_SERVICE_CONFIGW*>(config.get())->lpBinaryPathName;
  if (!TextWithin(path, config.get() + sizeof(os::QUERY_SERVICE_CONFIGW), config.get() + size)) {
    return kErrUnexpectedFailure;
  }
  os::VS_FIXEDFILEINFO fixed{};
  if (const int result = ReadFixedFileInfo(StripQuotes(path), fixed); result != 0) return result;

  // Version words are unsigned: a part above 32767 is not negative.
  return FormatString(value, kServiceVersionSize, kServiceVersionSize - 1, "%hu.%hu.%hu.%hu",
                      static_cast<unsigned short>(fixed.dwProductVersionMS >> 16),
                      static_cast<unsigned short>(fixed.dwProductVersionMS & 0xFFFF),
                      static_cast<unsigned short>(fixed.dwProductVersionLS >> 16),
                      static_cast<unsigned short>(fixed.dwProductVersionLS & 0xFFFF));
}

int GetWirelessAdapterInfo(char* hardware_version, std::size_t hardware_size, char* driver_version,
                           std::size_t driver_size) {
  if (hardware_version == nullptr || driver_version == nullptr || hardware_size == 0 || driver_size == 0) {
    return kErrMissingArgument;
  }
  // Placeholders until the adapter is found; the getters' texts hold them.
  (void)CopyString(hardware_version, hardware_size, kNotAvailable);
  (void)CopyString(driver_version, driver_size, kNotAvailable);

  os::HKEY opened = nullptr;
  if (os::RegOpenKeyExA(os::HKEY_LOCAL_MACHINE, kNetworkClassKey, 0, os::KEY_READ, &opened) != os::ERROR_SUCCESS) {
    return kErrUnexpectedFailure;
  }
  const RegistryKey class_key(opened);
  os::DWORD subkeys = 0;
  if (os::RegQueryInfoKeyA(class_key.get(), nullptr, nullptr, nullptr, &subkeys, nullptr, nullptr, nullptr, nullptr,
                           nullptr, nullptr, nullptr) != os::ERROR_SUCCESS) {
    return kErrUnexpectedFailure;
  }
  for (os::DWORD index = 0; index < subkeys; ++index) {
    char name[kSubkeyNameLength + 1] = {};
    os::DWORD name_size = sizeof(name);
    const os::LONG listed =
        os::RegEnumKeyExA(class_key.get(), index, name, &name_size, nullptr, nullptr, nullptr, nullptr);
    if (listed == os::ERROR_NO_MORE_ITEMS) break;
    if (listed != os::ERROR_SUCCESS) continue;  // a name longer than an adapter's is not one
    char path[kPathRoom];
    if (FormatString(path, sizeof(path), sizeof(path) - 1, "%s\\%s", kNetworkClassKey, name) != 0) continue;
    os::HKEY adapter_key = nullptr;
    if (os::RegOpenKeyExA(os::HKEY_LOCAL_MACHINE, path, 0, os::KEY_QUERY_VALUE, &adapter_key) != os::ERROR_SUCCESS) {
      continue;
    }
    const RegistryKey adapter(adapter_key);
    if (!IsMakersWirelessAdapter(adapter.get())) continue;
    // A value that cannot be read leaves its text "Not Available".
    (void)ReadText(adapter.get(), "DriverVersion", driver_version, driver_size);
    (void)ReadText(adapter.get(), "HardwareVersion", hardware_version, hardware_size);
    break;
  }
  return 0;
}

int CheckDeviceOpens(const char* name) {
  if (name == nullptr) return kErrMissingArgument;
  char path[kPathRoom];
  if (FormatString(path, sizeof(path), sizeof(path) - 1, "\\\\.\\%s", name) != 0) return kErrDeviceNameTooLong;
  const os::Handle device = os::CreateFileA(path, os::GENERIC_READ | os::GENERIC_WRITE, 0, nullptr, os::OPEN_EXISTING,
                                            os::FILE_ATTRIBUTE_NORMAL, nullptr);
  if (device == os::INVALID_HANDLE_VALUE) return kErrCreateFile;
  os::CloseHandle(device);
  return 0;
}
