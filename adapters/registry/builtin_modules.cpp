// The registry's table: which built-in module fills which slot, from the
// list of built-in modules. The only code that names the modules' records.
#include <array>
#include <cstdint>

#include "hwl_adapter_i.h"

// The records the modules export.
#define HWL_MODULE(slot, folder, record, prefix) extern const HwlModuleFamily record;
#include "modules.def"
#undef HWL_MODULE

namespace {

// Not constexpr: a list that puts two rows in one slot does not compile.
void TwoRowsForOneSlot() {}

constexpr std::array<const HwlModuleFamily*, HWL_MODULE_COUNT> Slots() {
  std::array<const HwlModuleFamily*, HWL_MODULE_COUNT> slots{};
  const auto fill = [&slots](std::uint32_t slot, const HwlModuleFamily* family) {
    if (slots.at(slot) != nullptr) TwoRowsForOneSlot();
    slots[slot] = family;
  };
#define HWL_MODULE(slot, folder, record, prefix) fill(slot, &record);
#include "modules.def"
#undef HWL_MODULE
  return slots;
}

}  // namespace

constinit const std::array<const HwlModuleFamily*, HWL_MODULE_COUNT> kHwlBuiltInModules = Slots();
