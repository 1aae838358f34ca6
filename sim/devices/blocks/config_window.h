// The configuration I/O window of a network controller: an address dword
// (0x98, configuration dword 0x26) whose top bit opens the window on the
// register it names, and a data dword (0x9C, dword 0x27) that then reads and
// writes that register of the controller's register file.
#pragma once

#include <cstdint>

#include "sim/core/event_log.h"
#include "sim/devices/blocks/register_file.h"
#include "sim/hardware/pci.h"

namespace sim {

struct ConfigWindowAccess {
  std::uint32_t offset;  // ConfigWindow::kAddress or kData
  std::uint32_t value;
  bool write;
  bool operator==(const ConfigWindowAccess&) const = default;
};

class ConfigWindow {
 public:
  static constexpr std::uint32_t kAddress = 0x98;  // dword 0x26
  static constexpr std::uint32_t kData = 0x9C;     // dword 0x27
  static constexpr std::uint32_t kEnable = 0x80000000;

  // Claims the two dwords of `function` for `registers`, after the hooks
  // the function has; neither may outlive this window.
  void Attach(PciFunction& function, RegisterFile& registers);

  // Fault: the data dword reads all ones and writes reach no register.
  bool broken = false;
  // Configuration accesses of the two dwords, in order.
  EventLog<ConfigWindowAccess> log;
};

}  // namespace sim
