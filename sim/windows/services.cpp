// The service control manager, version resources and the devices of driver
// services, as the wide calls of the seam reach them.
#include "sim/windows/services.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <memory>

#include "os/services.h"
#include "os/version.h"
#include "sim/machine.h"
#include "sim/core/record_fields.h"

namespace sim {
namespace {

// One open handle of the service control manager: the manager or a service.
struct ServiceHandleObject : KernelObject {
  bool manager = false;
  std::string service;  // the key of the service, for a service handle
};

ServiceHandleObject* FindServiceHandle(os::SC_HANDLE handle) {
  return dynamic_cast<ServiceHandleObject*>(Current().handles.Find(handle));
}

os::SC_HANDLE Failed(os::DWORD error) {
  os::SetLastError(error);
  return nullptr;
}

os::BOOL Refused(os::DWORD error) {
  os::SetLastError(error);
  return os::FALSE;
}

// The version block's layout: length, value length and type words, the key
// "VS_VERSION_INFO" with its terminator, padding to a 4-byte boundary, then
// the fixed part.
constexpr std::size_t kBlockLength = 0;
constexpr std::size_t kBlockValueLength = 2;
constexpr std::size_t kBlockKey = 6;
constexpr std::size_t kBlockValue = 40;
constexpr std::size_t kFixedPartBytes = 52;
constexpr char kBlockKeyText[] = "VS_VERSION_INFO";

// The configuration record: its words, and its text pointers in the order
// the texts follow it (path, load-order group, dependencies, start name,
// display name).
constexpr std::size_t kConfigBytes = 36;
constexpr std::size_t kConfigServiceType = 0;
constexpr std::size_t kConfigStartType = 4;
constexpr std::size_t kConfigErrorControl = 8;
constexpr std::size_t kConfigTexts[] = {12, 16, 24, 28, 32};
static_assert(sizeof(void*) == 4, "the configuration record is laid out for 32-bit pointers");
constexpr os::DWORD kServiceWin32OwnProcess = 0x10;
constexpr os::DWORD kServiceKernelDriver = 0x01;

}  // namespace

std::string Services::Key(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    c = c == '/' ? '\\' : static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  }
  return out;
}

std::string Services::ExecutableOf(std::string_view binary_path) {
  if (!binary_path.starts_with('"')) return std::string(binary_path);
  binary_path.remove_prefix(1);
  return std::string(binary_path.substr(0, binary_path.find('"')));
}

ServiceModel& Services::Add(std::string_view name, std::string_view binary_path) {
  ServiceModel& service = services[Key(name)];
  service = ServiceModel{};
  service.name = std::string(name);
  service.binary_path = std::string(binary_path);
  return service;
}

const ServiceModel* Services::Find(std::string_view name) const {
  const auto found = services.find(Key(name));
  return found == services.end() ? nullptr : &found->second;
}

void Services::SetVersion(std::string_view path, FileVersion version) { versions[Key(path)] = version; }

const FileVersion* Services::FindVersion(std::string_view path) const {
  const auto found = versions.find(Key(path));
  return found == versions.end() ? nullptr : &found->second;
}

