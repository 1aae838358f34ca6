// Opening a gigabit adapter: the flags, the register roads, the power state,
// the queue counts, and what a failed open gives back.
#include "support/gbe1_fixture.h"

namespace gbe1_test {
namespace {

using Gbe1Open = Gbe1Test;

TEST_F(Gbe1Open, BothRegisterRoadsAtOnceAnswerOneAndTakeNothing) {
  Fit(DeviceIdOfCode(20));
  EXPECT_EQ(TryOpen(GBE1_INIT_CLAIMED | GBE1_INIT_CSR_WINDOW | GBE1_INIT_PORT_IO), 1u);
  Close();
  ExpectNothingHeld();
}

TEST_F(Gbe1Open, Smoke) {
  for (std::uint32_t code : {1u, 3u, 6u, 7u, 8u, 11u, 13u, 20u, 30u, 31u, 40u, 50u, 51u, 52u, 53u, 54u, 55u, 60u, 62u, 64u, 65u, 67u, 68u, 69u}) {
    for (std::uint32_t flags : {0x20000000u, 0xB0000000u}) {
      Fit(DeviceIdOfCode(code));
      const HWL_STATUS status = TryOpen(flags);
      EXPECT_EQ(status, HWL_SUCCESS) << code << " " << std::hex << flags;
      if (status == HWL_SUCCESS) {
        EXPECT_EQ(HwlStartAdapter(adapter_), HWL_SUCCESS) << code;
        EXPECT_EQ(HwlResetAdapter(adapter_), HWL_SUCCESS) << code;
      }
      Close();
      ExpectNothingHeld();
    }
  }
}

}  // namespace
}  // namespace gbe1_test
