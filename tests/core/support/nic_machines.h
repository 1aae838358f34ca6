// A function of the tests' own vendor whose registers are the network
// controller model, reached through its BARs and its configuration I/O window.
#pragma once

#include <cstdint>

#include "hwl_internal.h"
#include "sim/devices/test_nic/test_nic.h"
#include "sim/machine.h"
#include "support/test_module.h"

namespace test {

// Adds the function at `packed` (as AddTestAdapter does) with the model
// behind it; the library must be connected to the machine's driver. The
// function forgets the model when this goes.
class NicAdapter {
 public:
  NicAdapter(sim::Machine& machine, std::uint32_t packed, std::uint16_t device_id = kTestDeviceId);
  ~NicAdapter();
  NicAdapter(const NicAdapter&) = delete;
  NicAdapter& operator=(const NicAdapter&) = delete;

  sim::TestNic nic;
  sim::PciFunction& function;
  HWL_DEVICE_LOCATION location;
};

}  // namespace test
