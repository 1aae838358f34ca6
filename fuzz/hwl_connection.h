// What the targets that open adapters stand on: the library connected to
// the machine's kernel driver, as at start-up, on one machine for the run,
// and the PCI functions an input plugs in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "fuzz_machine.h"
#include "fuzz_support.h"
#include "hwl_driver_connection.h"
#include "hwl_internal.h"
#include "os/files.h"
#include "sim/devices/hwl_driver/hwl_driver.h"
#include "sim/hardware/pci.h"
#include "sim/machine.h"
#include "winnt_wdm/library/hwl_os.h"

namespace fuzz {

// An adapter's function on `bus`: memory BAR 0 at `window`, the flash BAR
// above it, the I/O BAR at `ports`, decoding enabled.
inline void PlaceBars(sim::Machine& machine, std::uint32_t bus, std::uint32_t window = 0xF0000000,
                      std::uint32_t ports = 0xE000) {
  const std::uint32_t key = sim::Pci::Key(bus, 0, 0);
  machine.pci().ConfigWrite(key, 0x10, window, 4);
  machine.pci().ConfigWrite(key, 0x14, window + 0x80000, 4);
  machine.pci().ConfigWrite(key, 0x18, ports, 4);
  machine.pci().ConfigWrite(key, 0x04, 0x0007, 2);
}

// Opens the adapter on `bus` with `flags`: the open's answer, the handle in
// `adapter` (null when the location does not resolve; release it when set).
inline HWL_STATUS OpenOnBus(std::uint32_t bus, std::uint32_t flags, HwlAdapter*& adapter) {
  adapter = nullptr;
  HWL_DEVICE_LOCATION plain{};
  plain.packed = bus;
  HWL_DEVICE_LOCATION location{};
  const HWL_STATUS resolved = HwlResolveDeviceLocation(&plain, &location);
  if (resolved != HWL_SUCCESS) return resolved;
  return HwlInitializeAdapter(location, nullptr, &adapter, flags);
}

// An object's bytes, to put it back after an input (an adapter and its
// context as the open left them).
inline std::vector<std::uint8_t> BytesOf(const void* object, std::size_t size) {
  const auto* bytes = static_cast<const std::uint8_t*>(object);
  return std::vector<std::uint8_t>(bytes, bytes + size);
}

// The blocks of an adapter kept for the run that an input may write (the
// adapter, its context, queue records, rings), as they were when kept: put
// back after each input.
class KeptBytes {
 public:
  void Keep(void* at, std::size_t bytes) {
    if (at != nullptr && bytes != 0) kept_.push_back({at, BytesOf(at, bytes)});
  }
  void PutBack() const {
    for (const Kept& kept : kept_) std::memcpy(kept.at, kept.bytes.data(), kept.bytes.size());
  }

 private:
  struct Kept {
    void* at;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<Kept> kept_;
};

// The machine of a module's target: made at the first input, with the
// library connected and no records kept, and kept for the whole run, as
// making a machine and connecting cost more than most inputs. Each input
// plugs its functions in (PluggedFunction) and leaves nothing behind
// (CheckNothingLeftOnRun). Never destroyed: it stays reachable, so the leak
// checker does not count it, while a block an input loses is still reported.
class RunMachine : public MachineForRun {
 public:
  static RunMachine& Get() {
    static RunMachine* const run = new RunMachine;
    return *run;
  }

 private:
  RunMachine() { Keep(); }
  const HwlConnection connection_{machine};
};

// A PCI function for one input on the run machine: added when made, and
// gone again, its BARs decoding nowhere, when destroyed. Made before the
// device model that attaches to it, so it outlives the model; its windows
// are taken out without calling the model.
class PluggedFunction {
 public:
  PluggedFunction(sim::Machine& machine, std::uint32_t bus, std::uint32_t device, std::uint32_t function,
                  std::uint16_t vendor_id, std::uint16_t device_id)
      : machine_(machine),
        key_(sim::Pci::Key(bus, device, function)),
        function_(machine.pci().Add(bus, device, function, vendor_id, device_id)) {}
  ~PluggedFunction() {
    for (std::optional<sim::Bar>& bar : function_.bars) {
      if (!bar || !bar->decoded) continue;
      if (bar->kind == sim::BarKind::kIo) {
        (void)machine_.ports.Remove(static_cast<std::uint32_t>(*bar->decoded));
      } else {
        (void)machine_.memory.Remove(*bar->decoded);
      }
    }
    machine_.pci().functions.erase(key_);
  }
  PluggedFunction(const PluggedFunction&) = delete;
  PluggedFunction& operator=(const PluggedFunction&) = delete;
  sim::PciFunction& operator*() const { return function_; }

 private:
  sim::Machine& machine_;
  std::uint32_t key_;
  sim::PciFunction& function_;
};

}  // namespace fuzz
