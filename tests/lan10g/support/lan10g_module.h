// The tests' stand-in for the 10-gigabit adapter module: a test module in
// registry slot 3 that claims every device ID the shared code selects a MAC
// type for and opens a function as the module does: a zero-filled context
// in the adapter's state, memory BAR 0 mapped as the register window, the
// identity and policy fields set and the shared code set up. Its entries
// for start, stop, reset, the LED, the link state, the link's set-up (with
// the port's own settings only), the physical layers (by bit number) and the
// station address call the shared code's wrappers, as do its NVM word, checksum and PBA
// string entries, its PHY entries and its I2C byte entries. A virtual
// function opens on its own window (reset is the reset handshake with its
// parent, then the start); a parent exchanges mailbox messages with its VFs
// (slots 202 and 203; the record: VF number in bits 0-15 of word 0, the size
// in words in bits 16-31, then the words).
#pragma once

#include <cstdint>

#include "hwl_internal.h"
#include "shared/lan10g/lan10g_hw.h"
#include "support/module_state.h"
#include "support/test_module.h"

namespace lan10g_test {

// How many times the module's mailbox receive looks for the VF's message,
// 5 ms apart (a test that waits for one that never comes shortens it).
struct Lan10gModulePolls {
  std::uint32_t mailbox_receive = 1000;
};
inline Lan10gModulePolls lan10g_module_polls;

// What the module keeps for one adapter: the context, whose back pointer
// is the adapter.
class Lan10gModuleState final : public test::ModuleState {
 public:
  explicit Lan10gModuleState(HwlAdapter* adapter);
  lan10g_hw hw{};
};

// The context of an adapter the module opened; null for any other adapter.
lan10g_hw* Lan10gHw(HwlAdapter* adapter);

class Lan10gModule final : public test::TestModule {
 public:
  static constexpr std::uint32_t kSlot = 3;
  static constexpr std::uint32_t kLed = 2;  // the LED the LED entry drives
  static constexpr std::uint32_t kNoSemaphoresProbe = 0x5010;

  Lan10gModule();

  // The shared code's status as the library's: 0 success, an empty slot
  // "Not Implemented", any failure `failure`.
  static HWL_STATUS StatusOf(std::int32_t status, HWL_STATUS failure);

 protected:
  bool Claims(std::uint16_t vendor, std::uint16_t device) const override;
  HWL_STATUS Open(HwlAdapter* adapter) override;
};

}  // namespace lan10g_test
