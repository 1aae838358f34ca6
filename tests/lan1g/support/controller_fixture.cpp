#include "adapters/module0/gbe1_context.h"
#include "support/controller_fixture.h"

#include "shared/lan1g/lan1g_osdep.h"

namespace lan1g_test {

void ControllerTest::Open(std::uint32_t flags) {
  Gbe1ControllerTest::Open(flags);
  if (hw_ == nullptr) return;
  nic_->registers.log.clear();
  machine_.process.debugger_output.clear();
}

std::int32_t ControllerTest::SetUpAgain() {
  const std::int32_t status = lan1g_setup_init_funcs(hw_, true);
  // The module's lock of the chipset family, as the open leaves it.
  if (Gbe1IsChipset(Gbe1MacCode(adapter_))) {
    hw_->phy.ops.acquire = lan1g_acquire_swflag_baltreelan_jx;
    hw_->phy.ops.release = lan1g_release_swflag_baltreelan_jx;
  }
  return status;
}

}  // namespace lan1g_test
