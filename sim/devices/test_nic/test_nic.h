// A network controller's register file as software reaches it: through the
// memory BAR, through the I/O BAR's address/data port pair, and through the
// configuration I/O window (an address dword whose top bit opens the window
// on a register, and a data dword that then reads and writes it).
#pragma once

#include <cstdint>
#include <vector>

#include "sim/core/clock.h"
#include "sim/devices/blocks/config_window.h"
#include "sim/devices/blocks/register_file.h"

namespace sim {

class TestNic {
 public:
  static constexpr std::uint64_t kWindowBytes = 0x20000;  // memory BAR 0
  static constexpr std::uint64_t kPortBytes = 0x20;       // I/O BAR 2
  static constexpr std::uint32_t kPortAddress = 0x00;
  static constexpr std::uint32_t kPortData = 0x04;
  static constexpr std::uint32_t kConfigAddress = ConfigWindow::kAddress;
  static constexpr std::uint32_t kConfigData = ConfigWindow::kData;
  static constexpr std::uint32_t kConfigEnable = ConfigWindow::kEnable;

  // The registers: control, status (read-only), the interrupt cause (read
  // clears it) and two plain receive-address words.
  static constexpr std::uint32_t kControl = 0x0000;
  static constexpr std::uint32_t kStatus = 0x0008;
  static constexpr std::uint32_t kInterruptCause = 0x00C0;
  static constexpr std::uint32_t kReceiveAddressLow = 0x5400;
  static constexpr std::uint32_t kReceiveAddressHigh = 0x5404;
  static constexpr std::uint32_t kStatusReset = 0x80080783;

  explicit TestNic(Clock& clock);
  // Declares the BARs and claims the configuration window of `function`,
  // which must not outlive this model.
  void Attach(PciFunction& function);

  RegisterFile registers;

  using WindowAccess = ConfigWindowAccess;
  ConfigWindow window;
  // Configuration accesses of the two window dwords, in order.
  EventLog<WindowAccess>& window_log = window.log;

 private:
  std::uint32_t port_address_ = 0;
};

}  // namespace sim
