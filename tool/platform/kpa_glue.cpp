// The KPA glue: the driver file, configuration reads and physical pages.
#include "platform/kpa_glue.h"

#include <cstring>

#include "console/messages.h"
#include "os/files.h"
#include "os/kpa.h"
#include "os/library.h"
#include "os/resources.h"
#include "os/system.h"

namespace {

constexpr std::uint16_t kDriverResource32 = 148;
constexpr std::uint16_t kDriverResource64 = 149;
constexpr const char* kDriverFile = "\\drivers\\kpadrv.sys";
constexpr std::uint32_t kPageSize = 4096;
// Pages the tool keeps mapped at once (the SPI registers and a spare).
constexpr int kMaxMappings = 4;

struct KpaApi {
  os::KPaInitFn Init;
  os::KPaPCIFn Pci;
  os::KPaMapPhysFn MapPhys;
  os::KPaUnmapPhysFn UnmapPhys;
  os::KPaGetLastErrorFn GetLastError;
  os::KPaDestroyFn Destroy;
};

KpaApi gKpa{};
bool gKpaBound = false;

// The live mappings: each page is mapped once and kept until clean-up.
os::KpaPhysMap gMappings[kMaxMappings];
int gMappingCount = 0;

char gLastErrorText[256];

template <typename Fn>
[[nodiscard]] bool Bind(os::HMODULE module, const char* name, Fn* slot) {
  *slot = reinterpret_cast<Fn>(os::GetProcAddress(module, name));
  return *slot != nullptr;
}

[[nodiscard]] bool LoadKpaLibrary() {
  if (gKpaBound) return true;
  os::HMODULE module = os::LoadLibraryA("Kpadll.dll");
  if (module == nullptr) return false;
  gKpaBound = Bind(module, "KPaInit", &gKpa.Init) && Bind(module, "KPaPCI", &gKpa.Pci) &&
              Bind(module, "KPaMapPhys", &gKpa.MapPhys) && Bind(module, "KPaUnmapPhys", &gKpa.UnmapPhys) &&
              Bind(module, "KPaGetLastError", &gKpa.GetLastError) && Bind(module, "KPaDestroy", &gKpa.Destroy);
  if (!gKpaBound) os::FreeLibrary(module);
  return gKpaBound;
}

// The library's error text is fetched after a failure; the tool does not show it.
void FetchLastError() {
  if (gKpaBound) gKpa.GetLastError(gLastErrorText, sizeof(gLastErrorText));
}

// Switches file-system redirection back on when it leaves scope.
class RedirectionGuard {
 public:
  explicit RedirectionGuard(os::Wow64RevertWow64FsRedirectionFn revert) : revert_(revert) {}
  ~RedirectionGuard() { Revert(); }
  void Disabled(void* old_value) {
    old_value_ = old_value;
    active_ = true;
  }
  void Revert() {
    if (active_) revert_(old_value_);
    active_ = false;
  }

 private:
  os::Wow64RevertWow64FsRedirectionFn revert_;
  void* old_value_ = nullptr;
  bool active_ = false;
};

}  // namespace

int InstallKPADriverFile() {
  os::HMODULE kernel32 = os::GetModuleHandleA("kernel32");
  auto disable = reinterpret_cast<os::Wow64DisableWow64FsRedirectionFn>(
      kernel32 != nullptr ? os::GetProcAddress(kernel32, "Wow64DisableWow64FsRedirection") : nullptr);
  auto revert = reinterpret_cast<os::Wow64RevertWow64FsRedirectionFn>(
      kernel32 != nullptr ? os::GetProcAddress(kernel32, "Wow64RevertWow64FsRedirection") : nullptr);
  auto is_wow64 = reinterpret_cast<os::IsWow64ProcessFn>(
      kernel32 != nullptr ? os::GetProcAddress(kernel32, "IsWow64Process") : nullptr);

  char system_directory[256];
  if (os::GetSystemDirectoryA(system_directory, sizeof(system_directory)) == 0 ||
      std::strlen(system_directory) >= sizeof(system_directory)) {
    return 0;
  }
  os::SystemInfo info{};
  os::GetNativeSystemInfo(&info);
  char path[512];
  if (CopyString(path, sizeof(path), system_directory) != 0) return 0;

  RedirectionGuard redirection(revert);
  std::uint16_t resource_id = 0;
  switch (info.wProcessorArchitecture) {
    case os::PROCESSOR_ARCHITECTURE_X86:
      resource_id = kDriverResource32;
      break;
    case os::PROCESSOR_ARCHITECTURE_IA64:
      resource_id = kDriverResource64;
      break;
    case os::PROCESSOR_ARCHITECTURE_AMD64: {
      if (disable == nullptr || revert == nullptr) return 0;
      os::BOOL wow64 = os::FALSE;
      if (is_wow64 != nullptr) {
        if (is_wow64(os::GetCurrentProcess(), &wow64) == os::FALSE && wow64 == os::FALSE) return 0;
        if (wow64 != os::FALSE) {
          void* old_value = nullptr;
          if (disable(&old_value) == os::FALSE) return 0;
          redirection.Disabled(old_value);
        }
      }
      resource_id = kDriverResource64;
      break;
    }
    default:
      return 0;
  }
  if (std::strlen(path) + std::strlen(kDriverFile) >= sizeof(path)) return 0;
  std::strcat(path, kDriverFile);

  os::HRSRC resource = os::FindResourceA(nullptr, os::MakeIntResource(resource_id), "PCIUTIL");
  if (resource == nullptr) return 0;
  os::HGLOBAL loaded = os::LoadResource(nullptr, resource);
  const void* bytes = loaded != nullptr ? os::LockResource(loaded) : nullptr;
  const os::DWORD size = os::SizeofResource(nullptr, resource);
  if (bytes == nullptr || size == 0) return 0;

  os::Handle file = os::CreateFileA(path, os::GENERIC_READ | os::GENERIC_WRITE, 0, nullptr, os::CREATE_ALWAYS,
                                    os::FILE_ATTRIBUTE_NORMAL, nullptr);
  redirection.Revert();
  // In use by an earlier run: the driver already in place serves.
  if (file == os::INVALID_HANDLE_VALUE) return 1;
  os::DWORD written = 0;
  const bool whole = os::WriteFile(file, bytes, size, &written, nullptr) != os::FALSE && written == size;
  os::CloseHandle(file);
  return whole ? 1 : 0;
}

