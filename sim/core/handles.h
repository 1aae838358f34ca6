// Kernel objects and the handles the program holds to them: files, devices,
// threads, events, tokens and the like, each counted until it is closed.
#pragma once

#include <cstdint>
#include <map>
#include <memory>

namespace sim {

struct DeviceObject;

struct KernelObject {
  virtual ~KernelObject() = default;
  // Devices are found on every device request: a virtual call is cheaper
  // than a cast that compares type names.
  virtual DeviceObject* AsDevice() { return nullptr; }
};

struct Handles {
  std::map<std::uintptr_t, std::unique_ptr<KernelObject>> open;
  std::uintptr_t next = 0x104;
  void* Add(std::unique_ptr<KernelObject> object);
  KernelObject* Find(void* handle) const;
  bool Close(void* handle);
};

}  // namespace sim
