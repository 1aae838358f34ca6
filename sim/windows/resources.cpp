// Resources of the program image: the physical-access driver blobs.
#include "sim/windows/resources.h"

#include <cstring>
#include <string>

#include "os/resources.h"
#include "sim/machine.h"

namespace sim {

std::vector<std::uint8_t> DriverBlob(std::uint16_t resource_id) {
  // A small stand-in image per target; the library stand-in checks that the
  // driver in place is the one for the system it runs on.
  const std::string text = resource_id == 148 ? "MZ kpadrv driver for 32-bit x86" : "MZ kpadrv driver for 64-bit";
  std::vector<std::uint8_t> blob(text.begin(), text.end());
  blob.resize(4096, 0xCC);
  return blob;
}

namespace {

bool IsIntResource(const char* name) { return reinterpret_cast<std::uintptr_t>(name) <= 0xFFFF; }

}  // namespace
}  // namespace sim

namespace os {

HRSRC FindResourceA(HMODULE, const char* name, const char* type) {
  auto& machine = sim::Current();
  if (name == nullptr || type == nullptr || !sim::IsIntResource(name) || sim::IsIntResource(type)) {
    SetLastError(1813);  // the resource type is not in the image
    return nullptr;
  }
  const auto key = std::make_pair(std::string(type), static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(name)));
  const auto found = machine.resources.find(key);
  if (found == machine.resources.end()) {
    SetLastError(1814);  // the resource name is not in the image
    return nullptr;
  }
  return const_cast<void*>(static_cast<const void*>(&*found));
}

HGLOBAL LoadResource(HMODULE, HRSRC resource) { return resource; }

void* LockResource(HGLOBAL data) {
  if (data == nullptr) return nullptr;
  auto* entry = static_cast<std::pair<const std::pair<std::string, std::uint16_t>, std::vector<std::uint8_t>>*>(data);
  return entry->second.data();
}

DWORD SizeofResource(HMODULE, HRSRC resource) {
  if (resource == nullptr) return 0;
  auto* entry = static_cast<std::pair<const std::pair<std::string, std::uint16_t>, std::vector<std::uint8_t>>*>(resource);
  return static_cast<DWORD>(entry->second.size());
}

}  // namespace os