int InitKPADriver() {
  if (InstallKPADriverFile() == 0) return 0;
  if (!LoadKpaLibrary()) return 0;
  static os::KpaInitRecord record;
  std::memset(&record, 0, sizeof(record));
  record.size = os::kKpaInitRecordSize;
  const int result = gKpa.Init(0, &record);
  if (result == 0) FetchLastError();
  return result;
}

void DestroyKPA() {
  if (gKpaBound) gKpa.Destroy();
}

std::uint32_t KpaPci_IN(std::uint32_t address) {
  if (!gKpaBound) return 0;
  // One request record serves every read, as the initialisation record
  // does: the platform check reads tens of thousands of dwords a run, and a
  // local record handed to the library is a heap frame each under the
  // sanitizers.
  static os::KpaPciRequest request;
  request.size = sizeof(request);
  request.operation = os::kKpaPciRead;
  request.address = address;
  request.unused[0] = request.unused[1] = request.unused[2] = 0;
  request.data = 0;
  return gKpa.Pci(&request) != 0 ? request.data : 0;
}

int PciConfigRead(std::uint32_t bus, std::uint32_t device, std::uint32_t function, std::uint32_t offset,
                  std::uint32_t* value) {
  if (value != nullptr) *value = KpaPci_IN(PciAddress(bus, device, function, offset));
  return 0;
}

int ReadWportConfigSpace(std::uint32_t* dwords) {
  for (std::uint32_t i = 0; dwords != nullptr && i < 64; ++i) {
    (void)PciConfigRead(0, 22, 0, i * 4, &dwords[i]);  // a configuration read always succeeds
  }
  return 0;
}

std::uint32_t FindPciBusByDeviceId(std::uint16_t device_id) {
  // The host bridge's PCI Express base address register tells how many buses decode.
  const std::uint32_t base = KpaPci_IN(PciAddress(0, 0, 0, 0x60));
  static constexpr std::uint32_t kBusCounts[] = {256, 128, 64, 0};
  const std::uint32_t buses = kBusCounts[(base >> 1) & 3];
  const std::uint32_t wanted = (static_cast<std::uint32_t>(device_id) << 16) | kArvaneVendorId;
  for (std::uint32_t bus = 0; bus < buses; ++bus) {
    const std::uint32_t address = PciAddress(bus, 0, 0, 0);
    if (KpaPci_IN(address) == wanted) return address;
  }
  return 0;
}

void* KPAMapPhysAddress(std::uint32_t physical) {
  const std::uint32_t page = physical & ~(kPageSize - 1);
  const std::uint32_t offset = physical & (kPageSize - 1);
  for (int i = 0; i < gMappingCount; ++i) {
    if (gMappings[i].dwPhysAddr == page && gMappings[i].dwVirtualAddress != 0) {
      return reinterpret_cast<void*>(static_cast<std::uintptr_t>(gMappings[i].dwVirtualAddress + offset));
    }
  }
  if (!gKpaBound || gMappingCount == kMaxMappings) return nullptr;
  os::KpaPhysMap& map = gMappings[gMappingCount];
  map = {sizeof(os::KpaPhysMap), page, os::kKpaPhysMapKind, 0};
  if (gKpa.MapPhys(&map) == 0) {
    map = {};
    FetchLastError();
    return nullptr;
  }
  if (map.dwVirtualAddress == 0) {
    // Mapped, but with no address to use: give the page back now. When the
    // library will not take it, the ledger keeps it for the clean-up.
    if (gKpa.UnmapPhys(&map) != 0) {
      map = {};
    } else {
      FetchLastError();
      ++gMappingCount;
    }
    return nullptr;
  }
  ++gMappingCount;
  return reinterpret_cast<void*>(static_cast<std::uintptr_t>(map.dwVirtualAddress + offset));
}

int KPAUnMapPhysAddress() {
  if (gMappingCount == 0) return 1;
  // Newest first, so a failure leaves the ledger holding exactly what is still mapped.
  while (gMappingCount > 0) {
    os::KpaPhysMap& map = gMappings[gMappingCount - 1];
    if (gKpa.UnmapPhys(&map) == 0) {
      FetchLastError();
      return 0;
    }
    map = {};
    --gMappingCount;
  }
  return 1;
}

int KPAUnMapPage(const void* address) {
  const std::uint32_t page = static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(address)) & ~(kPageSize - 1);
  for (int i = 0; i < gMappingCount; ++i) {
    if (gMappings[i].dwVirtualAddress != page) continue;
    if (gKpa.UnmapPhys(&gMappings[i]) == 0) {
      FetchLastError();
      return 0;
    }
    for (int j = i + 1; j < gMappingCount; ++j) gMappings[j - 1] = gMappings[j];
    gMappings[--gMappingCount] = {};
    return 1;
  }
  return 0;
}

void ResetKpaGlue() {
  gKpa = {};
  gKpaBound = false;
  std::memset(gMappings, 0, sizeof(gMappings));
  gMappingCount = 0;
}
