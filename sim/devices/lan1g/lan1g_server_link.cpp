// The server controllers' link-side behaviour: the device reset of control
// bit 29 with its done bit in status, the 2.5 Gb/s status bits, and receive
// queues that may refuse to stop. Each is a feature, so any personality may
// have it.
#include <cstdint>

#include "sim/devices/lan1g/lan1g_internal.h"
#include "sim/devices/lan1g/lan1g_server_link.h"

namespace sim {

using namespace lan1g;

void Lan1g::AddServerLink() {
  // Device control's own hook, with the device reset in front of it.
  registers.OnWrite(kControl, [this](RegisterFile&, std::uint32_t, std::uint64_t written) {
    if (features.full_device_reset && (written & kFullDeviceReset) != 0) {
      ++full_device_resets;
      DeviceReset();
      state_->full_device_reset_done = true;
      return;
    }
    ControlWritten(static_cast<std::uint32_t>(written));
  });
  registers.OnRead(kStatus, [this](RegisterFile& file, std::uint32_t offset) {
    UpdateLink();
    std::uint64_t status = file.Value(offset);
    if (features.status_2500) {
      status &= ~std::uint64_t{kStatus2500Part | kStatus2500Override};
      if (rate_2500.part) status |= kStatus2500Part;
      if (rate_2500.override) status |= kStatus2500Override;
    }
    if (features.full_device_reset && state_->full_device_reset_done) status |= kFullDeviceResetDone;
    file.Set(offset, status);
  });
  registers.OnWrite(kStatus, [this](RegisterFile&, std::uint32_t, std::uint64_t written) {
    if ((written & kFullDeviceResetDone) != 0) state_->full_device_reset_done = false;
  });
  for (std::uint32_t q = 0; q < kRxQueues; ++q) {
    registers.OnRead(kRxDescriptorControl + 0x100 * q, [this](RegisterFile& file, std::uint32_t offset) {
      if (rx_queues_stuck) file.SetBits(offset, kRxQueueEnable);
    });
  }
}

}  // namespace sim
