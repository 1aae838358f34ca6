#include "support/nic_machines.h"

#include <gtest/gtest.h>

namespace test {

NicAdapter::NicAdapter(sim::Machine& machine, std::uint32_t packed, std::uint16_t device_id)
    : nic(machine.clock),
      function(machine.pci().Add(packed & 0xFF, (packed >> 8) & 0x1F, (packed >> 13) & 0x7, kTestVendorId,
                                 device_id)) {
  function.Set(0x08, 0x02000002, 4);  // class 0x020000, revision 2
  function.Set(0x2C, 0x00017A1C, 4);
  nic.Attach(function);
  HWL_DEVICE_LOCATION plain{};
  plain.packed = packed;
  location = {};
  EXPECT_EQ(HwlResolveDeviceLocation(&plain, &location), HWL_SUCCESS);
}

NicAdapter::~NicAdapter() {
  function.on_read = nullptr;
  function.on_write = nullptr;
}

}  // namespace test
