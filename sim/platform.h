// The hardware side of the simulated machine: PCI functions, physical memory
// and its mappings, kernel objects, the program image's resources and the
// physical-access library stand-in.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace sim {

// ---- PCI ---------------------------------------------------------------------
struct PciFunction {
  std::array<std::uint8_t, 4096> config{};
  std::uint32_t Dword(std::uint32_t offset) const;
  void SetDword(std::uint32_t offset, std::uint32_t value);
};

struct Pci {
  // By (bus << 8) | (device << 3) | function.
  std::map<std::uint32_t, PciFunction> functions;

  static std::uint32_t Key(std::uint32_t bus, std::uint32_t device, std::uint32_t function) {
    return (bus << 8) | (device << 3) | function;
  }
  // A key as lspci names the function, "bb:dd.f".
  static std::string Name(std::uint32_t key);
  // A function with its vendor and device IDs (the rest of its space zero).
  PciFunction& Add(std::uint32_t bus, std::uint32_t device, std::uint32_t function, std::uint16_t vendor_id,
                   std::uint16_t device_id);
  // An absent function reads all ones.
  std::uint32_t Read(std::uint32_t bus, std::uint32_t device, std::uint32_t function, std::uint32_t offset) const;
  // Reads the configuration text that `lspci -xxxx` prints (one or more
  // functions, each described once and none already here); "" on success,
  // else what is wrong and where. A refused text changes nothing.
  std::string LoadLspci(const std::string& text);
};

// ---- physical memory ---------------------------------------------------------
struct MemoryRegion {
  std::uint64_t base = 0;
  std::uint64_t size = 0;
  std::vector<std::uint8_t> ram;  // plain memory when there are no callbacks
  std::function<std::uint32_t(std::uint64_t offset, int width)> read;
  std::function<void(std::uint64_t offset, std::uint32_t value, int width)> write;
};

struct Mapping {
  std::uint64_t physical = 0;  // page-aligned
  std::uintptr_t address = 0;  // reserved address space, no access rights
  std::uint32_t size = 0;
};

struct PhysicalMemory {
  std::vector<MemoryRegion> regions;
  std::vector<Mapping> mappings;  // the ledger of live mappings
  struct Access {
    std::uint64_t physical;
    std::uint32_t value;
    int width;
    bool write;
  };
  std::vector<Access> log;

  MemoryRegion& AddRam(std::uint64_t base, std::uint64_t size);
  // Unbacked addresses read all ones and ignore writes.
  std::uint32_t Read(std::uint64_t physical, int width);
  void Write(std::uint64_t physical, std::uint32_t value, int width);

  std::uintptr_t Map(std::uint64_t physical, std::uint32_t size);
  bool Unmap(std::uintptr_t address);
  // The physical address behind a mapped address, or false.
  bool Translate(std::uintptr_t address, std::uint64_t* physical) const;
  ~PhysicalMemory();
};

// ---- kernel objects ----------------------------------------------------------
struct KernelObject {
  virtual ~KernelObject() = default;
};

struct Handles {
  std::map<std::uintptr_t, std::unique_ptr<KernelObject>> open;
  std::uintptr_t next = 0x104;
  void* Add(std::unique_ptr<KernelObject> object);
  KernelObject* Find(void* handle) const;
  bool Close(void* handle);
};

// ---- the physical-access library stand-in --------------------------------------
struct KpaLibrary {
  bool present = true;
  bool init_fails = false;
  bool pci_refuses = false;
  bool map_fails = false;
  bool unmap_fails = false;
  bool map_gives_no_address = false;  // a mapping "succeeds" with no address
  // Observations.
  bool initialised = false;
  int inits = 0;
  int destroys = 0;
  int maps = 0;
  int unmaps = 0;
  std::vector<std::uint32_t> pci_reads;  // configuration addresses read
  std::string last_error;
};

// The driver blobs the program image carries, one per target system.
std::vector<std::uint8_t> DriverBlob(std::uint16_t resource_id);

}  // namespace sim
