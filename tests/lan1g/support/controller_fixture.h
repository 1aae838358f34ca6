// The shared code's tests on one simulated controller opened through the
// gigabit module, with the shared code set up in full; the register log and
// the trace start empty after the open.
#pragma once

#include <cstdint>

#include "adapters/module0/gbe1_context.h"
#include "support/gbe1_controller.h"

namespace lan1g_test {

// The open of a test that uses the shared code in full: transmit/receive use
// (the shared code's whole set-up), NVM set-up, and the driver stopped (the
// PHY may be reset). Without the last the PHY is left unreset.
constexpr std::uint32_t kFullOpen = GBE1_INIT_TXRX | GBE1_INIT_NVM | GBE1_INIT_CLAIMED;
constexpr std::uint32_t kUnclaimedOpen = kFullOpen & ~GBE1_INIT_CLAIMED;

using test::NvmImage;

class ControllerTest : public test::Gbe1ControllerTest {
 protected:
  // Opens the last controller fitted; the register log and the trace then
  // start empty.
  void Open(std::uint32_t flags = kFullOpen);
  HWL_STATUS TryOpen(std::uint32_t flags = kFullOpen) { return Gbe1ControllerTest::TryOpen(flags); }
  // The shared code's whole set-up on the opened adapter's context once
  // more, for its answer: the open goes on whatever it answers.
  std::int32_t SetUpAgain();
};

}  // namespace lan1g_test
