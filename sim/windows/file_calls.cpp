// The file calls of the Windows API: CreateFileA, ReadFile, WriteFile and
// CloseHandle, on files and on the device namespace.
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>

#include "os/devices.h"
#include "os/files.h"
#include "os/system.h"
#include "sim/windows/namespace.h"
#include "sim/machine.h"

namespace sim {

namespace {

struct FileObject : KernelObject {
  std::FILE* stream = nullptr;
  std::string path;
  FileSystem* files = nullptr;
  ~FileObject() override {
    if (stream == nullptr) return;
    files->Closed(stream);
    std::fclose(stream);
  }
};

std::string Lower(std::string text) {
  for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return text;
}

// A 32-bit process on an x64 system sees SysWOW64 where it names System32,
// unless it switched redirection off.
std::string Redirect(Machine& machine, std::string name) {
  if (machine.os_identity().architecture != os::PROCESSOR_ARCHITECTURE_AMD64 || machine.redirection_disabled) return name;
  constexpr std::string_view kSystem32 = "c:\\windows\\system32\\";
  if (Lower(name.substr(0, kSystem32.size())) == kSystem32) name = "C:\\Windows\\SysWOW64\\" + name.substr(kSystem32.size());
  return name;
}

}  // namespace
}  // namespace sim

namespace os {

Handle CreateFileA(const char* name, DWORD access, DWORD, void*, DWORD disposition, DWORD flags, Handle) {
  auto& machine = sim::Current();
  if (name == nullptr || *name == '\0') {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  if (sim::InDeviceNamespace(name)) return sim::OpenDevicePath(machine, name, access, disposition, flags);
  auto& files = machine.files;
  const bool writing = (access & GENERIC_WRITE) != 0;
  const char* mode = nullptr;
  if (disposition == CREATE_ALWAYS) {
    mode = "wb+";
  } else if (disposition == OPEN_EXISTING) {
    mode = writing ? "rb+" : "rb";
  } else {
    SetLastError(ERROR_INVALID_PARAMETER);
    return INVALID_HANDLE_VALUE;
  }
  const std::string named = sim::Redirect(machine, name);
  DWORD error = ERROR_SUCCESS;
  std::FILE* stream = files.OpenNamed(named, mode, error);
  if (stream == nullptr) {
    SetLastError(error);
    return INVALID_HANDLE_VALUE;
  }
  auto file = std::make_unique<sim::FileObject>();
  file->stream = stream;
  file->path = named;
  file->files = &machine.files;
  return machine.handles.Add(std::move(file));
}

BOOL WriteFile(Handle file, const void* data, DWORD size, DWORD* written, Overlapped* overlapped) {
  auto& machine = sim::Current();
  if (auto* device = sim::FindDeviceObject(machine.handles, file)) {
    return sim::WriteDevice(machine, file, *device, data, size, written, overlapped);
  }
  auto* object = dynamic_cast<sim::FileObject*>(machine.handles.Find(file));
  if (object == nullptr) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  const std::size_t count = machine.files.Write(object->stream, data, 1, size);
  if (written != nullptr) *written = static_cast<DWORD>(count);
  if (count != size) {
    SetLastError(ERROR_HANDLE_DISK_FULL);
    return FALSE;
  }
  return TRUE;
}

BOOL ReadFile(Handle file, void* buffer, DWORD size, DWORD* read, Overlapped* overlapped) {
  auto& machine = sim::Current();
  if (auto* device = sim::FindDeviceObject(machine.handles, file)) {
    return sim::ReadDevice(machine, file, *device, buffer, size, read, overlapped);
  }
  auto* object = dynamic_cast<sim::FileObject*>(machine.handles.Find(file));
  if (object == nullptr || (buffer == nullptr && size != 0)) {
    SetLastError(object == nullptr ? ERROR_INVALID_HANDLE : ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  const std::size_t count = size == 0 ? 0 : std::fread(buffer, 1, size, object->stream);
  if (read != nullptr) *read = static_cast<DWORD>(count);
  return TRUE;
}

BOOL CloseHandle(Handle object) {
  auto& machine = sim::Current();
  if (auto* device = sim::FindDeviceObject(machine.handles, object)) {
    // Closing a device ends its requests in flight, as the system does.
    machine.io.CancelDevice(machine, object);
    device->Closed(machine);
  }
  if (!machine.handles.Close(object)) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  return TRUE;
}

}  // namespace os