std::string Utf8Of(const os::WCHAR* text) {
  std::string out;
  for (std::size_t i = 0; text[i] != 0; ++i) {
    std::uint32_t code = text[i];
    if (code >= 0xD800 && code <= 0xDBFF && text[i + 1] >= 0xDC00 && text[i + 1] <= 0xDFFF) {
      code = 0x10000 + ((code - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (code >= 0xD800 && code <= 0xDFFF) {
      code = 0xFFFD;
    }
    if (code < 0x80) {
      out += static_cast<char>(code);
    } else if (code < 0x800) {
      out += static_cast<char>(0xC0 | code >> 6);
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else if (code < 0x10000) {
      out += static_cast<char>(0xE0 | code >> 12);
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | code >> 18);
      out += static_cast<char>(0x80 | (code >> 12 & 0x3F));
      out += static_cast<char>(0x80 | (code >> 6 & 0x3F));
      out += static_cast<char>(0x80 | (code & 0x3F));
    }
  }
  return out;
}

std::u16string Utf16Of(std::string_view text) {
  std::u16string out;
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    const std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 0;
    std::uint32_t code = 0xFFFD;
    if (length != 0 && i + length <= text.size()) {
      code = length == 1 ? lead : lead & (0x7F >> length);
      for (std::size_t k = 1; k < length; ++k) code = code << 6 | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    }
    i += length == 0 ? 1 : length;
    if (code >= 0x10000) {
      out += static_cast<char16_t>(0xD800 + ((code - 0x10000) >> 10));
      out += static_cast<char16_t>(0xDC00 + ((code - 0x10000) & 0x3FF));
    } else {
      out += static_cast<char16_t>(code);
    }
  }
  return out;
}

std::vector<std::uint8_t> VersionBlock(const FileVersion& version) {
  const std::size_t fixed = std::min<std::size_t>(version.fixed_part_bytes, kFixedPartBytes);
  std::vector<std::uint8_t> block(kBlockValue + kFixedPartBytes, 0);
  StoreU16(block.data(), kBlockLength, static_cast<std::uint16_t>(kBlockValue + fixed));
  StoreU16(block.data(), kBlockValueLength, static_cast<std::uint16_t>(fixed));
  for (std::size_t i = 0; i < sizeof(kBlockKeyText); ++i) {
    StoreU16(block.data(), kBlockKey + 2 * i, static_cast<std::uint16_t>(kBlockKeyText[i]));
  }
  const std::uint32_t words[] = {os::VS_FFI_SIGNATURE, 0x00010000, version.file_ms, version.file_ls,
                                 version.product_ms, version.product_ls, 0x3F, 0, 0x00040004, 1, 0, 0, 0};
  for (std::size_t i = 0; i < std::size(words); ++i) StoreU32(block.data(), kBlockValue + 4 * i, words[i]);
  block.resize(kBlockValue + fixed);
  return block;
}

const DeviceEntry* DriverOfImage(Machine& machine, std::string_view executable) {
  const std::string key = Services::Key(executable);
  const std::string file = key.substr(key.find_last_of('\\') == std::string::npos ? 0 : key.find_last_of('\\') + 1);
  for (const DeviceEntry& entry : machine.devices().entries()) {
    if (entry.driver_loaded && std::find(entry.driver_images.begin(), entry.driver_images.end(), file) != entry.driver_images.end()) {
      return &entry;
    }
  }
  return nullptr;
}

DeviceEntry ServiceDevices() {
  DeviceEntry entry;
  entry.listing = [](Machine& machine) {
    DeviceListing listing;
    for (const auto& [key, service] : machine.services().services) {
      for (const std::string& name : service.devices) listing.interfaces.push_back({kLanInterfaceClass, "\\\\.\\" + name});
    }
    listing.present = !listing.interfaces.empty();
    return listing;
  };
  entry.open = [](Machine&, const DeviceOpenRequest&) {
    DeviceOpening opening;
    opening.device = std::make_unique<DeviceObject>();
    return opening;
  };
  return entry;
}

}  // namespace sim

namespace os {

SC_HANDLE OpenSCManagerW(const WCHAR*, const WCHAR*, DWORD) {
  auto& machine = sim::Current();
  if (machine.services().manager_fails) return sim::Failed(ERROR_ACCESS_DENIED);
  auto manager = std::make_unique<sim::ServiceHandleObject>();
  manager->manager = true;
  return reinterpret_cast<SC_HANDLE>(machine.handles.Add(std::move(manager)));
}

SC_HANDLE OpenServiceW(SC_HANDLE manager, const WCHAR* service_name, DWORD) {
  auto& machine = sim::Current();
  const sim::ServiceHandleObject* opened = sim::FindServiceHandle(manager);
  if (opened == nullptr || !opened->manager) return sim::Failed(ERROR_INVALID_HANDLE);
  if (service_name == nullptr) return sim::Failed(ERROR_INVALID_PARAMETER);
  const std::string name = sim::Utf8Of(service_name);
  const sim::ServiceModel* service = machine.services().Find(name);
  if (service == nullptr) return sim::Failed(ERROR_SERVICE_DOES_NOT_EXIST);
  if (service->open_fails) return sim::Failed(ERROR_ACCESS_DENIED);
  auto handle = std::make_unique<sim::ServiceHandleObject>();
  handle->service = sim::Services::Key(name);
  return reinterpret_cast<SC_HANDLE>(machine.handles.Add(std::move(handle)));
}

BOOL QueryServiceConfigW(SC_HANDLE service, QUERY_SERVICE_CONFIGW* config, DWORD buffer_size, DWORD* bytes_needed) {
  auto& machine = sim::Current();
  const sim::ServiceHandleObject* opened = sim::FindServiceHandle(service);
  if (opened == nullptr || opened->manager) return sim::Refused(ERROR_INVALID_HANDLE);
  if (bytes_needed == nullptr) return sim::Refused(ERROR_INVALID_PARAMETER);
  const sim::ServiceModel* model = machine.services().Find(opened->service);
  if (model == nullptr) return sim::Refused(ERROR_SERVICE_DOES_NOT_EXIST);  // removed while open
  if (model->config_fails) return sim::Refused(ERROR_ACCESS_DENIED);
  // The texts after the record: path, load-order group, dependencies (a
  // list: two terminators), start name, display name.
  const std::u16string texts[] = {sim::Utf16Of(model->binary_path), u"", std::u16string(1, u'\0'), u"LocalSystem",
                                  sim::Utf16Of(model->name)};
  std::size_t needed = sim::kConfigBytes;
  for (const std::u16string& text : texts) needed += 2 * (text.size() + 1);
  const std::size_t answered = needed > model->config_short_by ? needed - model->config_short_by : 0;
  if (config == nullptr || buffer_size < needed) {
    *bytes_needed = static_cast<DWORD>(answered);
    return sim::Refused(ERROR_INSUFFICIENT_BUFFER);
  }
  // Laid out as the 32-bit system does: three words, then pointers and a word.
  auto* bytes = reinterpret_cast<std::uint8_t*>(config);
  std::memset(bytes, 0, sim::kConfigBytes);
  const os::DWORD type = model->service_type != 0 ? model->service_type
                         : model->devices.empty() ? sim::kServiceWin32OwnProcess
                                                  : sim::kServiceKernelDriver;
  sim::StoreU32(bytes, sim::kConfigServiceType, type);
  sim::StoreU32(bytes, sim::kConfigStartType, model->start_type);
  sim::StoreU32(bytes, sim::kConfigErrorControl, model->error_control);
  std::size_t at = sim::kConfigBytes;
  for (std::size_t i = 0; i < std::size(texts); ++i) {
    sim::StoreU32(bytes, sim::kConfigTexts[i], static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(bytes + at)));
    std::memcpy(bytes + at, texts[i].c_str(), 2 * (texts[i].size() + 1));
    at += 2 * (texts[i].size() + 1);
  }
  *bytes_needed = static_cast<DWORD>(needed);
  return TRUE;
}

SC_HANDLE OpenSCManagerA(const char*, const char*, DWORD access) { return OpenSCManagerW(nullptr, nullptr, access); }

SC_HANDLE OpenServiceA(SC_HANDLE manager, const char* service_name, DWORD access) {
  if (service_name == nullptr) return sim::Failed(ERROR_INVALID_PARAMETER);
  return OpenServiceW(manager, sim::Utf16Of(service_name).c_str(), access);
}

SC_HANDLE CreateServiceA(SC_HANDLE manager, const char* service_name, const char* display_name, DWORD,
                         DWORD service_type, DWORD start_type, DWORD error_control, const char* binary_path_name,
                         const char*, DWORD*, const char*, const char*, const char*) {
  auto& machine = sim::Current();
  auto& services = machine.services();
  const sim::ServiceHandleObject* opened = sim::FindServiceHandle(manager);
  if (opened == nullptr || !opened->manager) return sim::Failed(ERROR_INVALID_HANDLE);
  if (service_name == nullptr || binary_path_name == nullptr) return sim::Failed(ERROR_INVALID_PARAMETER);
  if (machine.keeps_records()) services.log.push_back(std::string("create ") + service_name);
  if (services.create_error != 0) return sim::Failed(services.create_error);
  if (const sim::ServiceModel* existing = services.Find(service_name)) {
    return sim::Failed(existing->delete_pending ? ERROR_SERVICE_MARKED_FOR_DELETE : ERROR_SERVICE_EXISTS);
  }
  sim::ServiceModel& model = services.Add(service_name, binary_path_name);
  model.display_name = display_name != nullptr ? display_name : "";
  model.service_type = service_type;
  model.start_type = start_type;
  model.error_control = error_control;
  auto handle = std::make_unique<sim::ServiceHandleObject>();
  handle->service = sim::Services::Key(service_name);
  return reinterpret_cast<SC_HANDLE>(machine.handles.Add(std::move(handle)));
}

namespace {

sim::ServiceModel* OpenedService(SC_HANDLE service) {
  const sim::ServiceHandleObject* opened = sim::FindServiceHandle(service);
  if (opened == nullptr || opened->manager) return nullptr;
  auto& services = sim::Current().services().services;
  const auto found = services.find(opened->service);
  return found == services.end() ? nullptr : &found->second;
}

}  // namespace

BOOL StartServiceA(SC_HANDLE service, DWORD, const char**) {
  auto& machine = sim::Current();
  sim::ServiceModel* model = OpenedService(service);
  if (model == nullptr) return sim::Refused(ERROR_INVALID_HANDLE);
  if (machine.keeps_records()) machine.services().log.push_back("start " + model->name);
  if (model->delete_pending) return sim::Refused(ERROR_SERVICE_MARKED_FOR_DELETE);
  if (model->running) return sim::Refused(ERROR_SERVICE_ALREADY_RUNNING);
  if (model->start_error != 0) return sim::Refused(model->start_error);
  const std::string image = sim::Services::ExecutableOf(model->binary_path);
  const sim::DeviceEntry* driver =
      model->service_type == SERVICE_KERNEL_DRIVER ? sim::DriverOfImage(machine, image) : nullptr;
  // A driver's image must be on the machine.
  if (driver != nullptr && machine.services().FindVersion(image) == nullptr) return sim::Refused(ERROR_FILE_NOT_FOUND);
  model->running = true;
  if (driver != nullptr) driver->driver_loaded(machine, true);
  return TRUE;
}

BOOL ControlService(SC_HANDLE service, DWORD control, SERVICE_STATUS* status) {
  auto& machine = sim::Current();
  sim::ServiceModel* model = OpenedService(service);
  if (model == nullptr) return sim::Refused(ERROR_INVALID_HANDLE);
  if (control != SERVICE_CONTROL_STOP) return sim::Refused(ERROR_INVALID_PARAMETER);
  if (machine.keeps_records()) machine.services().log.push_back("stop " + model->name);
  if (!model->running) return sim::Refused(ERROR_SERVICE_NOT_ACTIVE);
  model->running = false;
  if (model->service_type == SERVICE_KERNEL_DRIVER) {
    if (const sim::DeviceEntry* driver = sim::DriverOfImage(machine, sim::Services::ExecutableOf(model->binary_path))) {
      driver->driver_loaded(machine, false);
    }
  }
  if (status != nullptr) *status = SERVICE_STATUS{model->service_type, SERVICE_STOPPED, 0, 0, 0, 0, 0};
  if (model->delete_pending) machine.services().services.erase(sim::Services::Key(model->name));
  return TRUE;
}

BOOL DeleteService(SC_HANDLE service) {
  auto& machine = sim::Current();
  sim::ServiceModel* model = OpenedService(service);
  if (model == nullptr) return sim::Refused(ERROR_INVALID_HANDLE);
  if (machine.keeps_records()) machine.services().log.push_back("delete " + model->name);
  if (model->delete_pending) return sim::Refused(ERROR_SERVICE_MARKED_FOR_DELETE);
  // A running service goes when it stops.
  if (model->running) {
    model->delete_pending = true;
  } else {
    machine.services().services.erase(sim::Services::Key(model->name));
  }
  return TRUE;
}

BOOL CloseServiceHandle(SC_HANDLE object) {
  auto& machine = sim::Current();
  if (sim::FindServiceHandle(object) == nullptr) return sim::Refused(ERROR_INVALID_HANDLE);
  machine.handles.Close(object);
  return TRUE;
}

DWORD GetFileVersionInfoSizeW(const WCHAR* file_name, DWORD* handle) {
  auto& machine = sim::Current();
  if (handle != nullptr) *handle = 0;
  if (file_name == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const sim::FileVersion* version = machine.services().FindVersion(sim::Utf8Of(file_name));
  if (version == nullptr) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return 0;
  }
  const std::size_t size = sim::VersionBlock(*version).size();
  if (size <= version->size_short_by) {
    SetLastError(ERROR_RESOURCE_DATA_NOT_FOUND);
    return 0;
  }
  return static_cast<DWORD>(size - version->size_short_by);
}

BOOL GetFileVersionInfoW(const WCHAR* file_name, DWORD, DWORD size, void* data) {
  auto& machine = sim::Current();
  if (file_name == nullptr || data == nullptr) return sim::Refused(ERROR_INVALID_PARAMETER);
  const sim::FileVersion* version = machine.services().FindVersion(sim::Utf8Of(file_name));
  if (version == nullptr) return sim::Refused(ERROR_RESOURCE_TYPE_NOT_FOUND);
  if (version->read_fails) return sim::Refused(ERROR_ACCESS_DENIED);
  // A buffer too small takes what fits, as the system copies it.
  const std::vector<std::uint8_t> block = sim::VersionBlock(*version);
  const std::size_t copied = std::min<std::size_t>(size, block.size());
  std::memcpy(data, block.data(), copied);
  machine.services().filled_blocks[data] = copied;
  return TRUE;
}

BOOL VerQueryValueW(const void* block, const WCHAR* sub_block, void** buffer, UINT* length) {
  auto& machine = sim::Current();
  if (block == nullptr || sub_block == nullptr || buffer == nullptr || length == nullptr) {
    return sim::Refused(ERROR_INVALID_PARAMETER);
  }
  const auto filled = machine.services().filled_blocks.find(block);
  if (filled == machine.services().filled_blocks.end()) return sim::Refused(ERROR_INVALID_PARAMETER);
  if (std::u16string_view(sub_block) != u"\\") return sim::Refused(ERROR_RESOURCE_TYPE_NOT_FOUND);
  const std::size_t bytes = filled->second;
  if (bytes < sim::kBlockValue) return sim::Refused(ERROR_RESOURCE_DATA_NOT_FOUND);
  const auto* start = static_cast<const std::uint8_t*>(block);
  const std::size_t value_length = sim::LoadU16(start, sim::kBlockValueLength);
  // A fixed part cut off by a short copy is not there.
  if (sim::kBlockValue + value_length > bytes) return sim::Refused(ERROR_RESOURCE_DATA_NOT_FOUND);
  *buffer = const_cast<std::uint8_t*>(start + sim::kBlockValue);
  *length = static_cast<UINT>(value_length);
  return TRUE;
}

}  // namespace os

namespace os {

DWORD GetFileVersionInfoSizeA(const char* file_name, DWORD* handle) {
  if (file_name == nullptr) return GetFileVersionInfoSizeW(nullptr, handle);
  return GetFileVersionInfoSizeW(sim::Utf16Of(file_name).c_str(), handle);
}

BOOL GetFileVersionInfoA(const char* file_name, DWORD handle, DWORD size, void* data) {
  if (file_name == nullptr) return GetFileVersionInfoW(nullptr, handle, size, data);
  return GetFileVersionInfoW(sim::Utf16Of(file_name).c_str(), handle, size, data);
}

BOOL VerQueryValueA(const void* block, const char* sub_block, void** buffer, UINT* length) {
  if (sub_block == nullptr) return VerQueryValueW(block, nullptr, buffer, length);
  return VerQueryValueW(block, sim::Utf16Of(sub_block).c_str(), buffer, length);
}

}  // namespace os
