// The 40-gigabit module's flash below its modules: flash ownership on a
// valid NVM and on a blank one.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "adapters/module5/lan40g_flash.h"
#include "shared/lan40g/lan40g_commands.h"
#include "hwl.h"
#include "sim/devices/lan40g/lan40g.h"
#include "support/lan40g_controller.h"
#include "support/statuses.h"

namespace lan40g_test {
namespace {

constexpr std::uint32_t kFlashFlags = 0x40000000;  // asks for the NVM's EEPROM side too
constexpr std::uint16_t kRequestResource = 0x0008;
constexpr std::uint16_t kReleaseResource = 0x0009;

class Lan40gFlash : public Lan40gControllerTest {
 protected:
  // A controller on a blank NVM: the flash only on the serial lines.
  void FitBlank() {
    Fit([](sim::Lan40g& nic) {
      nic.nvm_valid = false;
      nic.Apply();
    });
  }
};

// The ownership slots take the NVM for reading or writing and give it
// back; a firmware that refuses answers "Admin Queue command failed".
TEST_F(Lan40gFlash, OwnershipSlotsTakeAndGiveBackTheNvm) {
  Fit();
  Open(kFlashFlags);
  (void)TakeOpcodes(AlternateQueue());
  for (const auto& [kind, access] : {std::pair{std::uint8_t{1}, LAN40G_RESOURCE_WRITE},
                                     std::pair{std::uint8_t{0}, LAN40G_RESOURCE_READ}}) {
    SCOPED_TRACE(static_cast<int>(kind));
    EXPECT_EQ(HwlAcquireFlashOwnership(adapter_, kind), HWL_SUCCESS);
    ASSERT_EQ(AlternateQueue().log.size(), 1u);
    EXPECT_EQ(AlternateQueue().log[0].params[2], access);
    EXPECT_EQ(HwlReleaseFlashOwnership(adapter_), HWL_SUCCESS);
    EXPECT_EQ(TakeOpcodes(AlternateQueue()), (std::vector<std::uint16_t>{kRequestResource, kReleaseResource}));
  }
  AlternateQueue().Handle(kRequestResource, [](sim::AdminCommand&) -> std::uint16_t { return 1; });
  EXPECT_EQ(_HwlLan40gAcquireFlashOwnership(adapter_, 1), status::kAdminQueueCommandFailed);
}

// On a blank NVM the flash is the serial lines': the NVM type says so, and
// the ownership slots neither ask the firmware nor fail.
TEST_F(Lan40gFlash, SerialModeOwnershipSlotsDoNothing) {
  FitBlank();
  Open(kFlashFlags);
  (void)TakeOpcodes(AlternateQueue());
  EXPECT_EQ(HwlGetNvmType(adapter_), 1u);
  EXPECT_EQ(HwlAcquireFlashOwnership(adapter_, 1), HWL_SUCCESS);
  EXPECT_EQ(HwlReleaseFlashOwnership(adapter_), HWL_SUCCESS);
  EXPECT_EQ(_HwlLan40gAcquireFlashOwnership(adapter_, 0), HWL_SUCCESS);
  EXPECT_EQ(_HwlLan40gReleaseFlashOwnership(adapter_), HWL_SUCCESS);
  EXPECT_TRUE(AlternateQueue().log.empty());
}


}  // namespace
}  // namespace lan40g_test
