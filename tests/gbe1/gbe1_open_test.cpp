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

}  // namespace
}  // namespace gbe1_test
