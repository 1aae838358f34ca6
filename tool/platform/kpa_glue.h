// Physical-memory and PCI access through the KPA library.
#pragma once

#include <cstdint>

// Writes the driver file from the program's resource; 1 on success (also when
// the file is in use by an earlier run), 0 on failure.
[[nodiscard]] int InstallKPADriverFile();
// Writes the driver file and initialises the library; nonzero when ready.
[[nodiscard]] int InitKPADriver();
// Releases the library (KPaDestroy).
void DestroyKPA();

// The configuration dword at a mechanism-1 address; 0 when the library refuses.
std::uint32_t KpaPci_IN(std::uint32_t address);
[[nodiscard]] int PciConfigRead(std::uint32_t bus, std::uint32_t device, std::uint32_t function, std::uint32_t offset,
                                std::uint32_t* value);
// The 64 configuration dwords of the engine messaging device (0:22.0).
[[nodiscard]] int ReadWportConfigSpace(std::uint32_t* dwords);
// The address of device 0, function 0 on the first bus holding this device ID; 0 when none.
std::uint32_t FindPciBusByDeviceId(std::uint16_t device_id);

// Maps the 4 KB page of a physical address and returns the address of that
// byte; null when the mapping fails. A page already mapped is reused.
void* KPAMapPhysAddress(std::uint32_t physical);
// Unmaps every mapped page; 1 when nothing is mapped, else nonzero on success.
[[nodiscard]] int KPAUnMapPhysAddress();

// Unmaps the one page holding a mapped address; 0 when it is not mapped or stays so.
[[nodiscard]] int KPAUnMapPage(const void* address);

// Forgets the library and the mappings (process start).
void ResetKpaGlue();

constexpr std::uint16_t kArvaneVendorId = 0x7A1C;

inline std::uint32_t PciAddress(std::uint32_t bus, std::uint32_t device, std::uint32_t function, std::uint32_t offset) {
  return 0x80000000u | (bus << 16) | (device << 11) | (function << 8) | (offset & 0xFC);
}
