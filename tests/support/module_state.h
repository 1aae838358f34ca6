// What a test module, or a helper standing in for part of one, keeps for one
// adapter. The adapter's module context points at it while it lives, so the
// module's entries find it from the adapter the library hands them, and two
// adapters never see each other's state.
#pragma once

#include <cstdint>

#include "hwl_internal.h"
#include "hwl_adapter.h"
#include "support/register_window.h"

namespace test {

class ModuleState {
 public:
  // Takes the adapter's module context, which must be empty.
  explicit ModuleState(HwlAdapter* adapter);
  // Gives the context back empty and unmaps a BAR mapped below; the adapter
  // must still be open.
  virtual ~ModuleState();
  ModuleState(const ModuleState&) = delete;
  ModuleState& operator=(const ModuleState&) = delete;

  // The state of `adapter` as a `State`: null when it has none, or one of
  // another kind.
  template <typename State = ModuleState>
  static State* Of(HwlAdapter* adapter) {
    if (adapter == nullptr || adapter->ModuleContext == nullptr) return nullptr;
    return dynamic_cast<State*>(static_cast<ModuleState*>(adapter->ModuleContext));
  }

  // Maps `bytes` of the memory BAR at configuration dword `bar` as the
  // adapter's register window and this window; false (nothing mapped) when
  // the BAR holds no address or the mapping fails.
  bool MapMemoryBar(std::uint32_t bar, std::uint32_t bytes);

  HwlAdapter* adapter() const { return adapter_; }

  // Where the register entries (UseWindowRegisters) go.
  RegisterWindow window;

 private:
  HwlAdapter* adapter_;
  std::uint32_t mapped_bytes_ = 0;  // of the BAR mapped by MapMemoryBar
};

// Fills entries 14 to 19 (MAC registers of 32, 16 and 8 bits) with ones that
// reach the window of the adapter's state; an adapter without one, or an
// access outside the window, answers "Invalid MAC register".
void UseWindowRegisters(HwlAdapterOperations& operations);
// Entries 14 and 17 alone, for registers only 32 bits wide.
void UseWindowRegisters32(HwlAdapterOperations& operations);

}  // namespace test
