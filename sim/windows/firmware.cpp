// GetSystemFirmwareTable of the system library: the 'RSMB' provider serves
// the machine's SMBIOS table behind its 8-byte header.
#include <algorithm>
#include <cstring>

#include "os/firmware.h"
#include "sim/machine.h"
#include "sim/windows/library.h"

namespace sim {
namespace {

os::UINT GetSystemFirmwareTable(os::DWORD provider, os::DWORD id, void* buffer, os::DWORD size) {
  Smbios& smbios = Current().smbios();
  ++smbios.calls;
  if (smbios.read_error != 0) {
    os::SetLastError(smbios.read_error);
    return 0;
  }
  if (provider != os::kFirmwareProviderRsmb || id != 0) {
    os::SetLastError(os::ERROR_INVALID_PARAMETER);
    return 0;
  }
  const os::DWORD needed = static_cast<os::DWORD>(sizeof(os::RawSmbiosHeader) + smbios.table.size());
  if (buffer == nullptr) {
    return needed - std::min(smbios.size_query_short_by, needed - 1);
  }
  if (size < needed) {
    os::SetLastError(os::ERROR_INSUFFICIENT_BUFFER);
    return needed;
  }
  const os::RawSmbiosHeader header{0, smbios.major, smbios.minor, smbios.dmi_revision,
                                   static_cast<os::DWORD>(smbios.table.size())};
  std::memcpy(buffer, &header, sizeof(header));
  if (!smbios.table.empty()) {
    std::memcpy(static_cast<std::uint8_t*>(buffer) + sizeof(header), smbios.table.data(), smbios.table.size());
  }
  return needed;
}

}  // namespace

os::FarProc FirmwareLookup(Machine& machine, const char* proc_name) {
  if (std::strcmp(proc_name, "GetSystemFirmwareTable") != 0 || machine.smbios().function_missing) return nullptr;
  return reinterpret_cast<os::FarProc>(&GetSystemFirmwareTable);
}

}  // namespace sim
