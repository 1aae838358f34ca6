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
  // Devices are found on every device request (a delay per clock edge of a
  // bit-banged part): a load, not a cast that compares type names.
  DeviceObject* AsDevice() const { return device_; }

 protected:
  DeviceObject* device_ = nullptr;  // this object, when it is a device
};

struct Handles {
  std::map<std::uintptr_t, std::unique_ptr<KernelObject>> open;  // changed through Add and Close only
  std::uintptr_t next = 0x104;
  void* Add(std::unique_ptr<KernelObject> object);
  // A driver is sent a request per clock edge of a bit-banged part, on the
  // same handle: the handle found last is answered in line.
  KernelObject* Find(void* handle) const {
    if (handle == last_handle_ && handle != nullptr) return last_object_;
    return FindBySearch(handle);
  }
  bool Close(void* handle);

 private:
  KernelObject* FindBySearch(void* handle) const;
  mutable void* last_handle_ = nullptr;  // forgotten when it closes
  mutable KernelObject* last_object_ = nullptr;
};

}  // namespace sim
